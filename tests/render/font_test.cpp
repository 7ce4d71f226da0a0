// Font pictures as the scan reads them, and the view extents the screens are
// laid out in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/png_fixture.h"
#include "render/font.h"
#include "render/view.h"
#include "support/content_roots.h"

namespace {

// Opaque magenta. The scan turns each marker pixel into transparent white, as the first test
// checks.
constexpr uint8_t marker[4] = {255, 0, 255, 255};

// A picture with room for its mip chain: transparent black, glyph pixels of
// grey, the listed marker pixels.
struct picture {
    image_pixels p;
    picture(int width, int height, const std::vector<std::pair<int, int>>& markers)
    {
        EXPECT_TRUE(image_allocate(p, width, height, 4));
        // Only the base level, width × height × 4 bytes, is cleared; the levels above it are left
        // for the scan to fill.
        memset(p.pixels, 0, size_t(width) * size_t(height) * 4);
        for (auto [x, y] : markers)
            memcpy(at(x, y), marker, 4);
    }
    ~picture() { image_free(p); }
    // Rows are packed without padding, at four bytes per pixel.
    uint8_t* at(int x, int y) { return p.pixels + (size_t(y) * size_t(p.width) + size_t(x)) * 4; }
};

// An expected cell in pixels; the checks divide by the picture size to get the glyph's 0–1
// rectangle.
struct cell {
    char c;
    int x0, y0, x1, y1; // pixels
};

TEST(font_scan, cells_by_band_and_column)
{
    struct row {
        const char* what;
        int width, height;
        std::vector<std::pair<int, int>> markers;
        const char* characters;
        std::vector<cell> cells;
    };
    // In the first row a is 0–5 of 20 and the full height 4, so its glyph is 0, 0, 0.25, 1. In the
    // second, band one holds a and b above y 5 and band two holds c, so the fourth character d
    // wraps to a.
    const row rows[] = {
        {"markers at 5, 10 and 15 of 20: three cells, nothing right of the last",
         20, 4, {{0, 0}, {5, 0}, {10, 0}, {15, 0}}, "abc",
         {{'a', 0, 0, 5, 4}, {'b', 5, 0, 10, 4}, {'c', 10, 0, 15, 4}}},
        {"a marker in column 0 starts a second band; a longer string wraps to the first cell",
         12, 8, {{0, 0}, {4, 0}, {8, 0}, {0, 5}, {6, 5}}, "abcd",
         {{'a', 0, 0, 4, 5}, {'b', 4, 0, 8, 5}, {'c', 0, 5, 6, 8}, {'d', 0, 0, 4, 5}}},
        {"a marker below the top row inside a band is glyph, not a cell end",
         10, 6, {{0, 0}, {3, 0}, {6, 2}}, "x",
         {{'x', 0, 0, 3, 6}}},
    };
    for (const row& r : rows) {
        picture pic(r.width, r.height, r.markers);
        font f;
        ASSERT_TRUE(font_scan(f, pic.p, r.characters)) << r.what;
        for (const cell& k : r.cells) {
            const float* g = f.glyph[static_cast<unsigned char>(k.c)];
            EXPECT_FLOAT_EQ(g[0], float(k.x0) / float(r.width)) << r.what << " " << k.c;
            EXPECT_FLOAT_EQ(g[1], float(k.y0) / float(r.height)) << r.what << " " << k.c;
            EXPECT_FLOAT_EQ(g[2], float(k.x1) / float(r.width)) << r.what << " " << k.c;
            EXPECT_FLOAT_EQ(g[3], float(k.y1) / float(r.height)) << r.what << " " << k.c;
            // The advance is the cell's width over its height in pixels: c in the second row is 6
            // wide and 3 high, giving 2.
            EXPECT_FLOAT_EQ(f.advance[static_cast<unsigned char>(k.c)], float(k.x1 - k.x0) / float(k.y1 - k.y0))
                << r.what << " " << k.c;
        }
        // Characters outside the string are lacking: an empty rectangle, 2/3 wide.
        EXPECT_FLOAT_EQ(f.advance['Q'], 2.0f / 3) << r.what;
        EXPECT_EQ(f.glyph['Q'][2], 0.0f) << r.what;
        // No marker survives the scan: each is transparent white.
        for (auto [x, y] : r.markers)
            EXPECT_EQ(std::vector<uint8_t>(pic.at(x, y), pic.at(x, y) + 4), (std::vector<uint8_t>{255, 255, 255, 0}))
                << r.what << " at " << x << "," << y;
    }
}

TEST(font_scan, the_space_takes_the_advance_of_the_hyphen)
{
    picture pic(30, 10, {{0, 0}, {7, 0}, {12, 0}});
    font f;
    ASSERT_TRUE(font_scan(f, pic.p, "-a"));
    // The hyphen's cell is 7 pixels wide in a 10 pixel band, giving 0.7.
    EXPECT_FLOAT_EQ(f.advance[' '], 0.7f);
    EXPECT_FLOAT_EQ(f.advance[' '], f.advance['-']);
    // The marker at 12 closes the second cell; the 18 columns right of it make no cell.
    EXPECT_EQ(f.cells, 2);
    EXPECT_EQ(f.bands, 1);
}

TEST(font_scan, the_mip_levels_are_built_from_the_cleaned_picture)
{
    picture pic(4, 4, {{0, 0}, {2, 0}});
    for (int y = 1; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            uint8_t grey[4] = {200, 200, 200, 255};
            memcpy(pic.at(x, y), grey, 4);
        }
    font f;
    ASSERT_TRUE(font_scan(f, pic.p, "a"));
    // Level 1 is 2 × 2, and its top-left texel averages pixels (0,0), (1,0), (0,1) and (1,1). With
    // the marker cleared the alphas 0, 0, 255, 255 average about 128; an opaque marker would give
    // about 191.
    const uint8_t* level1 = pic.p.pixels + image_level_offset(4, 4, 4, 1);
    EXPECT_LT(level1[3], 140) << "the top row's marker counts as transparent in the average";
}

struct font_files : content_roots_test {};

// A picture whose top row has no marker besides its first pixel has no cells:
// the assignment would wrap for ever, so the font is empty.
TEST_F(font_files, a_picture_without_cells_or_a_missing_one_leaves_the_font_empty)
{
    png_fixture p;
    p.width = p.height = 4;
    p.colour_type = 6;
    // Four by four RGBA is 64 samples. Setting red and alpha of pixel 0 makes (0,0) the only
    // marker.
    p.samples.assign(64, 0);
    p.samples[0] = 255; // a red marker at (0, 0) alone
    p.samples[3] = 255;
    write_file_text(game / "empty.png", png_fixture_bytes(p));
    // A picture without cells and a missing file fail alike: the same message and the default
    // advance.
    for (const char* name : {"@empty.png", "@missing.png"}) {
        messages_seen.clear();
        font f;
        EXPECT_FALSE(font_load(f, name, "abc", false)) << name;
        EXPECT_FALSE(f.loaded) << name;
        EXPECT_FLOAT_EQ(f.advance['a'], 2.0f / 3) << name;
        EXPECT_EQ(joined(), std::string("Can't open font '") + name + "'|") << name;
    }
}

TEST_F(font_files, a_numbers_font_keeps_its_pixels)
{
    png_fixture p;
    p.width = 8;
    p.height = 2;
    p.colour_type = 6;
    p.samples.assign(64, 0);
    // Markers at x 0 and 4 bound one cell, 4 wide and 2 high, hence the advance of 2.
    for (int x : {0, 4}) {
        p.samples[size_t(x) * 4] = 255;
        p.samples[size_t(x) * 4 + 3] = 255;
    }
    write_file_text(game / "digits.png", png_fixture_bytes(p));
    font f;
    ASSERT_TRUE(font_load(f, "@digits.png", "0", false)) << joined();
    EXPECT_NE(f.pixels.pixels, nullptr);
    // No GL texture is made; the pixels stay in f.pixels until font_free clears them.
    EXPECT_EQ(f.texture, 0u);
    EXPECT_FLOAT_EQ(f.advance['0'], 2);
    font_free(f);
    EXPECT_EQ(f.pixels.pixels, nullptr);
}

TEST(view_extents, follow_the_vertical_field_of_view_up_to_four_to_three)
{
    struct row {
        int width, height;
        float fov;
        float w, h;
    };
    // The rows expect this: at 4:3 or wider, the half height is 0.75·tan(fov/2) and the half width
    // follows the aspect. Taller windows hold the half width at tan(fov/2), which at 60° is tan
    // 30° ≈ 0.577.
    const row rows[] = {
        {1600, 900, 90, 0.75f * 1600 / 900, 0.75f}, // wider than 4:3: the horizontal field stays fixed
        {800, 600, 90, 1, 0.75f},                   // exactly 4:3
        {600, 800, 90, 1, 800.0f / 600},            // taller: the width holds f
        {640, 480, 60, 0.57735026f, 0.57735026f * 0.75f},
    };
    for (const row& r : rows) {
        view_extents v = view_extents_for(r.width, r.height, r.fov, view_extents{});
        EXPECT_NEAR(v.half_width, r.w, 1e-5) << r.width << "x" << r.height;
        EXPECT_NEAR(v.half_height, r.h, 1e-5) << r.width << "x" << r.height;
    }
    // A minimised window keeps the last extents rather than dividing by zero.
    view_extents last = view_extents_for(1600, 900, 90, view_extents{});
    // A zero width or height returns the extents passed in, unchanged.
    for (auto [w, h] : {std::pair{0, 480}, {640, 0}, {0, 0}}) {
        view_extents v = view_extents_for(w, h, 90, last);
        EXPECT_FLOAT_EQ(v.half_width, last.half_width);
        EXPECT_FLOAT_EQ(v.half_height, last.half_height);
    }
}

} // namespace
