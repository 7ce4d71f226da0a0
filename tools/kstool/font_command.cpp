// kstool font: a font picture as the game scans it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kstool/kstool.h"
#include "render/font.h"

namespace {

// Declared ahead because run names kstool_font while kstool_font names run.
int run(int argc, char** argv);

// The character string of the picture's cells: the numbers fonts' digits, or
// the main font's printable characters for any other picture.
const char* characters_of(const char* content)
{
    // Only an exact match with one of the numbers fonts' file names selects the digits. Every
    // other picture is scanned with the main font's characters.
    for (font_kind k : {font_kind::numbers, font_kind::numbers_condensed})
        if (strcmp(content, font_file(k)) == 0)
            return font_characters(k);
    return font_characters(font_kind::main);
}

// Turns a fraction of the picture into a whole pixel, rounding to nearest with halves away from
// zero: 0.25 of 256 is 64.
int edge(float fraction, int size) { return int(std::lround(fraction * float(size))); }

} // namespace

const kstool_command kstool_font = {
    "font",
    "kstool font NAME",
    "Reads font picture NAME ('@' optional) as the game does and prints\n"
    "  font NAME WxH bands B cells C\n"
    "then one line per character of the font, in cell order:\n"
    "  c X0 Y0 X1 Y1 ADVANCE\n"
    "c the character, X0 Y0 X1 Y1 its cell's edges in pixels (left, top, right,\n"
    "bottom), ADVANCE its width in line heights. \"@numbers.png\" and\n"
    "\"@numbers-condensed.png\" hold the digits; any other picture is read as the\n"
    "main font, the characters '!' to '~'. A picture with no cells: \"Can't open\n"
    "font\", exit 1.\n",
    run,
};

namespace {

int run(int argc, char** argv)
{
    if (argc != 1)
        return kstool_fail(kstool_font, "expects one NAME (kstool font --help)");
    char content[1024];
    if (!kstool_content_name(argv[0], content, sizeof content))
        return kstool_fail(kstool_font, "bad name '%s'", argv[0]);
    kstool_list_content();
    const char* characters = characters_of(content);
    static font f;
    if (!font_load(f, content, characters, false))
        return kstool_fail(kstool_font, "Can't open font '%.512s'", content);
    printf("font %s %dx%d bands %d cells %d\n", content, int(f.width), int(f.height), f.bands, f.cells);
    for (const char* p = characters; *p; p++) {
        // The glyph is indexed by the unsigned byte. Its four fractions are left, top, right and
        // bottom, which become pixels against the picture's width or height.
        const float* g = f.glyph[static_cast<unsigned char>(*p)];
        printf("%c %d %d %d %d %.6f\n", *p, edge(g[0], f.width), edge(g[1], f.height), edge(g[2], f.width),
               edge(g[3], f.height), double(f.advance[static_cast<unsigned char>(*p)]));
    }
    font_free(f);
    return 0;
}

} // namespace
