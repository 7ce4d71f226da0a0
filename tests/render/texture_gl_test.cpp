// Textures on a real context: an animated sequence read back frame by frame
// as the tics pass, and a compressed texture that still shows its colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/image.h"
#include "content/png_file.h"
#include "gl_window.h"
#include "render/texture.h"
#include "support/content_roots.h"

namespace {

// Frame i's solid colour; shown returns the index whose colour matches the centre pixel exactly.
constexpr uint8_t frame_colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Runs once per GL dialect on a 16-pixel window; content_roots_test gives the game folder, and
// joined() feeds the failure messages.
struct texture_gl : content_roots_test, ::testing::WithParamInterface<gl_dialect> {
    gl_window w;
    void SetUp() override
    {
        content_roots_test::SetUp();
        w.open(GetParam(), 16);
    }
    void TearDown() override
    {
        texture_cleanup(true);
        w.close();
        content_roots_test::TearDown();
    }
    // Three solid 8 x 8 frames, red, green and blue, as inline J6 images.
    void write_sequence(const std::string& name, bool loop)
    {
        std::string text = "ANIM1 4 3 5 " + std::string(loop ? "1" : "0") + "\n0 1 2 1\n";
        for (const auto& c : frame_colours) {
            std::vector<uint8_t> rgb(8 * 8 * 3);
            for (size_t i = 0; i < rgb.size(); i++)
                rgb[i] = c[i % 3];
            // Every frame is written to the same frame.j6, then read back byte by byte and
            // appended, followed by a newline, so the sequence file holds its three images inline.
            std::string path = game / "frame.j6";
            ASSERT_TRUE(predictive_write(path.c_str(), rgb.data(), 8, 8, 3));
            FILE* f = fopen(path.c_str(), "rb");
            for (int ch; f && (ch = getc(f)) != EOF;)
                text += char(ch);
            fclose(f);
            text += "\n";
        }
        write_file_text(game / name, text);
    }
    // Which frame colour a quad textured with t shows.
    int shown(gl_uint t)
    {
        ksglClearColor(0, 0, 0, 1);
        ksglClear(gl_color_buffer_bit);
        ksglUseProgram(ksgl_unlit);
        ksglActiveTexture(gl_texture0);
        ksglBindTexture(gl_texture_2d, t);
        ksglColor(1, 1, 1, 1);
        ksglBegin(gl_quads);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            ksglTexCoord((c[0] + 1) / 2, (c[1] + 1) / 2, 0, 1);
            ksglVertex(c[0], c[1], 0);
        }
        ksglEnd();
        // The quad covers all of clip space, so the centre pixel of the 16-pixel window shows the
        // texture.
        std::vector<uint8_t> p = w.pixel(8, 8);
        for (int i = 0; i < 3; i++)
            if (p[0] == frame_colours[i][0] && p[1] == frame_colours[i][1] && p[2] == frame_colours[i][2])
                return i;
        return -1;
    }
};

TEST_P(texture_gl, a_sequence_steps_through_its_table_as_the_tics_pass)
{
    write_sequence("looping.seq", true);
    write_sequence("once.seq", false);
    gl_uint looping = texture_load("@looping.seq");
    gl_uint once = texture_load("@once.seq");
    ASSERT_NE(looping, 0u) << joined();
    ASSERT_NE(once, 0u) << joined();
    // The expectations step one table entry every 5 tics: 0 and 4 show entry 0, then 5, 10 and 15
    // show frames 1, 2 and 1. At 20 the looping sequence starts over at 0, while the other holds
    // its last entry, frame 1, even at tic 1000.
    const int32_t tics[] = {0, 4, 5, 10, 15, 20, 25};
    const int looped[] = {0, 0, 1, 2, 1, 0, 1};
    const int held[] = {0, 0, 1, 2, 1, 1, 1};
    for (size_t i = 0; i < std::size(tics); i++) {
        texture_update_animations(tics[i]);
        EXPECT_EQ(shown(looping), looped[i]) << "tic " << tics[i];
        EXPECT_EQ(shown(once), held[i]) << "tic " << tics[i];
    }
    texture_update_animations(1000);
    EXPECT_EQ(shown(once), 1);
    EXPECT_EQ(ksglGetError(), gl_no_error);
}

TEST_P(texture_gl, a_compressed_texture_keeps_its_colour)
{
    // A 64 x 64 opaque pure-blue image; red and green stay zero from the vector's initialisation.
    std::vector<uint8_t> rgba(64 * 64 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i + 2] = 255;
        rgba[i + 3] = 255;
    }
    ASSERT_TRUE(png_write_rgba((game / "blue.png").c_str(), rgba.data(), 64, 64));
    // Compression and reduction are set before texture_load, so this load sees them.
    texture_set_compression(2);
    texture_set_forced_reduction(0);
    gl_uint t = texture_load("@blue.png");
    ASSERT_NE(t, 0u);
    ksglClearColor(0, 0, 0, 1);
    ksglClear(gl_color_buffer_bit);
    ksglUseProgram(ksgl_unlit);
    ksglBindTexture(gl_texture_2d, t);
    ksglColor(1, 1, 1, 1);
    ksglBegin(gl_quads);
    ksglVertex(-1, -1, 0);
    ksglVertex(1, -1, 0);
    ksglVertex(1, 1, 0);
    ksglVertex(-1, 1, 0);
    ksglEnd();
    std::vector<uint8_t> p = w.pixel(8, 8);
    // Allows a small drift in red and blue from the compressed storage.
    EXPECT_LT(p[0], 8);
    EXPECT_GT(p[2], 240);
    texture_details d;
    // texture_details_of must find the loaded texture and report a non-zero size.
    ASSERT_TRUE(texture_details_of(t, d));
    EXPECT_GT(d.bytes, 0u);
    EXPECT_EQ(ksglGetError(), gl_no_error);
}

// Names the two instances "es" and "core" after their dialect.
INSTANTIATE_TEST_SUITE_P(dialects, texture_gl, ::testing::Values(gl_dialect::core, gl_dialect::es),
                         [](const auto& info) { return info.param == gl_dialect::es ? "es" : "core"; });

} // namespace
