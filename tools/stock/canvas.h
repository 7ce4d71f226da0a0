// A picture being painted for the stock content, with integer arithmetic
// only, so that the bytes are the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct rgb {
    int r, g, b;
};
rgb mix(rgb a, rgb b, int of_b_256);   // of_b_256 of 256 parts b
rgb shade(rgb c, int factor_256);       // c x factor / 256, clamped

struct canvas {
    int width = 0, height = 0;
    bool alpha = false;
    std::vector<uint8_t> pixels; // rows from the top, 3 or 4 bytes a pixel

    canvas(int w, int h, bool with_alpha);
    int channels() const { return alpha ? 4 : 3; }
    void set(int x, int y, rgb c, int a = 255);
    rgb get(int x, int y) const;
    int get_alpha(int x, int y) const;
};

// 0..255, the same for the same arguments on every machine.
int hash_noise(int x, int y, int seed);
// Smooth noise: hash values on a grid of `cell` pixels, blended bilinearly.
int value_noise(int x, int y, int cell, int seed);

// A cell of the picture (pixel bounds, end exclusive) and where a point lies in it.
struct cell {
    int x0, y0, x1, y1;
    int w() const { return x1 - x0; }
    int h() const { return y1 - y0; }
};

// Calls paint(c, u, v, x, y) for every pixel of a cell, u and v in 0..1023
// across it; paint returns the colour and may set alpha.
template <typename Paint> void paint_cell(canvas& c, cell k, Paint paint)
{
    for (int y = k.y0; y < k.y1; y++)
        for (int x = k.x0; x < k.x1; x++) {
            int u = (x - k.x0) * 1024 / k.w(), v = (y - k.y0) * 1024 / k.h();
            int a = 255;
            rgb colour = paint(u, v, x, y, a);
            c.set(x, y, colour, a);
        }
}

// sin of 2 pi x / 1024, times 1024: from a table of integers.
int isin(int x);
