// Number plates painted from the numbers fonts: the condensed switch, where
// the digits land and the colours they are mapped to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/font.h"
#include "render/plate.h"

namespace {

// A digits font whose cells are `cell` pixels wide and 10 high, each glyph
// solid black below the marker row.
void install_digits(font_kind kind, int cell)
{
    // Replaces what the font held: the old font is freed first, then the scanned pixels are handed
    // to it and it is marked loaded.
    font& f = font_of(kind);
    font_free(f);
    image_pixels p;
    // Ten cells plus one column, so the marker at x = 10 × cell that closes the last cell fits.
    ASSERT_TRUE(image_allocate(p, cell * 10 + 1, 10, 4));
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < p.width; x++) {
            uint8_t* px = p.pixels + (size_t(y) * size_t(p.width) + size_t(x)) * 4;
            const uint8_t glyph[4] = {0, 0, 0, 255}, none[4] = {255, 255, 255, 0}, marker[4] = {255, 0, 255, 255};
            // Row 0 holds a magenta marker at each multiple of cell with transparent white
            // between; rows 1 to 9 are opaque black ink.
            bool is_marker = y == 0 && x % cell == 0;
            memcpy(px, is_marker ? marker : y == 0 ? none : glyph, 4);
        }
    ASSERT_TRUE(font_scan(f, p, "0123456789"));
    f.pixels = p;
    f.loaded = true;
}

struct plates : ::testing::Test {
    void TearDown() override { fonts_free(); }
    image_pixels out;
    plate_paint how;
    const float yellow[3] = {1, 1, 0}, blue[3] = {0, 0, 1};
    // Frees the previous picture before each paint; the plate is square, 128 by default, with a
    // yellow background and blue digits.
    void paint(const char* text, int side = 128)
    {
        image_free(out);
        ASSERT_TRUE(number_plate_paint(text, side, side, yellow, blue, out, how));
    }
    std::string pixel(int x, int y) const
    {
        const uint8_t* p = out.pixels + (size_t(y) * size_t(out.width) + size_t(x)) * 4;
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
               std::to_string(p[3]);
    }
    ~plates() override { image_free(out); }
};

// A text's width is its digit count times the cell: four 40-pixel digits make 160, more than 9/8
// of 128 = 144, so the 20-pixel condensed font takes over.
TEST_F(plates, the_condensed_digits_take_over_above_nine_eighths_of_the_plate)
{
    install_digits(font_kind::numbers, 40);
    install_digits(font_kind::numbers_condensed, 20);
    struct row {
        const char* text;
        plate_font font;
        int width;
    } rows[] = {
        {"7", plate_font::numbers, 40},
        {"42", plate_font::numbers, 80},
        {"123", plate_font::numbers, 120},
        {"1234", plate_font::numbers_condensed, 80}, // 160 > 144
    };
    for (const row& r : rows) {
        paint(r.text);
        EXPECT_EQ(how.font, r.font) << r.text;
        EXPECT_EQ(how.text_width, r.width) << r.text;
        EXPECT_EQ(how.text_height, 10) << r.text;
    }
    install_digits(font_kind::numbers, 36);
    paint("1234"); // exactly 144: not wider
    EXPECT_EQ(how.font, plate_font::numbers);
}

TEST_F(plates, digits_are_centred_and_mapped_to_the_plate_colours)
{
    install_digits(font_kind::numbers, 40);
    paint("42");
    // 80 x 10 of glyphs start at (64 - 40, 64 - 5): row 59 is the markers' row, 60..68 hold ink.
    EXPECT_EQ(pixel(64, 64), "0,0,255,255") << "a solid glyph pixel is the foreground";
    EXPECT_EQ(pixel(24, 64), "0,0,255,255");
    EXPECT_EQ(pixel(103, 68), "0,0,255,255");
    // The background is yellow with alpha 0, and ink is opaque blue.
    EXPECT_EQ(pixel(23, 64), "255,255,0,0") << "left of the digits the background";
    EXPECT_EQ(pixel(104, 64), "255,255,0,0") << "right of the digits the background";
    EXPECT_EQ(pixel(64, 69), "255,255,0,0") << "below the digits the background";
    EXPECT_EQ(pixel(64, 59), "255,255,0,0") << "the marker row is transparent";
    EXPECT_EQ(pixel(64, 20), "255,255,0,0");
}

TEST_F(plates, a_missing_numbers_font_leaves_a_plain_plate_and_a_missing_condensed_one_clips)
{
    // With no font installed the plate stays plain background.
    paint("12");
    EXPECT_EQ(how.font, plate_font::none);
    EXPECT_EQ(pixel(64, 64), "255,255,0,0");
    install_digits(font_kind::numbers, 40);
    // With no condensed font, 1234 keeps the 40-pixel digits, 160 wide, starting at (128 - 160) /
    // 2 = -16, so column 0 is ink.
    paint("1234");
    EXPECT_EQ(how.font, plate_font::numbers);
    EXPECT_EQ(how.text_width, 160);
    EXPECT_EQ(pixel(0, 64), "0,0,255,255") << "clipped at the plate's edge";
}

} // namespace
