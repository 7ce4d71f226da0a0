/*
 * Looks up "[name:value]" items in a text: either one passed in, or the VELT_OPTIONS environment
 * variable, read on the first lookup and kept. option_value finds the first "[name:" and returns
 * the text after it. The bool and int readers parse from there and fall back to the default, with
 * a log line, when the value is not understood.
 */
#include "platform/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"

namespace {

const char* options_text()
{
    static const char* text = nullptr;
    if (!text) {
        const char* v = getenv("VELT_OPTIONS");
        // An unset variable becomes empty text, so every lookup gives its default; the pointer is
        // kept, so later changes to the environment are not seen.
        text = v ? v : "";
    }
    return text;
}

// The text right after the first "[name:", or nullptr. Names are cut to 60
// characters, the longest the option texts were ever meant to hold.
const char* option_value(const char* text, const char* name)
{
    char key[64];
    // The bracket and colon are part of the key, so "rate" does not match inside "[sound-rate:";
    // the name "threaded" gives "[threaded:".
    snprintf(key, sizeof key, "[%.60s:", name);
    const char* at = strstr(text, key);
    return at ? at + strlen(key) : nullptr;
}

} // namespace

int option_bool_in(const char* text, const char* name, int default_value)
{
    const char* v = option_value(text, name);
    if (!v)
        return default_value;
    // The closing bracket is compared too, so the word must end the item: "[x:yes]" is 1,
    // "[x:yesno]" is not understood.
    if (strncmp(v, "yes]", 4) == 0 || strncmp(v, "on]", 3) == 0)
        return 1;
    if (strncmp(v, "no]", 3) == 0 || strncmp(v, "off]", 4) == 0)
        return 0;
    log_printf("unrecognized setting for %s\n", name);
    return default_value;
}

int option_int_in(const char* text, const char* name, int default_value)
{
    const char* v = option_value(text, name);
    if (!v)
        return default_value;
    char* end = nullptr;
    // strtol stops at the first non-digit, so "[sound-rate:44100]" gives 44100 and the ']' is
    // ignored; the long is narrowed to int.
    long n = strtol(v, &end, 10);
    if (end == v) {
        log_printf("unrecognized setting for %s\n", name);
        return default_value;
    }
    return int(n);
}

int option_bool(const char* name, int default_value) { return option_bool_in(options_text(), name, default_value); }

int option_int(const char* name, int default_value) { return option_int_in(options_text(), name, default_value); }
