/*
 * Paints a number into a picture in three steps: every pixel is set to transparent white, the
 * glyphs of the numbers font (or of the condensed numbers font when the text is wider than 9/8 of
 * the picture) are alpha-blended on centred, and each RGB value is then sent through a per-channel
 * table that turns 255 into the background colour and 0 into the foreground colour.
 * number_plate_paint keeps the glyph alpha in its RGBA result. number_plate_render copies only the
 * mapped RGB into a separate opaque picture, builds its mips and uploads it.
 */
#include "render/plate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/font.h"
#include "render/texture.h"

namespace {

// A glyph's block of pixels in the font picture.
struct glyph_block {
    // A rectangle of the font picture in whole pixels; width and height are also the pen advance
    // and the line height used by measure.
    int x0, y0, width, height;
};

// The glyph table holds the cell as fractions of the font picture (left, top, right, bottom); each
// edge is scaled by the picture size and rounded, so 0.25 on a 64-pixel-wide font gives column 16.
glyph_block block_of(const font& f, unsigned char c)
{
    const float* g = f.glyph[c];
    // Cell edges are whole pixels; rounding undoes the division's error.
    int x0 = int(std::lround(g[0] * float(f.width))), x1 = int(std::lround(g[2] * float(f.width)));
    int y0 = int(std::lround(g[1] * float(f.height))), y1 = int(std::lround(g[3] * float(f.height)));
    return {x0, y0, x1 - x0, y1 - y0};
}

// Width is the sum of the advances and height the tallest glyph, so a string of glyphs 10, 12 and
// 10 wide with heights 20, 22 and 20 measures 32 by 22; an empty string measures 0 by 0.
void measure(const font& f, const char* text, int& width, int& height)
{
    width = height = 0;
    for (const char* p = text; *p; p++) {
        glyph_block b = block_of(f, static_cast<unsigned char>(*p));
        width += b.width;
        height = b.height > height ? b.height : height;
    }
}

// Clamps to 0..1 before scaling, so 1.2 gives 255 and -0.1 gives 0.
uint8_t to_byte(float v) { return uint8_t(std::lround((v < 0 ? 0 : v > 1 ? 1 : v) * 255)); }

// a x b / 255, rounded, for bytes.
int times(int a, int b)
{
    int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// out = glyph x alpha + picture x (1 - alpha) on all four channels alike,
// for the part of the glyph that lies on the picture.
void blend_glyph(const font& f, const glyph_block& b, int x, int y, image_pixels& out)
{
    // Clipping to the picture keeps both pointers in range when the text is wider or taller than
    // the picture and starts at a negative x or y.
    int col0 = std::max(0, -x), col1 = std::min(b.width, out.width - x);
    int row0 = std::max(0, -y), row1 = std::min(b.height, out.height - y);
    for (int row = row0; row < row1; row++) {
        const uint8_t* g = f.pixels.pixels + (size_t(b.y0 + row) * size_t(f.width) + size_t(b.x0 + col0)) * 4;
        uint8_t* p = out.pixels + (size_t(y + row) * size_t(out.width) + size_t(x + col0)) * 4;
        for (int col = col0; col < col1; col++, g += 4, p += 4) {
            int a = g[3];
            if (a == 0)
                continue;
            for (int c = 0; c < 4; c++)
                p[c] = uint8_t(times(g[c], a) + times(p[c], 255 - a));
        }
    }
}

// Per channel and value: (background - foreground) x value / 255 + foreground.
struct colour_map {
    uint8_t channel[3][256];
    colour_map(const float background[3], const float foreground[3])
    {
        for (int c = 0; c < 3; c++) {
            int bg = to_byte(background[c]), fg = to_byte(foreground[c]);
            for (int v = 0; v < 256; v++) {
                // Integer division truncates toward zero, so adding 127 away from zero rounds to
                // nearest: with background 255, foreground 0 and value 128, d = 32640 and (32640 +
                // 127) / 255 = 128.
                int d = (bg - fg) * v;
                channel[c][v] = uint8_t(fg + (d >= 0 ? d + 127 : d - 127) / 255);
            }
        }
    }
};

// Steps 1 to 3: transparent white, the glyphs blended on, centred.
void paint_glyphs(const char* text, image_pixels& out, plate_paint& how)
{
    // Without a loaded numbers font the function returns after this fill, how.font stays none, and
    // the mapping turns the picture into the plain background colour.
    size_t pixels = size_t(out.width) * size_t(out.height);
    for (size_t i = 0; i < pixels; i++) {
        uint8_t* p = out.pixels + i * 4;
        p[0] = p[1] = p[2] = 255;
        p[3] = 0;
    }
    const font* f = &font_of(font_kind::numbers);
    if (!f->loaded)
        return;
    how.font = plate_font::numbers;
    measure(*f, text, how.text_width, how.text_height);
    const font& condensed = font_of(font_kind::numbers_condensed);
    // The test is in integers: for a picture 64 wide the limit is 72, so text 73 pixels wide
    // switches to the condensed font when it is loaded.
    if (how.text_width > out.width * 9 / 8 && condensed.loaded) {
        f = &condensed;
        how.font = plate_font::numbers_condensed;
        measure(*f, text, how.text_width, how.text_height);
    }
    // Integer halves centre the text; text wider than the picture starts at a negative x and
    // blend_glyph clips it.
    int x = out.width / 2 - how.text_width / 2, y = out.height / 2 - how.text_height / 2;
    for (const char* p = text; *p; p++) {
        glyph_block b = block_of(*f, static_cast<unsigned char>(*p));
        blend_glyph(*f, b, x, y, out);
        x += b.width;
    }
}

} // namespace

const char* plate_font_name(plate_font f)
{
    constexpr const char* names[] = {"numbers", "numbers-condensed", "none"};
    // Indexed by the enum's value, so the names must stay in the order of plate_font.
    return names[int(f)];
}

bool number_plate_paint(const char* text, int width, int height, const float background[3],
                        const float foreground[3], image_pixels& out, plate_paint& how)
{
    // Reset first, so a failed allocation leaves the font as none and the sizes as 0.
    how = plate_paint{};
    if (!image_allocate(out, width, height, 4))
        return false;
    paint_glyphs(text, out, how);
    colour_map map(background, foreground);
    size_t pixels = size_t(width) * size_t(height);
    for (size_t i = 0; i < pixels; i++) {
        uint8_t* p = out.pixels + i * 4;
        // Only RGB goes through the table; alpha keeps the coverage left by the blended glyphs.
        for (int c = 0; c < 3; c++)
            p[c] = map.channel[c][p[c]];
    }
    return true;
}

gl_uint number_plate_render(const char* text, int width, int height, const float background[3],
                            const float foreground[3])
{
    image_pixels painted, plate;
    plate_paint how;
    gl_uint t = 0;
    // The RGBA picture is scratch for the blend; only the three-channel one is uploaded. If either
    // allocation fails the result is 0, and both are freed in every case.
    if (image_allocate(painted, width, height, 4) && image_allocate(plate, width, height, 3)) {
        paint_glyphs(text, painted, how);
        // Mapped straight into the opaque picture the texture is made of.
        colour_map map(background, foreground);
        size_t pixels = size_t(width) * size_t(height);
        for (size_t i = 0; i < pixels; i++)
            for (int c = 0; c < 3; c++)
                plate.pixels[i * 3 + size_t(c)] = map.channel[c][painted.pixels[i * 4 + size_t(c)]];
        image_build_mips_rgb(plate.pixels, width, height);
        t = texture_upload(plate.pixels, width, height, 3);
    }
    image_free(painted);
    image_free(plate);
    return t;
}
