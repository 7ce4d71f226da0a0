#include "render/font.h"

#include <cstring>
#include <iterator>

#include "platform/messages.h"
#include "render/ksgl.h"
#include "render/texture.h"
#include "util/table.h"

namespace {

font fonts[int(font_kind::count)];

constexpr char printable[] = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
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

bool is_marker(const uint8_t* p, const uint8_t* marker) { return memcmp(p, marker, 4) == 0; }

void clear_glyphs(font& f)
{
    memset(f.glyph, 0, sizeof f.glyph);
    for (float& a : f.advance)
        a = font_lacking_advance;
}

// Every cell of the picture in band and column order.
int find_cells(const image_pixels& p, table<cell_edges>& cells)
{
    const uint8_t* base = p.pixels;
    auto at = [&](int x, int y) { return base + (size_t(y) * size_t(p.width) + size_t(x)) * 4; };
    const uint8_t* marker = at(0, 0);
    for (int top = 0; top < p.height;) {
        int bottom = top + 1;
        while (bottom < p.height && !is_marker(at(0, bottom), marker))
            bottom++;
        int left = 0;
        for (int x = 1; x < p.width; x++)
            if (is_marker(at(x, top), marker)) {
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
        const cell_edges& c = cells[i % size_t(count)];
        auto code = static_cast<unsigned char>(characters[i]);
        f.glyph[code][0] = float(c.x0) / w;
        f.glyph[code][1] = float(c.y0) / h;
        f.glyph[code][2] = float(c.x1) / w;
        f.glyph[code][3] = float(c.y1) / h;
        f.advance[code] = float(c.x1 - c.x0) / float(c.y1 - c.y0);
    }
    table_free(cells);
    f.advance[' '] = f.advance['-'];
    uint8_t marker[4];
    memcpy(marker, picture.pixels, 4);
    size_t pixels = size_t(picture.width) * size_t(picture.height);
    for (size_t i = 0; i < pixels; i++) {
        uint8_t* p = picture.pixels + i * 4;
        if (is_marker(p, marker)) {
            p[0] = p[1] = p[2] = 255;
            p[3] = 0;
        }
    }
    image_build_mips_rgba(picture.pixels, picture.width, picture.height);
    return true;
}

bool font_load(font& f, const char* name, const char* characters, bool upload)
{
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
    } else {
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
