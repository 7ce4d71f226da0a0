// Original pictures, drawn with integer arithmetic only, so that the bytes
// are the same on every machine.
#include <cstdio>

#include "content/image.h"
#include "content/png_file.h"
#include "platform/alloc.h"
#include "stock/stock_internal.h"
#include "stock/stock_skins.h"

namespace {

constexpr int solid_size = 8; // plain colours are tiny: the GL repeats them

bool solid(const char* path, uint8_t r, uint8_t g, uint8_t b)
{
    uint8_t pixels[solid_size * solid_size * 3];
    for (int i = 0; i < solid_size * solid_size; i++) {
        pixels[3 * i] = r;
        pixels[3 * i + 1] = g;
        pixels[3 * i + 2] = b;
    }
    return png_write_rgb(path, pixels, solid_size, solid_size);
}

// Calls paint(x, y, pixel) for every pixel of a width x height image of
// `channels` bytes a pixel, then write(path, pixels, width, height).
template <typename Paint, typename Write>
bool drawn(const char* path, int width, int height, int channels, Paint paint, Write write)
{
    auto* pixels = static_cast<uint8_t*>(alloc(size_t(width) * size_t(height) * size_t(channels)));
    if (!pixels)
        return false;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            paint(x, y, pixels + (size_t(y) * size_t(width) + size_t(x)) * size_t(channels));
    bool ok = write(path, pixels, width, height);
    free_tracked(pixels);
    return ok;
}

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

} // namespace

bool stock_make_white(const char* path) { return solid(path, 255, 255, 255); }
bool stock_make_black(const char* path) { return solid(path, 0, 0, 0); }
bool stock_make_grey(const char* path) { return solid(path, 128, 128, 128); }

// Two shades of clay in 8-pixel squares.
bool stock_make_checker(const char* path)
{
    return drawn(path, 64, 64, 3, [](int x, int y, uint8_t* p) {
        bool dark = ((x / 8) + (y / 8)) % 2 != 0;
        p[0] = dark ? 120 : 184;
        p[1] = dark ? 82 : 132;
        p[2] = dark ? 48 : 86;
    }, ppm_write);
}

// A warm spot that fades to transparent at its rim: alpha falls with the
// squared distance from the centre.
bool stock_make_glow(const char* path)
{
    return drawn(path, 32, 32, 4, [](int x, int y, uint8_t* p) {
        int dx = 2 * x - 31, dy = 2 * y - 31;
        int d2 = dx * dx + dy * dy; // up to 2 * 31^2 = 1922
        p[0] = 255;
        p[1] = uint8_t(clamp255(230 - d2 / 12));
        p[2] = uint8_t(clamp255(160 - d2 / 8));
        p[3] = uint8_t(clamp255(255 - d2 * 255 / 961));
    }, [](const char* name, const uint8_t* pixels, int w, int h) { return predictive_write(name, pixels, w, h, 4); });
}

// Rolling ground for the 16-bit height reader: two broad mounds on a slope.
bool stock_make_hills(const char* path)
{
    constexpr int size = 65;
    uint16_t heights[size * size];
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            int a = (x - 20) * (x - 20) + (y - 24) * (y - 24);
            int b = (x - 46) * (x - 46) + (y - 40) * (y - 40);
            int h = 8000 + x * 150 + 30000 * 400 / (400 + a) + 20000 * 300 / (300 + b);
            heights[y * size + x] = uint16_t(h > 65535 ? 65535 : h);
        }
    }
    return png_write_grey16(path, heights, size, size);
}

// A soft shadow ramp for the grey reader.
bool stock_make_shade(const char* path)
{
    return drawn(path, 32, 16, 1, [](int x, int y, uint8_t* p) { *p = uint8_t(clamp255(96 + x * 5 - y * 2)); },
                 pgm_write);
}

// Diagonal stripes for the RGB predictive reader.
bool stock_make_stripes(const char* path)
{
    return drawn(path, 32, 32, 3, [](int x, int y, uint8_t* p) {
        bool stripe = ((x + y) / 4) % 2 == 0;
        p[0] = stripe ? 210 : 40;
        p[1] = stripe ? 180 : 60;
        p[2] = stripe ? 30 : 90;
    }, [](const char* name, const uint8_t* pixels, int w, int h) { return predictive_write(name, pixels, w, h, 3); });
}

// A round badge with a hard edge, whose mip levels keep their coverage
// through "[mip_max_alpha]" in its side file.
bool stock_make_badge(const char* path)
{
    return drawn(path, 32, 32, 4, [](int x, int y, uint8_t* p) {
        int dx = 2 * x - 31, dy = 2 * y - 31;
        bool inside = dx * dx + dy * dy <= 28 * 28;
        bool ring = inside && dx * dx + dy * dy >= 22 * 22;
        p[0] = ring ? 250 : 30;
        p[1] = ring ? 250 : 120;
        p[2] = ring ? 250 : 200;
        p[3] = inside ? 255 : 0;
    }, png_write_rgba);
}

bool stock_make_badge_info(const char* path) { return stock_make_info(path, "[mip_max_alpha]"); }
