// Image files against small fixtures: PNG of every colour type written
// without libpng, PPM, PGM and the predictive images, the mip chain rules,
// the 16-bit height reader and the writers, and a table of broken files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/content_file.h"
#include "content/image.h"
#include "content/png_file.h"
#include "content/png_fixture.h"
#include "content/scramble.h"
#include "platform/alloc.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

using bytes = std::vector<int>;

// Each test gets a fresh temp folder, and put writes a file into it and returns its host path, so
// table rows can reuse one file name and each put replaces the file before.
struct image_test : ::testing::Test {
    temp_folder dir;
    std::string put(const std::string& name, const std::string& content)
    {
        std::string path = dir / name;
        write_file_text(path, content);
        return path;
    }
};

// Copies one level out of the packed mip chain: image_level_offset finds where the level starts
// and image_level_size gives its size, so a 4x2 RGB image holds 8, 2 and 1 pixels for levels 0, 1
// and 2, as image_chain_bytes is checked to give below.
bytes level_of(const image_pixels& image, int32_t level)
{
    int32_t w, h;
    image_level_size(image.width, image.height, level, w, h);
    const uint8_t* p = image.pixels + image_level_offset(image.width, image.height, image.channels, level);
    return bytes(p, p + size_t(w) * size_t(h) * size_t(image.channels));
}

// The base level of a PNG as png_read_image gives it, channel count first.
bytes png_base(const std::string& path)
{
    image_pixels image;
    char* info = nullptr;
    // A failed read returns {-1}, which no expected row equals, so the row fails under its name.
    if (png_read_image(path.c_str(), image, &info) != png_result::read)
        return {-1};
    bytes b = level_of(image, 0);
    // Putting the channel count in front lets one comparison check both whether the reader kept
    // alpha and the pixel bytes.
    b.insert(b.begin(), image.channels);
    image_free(image);
    free_tracked(info);
    return b;
}

TEST_F(image_test, png_colour_types_and_depths_become_rgb_or_rgba)
{
    struct row {
        const char* what;
        png_fixture png;
        bytes expected; // channels, then the base level
    };
    // A 9x9 interlaced image spans more than one 8x8 interlace block, so partial blocks at the
    // right and bottom edges are read too; the expected base is the samples unchanged, since
    // interlacing only reorders them in the file.
    png_fixture interlaced_rgb = {9, 9, 8, 2, true, {}, {}, {}, {}};
    // Multiplying by 37 modulo 256 gives neighbouring samples different values, so a pixel put in
    // the wrong place changes the result.
    for (int i = 0; i < 9 * 9 * 3; i++)
        interlaced_rgb.samples.push_back(uint16_t(i * 37 % 256));
    bytes interlaced_expected = {3};
    for (uint16_t s : interlaced_rgb.samples)
        interlaced_expected.push_back(s);
    // Low depths scale to a byte by 255 over the largest value: 2-bit 1 becomes 85 and 2 becomes
    // 170, 4-bit 7 becomes 7 * 17 = 119; 16-bit samples keep their high byte, so 0x8000 becomes
    // 128. Grey becomes three equal channels, grey with alpha four.
    const row rows[] = {
        {"grey 1-bit", {4, 1, 1, 0, false, {0, 1, 1, 0}, {}, {}, {}}, {3, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}},
        {"grey 2-bit", {4, 1, 2, 0, false, {0, 1, 2, 3}, {}, {}, {}}, {3, 0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        {"grey 4-bit", {3, 1, 4, 0, false, {0, 15, 7}, {}, {}, {}}, {3, 0, 0, 0, 255, 255, 255, 119, 119, 119}},
        {"grey 8-bit", {1, 1, 8, 0, false, {200}, {}, {}, {}}, {3, 200, 200, 200}},
        {"grey 16-bit keeps the high byte", {1, 1, 16, 0, false, {0x12ff}, {}, {}, {}}, {3, 0x12, 0x12, 0x12}},
        {"grey and alpha", {1, 1, 8, 4, false, {10, 20}, {}, {}, {}}, {4, 10, 10, 10, 20}},
        {"RGB 16-bit", {1, 1, 16, 2, false, {0xffff, 0x8000, 0x00ff}, {}, {}, {}}, {3, 255, 128, 0}},
        {"RGBA", {1, 1, 8, 6, false, {1, 2, 3, 4}, {}, {}, {}}, {4, 1, 2, 3, 4}},
        {"palette", {3, 1, 2, 3, false, {2, 0, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, {}, {}},
         {3, 3, 2, 1, 9, 8, 7, 6, 5, 4}},
        {"palette with transparency", {2, 1, 8, 3, false, {0, 1}, {9, 8, 7, 6, 5, 4}, {128}, {}},
         {4, 9, 8, 7, 128, 6, 5, 4, 255}},
        {"grey with a transparent value", {2, 1, 8, 0, false, {200, 100}, {}, {0, 200}, {}},
         {4, 200, 200, 200, 0, 100, 100, 100, 255}},
        {"RGB with a transparent colour", {2, 1, 8, 2, false, {1, 2, 3, 4, 5, 6}, {}, {0, 4, 0, 5, 0, 6}, {}},
         {4, 1, 2, 3, 255, 4, 5, 6, 0}},
        {"interlaced RGB", interlaced_rgb, interlaced_expected},
        {"interlaced grey 1-bit", {3, 2, 1, 0, true, {1, 0, 1, 0, 1, 0}, {}, {}, {}},
         {3, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}},
    };
    // Palette samples index entries of three bytes, so index 2 picks 3, 2, 1; a transparency chunk
    // gives alpha to palette entries in order, leaving the rest at 255, or names one grey or RGB
    // colour as 16-bit values that gets alpha 0, and the result gains a fourth channel.
    for (const row& r : rows)
        EXPECT_EQ(png_base(put("x.png", png_fixture_bytes(r.png))), r.expected) << r.what;
}

TEST_F(image_test, rgba_reader_gives_opaque_alpha_on_every_level_and_rgb_reader_drops_it)
{
    // A 4x2 RGB image read as RGBA makes three levels (4x2, 2x1, 1x1), and the loop checks every
    // pixel of each for alpha 255.
    png_fixture rgb = {4, 2, 8, 2, false, std::vector<uint16_t>(24, 90), {}, {}, {}};
    std::string path = put("rgb.png", png_fixture_bytes(rgb));
    image_pixels image;
    ASSERT_TRUE(image_read_rgba(path.c_str(), image));
    ASSERT_EQ(image_level_count(4, 2), 3);
    for (int32_t level = 0; level < 3; level++) {
        bytes b = level_of(image, level);
        for (size_t i = 0; i < b.size(); i += 4)
            EXPECT_EQ(b[i + 3], 255) << "level " << level;
    }
    image_free(image);

    // An opaque (100, 0, 0) pixel beside a fully transparent one: level 1 takes no colour from the
    // transparent pixel, so red stays 100 rather than the plain mean of 50.
    png_fixture rgba = {2, 1, 8, 6, false, {100, 0, 0, 255, 0, 0, 0, 0}, {}, {}, {}};
    path = put("rgba.png", png_fixture_bytes(rgba));
    ASSERT_TRUE(image_read_rgb(path.c_str(), image));
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(level_of(image, 0), (bytes{100, 0, 0, 0, 0, 0}));
    EXPECT_EQ(level_of(image, 1), (bytes{100, 0, 0})) << "built with alpha weights, then alpha dropped";
    image_free(image);
}

TEST_F(image_test, mip_chains)
{
    struct row {
        const char* what;
        int32_t width, height, channels;
        bytes base;
        bool max_alpha;
        bytes level1;
    };
    // Means truncate: the first row's red is (0 + 1 + 10 + 100) / 4 = 27.75, giving 27. Images one
    // pixel high or wide average pairs, (20 + 31) / 2 giving 25; a 3x2 base drops its last column,
    // so the 250s never count and level 1 is (0 + 4 + 8 + 12) / 4 = 6.
    const row rows[] = {
        {"RGB 2x2 averages", 2, 2, 3, {0, 0, 0, 1, 2, 3, 10, 20, 30, 100, 200, 255}, false, {27, 55, 72}},
        {"RGB one pixel high takes pairs", 4, 1, 3, {0, 0, 0, 10, 10, 10, 20, 20, 20, 31, 31, 31}, false,
         {5, 5, 5, 25, 25, 25}},
        {"RGB one pixel wide takes pairs", 1, 2, 3, {0, 10, 20, 5, 11, 21}, false, {2, 10, 20}},
        {"RGB odd sizes drop the last column", 3, 2, 3,
         {0, 0, 0, 4, 4, 4, 250, 250, 250, 8, 8, 8, 12, 12, 12, 250, 250, 250}, false, {6, 6, 6}},
        {"RGBA weights colour by alpha", 2, 2, 4, {200, 100, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false,
         {200, 100, 0, 63}},
        {"RGBA all transparent takes the plain mean", 2, 2, 4,
         {200, 100, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0}, false, {60, 25, 0, 0}},
        {"RGBA all opaque takes the plain mean", 2, 2, 4,
         {3, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, false, {0, 0, 0, 255}},
        {"RGBA with the largest alpha", 2, 2, 4, {200, 100, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true,
         {200, 100, 0, 255}},
        {"RGBA pairs weight too", 2, 1, 4, {100, 0, 0, 51, 0, 0, 200, 204}, false, {20, 0, 160, 127}},
        {"RGBA opaque pairs take the plain mean", 2, 1, 4, {101, 0, 0, 255, 0, 0, 0, 255}, false, {50, 0, 0, 255}},
    };
    // With alpha the colour is weighted by it: one opaque pixel of four keeps its colour whole
    // with alpha 255 / 4 = 63, and (100, 0, 0, 51) with (0, 0, 200, 204) gives red 100 * 51 / 255
    // = 20, blue 200 * 204 / 255 = 160, alpha 127. All alphas 0 or all 255 take the plain mean;
    // max_alpha keeps the largest alpha.
    for (const row& r : rows) {
        image_pixels image;
        ASSERT_TRUE(image_allocate(image, r.width, r.height, r.channels));
        // The rows hold int, so they are narrowed to bytes through a temporary vector before
        // copying into the base level.
        memcpy(image.pixels, std::vector<uint8_t>(r.base.begin(), r.base.end()).data(), r.base.size());
        if (r.channels == 3)
            image_build_mips_rgb(image.pixels, r.width, r.height);
        else
            image_build_mips_rgba(image.pixels, r.width, r.height, r.max_alpha);
        EXPECT_EQ(level_of(image, 1), r.level1) << r.what;
        image_free(image);
    }
    // The count follows the larger side, halving with truncation: 300, 150, 75, 37, 18, 9, 4, 2, 1
    // is nine levels.
    EXPECT_EQ(image_level_count(300, 200), 9);
    EXPECT_EQ(image_chain_bytes(4, 2, 3), size_t((8 + 2 + 1) * 3));
}

TEST_F(image_test, info_tags_from_text_chunks_and_side_files)
{
    // Three of four pixels are transparent, so level 1 alpha is 255 / 4 = 63 without a tag and 255
    // with [mip_max_alpha]; the tag counts when split over two Comment chunks or written anywhere
    // in a side file named after the image with ".info" added.
    png_fixture badge = {2, 2, 8, 6, false, {9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 255}, {}, {}, {}};
    std::string plain = put("plain.png", png_fixture_bytes(badge));
    badge.texts = {{"Comment", "[mip_"}, {"Comment", "max_alpha]"}}; // tags may span chunks
    std::string tagged = put("tagged.png", png_fixture_bytes(badge));
    badge.texts = {};
    std::string side = put("side.png", png_fixture_bytes(badge));
    put("side.png.info", "this image keeps its edges: [mip_max_alpha]\n");
    const std::pair<std::string, int> cases[] = {{plain, 63}, {tagged, 255}, {side, 255}};
    for (const auto& [path, alpha] : cases) {
        image_pixels image;
        ASSERT_TRUE(image_read_rgba(path.c_str(), image));
        EXPECT_EQ(level_of(image, 1)[3], alpha) << path;
        image_free(image);
    }
}

TEST_F(image_test, custom_mip_chains_come_from_the_image)
{
    // A 4x6 image: the 4x4 base on top, level 1 (2x2) below it at the left,
    // level 2 (1x1) at the top of the column to its right.
    png_fixture custom = {4, 6, 8, 0, false, {}, {}, {}, {{"Tags", "[mip_custom]"}}};
    // Rows 0 to 3 are the base; rows 4 and 5 hold level 1 at the left and the level 2 pixel 31 in
    // column 2, with zeros in the unused places.
    const uint16_t grey[6][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16},
                                 {21, 22, 31, 0}, {23, 24, 0, 0}};
    for (const auto& row : grey)
        custom.samples.insert(custom.samples.end(), row, row + 4);
    std::string path = put("custom.png", png_fixture_bytes(custom));
    image_pixels image;
    ASSERT_TRUE(image_read_rgb(path.c_str(), image));
    // The reader takes the chain out of the file and reports only the base as the image size.
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 4);
    EXPECT_EQ(level_of(image, 1), (bytes{21, 21, 21, 22, 22, 22, 23, 23, 23, 24, 24, 24}));
    EXPECT_EQ(level_of(image, 2), (bytes{31, 31, 31}));
    image_free(image);

    // With a height of 5 the image is refused, and image_error names the file.
    custom.height = 5;
    custom.samples.resize(4 * 5);
    path = put("bad.png", png_fixture_bytes(custom));
    EXPECT_FALSE(image_read_rgb(path.c_str(), image));
    EXPECT_EQ(std::string(image_error()), "Warning: Invalid height for custom MIP map in '" + path + "'");
}

TEST_F(image_test, netpbm_and_predictive_files)
{
    struct row {
        const char* what;
        std::string file;
        bytes base; // RGBA
    };
    // J6 2x2: first pixel from 0, (1,0) from the left, (0,1) from above,
    // (1,1) from clamp(left + above - above_left).
    std::string j6 = std::string("J6\n# made by hand\n2 2\n") +
                     std::string("\x0a\x14\x1e" "\x05\x05\x05" "\xfb\x01\x02" "\x03\x00\xff", 12);
    // Samples scale by 255 over the maximum with truncation: P3 maximum 15 turns 7 into 119 and 3
    // into 51, clamping 30 and -1 to 255 and 0; maximum 1023 turns 512 into 127. J6 pixel (1,1)
    // predicts left (5, 21, 32) plus above (15, 25, 35) minus above-left (10, 20, 30) = (10, 26,
    // 37), and its stored difference makes (13, 26, 36).
    const row rows[] = {
        {"P6", std::string("P6\n2 1\n255\n", 11) + std::string("\x01\x02\x03\xff\x80\x00", 6),
         {1, 2, 3, 255, 255, 128, 0, 255}},
        {"P6 with comments", std::string("P6 # a\n# b\n1 # c\n1\n# d\n255\n") + "\x07\x08\x09", {7, 8, 9, 255}},
        {"P6 with 16-bit samples", std::string("P6 1 1 1023\n") + std::string("\x03\xff\x02\x00\x00\x00", 6),
         {255, 127, 0, 255}},
        {"P3 scaled", "P3\n2 1\n15\n15 7 0\n# between samples\n3 30 -1\n", {255, 119, 0, 255, 51, 255, 0, 255}},
        {"J6 predicted", j6, {10, 20, 30, 255, 15, 25, 35, 255, 5, 21, 32, 255, 13, 26, 36, 255}},
        {"J7 keeps alpha", std::string("J7 1 1\n") + "\x01\x02\x03\x04", {1, 2, 3, 4}},
    };
    for (const row& r : rows) {
        std::string path = put("image", r.file);
        image_pixels image;
        ASSERT_TRUE(image_read_rgba(path.c_str(), image)) << r.what << ": " << image_error();
        EXPECT_EQ(level_of(image, 0), r.base) << r.what;
        image_free(image);
    }
}

TEST_F(image_test, predictive_writer_round_trips)
{
    // Both channel counts are checked on a 7x5 image, so neither side is even, with the bytes
    // varied by 97 modulo 251.
    for (int32_t channels : {3, 4}) {
        std::vector<uint8_t> pixels(7 * 5 * size_t(channels));
        for (size_t i = 0; i < pixels.size(); i++)
            pixels[i] = uint8_t(i * 97 % 251);
        std::string path = dir / "round.j";
        ASSERT_TRUE(predictive_write(path.c_str(), pixels.data(), 7, 5, channels));
        content_file* f = content_open(path.c_str(), "rb");
        // predictive_read starts after the magic word, so the test reads that word itself before
        // handing over the stream.
        char magic[4];
        ASSERT_EQ(content_scanf(f, "%3s", magic), 1);
        image_pixels image;
        ASSERT_TRUE(predictive_read(f, channels, image));
        content_close(f);
        EXPECT_EQ(level_of(image, 0), bytes(pixels.begin(), pixels.end()));
        image_free(image);
    }
}

TEST_F(image_test, pgm_samples_are_scaled_to_a_byte)
{
    struct row {
        const char* what;
        std::string file;
        bytes samples;
    };
    // P2 maximum 15 turns 7 into 119; P5 maximum 100 turns 50 into 127 and clamps 200 to 255;
    // 16-bit P5 turns 32768 into 127.
    const row rows[] = {
        {"P2 maximum 15", "P2\n# shadows\n3 1\n15\n15 7\n# more\n0\n", {255, 119, 0}},
        {"P5", std::string("P5 2 1 255\n") + "\x10\xf0", {16, 240}},
        {"P5 maximum 100 clamps", std::string("P5 2 1 100\n") + "\x32\xc8", {127, 255}},
        {"P5 16-bit", std::string("P5 2 1 65535\n") + std::string("\xff\xff\x80\x00", 4), {255, 127}},
    };
    for (const row& r : rows) {
        std::string path = put("shadows.pgm", r.file);
        content_file* f = content_open(path.c_str(), "rb");
        grey_image g;
        ASSERT_TRUE(pgm_read(f, g)) << r.what << ": " << image_error();
        content_close(f);
        EXPECT_EQ(bytes(g.samples, g.samples + size_t(g.width) * size_t(g.height)), r.samples) << r.what;
        grey_image_free(g);
    }
}

TEST_F(image_test, sixteen_bit_grey_heights)
{
    struct row {
        const char* what;
        png_fixture png;
        std::vector<uint16_t> samples;
    };
    // An 8-bit byte fills both halves, 200 * 257 = 51400; low depths expand to a byte first, so
    // 2-bit 1 becomes 85 * 257; grey colour images, grey with alpha and palettes of greys give
    // just the grey.
    const row rows[] = {
        {"8-bit grey repeats the byte", {1, 1, 8, 0, false, {200}, {}, {}, {}}, {51400}},
        {"16-bit grey as it is", {2, 1, 16, 0, false, {0x1234, 0xfedc}, {}, {}, {}}, {0x1234, 0xfedc}},
        {"2-bit grey expands first", {2, 1, 2, 0, false, {1, 3}, {}, {}, {}}, {85 * 257, 65535}},
        {"grey RGB stays its grey", {1, 1, 8, 2, false, {77, 77, 77}, {}, {}, {}}, {77 * 257}},
        {"grey and alpha drops alpha", {1, 1, 16, 4, false, {4000, 9}, {}, {}, {}}, {4000}},
        {"palette of greys", {2, 1, 8, 3, false, {1, 0}, {10, 10, 10, 250, 250, 250}, {}, {}}, {250 * 257, 10 * 257}},
    };
    for (const row& r : rows) {
        std::string path = put("terrain.png", png_fixture_bytes(r.png));
        grey16_image g;
        ASSERT_EQ(png_read_grey16(path.c_str(), g), 1) << r.what << ": " << image_error();
        EXPECT_EQ(std::vector<uint16_t>(g.samples, g.samples + g.width * g.height), r.samples) << r.what;
        grey16_image_free(g);
    }
    // Colours become grey by libpng's weights: pure red is dark, green bright.
    grey16_image g;
    std::string path = put("colour.png", png_fixture_bytes({2, 1, 8, 2, false, {255, 0, 0, 0, 255, 0}, {}, {}, {}}));
    ASSERT_EQ(png_read_grey16(path.c_str(), g), 1);
    EXPECT_LT(g.samples[0], g.samples[1]);
    EXPECT_GT(g.samples[0], 0);
    grey16_image_free(g);
    // A scrambled variant says so.
    std::string png = png_fixture_bytes({1, 1, 8, 0, false, {3}, {}, {}, {}});
    // Only hidden.png.scram is written; reading hidden.png finds it and returns 2, where a plain
    // PNG returns 1 and a file that is not PNG returns 0.
    uint32_t key = scramble_seed;
    scramble_bytes(reinterpret_cast<uint8_t*>(png.data()), png.size(), key);
    put("hidden.png.scram", png);
    ASSERT_EQ(png_read_grey16((dir / "hidden.png").c_str(), g), 2);
    EXPECT_EQ(g.samples[0], 3 * 257);
    grey16_image_free(g);
    EXPECT_EQ(png_read_grey16(put("not.png", "P5 1 1 255\n\x01").c_str(), g), 0);
}

TEST_F(image_test, writers_round_trip)
{
    const uint16_t heights[] = {0, 1, 0x1234, 0xffff, 300, 65000};
    // The test does not make the export folder, so this write succeeds only if the writer creates
    // it.
    std::string path = dir / "export/terrain.png";
    ASSERT_TRUE(png_write_grey16(path.c_str(), heights, 3, 2));
    grey16_image g;
    ASSERT_EQ(png_read_grey16(path.c_str(), g), 1);
    EXPECT_EQ(std::vector<uint16_t>(g.samples, g.samples + 6), std::vector<uint16_t>(heights, heights + 6));
    grey16_image_free(g);

    // Screenshots come bottom row first, as the GL reads them back.
    const uint8_t rows[] = {1, 2, 3, 4, 5, 6};
    path = dir / "shot.png";
    // Rows (1, 2, 3) then (4, 5, 6), one pixel wide and two high: the first is the bottom row, so
    // the read-back image begins 4, 5, 6.
    ASSERT_TRUE(png_write_rgb(path.c_str(), rows, 1, 2));
    EXPECT_EQ(png_base(path), (bytes{3, 4, 5, 6, 1, 2, 3}));

    const uint8_t rgba[] = {1, 2, 3, 4, 5, 6, 7, 8};
    path = dir / "rgba.png";
    ASSERT_TRUE(png_write_rgba(path.c_str(), rgba, 2, 1));
    EXPECT_EQ(png_base(path), (bytes{4, 1, 2, 3, 4, 5, 6, 7, 8}));

    const uint16_t grey[] = {0xff00, 0x0102};
    path = dir / "grey.pgm";
    ASSERT_TRUE(pgm_write16(path.c_str(), grey, 2, 1));
    // The header is 13 bytes and each sample follows high byte first, 0xff00 as ff 00, giving 17
    // bytes in all.
    EXPECT_EQ(read_file_text(path), std::string("P5\n2 1\n65535\n\xff\x00\x01\x02", 17));
}

TEST_F(image_test, broken_files_are_refused_with_a_reason)
{
    std::string good_png = png_fixture_bytes({4, 4, 8, 2, false, std::vector<uint16_t>(48, 7), {}, {}, {}});
    std::string bad_crc = good_png;
    // Six bytes past the start of the chunk type lies inside that chunk's data, so the change
    // breaks its checksum and nothing else.
    bad_crc[good_png.find("IDAT") + 6] ^= 0x55;
    struct row {
        const char* what;
        std::string file;
        const char* error; // start of image_error()
    };
    const row rows[] = {
        {"PPM without a size", "P6\n", "Can't get PPM dimensions"},
        {"PPM with maximum 0", "P6 2 2 0\n", "Can't get PPM dimensions"},
        {"PPM with maximum above 65535", "P3 1 1 65536\n1 1 1\n", "Can't get PPM dimensions"},
        {"PPM whose size overflows", "P6 2000000000 2000000000 255\n", "Can't get PPM dimensions"},
        {"PPM of negative width", "P6 -2 2 255\n", "Can't get PPM dimensions"},
        {"PPM shorter than its header says", "P6 2 2 255\nabc", "PPM data ends early"},
        {"PPM 16-bit samples cut short", "P6 1 1 1000\nabcde", "PPM data ends early"},
        {"P3 short of samples", "P3 1 1 255 1 2", "PPM data ends early"},
        {"P3 with a word among samples", "P3 1 1 255 1 x 2", "PPM data ends early"},
        {"J6 without a size", "J6\n", "Can't get J6 dimensions"},
        {"J6 whose size overflows", "J6 99999 99999\n", "Can't get J6 dimensions"},
        {"J7 shorter than its header says", "J7 2 2\nabc", "J7 data ends early"},
        {"J6 without its separator", "J6 1 1", "J6 data ends early"},
        // A header promising a gigabyte costs no more memory than the file holds.
        {"J6 claiming far more than it holds", "J6 20000 15000\n\nab", "J6 data ends early"},
        {"J7 whose one row is far larger than the file", "J7 40000000 2\n\nab", "J7 data ends early"},
        {"PPM claiming far more than it holds", "P6 20000 15000 255\nab", "PPM data ends early"},
        {"P3 claiming far more than it holds", "P3 20000 15000 255 1 2 3", "PPM data ends early"},
        {"unknown first word", "GIF89a", "Unknown image format"},
        {"empty file", "", "Can't read image"},
        {"PNG cut in half", good_png.substr(0, good_png.size() / 2), "PNG error"},
        {"PNG with a bad checksum", bad_crc, "PNG error"},
        {"PNG signature only", good_png.substr(0, 8), "PNG error"},
        {"PNG of zero width", png_fixture_bytes({0, 1, 8, 0, false, {}, {}, {}, {}}), "PNG error"},
        {"PNG palette index without a palette", png_fixture_bytes({1, 1, 8, 3, false, {0}, {}, {}, {}}), "PNG error"},
        // Found by fuzzing: a chunk whose length claims about 2 GB, which
        // libpng would have allocated before reading it.
        {"PNG with a chunk of a huge length", std::string("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x02"
             "\x02\x03\x00\x00\x00\x02\xc6\x95\xf0\x7e\x00\x00\x17\x74\x45\x58\x74\x43\x6f\x6d\x6d\x65\x6e\x74"
             "\x00\x5b\x93\x96\x8f\xa0\x92\x9e\x87\x96\x61\x6c\x70\x68\x61\x5d\x01\x30\x88\xc1\x00\x00\x20\x0c"
             "\x50\x4c\x54\x45\xff\x00\x00\x00\x00\x0c\x49\x44\x41\x54\x00\x01\x39\x01\x00\x45\x64\x91\x9b\x00"
             "\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 107), "PNG error"},
    };
    for (const row& r : rows) {
        std::string path = put("broken", r.file);
        image_pixels image;
        // Clearing the error text first means a message left by the previous row can't pass this
        // row's check.
        image_fail("%s", "");
        EXPECT_FALSE(image_read_rgba(path.c_str(), image)) << r.what;
        // rfind from position 0 only matches at the start, so this checks that image_error begins
        // with the expected text.
        EXPECT_EQ(std::string(image_error()).rfind(r.error, 0), 0u) << r.what << ": " << image_error();
    }
    const row pgm_rows[] = {
        {"PGM without a size", "P5\n", "Can't get PGM dimensions"},
        {"PGM with maximum 0", "P5 2 1 0\nab", "Can't get PGM dimensions"},
        {"PGM whose size overflows", "P2 2000000000 2000000000 255\n", "Can't get PGM dimensions"},
        {"PGM shorter than its header says", "P5 4 4 255\nab", "PGM data ends early"},
        {"PGM claiming far more than it holds", "P5 40000 40000 255\nab", "PGM data ends early"},
        {"P2 short of samples", "P2 2 1 15 3", "PGM data ends early"},
        {"empty PGM", "", "Can't get PGM dimensions"},
    };
    // PGM rows go through pgm_read on an opened stream, and the reason still lands in image_error.
    for (const row& r : pgm_rows) {
        std::string path = put("broken.pgm", r.file);
        content_file* f = content_open(path.c_str(), "rb");
        grey_image g;
        EXPECT_FALSE(pgm_read(f, g)) << r.what;
        content_close(f);
        EXPECT_EQ(std::string(image_error()).rfind(r.error, 0), 0u) << r.what << ": " << image_error();
    }
}

} // namespace
