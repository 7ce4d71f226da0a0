/*
 * Sets settings from text, and turns key binding text and raw axis readings into bindings and
 * control values.
 */
#include "records/settings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/intern.h"

bool choice_choose(choice_setting& s, const char* name)
{
    for (int i = 0; i < s.count; i++)
        if (strcmp(s.values[i], name) == 0) {
            s.index = i;
            return true;
        }
    return false;
}

const char* choice_name(const choice_setting& s)
{
    return s.index >= 0 && s.index < s.count ? s.values[s.index] : "";
}

void number_set(number_setting& s, double value)
{
    float lo = float(s.minimum), hi = float(s.maximum);
    // The comparison is done in float, but the stored value is the double. So a value a hair over
    // the maximum that rounds to the same float is kept as it is.
    if (float(value) < lo)
        value = s.minimum;
    else if (float(value) > hi)
        value = s.maximum;
    s.value = value;
}

bool number_set_text(number_setting& s, const char* text)
{
    float v;
    // v != v rejects a NaN, which number_set's comparisons would let through unclamped.
    if (sscanf(text, "%f", &v) != 1 || v != v)
        return false;
    number_set(s, double(v));
    return true;
}

void text_set(text_setting& s, const char* text)
{
    snprintf(s.text, sizeof s.text, "%.*s", s.max_length, text);
}

bool integer_set_text(int& value, const char* text)
{
    return sscanf(text, "%d", &value) == 1;
}

void key_binding_clear(key_binding& b)
{
    b.key_name = nullptr;
    b.axis_name = nullptr;
    b.key_code = 0;
    b.axis = nullptr;
    b.lo = 0;
    b.hi = 1;
}

void key_binding_parse(key_binding& b, const char* value)
{
    while (isspace(static_cast<unsigned char>(*value)))
        value++;
    key_binding_clear(b);
    if (!*value)
        return; // "key=": a binding the player cleared stays cleared
    float lo, hi;
    const char* close = strchr(value, ')');
    // The axis form needs a leading '(', a ')' and two numbers: "(0.5,1)stick" gives lo 0.5, hi 1
    // and axis name "stick", the text after the first ')'. Anything else, such as "(x", becomes a
    // key name.
    if (value[0] == '(' && close && sscanf(value, "(%f,%f)", &lo, &hi) == 2) {
        b.lo = lo;
        b.hi = hi;
        b.axis_name = intern_string(close + 1);
        return;
    }
    if (strncmp(value, "(k)", 3) == 0)
        value += 3;
    b.key_name = intern_string(value);
}

bool key_binding_format(const key_binding& b, char* out, int size)
{
    if (b.key_name)
        return snprintf(out, size_t(size), "(k)%s", b.key_name) < size;
    if (b.axis_name)
        return snprintf(out, size_t(size), "(%f,%f)%s", double(b.lo), double(b.hi), b.axis_name) < size;
    if (size < 1)
        return false;
    out[0] = 0; // cleared: written as "key=", so that the default does not come back
    return true;
}

float key_binding_axis_value(const key_binding& b, int raw)
{
    // Equal ends would divide by zero: such a binding reads as released.
    if (b.hi == b.lo)
        return 0;
    // The reading over 32768 is mapped so lo gives 0 and hi gives 1. With lo 0 and hi 1, a raw
    // 16384 gives 0.5, and swapped ends read inverted. A NaN fails the next test and reads as 0.
    float v = (float(raw) / 32768 - b.lo) / (b.hi - b.lo);
    if (!(v > 0))
        return 0;
    return v > 1 ? 1 : v;
}
