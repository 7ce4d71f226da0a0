/*
 * Reads named options out of a text of "[name:value]" blocks; a missing or unrecognised value
 * returns the caller's fallback.
 */
#include <gtest/gtest.h>

#include "platform/options.h"

TEST(options, booleans_and_integers_from_the_option_text)
{
    const char* text = "[threaded:on][sound-rate:44100][dsnd:no][glmajor:x][gles: on]";
    struct row {
        const char* name;
        bool is_bool;
        int fallback, expected;
    };
    // Rows show "on" and "yes" read as 1, "no" and "off" as 0. A value after a space, such as
    // "gles: on", is not recognised, and neither is a non-number integer like "x".
    const row rows[] = {
        {"threaded", true, 0, 1},     {"dsnd", true, 1, 0},       {"gles", true, 0, 0}, // space: unrecognised
        {"waveout", true, 1, 1},      {"sound-rate", false, 22050, 44100},
        {"glmajor", false, 3, 3},     {"sound-mixahead", false, 125, 125},
    };
    for (const row& r : rows) {
        int got = r.is_bool ? option_bool_in(text, r.name, r.fallback) : option_int_in(text, r.name, r.fallback);
        EXPECT_EQ(got, r.expected) << r.name;
    }
    EXPECT_EQ(option_bool_in("[threaded: on]", "threaded", 0), 0);
    EXPECT_EQ(option_bool_in("[threaded:yes]", "threaded", 0), 1);
    EXPECT_EQ(option_bool_in("[threaded:off]", "threaded", 1), 0);
    EXPECT_EQ(option_bool_in("", "threaded", 1), 1);
}
