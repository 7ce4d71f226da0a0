/*
 * Loads the three bitmap fonts and turns each picture into per-character texture rectangles,
 * advances and ink boxes. font_load reads the picture and passes it to font_scan. font_scan finds
 * the marker-bounded cells with find_cells, gives the characters their cells and clears the marker
 * pixels. It then measures each glyph's ink with find_ink and builds the mip chain. font_load then
 * either uploads the picture or keeps its pixels in the font. The fonts sit in a file-level array
 * indexed by font_kind, and font_rows, checked for size against the enum, says how each one loads.
 */
#include "render/font.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/messages.h"
#include "render/ksgl.h"
#include "render/texture.h"
#include "util/table.h"

namespace {

font fonts[int(font_kind::count)];

constexpr char printable[] = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
// Covers '!' to '~' plus the terminator. Space has no cell; font_scan gives it the advance of '-'.
static_assert(sizeof printable == 95);

struct font_row {
    const char* file;
    const char* characters;
    bool upload;
};
constexpr font_row font_rows[] = {
    {"@font.png", printable, true},
    {"@numbers.png", "0123456789", false},
    {"@numbers-condensed.png", "0123456789", false},
};
static_assert(std::size(font_rows) == size_t(font_kind::count));

struct cell_edges {
    int x0, y0, x1, y1;
};

constexpr int ink_margin = 3; // pixels kept round the ink for the smaller levels' blur

bool is_marker(const uint8_t* p, const uint8_t* marker) { return memcmp(p, marker, 4) == 0; }

// The inked part of a cell as fractions of it; an empty cell keeps nothing.
void find_ink(const image_pixels& p, const cell_edges& c, float out[4])
{
    // Starting each minimum past the cell's far edge and each maximum before its near edge makes
    // x1 < x0 mean that no pixel with alpha was found.
    int x0 = c.x1, y0 = c.y1, x1 = c.x0 - 1, y1 = c.y0 - 1;
    for (int y = c.y0; y < c.y1; y++)
        for (int x = c.x0; x < c.x1; x++)
            if (p.pixels[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + 3] > 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < x0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    float w = float(c.x1 - c.x0), h = float(c.y1 - c.y0);
    // Example: a cell over x 10..30 with ink at x 15..20 gives left (12 - 10) / 20 = 0.1 and right
    // (24 - 10) / 20 = 0.7. The margin is clamped so it never leaves the cell.
    out[0] = float(std::max(x0 - ink_margin, c.x0) - c.x0) / w;
    out[1] = float(std::max(y0 - ink_margin, c.y0) - c.y0) / h;
    out[2] = float(std::min(x1 + 1 + ink_margin, c.x1) - c.x0) / w;
    out[3] = float(std::min(y1 + 1 + ink_margin, c.y1) - c.y0) / h;
}

void clear_glyphs(font& f)
{
    memset(f.glyph, 0, sizeof f.glyph);
    memset(f.ink, 0, sizeof f.ink);
    f.inked = false;
    // A lacking character takes font_lacking_advance rather than 0, so it still moves the pen.
    for (float& a : f.advance)
        a = font_lacking_advance;
}

// Every cell of the picture in band and column order.
int find_cells(const image_pixels& p, table<cell_edges>& cells)
{
    const uint8_t* base = p.pixels;
    auto at = [&](int x, int y) { return base + (size_t(y) * size_t(p.width) + size_t(x)) * 4; };
    // The marker is compared through a pointer into the picture, so the cells must be found before
    // font_scan overwrites the markers.
    const uint8_t* marker = at(0, 0);
    for (int top = 0; top < p.height;) {
        int bottom = top + 1;
        while (bottom < p.height && !is_marker(at(0, bottom), marker))
            bottom++;
        int left = 0;
        for (int x = 1; x < p.width; x++)
            if (is_marker(at(x, top), marker)) {
                // Returns -1 on a failed push, which font_scan treats like finding no cell.
                if (!table_push(cells, cell_edges{left, top, x, bottom}))
                    return -1;
                left = x;
            }
        top = bottom;
    }
    return int(cells.count);
}

// Before the fonts load every character is lacking.
[[maybe_unused]] const bool fonts_cleared = [] {
    for (font& f : fonts)
        clear_glyphs(f);
    return true;
}();

} // namespace

bool font_scan(font& f, image_pixels& picture, const char* characters)
{
    clear_glyphs(f);
    f.width = picture.width;
    f.height = picture.height;
    if (picture.channels != 4 || picture.width < 1 || picture.height < 1 || !characters[0])
        return false;
    table<cell_edges> cells;
    int count = find_cells(picture, cells);
    if (count <= 0) {
        table_free(cells);
        return false;
    }
    f.cells = count;
    f.bands = 0;
    for (int i = 0; i < count; i++)
        if (i == 0 || cells[size_t(i)].y0 != cells[size_t(i) - 1].y0)
            f.bands++;
    float w = float(picture.width), h = float(picture.height);
    for (size_t i = 0; characters[i]; i++) {
        // Extra characters wrap around: 12 characters over 10 cells give the last two the first
        // two cells.
        const cell_edges& c = cells[i % size_t(count)];
        auto code = static_cast<unsigned char>(characters[i]);
        f.glyph[code][0] = float(c.x0) / w;
        f.glyph[code][1] = float(c.y0) / h;
        f.glyph[code][2] = float(c.x1) / w;
        f.glyph[code][3] = float(c.y1) / h;
        // The advance is the cell's width over its height, so a 20 by 40 cell advances half a line
        // height.
        f.advance[code] = float(c.x1 - c.x0) / float(c.y1 - c.y0);
    }
    f.advance[uint8_t(' ')] = f.advance[uint8_t('-')];
    uint8_t marker[4];
    // The marker is copied because the loop below overwrites the very pixel it came from.
    memcpy(marker, picture.pixels, 4);
    size_t pixels = size_t(picture.width) * size_t(picture.height);
    for (size_t i = 0; i < pixels; i++) {
        uint8_t* p = picture.pixels + i * 4;
        // Marker pixels get alpha 0, so find_ink, which looks only at alpha, ignores them; that is
        // why ink is measured after this loop.
        if (is_marker(p, marker)) {
            p[0] = p[1] = p[2] = 255;
            p[3] = 0;
        }
    }
    for (size_t i = 0; characters[i]; i++)
        find_ink(picture, cells[i % size_t(count)], f.ink[static_cast<unsigned char>(characters[i])]);
    f.inked = true;
    table_free(cells);
    image_build_mips_rgba(picture.pixels, picture.width, picture.height);
    return true;
}

bool font_load(font& f, const char* name, const char* characters, bool upload)
{
    // Freeing first means a reload drops the earlier texture and pixels.
    font_free(f);
    image_pixels picture;
    if (!image_read_rgba(name, picture) || !font_scan(f, picture, characters)) {
        image_free(picture);
        font_free(f);
        message_show("Can't open font '%.512s'", name);
        return false;
    }
    if (upload) {
        f.texture = texture_upload(picture.pixels, picture.width, picture.height, 4);
        image_free(picture);
        // One level sampled a glyph: as sharp, and half the work per pixel of
        // blending two, which a screen full of text feels on a software GL.
        ksglBindTexture(gl_texture_2d, f.texture);
        ksglTexParameteri(gl_texture_2d, gl_texture_min_filter, int(gl_linear_mipmap_nearest));
        ksglBindTexture(gl_texture_2d, 0);
    } else {
        // The font takes over the pixels; font_free releases them.
        f.pixels = picture;
    }
    f.loaded = true;
    return true;
}

void font_free(font& f)
{
    if (f.texture)
        ksglDeleteTextures(1, &f.texture);
    image_free(f.pixels);
    // Resetting to the defaults zeroes the advances, so the glyphs are cleared again to bring back
    // the lacking value.
    f = font{};
    clear_glyphs(f);
}

void fonts_load()
{
    for (int k = 0; k < int(font_kind::count); k++)
        (void)font_load(fonts[k], font_rows[k].file, font_rows[k].characters, font_rows[k].upload);
}

void fonts_free()
{
    for (font& f : fonts)
        font_free(f);
}

font& font_of(font_kind kind) { return fonts[int(kind)]; }
const char* font_file(font_kind kind) { return font_rows[int(kind)].file; }
const char* font_characters(font_kind kind) { return font_rows[int(kind)].characters; }
