// Text layout: where each glyph goes and in which colour, for the escapes,
// tabs, line breaks and lacking characters a text may hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/font.h"
#include "render/text.h"

namespace {

// A font of three glyphs: 'a' half a line wide, 'b' three quarters, '-' a
// quarter (and so the space too); a tab stop every two lines.
font test_font()
{
    // Every advance first becomes font_lacking_advance, so any character not set below is lacking.
    font f;
    for (float& a : f.advance)
        a = font_lacking_advance;
    // Sets the advance and entries 0, 2 and 3 of the glyph record, with entry 2 at 0.1 past entry
    // 0; entry 1 stays zero.
    auto set = [&f](char c, float advance, float s0) {
        f.advance[static_cast<unsigned char>(c)] = advance;
        f.glyph[static_cast<unsigned char>(c)][0] = s0;
        f.glyph[static_cast<unsigned char>(c)][2] = s0 + 0.1f;
        f.glyph[static_cast<unsigned char>(c)][3] = 1;
    };
    set('a', 0.5f, 0.1f);
    set('b', 0.75f, 0.2f);
    set('-', 0.25f, 0.3f);
    // The space gets an advance but no glyph record, so it moves the pen without a quad.
    f.advance[' '] = 0.25f;
    return f;
}

// One quad as the test sees it: its x0 and y0, its width x1 - x0, and its colour.
struct placed {
    float x, y, width;
    float colour[4];
};

// The callback lambda captures nothing, so it passes as a plain function; the output vector
// travels as its context, and the returned width is stored only when asked for.
std::vector<placed> lay_out(const font& f, const std::string& text, uint8_t state, const float colour[4],
                            float* width = nullptr)
{
    std::vector<placed> out;
    float w = text_layout(f, text.c_str(), colour, state,
                          [](void* context, const text_quad& q) {
                              static_cast<std::vector<placed>*>(context)->push_back(
                                  {q.x0, q.y0, q.x1 - q.x0, {q.colour[0], q.colour[1], q.colour[2], q.colour[3]}});
                          },
                          &out);
    if (width)
        *width = w;
    return out;
}

TEST(text_layout, places_and_colours_every_glyph)
{
    const font f = test_font();
    const float grey[4] = {0.5f, 0.5f, 0.5f, 0.8f}, black[4] = {0, 0, 0, 0.4f};
    struct glyph {
        float x, y, width;
        float r, g, b, a;
    };
    struct row {
        const char* what;
        std::string text;
        uint8_t state;
        const float* colour;
        std::vector<glyph> glyphs;
        float width;
    };
    // Both states ask for the caller's colour; the shadow state also marks the shadow pass, where
    // foreground codes are ignored and background codes apply.
    const uint8_t plain = text_callers_colour, shadow = text_callers_colour | text_shadow_pass;
    // Traced example: in "aaaa\tb" the pen reaches 2.0, exactly a stop, so the tab goes on to 4
    // and b ends at 4.75. In "a  \nb" the first line is 0.5 + 0.25 + 0.25 = 1, wider than b's
    // 0.75, so the width is 1.
    const row rows[] = {
        {"a tab moves on to eight space advances", "a\tb", plain, grey,
         {{0, 0, 0.5f, .5f, .5f, .5f, .8f}, {2, 0, 0.75f, .5f, .5f, .5f, .8f}}, 2.75f},
        {"a tab reached at a stop moves on to the next", "aaaa\tb", plain, grey,
         {{0, 0, .5f, .5f, .5f, .5f, .8f}, {.5f, 0, .5f, .5f, .5f, .5f, .8f}, {1, 0, .5f, .5f, .5f, .5f, .8f},
          {1.5f, 0, .5f, .5f, .5f, .5f, .8f}, {4, 0, .75f, .5f, .5f, .5f, .8f}}, 4.75f},
        {"a new line starts one line lower; a return goes back to the line's start", "ab\nb\ra", plain, grey,
         {{0, 0, .5f, .5f, .5f, .5f, .8f}, {.5f, 0, .75f, .5f, .5f, .5f, .8f}, {0, -1, .75f, .5f, .5f, .5f, .8f},
          {0, -1, .5f, .5f, .5f, .5f, .8f}}, 1.25f},
        {"a foreground code colours the text from the palette until a reset", "\033[31ma\033[0mb", plain, grey,
         {{0, 0, .5f, .75f, 0, 0, .8f}, {.5f, 0, .75f, .5f, .5f, .5f, .8f}}, 1.25f},
        {"bright raises the caller's colour by a quarter", "\033[1ma\033[22mb", plain, grey,
         {{0, 0, .5f, .75f, .75f, .75f, .8f}, {.5f, 0, .75f, .5f, .5f, .5f, .8f}}, 1.25f},
        {"bright and a code pick the bright palette half", "\033[1;32ma", plain, grey,
         {{0, 0, .5f, 0, 1, 0, .8f}}, .5f},
        {"in the shadow pass a foreground code leaves the shadow black", "\033[31ma", shadow, black,
         {{0, 0, .5f, 0, 0, 0, .4f}}, .5f},
        {"in the shadow pass a background code colours the shadow", "\033[44ma\033[0mb", shadow, black,
         {{0, 0, .5f, 0, 0, .75f, .4f}, {.5f, 0, .75f, 0, 0, 0, .4f}}, 1.25f},
        {"outside the shadow pass background codes are ignored", "\033[44ma", plain, grey,
         {{0, 0, .5f, .5f, .5f, .5f, .8f}}, .5f},
        {"a sequence other than a colour is skipped", "\033[2Ja\033(Bb", plain, grey,
         {{0, 0, .5f, .5f, .5f, .5f, .8f}, {.5f, 0, .75f, .5f, .5f, .5f, .8f}}, 1.25f},
        {"an escape cut by the end of the text ends it", "a\033[3", plain, grey, {{0, 0, .5f, .5f, .5f, .5f, .8f}},
         .5f},
        {"a lacking character is an invisible glyph two thirds wide", "zb", plain, grey,
         {{0, 0, 2.0f / 3, .5f, .5f, .5f, .8f}, {2.0f / 3, 0, .75f, .5f, .5f, .5f, .8f}}, 2.0f / 3 + .75f},
        {"spaces move the pen and draw nothing; the widest line counts", "a  \nb", plain, grey,
         {{0, 0, .5f, .5f, .5f, .5f, .8f}, {0, -1, .75f, .5f, .5f, .5f, .8f}}, 1},
    };
    // The count is asserted first, so a short result stops the test before want is indexed past
    // its end.
    for (const row& r : rows) {
        float width = 0;
        std::vector<placed> got = lay_out(f, r.text, r.state, r.colour, &width);
        ASSERT_EQ(got.size(), r.glyphs.size()) << r.what;
        for (size_t i = 0; i < got.size(); i++) {
            const glyph& want = r.glyphs[i];
            EXPECT_FLOAT_EQ(got[i].x, want.x) << r.what << ", glyph " << i;
            EXPECT_FLOAT_EQ(got[i].y, want.y) << r.what << ", glyph " << i;
            EXPECT_FLOAT_EQ(got[i].width, want.width) << r.what << ", glyph " << i;
            const float colour[4] = {want.r, want.g, want.b, want.a};
            for (int c = 0; c < 4; c++)
                EXPECT_FLOAT_EQ(got[i].colour[c], colour[c]) << r.what << ", glyph " << i << " channel " << c;
        }
        EXPECT_FLOAT_EQ(width, r.width) << r.what;
    }
}

// A lacking character's quad has all four texture coordinates at zero.
TEST(text_layout, a_lacking_glyph_samples_the_transparent_corner)
{
    const font f = test_font();
    const float white[4] = {1, 1, 1, 1};
    text_quad seen = {};
    text_layout(f, "z", white, text_callers_colour,
                [](void* context, const text_quad& q) { *static_cast<text_quad*>(context) = q; }, &seen);
    EXPECT_EQ(seen.s0, 0);
    EXPECT_EQ(seen.s1, 0);
    EXPECT_EQ(seen.t0, 0);
    EXPECT_EQ(seen.t1, 0);
}

} // namespace
