// Glyphs of the DejaVu Sans Bold face, rasterised with FreeType, for the
// stock pictures that hold text: the fonts, the tachometer's figures, the
// gear atlas and the title. FreeType is used here only, at build time; the
// game reads the pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "stock/canvas.h"

// How a glyph is drawn: its size and a transform of its outline.
struct glyph_style {
    int pixel_size = 32;  // the em in pixels
    double x_scale = 1;   // narrowing (below 1) or widening
    double shear = 0;     // x += shear * y: a slant to the right for positive values
    double embolden_x = 0; // pixels added to the upright strokes' width (negative: taken off)
    double embolden_y = 0; // pixels added to the level strokes' height
};

// A glyph's coverage (0..255), rows from the top, and where it sits: its
// top-left pixel is `left` right of the pen and `top` above the baseline.
struct glyph_mask {
    int width = 0, height = 0;
    int left = 0, top = 0;
    int advance = 0; // pixels the pen moves on
    std::vector<uint8_t> coverage;
};

// False when the face cannot be opened or the character has no glyph.
[[nodiscard]] bool glyph_render(char c, const glyph_style& style, glyph_mask& out);
// The whole of a text on one line: its pixels wide, and the rows above and
// below the baseline that its glyphs reach.
[[nodiscard]] bool glyph_measure(const char* text, const glyph_style& style, int& width, int& ascent, int& descent);

// Composites the text over the picture with the colour, the pen starting at
// (x, baseline); each glyph's coverage scales alpha (0..255).
[[nodiscard]] bool glyph_paint(canvas& c, const char* text, const glyph_style& style, int x, int baseline, rgb colour,
                               int alpha = 255);
// The same into a coverage plane of the canvas's size (kept at the maximum).
[[nodiscard]] bool glyph_coverage(std::vector<uint8_t>& plane, int width, int height, const char* text,
                                  const glyph_style& style, int x, int baseline);
