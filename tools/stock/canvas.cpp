/*
 * Integer-only painting helpers: colour mixing and scaling in 256ths, a canvas that stores rows
 * from the top with 3 or 4 bytes per pixel, a hash noise with a bilinear value noise built on it,
 * and a table-driven sine. No floating point is used, and hash_noise relies on wrapping unsigned
 * multiplies, so results do not depend on the machine's floating-point behaviour.
 */
#include "stock/canvas.h"

namespace {

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A quarter of a sine wave in 16 steps, times 1024.
constexpr int quarter_sine[17] = {0, 100, 200, 297, 392, 483, 569, 650, 724, 792, 851, 903, 946, 980, 1004, 1019, 1024};

} // namespace

rgb mix(rgb a, rgb b, int t)
{
    // t counts 256ths of b, with no clamping: t = 128 between black and (200,100,0) gives
    // (100,50,0).
    return {a.r + (b.r - a.r) * t / 256, a.g + (b.g - a.g) * t / 256, a.b + (b.b - a.b) * t / 256};
}

// A factor of 256 leaves the colour as it is, 128 halves it, and 384 brightens it by half with
// each channel clamped at 255.
rgb shade(rgb c, int f) { return {clamp255(c.r * f / 256), clamp255(c.g * f / 256), clamp255(c.b * f / 256)}; }

canvas::canvas(int w, int h, bool with_alpha) : width(w), height(h), alpha(with_alpha)
{
    pixels.assign(size_t(w) * size_t(h) * size_t(channels()), 0);
}

void canvas::set(int x, int y, rgb c, int a)
{
    // set ignores points outside the canvas, while get and get_alpha have no such check and need x
    // and y in range.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels())];
    p[0] = uint8_t(clamp255(c.r));
    p[1] = uint8_t(clamp255(c.g));
    p[2] = uint8_t(clamp255(c.b));
    if (alpha)
        p[3] = uint8_t(clamp255(a));
}

rgb canvas::get(int x, int y) const
{
    const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels())];
    return {p[0], p[1], p[2]};
}

int canvas::get_alpha(int x, int y) const
{
    return alpha ? pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] : 255;
}

int hash_noise(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return int((h ^ (h >> 16)) & 255u);
}

int value_noise(int x, int y, int cell, int seed)
{
    // fx and fy are how far into the cell the point lies, in 256ths: with cell 32 and x = 40, gx =
    // 1 and fx = 8 * 256 / 32 = 64.
    int gx = x / cell, gy = y / cell, fx = (x % cell) * 256 / cell, fy = (y % cell) * 256 / cell;
    int a = hash_noise(gx, gy, seed), b = hash_noise(gx + 1, gy, seed);
    int c = hash_noise(gx, gy + 1, seed), d = hash_noise(gx + 1, gy + 1, seed);
    // The four corner hashes are blended along x for the top and bottom rows, then between those
    // two along y.
    int top = a + (b - a) * fx / 256, bottom = c + (d - c) * fx / 256;
    return top + (bottom - top) * fy / 256;
}

int isin(int x)
{
    // The mask gives a period of 1024; each quadrant reuses the rising quarter, mirrored or
    // negated. For example, isin(256) is at(256) = 1024 and isin(768) is -at(256) = -1024.
    x &= 1023;
    int quadrant = x / 256, step = x % 256;
    auto at = [](int s) { // s in 0..256 along a rising quarter
        int i = s / 16, f = s % 16;
        // The i < 16 guard keeps s = 256 from reading past the table and yields its last entry,
        // 1024.
        return quarter_sine[i] + (i < 16 ? (quarter_sine[i + 1] - quarter_sine[i]) * f / 16 : 0);
    };
    switch (quadrant) {
    case 0:
        return at(step);
    case 1:
        return at(256 - step);
    case 2:
        return -at(step);
    default:
        return -at(256 - step);
    }
}
