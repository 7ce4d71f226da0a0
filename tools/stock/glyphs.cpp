/*
 * Draws single characters of one bold face with FreeType into coverage masks and lays strings out
 * from them. glyph_render scales, shears, optionally emboldens and rasterises one character;
 * glyph_measure adds up the advances and the extents above and below the baseline;
 * each_glyph_pixel walks a string's pixels for glyph_paint, which blends a colour onto a canvas,
 * and glyph_coverage, which takes the maximum into a byte plane. A space takes the hyphen's
 * advance and draws nothing. The face is opened lazily, once, and if that fails every call returns
 * false.
 */
#include "stock/glyphs.h"

#include "stock/shapes.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>

namespace {

// The face, opened once per run; the library stays until the process ends.
FT_Face the_face()
{
    static FT_Library library = nullptr;
    static FT_Face face = nullptr;
    // tried makes the first call the only attempt, so a failure to open is never retried and
    // nullptr keeps being returned.
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (FT_Init_FreeType(&library) != 0)
            return nullptr;
        if (FT_New_Face(library, KS_DEJAVU_BOLD, 0, &face) != 0)
            face = nullptr;
    }
    return face;
}

} // namespace

bool glyph_render(char c, const glyph_style& style, glyph_mask& out)
{
    FT_Face face = the_face();
    if (!face || FT_Set_Pixel_Sizes(face, 0, FT_UInt(style.pixel_size)) != 0)
        return false;
    // Index 0 means the face has no glyph for the character; the cast through unsigned char keeps
    // bytes above 127 from turning negative.
    FT_UInt index = FT_Get_Char_Index(face, FT_ULong(static_cast<unsigned char>(c)));
    if (index == 0)
        return false;
    FT_Matrix m;
    // The matrix is 16.16 fixed point: an x_scale of 1.0 becomes 65536, and the shear moves x in
    // proportion to y.
    m.xx = FT_Fixed(style.x_scale * 65536);
    m.xy = FT_Fixed(style.shear * 65536);
    m.yx = 0;
    m.yy = 0x10000;
    FT_Set_Transform(face, &m, nullptr);
    // Unhinted outlines: the shapes the face draws, the same at every size.
    bool ok = FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
              face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
    // The transform is set on the shared face, so it is reset straight after the load to keep it
    // off later loads.
    FT_Set_Transform(face, nullptr, nullptr);
    if (!ok)
        return false;
    FT_GlyphSlot slot = face->glyph;
    // The embolden amounts are given in pixels and converted to FreeType's 26.6 units, which are
    // 64ths.
    if (style.embolden_x != 0 || style.embolden_y != 0)
        FT_Outline_EmboldenXY(&slot->outline, FT_Pos(style.embolden_x * 64), FT_Pos(style.embolden_y * 64));
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap& b = slot->bitmap;
    out.width = int(b.width);
    out.height = int(b.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    // The advance is in 26.6 units; the horizontal emboldening is added, then +32 >> 6 rounds to
    // whole pixels, so 640 + 64 gives (704 + 32) >> 6 = 11.
    out.advance = int((slot->advance.x + int(style.embolden_x * 64) + 32) >> 6);
    out.coverage.assign(size_t(out.width) * size_t(out.height), 0);
    // Rows are read through the pitch because bitmap rows may be wider than the glyph.
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++)
            out.coverage[size_t(y) * size_t(out.width) + size_t(x)] = b.buffer[y * b.pitch + x];
    return true;
}

bool glyph_measure(const char* text, const glyph_style& style, int& width, int& ascent, int& descent)
{
    width = ascent = descent = 0;
    for (const char* p = text; *p; p++) {
        glyph_mask g;
        // For a space the hyphen is rendered only for its advance, so spaces add width but never
        // change the ascent or descent.
        if (*p == ' ') {
            if (!glyph_render('-', style, g))
                return false;
            width += g.advance;
            continue;
        }
        if (!glyph_render(*p, style, g))
            return false;
        ascent = std::max(ascent, g.top);
        // The descent is the number of mask rows that lie below the baseline.
        descent = std::max(descent, g.height - g.top);
        width += g.advance;
    }
    return true;
}

namespace {

// Calls each(px, py, coverage) for every pixel of the text's glyphs, the pen
// starting at (x, baseline); a space moves the pen by the hyphen's advance.
template <typename Each> bool each_glyph_pixel(const char* text, const glyph_style& style, int x, int baseline, Each each)
{
    int pen = x;
    for (const char* p = text; *p; p++) {
        glyph_mask g;
        if (!glyph_render(*p == ' ' ? '-' : *p, style, g))
            return false;
        if (*p != ' ')
            for (int row = 0; row < g.height; row++)
                for (int col = 0; col < g.width; col++)
                    each(pen + g.left + col, baseline - g.top + row,
                         int(g.coverage[size_t(row) * size_t(g.width) + size_t(col)]));
        pen += g.advance;
    }
    return true;
}

} // namespace

bool glyph_paint(canvas& c, const char* text, const glyph_style& style, int x, int baseline, rgb colour, int alpha)
{
    return each_glyph_pixel(text, style, x, baseline,
                            [&](int px, int py, int cover) { blend_over(c, px, py, colour, cover * alpha / 255); });
}

bool glyph_coverage(std::vector<uint8_t>& plane, int width, int height, const char* text, const glyph_style& style,
                    int x, int baseline)
{
    return each_glyph_pixel(text, style, x, baseline, [&](int px, int py, int cover) {
        // glyph_coverage clips on its own, and the plane must hold width * height bytes.
        if (px < 0 || py < 0 || px >= width || py >= height)
            return;
        uint8_t& at = plane[size_t(py) * size_t(width) + size_t(px)];
        // The maximum is kept so that overlapping glyphs don't add their coverage together.
        at = uint8_t(std::max(int(at), cover));
    });
}
