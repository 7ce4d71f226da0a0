#include "render/plate.h"

#include <cmath>
#include <cstring>

#include "render/font.h"
#include "render/texture.h"

namespace {

// A glyph's block of pixels in the font picture.
struct glyph_block {
    int x0, y0, width, height;
};

glyph_block block_of(const font& f, unsigned char c)
{
    const float* g = f.glyph[c];
    // Cell edges are whole pixels; rounding undoes the division's error.
    int x0 = int(std::lround(g[0] * float(f.width))), x1 = int(std::lround(g[2] * float(f.width)));
    int y0 = int(std::lround(g[1] * float(f.height))), y1 = int(std::lround(g[3] * float(f.height)));
    return {x0, y0, x1 - x0, y1 - y0};
}

void measure(const font& f, const char* text, int& width, int& height)
{
    width = height = 0;
    for (const char* p = text; *p; p++) {
        glyph_block b = block_of(f, static_cast<unsigned char>(*p));
        width += b.width;
        height = b.height > height ? b.height : height;
    }
}

uint8_t to_byte(float v) { return uint8_t(std::lround((v < 0 ? 0 : v > 1 ? 1 : v) * 255)); }

// out = glyph x alpha + picture x (1 - alpha) on all four channels alike.
void blend_glyph(const font& f, const glyph_block& b, int x, int y, image_pixels& out)
{
    for (int row = 0; row < b.height; row++) {
        int ty = y + row;
        if (ty < 0 || ty >= out.height)
            continue;
        for (int col = 0; col < b.width; col++) {
            int tx = x + col;
            if (tx < 0 || tx >= out.width)
                continue;
            const uint8_t* g = f.pixels.pixels + (size_t(b.y0 + row) * size_t(f.width) + size_t(b.x0 + col)) * 4;
            uint8_t* p = out.pixels + (size_t(ty) * size_t(out.width) + size_t(tx)) * 4;
            int a = g[3];
            for (int c = 0; c < 4; c++)
                p[c] = uint8_t((g[c] * a + p[c] * (255 - a) + 127) / 255);
        }
    }
}

} // namespace

const char* plate_font_name(plate_font f)
{
    constexpr const char* names[] = {"numbers", "numbers-condensed", "none"};
    return names[int(f)];
}

bool number_plate_paint(const char* text, int width, int height, const float background[3],
                        const float foreground[3], image_pixels& out, plate_paint& how)
{
    how = plate_paint{};
    if (!image_allocate(out, width, height, 4))
        return false;
    size_t pixels = size_t(width) * size_t(height);
    for (size_t i = 0; i < pixels; i++) {
        uint8_t* p = out.pixels + i * 4;
        p[0] = p[1] = p[2] = 255;
        p[3] = 0;
    }
    const font* f = &font_of(font_kind::numbers);
    if (f->loaded) {
        how.font = plate_font::numbers;
        measure(*f, text, how.text_width, how.text_height);
        const font& condensed = font_of(font_kind::numbers_condensed);
        if (how.text_width > width * 9 / 8 && condensed.loaded) {
            f = &condensed;
            how.font = plate_font::numbers_condensed;
            measure(*f, text, how.text_width, how.text_height);
        }
        int x = width / 2 - how.text_width / 2, y = height / 2 - how.text_height / 2;
        for (const char* p = text; *p; p++) {
            glyph_block b = block_of(*f, static_cast<unsigned char>(*p));
            blend_glyph(*f, b, x, y, out);
            x += b.width;
        }
    }
    uint8_t bg[3], fg[3];
    for (int c = 0; c < 3; c++) {
        bg[c] = to_byte(background[c]);
        fg[c] = to_byte(foreground[c]);
    }
    for (size_t i = 0; i < pixels; i++) {
        uint8_t* p = out.pixels + i * 4;
        for (int c = 0; c < 3; c++) {
            int d = (bg[c] - fg[c]) * p[c]; // (background - foreground) x value, rounded / 255
            p[c] = uint8_t(fg[c] + (d >= 0 ? d + 127 : d - 127) / 255);
        }
    }
    return true;
}

gl_uint number_plate_render(const char* text, int width, int height, const float background[3],
                            const float foreground[3])
{
    image_pixels plate;
    plate_paint how;
    if (!number_plate_paint(text, width, height, background, foreground, plate, how)) {
        image_free(plate);
        return 0;
    }
    gl_uint t = 0;
    if (image_convert_channels(plate, 3)) {
        image_build_mips_rgb(plate.pixels, plate.width, plate.height);
        t = texture_upload(plate.pixels, plate.width, plate.height, 3);
    }
    image_free(plate);
    return t;
}
