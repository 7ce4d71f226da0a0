// The kinds of user-adjustable setting. Each carries its menu label, its
// limits and its current value; the configuration file, setup files, menus and
// console commands all set them from text.
#pragma once

#include <cstdint>

struct choice_setting {
    const char* label;
    const char* const* values; // value names; the list may be built at start-up
    int count;
    int index;                 // 0-based current value
};

struct number_setting {
    const char* label;
    double value;
    double step;               // the menu's increment
    double minimum, maximum;
};

constexpr int text_setting_limit = 127;

struct text_setting {
    const char* label;
    int max_length;            // characters kept, at most text_setting_limit
    char text[text_setting_limit + 1];
};

struct key_binding {
    const char* label;
    const char* key_name;      // interned, or nullptr
    uint32_t key_code;         // filled when bound
    const char* axis_name;     // interned, or nullptr
    void* axis;                // the open input axis of an axis binding
    float lo, hi;              // axis reading (over 32768) at rest and at full
};

// By the exact, case-sensitive value name; false (unchanged) when none matches.
bool choice_choose(choice_setting& s, const char* name);
const char* choice_name(const choice_setting& s); // "" for an empty list

// One "%f"; unchanged when it does not parse, else clamped into the range
// (the bounds compared in single precision, as the menus show them).
bool number_set_text(number_setting& s, const char* text);
void number_set(number_setting& s, double value);

// At most max_length characters are kept.
void text_set(text_setting& s, const char* text);

// One "%d"; unchanged when it does not parse.
bool integer_set_text(int& value, const char* text);

void key_binding_clear(key_binding& b);
// "(k)name" or "name" binds a key; "(lo,hi)name" an axis; "" clears it.
// Leading blanks skipped.
void key_binding_parse(key_binding& b, const char* value);
// "(k)name", "(%f,%f)name", or "" for a cleared binding; false when it does not fit.
bool key_binding_format(const key_binding& b, char* out, int size);
// A raw axis reading turned into a control value 0..1.
float key_binding_axis_value(const key_binding& b, int raw);
