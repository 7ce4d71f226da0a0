// Bitmap fonts: pictures in which the glyphs sit in cells marked off by
// pixels of one marker colour, the colour of the top-left pixel. Cells lie in
// horizontal bands: a band's bottom is the next row whose first pixel has the
// marker colour; in a band's top row every marker pixel (from column 1 on)
// ends a cell that began at the previous marker (or at column 0). The
// characters of a font's character string take the cells in order, band after
// band, starting again at the first cell when they run out.
//
// Three fonts: the main font that all text is drawn with (uploaded, its
// pixels freed), and the two numbers fonts that number plates are painted
// from on the processor (pixels kept, never uploaded).
#pragma once

#include <cstdint>

#include "content/image.h"
#include "render/gl_table.h"

constexpr float font_lacking_advance = 2.0f / 3; // line heights of a character the font lacks

struct font {
    gl_uint texture = 0;   // 0 when not uploaded
    image_pixels pixels;   // RGBA with the whole mip chain, kept for the numbers fonts
    int32_t width = 0, height = 0;
    float glyph[256][4] = {}; // per character code: s0 (left), t0 (top), s1 (right), t1 (bottom); all 0 when lacking
    float advance[256] = {};  // per character code: width in line heights
    // Per character code: the part of its cell that holds ink (with a margin
    // for filtering), as fractions of the cell: left, top, right, bottom.
    // Drawing covers only that part; the pen still moves by the advance.
    float ink[256][4] = {};
    bool inked = false; // ink is known (scanned); else the whole cell is drawn
    int bands = 0, cells = 0; // of the picture's layout
    bool loaded = false;
};

enum class font_kind : uint8_t { main, numbers, numbers_condensed, count };

// Scans a picture (RGBA, room for its mip chain) for the cells of the
// character string, makes the marker pixels transparent white and builds the
// mip levels. False, with the font left empty, when the picture has no cell.
[[nodiscard]] bool font_scan(font& f, image_pixels& picture, const char* characters);

// Reads and scans a font picture; upload makes it a texture and frees the
// pixels. On failure shows "Can't open font '%.512s'" and leaves the font empty.
bool font_load(font& f, const char* name, const char* characters, bool upload);
void font_free(font& f);

// The three fonts at start-up, and their end at shutdown.
void fonts_load();
void fonts_free();
font& font_of(font_kind kind);
const char* font_file(font_kind kind);       // "@font.png" ...
const char* font_characters(font_kind kind); // the character string of its cells
