// The three font pictures and the font's licence notice. Each picture holds
// its glyphs in cells: the top-left pixel gives the marker colour, a marker
// pixel in column 0 starts each band of cells, and marker pixels in a band's
// top row end its cells. The glyphs come from DejaVu Sans Bold.
#include <algorithm>
#include <cstdio>
#include <string>

#include "content/png_file.h"
#include "stock/glyphs.h"
#include "stock/stock_internal.h"
#include "stock/stock_tracks.h"

namespace {

const rgb marker = {255, 0, 255};

constexpr char printable[] = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

struct font_design {
    int width, height;   // of the picture
    int band;            // rows of a band, the marker row included
    int baseline;        // row of the baseline below a band's top
    glyph_style style;
    int cell;            // fixed cell width; 0 for each glyph's own advance
    int padding;         // columns added to each glyph's advance
    rgb ink;             // the glyphs' colour; alpha is their coverage
};

// Where each character's cell lies: band and left column.
struct cell_place {
    int band, x0, x1;
};

bool layout(const char* characters, const font_design& d, std::vector<cell_place>& cells)
{
    int band = 0, x = 0;
    for (const char* p = characters; *p; p++) {
        glyph_mask g;
        if (!glyph_render(*p, d.style, g))
            return false;
        int w = d.cell ? d.cell : g.advance + d.padding;
        if (x + w >= d.width) {
            band++;
            x = 0;
        }
        if ((band + 1) * d.band > d.height)
            return false;
        cells.push_back({band, x, x + w});
        x += w;
    }
    return true;
}

// The picture: transparent white, the glyphs, the markers; a last marker row
// after the bands starts an empty band that takes up the unused rows.
bool draw_font(const char* path, const char* characters, const font_design& d)
{
    std::vector<cell_place> cells;
    if (!layout(characters, d, cells))
        return false;
    canvas c(d.width, d.height, true);
    for (int y = 0; y < d.height; y++)
        for (int x = 0; x < d.width; x++)
            c.set(x, y, {255, 255, 255}, 0);
    for (size_t i = 0; characters[i]; i++) {
        const cell_place& k = cells[i];
        glyph_mask g;
        if (!glyph_render(characters[i], d.style, g))
            return false;
        int top = k.band * d.band;
        // Fixed cells centre the glyph's ink; free cells follow its own bearing.
        int pen = d.cell ? k.x0 + (d.cell - g.width) / 2 : k.x0 + d.padding / 2 + g.left;
        for (int row = 0; row < g.height; row++)
            for (int col = 0; col < g.width; col++) {
                int x = pen + col, y = top + d.baseline - g.top + row;
                if (x <= k.x0 || x >= k.x1 || y <= top || y >= top + d.band)
                    continue; // the marker row and column stay clear
                int a = g.coverage[size_t(row) * size_t(g.width) + size_t(col)];
                if (a > 0)
                    c.set(x, y, d.ink, a);
            }
    }
    int bands = cells.empty() ? 0 : cells.back().band + 1;
    for (int b = 0; b <= bands && b * d.band < d.height; b++)
        c.set(0, b * d.band, marker, 255);
    for (const cell_place& k : cells)
        c.set(k.x1, k.band * d.band, marker, 255);
    return png_write_rgba(path, c.pixels.data(), c.width, c.height);
}

// The largest size whose bands fit `band` rows, with their ascent and descent.
bool fit_size(const char* characters, glyph_style& style, int band, int& baseline)
{
    for (int size = band; size > 4; size--) {
        style.pixel_size = size;
        int ascent = 0, descent = 0;
        for (const char* p = characters; *p; p++) {
            glyph_mask g;
            if (!glyph_render(*p, style, g))
                return false;
            ascent = std::max(ascent, g.top);
            descent = std::max(descent, g.height - g.top);
        }
        if (ascent + descent + 3 <= band) {
            baseline = 2 + ascent + (band - 3 - ascent - descent) / 2;
            return true;
        }
    }
    return false;
}

// The plates' digits: tall, narrowed to the cell, their level strokes
// thinned as far as the narrowing thinned the upright ones.
bool numbers_design(font_design& d, int cell, double thin)
{
    d.width = cell * 10 + 2;
    d.band = 104;
    d.height = d.band + 1;
    d.cell = cell;
    d.padding = 0;
    d.ink = {0, 0, 0};
    d.style.pixel_size = 128;
    d.style.embolden_y = -thin;
    glyph_mask zero;
    if (!glyph_render('0', d.style, zero))
        return false;
    int margin = cell / 16 + 1;
    d.style.x_scale = double(cell - 2 * margin) / zero.width;
    glyph_mask g;
    if (!glyph_render('0', d.style, g))
        return false;
    d.baseline = (d.band + 1 - g.height) / 2 + g.top;
    return true;
}

} // namespace

bool stock_make_font(const char* path)
{
    font_design d = {1024, 256, 64, 0, {}, 0, 2, {255, 255, 255}};
    return fit_size(printable, d.style, d.band, d.baseline) && draw_font(path, printable, d);
}

bool stock_make_numbers(const char* path)
{
    font_design d;
    return numbers_design(d, 56, 2) && draw_font(path, "0123456789", d);
}

bool stock_make_numbers_condensed(const char* path)
{
    font_design d;
    return numbers_design(d, 30, 6) && draw_font(path, "0123456789", d);
}

// The font's licence asks for its notice beside every copy of what is made from it.
bool stock_make_font_licence(const char* path)
{
    return stock_write_text(path,
        "The pictures font.png, numbers.png and numbers-condensed.png, and the figures of\n"
        "tach.png, shifter.png and title.png, are drawn from the DejaVu Sans Bold typeface.\n"
        "\n"
        "DejaVu fonts: Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved.\n"
        "Bitstream Vera is a trademark of Bitstream, Inc. DejaVu changes are in public domain.\n"
        "\n"
        "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
        "of the fonts accompanying this license (\"Fonts\") and associated\n"
        "documentation files (the \"Font Software\"), to reproduce and distribute the\n"
        "Font Software, including without limitation the rights to use, copy, merge,\n"
        "publish, distribute, and/or sell copies of the Font Software, and to permit\n"
        "persons to whom the Font Software is furnished to do so, subject to the\n"
        "following conditions:\n"
        "\n"
        "The above copyright and trademark notices and this permission notice shall\n"
        "be included in all copies of one or more of the Font Software typefaces.\n"
        "\n"
        "The Font Software may be modified, altered, or added to, and in particular\n"
        "the designs of glyphs or characters in the Fonts may be modified and\n"
        "additional glyphs or characters may be added to the Fonts, only if the fonts\n"
        "are renamed to names not containing either the words \"Bitstream\" or the word\n"
        "\"Vera\".\n"
        "\n"
        "This License becomes null and void to the extent applicable to Fonts or Font\n"
        "Software that has been modified and is distributed under the \"Bitstream\n"
        "Vera\" names.\n"
        "\n"
        "The Font Software may be sold as part of a larger software package but no\n"
        "copy of one or more of the Font Software typefaces may be sold by itself.\n"
        "\n"
        "THE FONT SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS\n"
        "OR IMPLIED, INCLUDING BUT NOT LIMITED TO ANY WARRANTIES OF MERCHANTABILITY,\n"
        "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF COPYRIGHT, PATENT,\n"
        "TRADEMARK, OR OTHER RIGHT. IN NO EVENT SHALL BITSTREAM OR THE GNOME\n"
        "FOUNDATION BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, INCLUDING\n"
        "ANY GENERAL, SPECIAL, INDIRECT, INCIDENTAL, OR CONSEQUENTIAL DAMAGES,\n"
        "WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF\n"
        "THE USE OR INABILITY TO USE THE FONT SOFTWARE OR FROM OTHER DEALINGS IN THE\n"
        "FONT SOFTWARE.\n"
        "\n"
        "Except as contained in this notice, the names of Gnome, the Gnome\n"
        "Foundation, and Bitstream Inc., shall not be used in advertising or\n"
        "otherwise to promote the sale, use or other dealings in this Font Software\n"
        "without prior written authorization from the Gnome Foundation or Bitstream\n"
        "Inc., respectively. For further information, contact: fonts at gnome dot\n"
        "org.\n");
}
