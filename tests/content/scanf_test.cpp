// The formatted reader, directive by directive. Each row runs one format over
// one input; conversions store into slots, and the row says how to show what
// each slot received.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "content/content_file.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

// One case of the directives test. result is what content_scanf must return: -1 where input ends
// before the first conversion, 0 where the first conversion meets an unusable character.
struct scan_row {
    const char* input;
    const char* format;
    int result;
    // One letter per stored slot: d int32, h int16, f float, F double,
    // L long double, s string, c<N> N characters.
    const char* slots;
    const char* shown; // the slots' values, separated by '|'
};

// Storage for one conversion target: 64 bytes holds the longest string any row reads, and the
// 16-byte alignment lets a double or long double be stored into it.
struct alignas(16) slot {
    char bytes[64];
};

// Walks the kind letters and the slots together, so letter i describes slot i. Values are copied
// out with memcpy rather than cast, so raw bytes of any type can be read back. A long double is
// printed as a double. An unknown letter prints nothing but still uses a slot and a separator.
std::string show(const slot* slots, const char* kinds)
{
    std::ostringstream out;
    int i = 0;
    for (const char* k = kinds; *k; k++, i++) {
        if (i)
            out << '|';
        const char* b = slots[i].bytes;
        int32_t d;
        int16_t h;
        float f;
        double g;
        long double l;
        switch (*k) {
        case 'd': memcpy(&d, b, 4); out << d; break;
        case 'h': memcpy(&h, b, 2); out << h; break;
        case 'f': memcpy(&f, b, sizeof f); out << f; break;
        case 'F': memcpy(&g, b, sizeof g); out << g; break;
        case 'L': memcpy(&l, b, sizeof l); out << double(l); break;
        case 's': out << b; break;
        case 'c': {
            // The count is a single digit: 'c3' moves k past the 3, and the loop's own increment
            // then moves past it again.
            int n = *++k - '0';
            out << std::string(b, size_t(n));
            break;
        }
        }
    }
    return out.str();
}

struct scanf_test : ::testing::Test {
    temp_folder dir;
    // Writes the text to the same file name in the fixture's temp folder and opens it in binary
    // mode; the caller closes the result.
    content_file* open_text(const std::string& text)
    {
        std::string path = dir / "input.txt";
        write_file_text(path, text);
        return content_open(path.c_str(), "rb");
    }
};

TEST_F(scanf_test, directives)
{
    const scan_row rows[] = {
        // literals and white space
        {"12;5", "%d,%d", -1, "d", "12"},
        {"12,5", "%d,%d", 2, "dd", "12|5"},
        {"12 ,  5", "%d , %d", 2, "dd", "12|5"},
        {"x", "x%d", -1, "", ""},
        {"%5", "%%%d", 1, "d", "5"},
        {"x5", "%%%d", -1, "", ""},
        // the end of input
        {"", "%d", -1, "", ""},
        {"   ", "%s", -1, "", ""},
        {"7", "%d %d", 1, "d", "7"},
        {"+", "%d", -1, "", ""},
        // integers
        {"abc", "%d", 0, "", ""},
        {"--5", "%d", 0, "", ""},
        {"-42 +7", "%d %d", 2, "dd", "-42|7"},
        {"ff FF 17", "%x %X %o", 3, "ddd", "255|255|15"},
        {"0x1A 010 9 -0x10", "%i %i %i %i", 4, "dddd", "26|8|9|-16"},
        {"0x", "%i", 1, "d", "0"},
        {"99999999999 -99999999999", "%d %d", 2, "dd", "2147483647|-2147483648"},
        {"ffffffff 123456789abc", "%x %x", 2, "dd", "-1|-1"},
        {"123456", "%3d%d", 2, "dd", "123|456"},
        {" 12", "%1d", 1, "d", "1"},
        {"70000 -1", "%hd %hd", 2, "hh", "4464|-1"},
        {"5 6", "%ld %lld", 2, "dd", "5|6"},
        // reals
        {"1.5 -2.25e2 .5 3.", "%f %lf %Lf %qf", 4, "fFLL", "1.5|-225|0.5|3"},
        {"1.5e 2", "%f %d", 2, "fd", "1.5|2"},
        {"2.5E-3 +1e+2", "%lf %llf", 2, "FL", "0.0025|100"},
        {"12.75x", "%3f%s", 2, "fs", "12|75x"},
        {".", "%f", -1, "", ""},
        {"abc", "%f", 0, "", ""},
        {"1e99999999999", "%f", 1, "f", "inf"},
        {"inf nan 0x10", "%f", 0, "", ""},
        // strings, characters and sets
        {"  hello world", "%s %s", 2, "ss", "hello|world"},
        {"hello", "%3s%s", 2, "ss", "hel|lo"},
        {"ab", "%c%c", 2, "c1c1", "a|b"},
        {" x", "%c", 1, "c1", " "},
        {"abc", "%5c", -1, "", ""},
        {"abcdef", "%3c%s", 2, "c3s", "abc|def"},
        {"abc123", "%[a-z]%d", 2, "sd", "abc|123"},
        {"]x]y", "%[]x]%c", 2, "sc1", "]x]|y"},
        {"abc-def", "%[^-]-%s", 2, "ss", "abc|def"},
        {"a-b", "%[a-]%s", 2, "ss", "a-|b"},
        {"9a", "%[a-z]", 0, "", ""},
        {"A", "%5[A-Z]%c", 1, "s", "A"},
        // comment lines, suppression and counts
        {"# comment\n 5", " %1[#]%*[^\n]%d", 2, "sd", "#|5"},
        {"12 abc", "%*d %s", 1, "s", "abc"},
        {"12 34", "%d%n %d", 2, "ddd", "12|2|34"},
        {"1 2", "%d %y", 1, "d", "1"},
    };
    for (const scan_row& r : rows) {
        content_file* f = open_text(r.input);
        ASSERT_TRUE(f);
        // Zeroed slots make unwritten ones show as 0 or as an empty string, and give strings a
        // terminator. Four slots cover the most values any row stores ("dddd", "fFLL").
        slot s[4] = {};
        // All four pointers are passed on every call; the format decides how many are used.
        int n = content_scanf(f, r.format, s[0].bytes, s[1].bytes, s[2].bytes, s[3].bytes);
        content_close(f);
        EXPECT_EQ(n, r.result) << '"' << r.input << "\" with \"" << r.format << '"';
        EXPECT_EQ(show(s, r.slots), r.shown) << '"' << r.input << "\" with \"" << r.format << '"';
    }
}

TEST_F(scanf_test, the_look_ahead_is_the_stream_s_own)
{
    // What a conversion stops at stays readable by the next call.
    content_file* f = open_text("12abc\n34");
    ASSERT_TRUE(f);
    // The integer stops at 'a', which getc must then return, so all three readers share one read
    // position.
    EXPECT_EQ(content_read_int(f), 12);
    EXPECT_EQ(content_getc(f), 'a');
    char rest[8];
    // %7s stops at the newline, leaving "34" for the next integer read.
    EXPECT_EQ(content_scanf(f, "%7s", rest), 1);
    EXPECT_STREQ(rest, "bc");
    EXPECT_EQ(content_read_int(f), 34);
    // At end of input the integer reader reports content_read_int_none instead of a number.
    EXPECT_EQ(content_read_int(f), content_read_int_none);
    content_close(f);

    f = open_text("abc");
    ASSERT_TRUE(f);
    // A non-digit first character fails the conversion, yet the next getc still sees that
    // character.
    EXPECT_EQ(content_read_int(f), content_read_int_none);
    EXPECT_EQ(content_getc(f), 'a') << "no characters are lost by a failed conversion";
    content_close(f);
}

} // namespace
