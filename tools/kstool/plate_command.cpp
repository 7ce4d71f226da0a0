// kstool plate: a rider's number painted as the game paints its plates.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "content/png_file.h"
#include "kstool/kstool.h"
#include "render/font.h"
#include "render/plate.h"

namespace {

constexpr int plate_side = 128;
constexpr int plate_side_limit = 4096;
constexpr int number_limit = 7; // characters of a rider's number

int run(int argc, char** argv);

bool read_colour(const char* text, float out[3])
{
    int r, g, b, used = 0;
    if (sscanf(text, "%d,%d,%d%n", &r, &g, &b, &used) != 3 || text[used] || r < 0 || g < 0 || b < 0 || r > 255 ||
        g > 255 || b > 255)
        return false;
    out[0] = float(r) / 255;
    out[1] = float(g) / 255;
    out[2] = float(b) / 255;
    return true;
}

} // namespace

const kstool_command kstool_plate = {
    "plate",
    "kstool plate TEXT --out FILE.png [--size N] [--bg R,G,B] [--fg R,G,B]",
    "Paints the number TEXT (up to 7 characters) on a number plate as the game\n"
    "does, from the numbers fonts \"@numbers.png\" and \"@numbers-condensed.png\",\n"
    "writes it as an opaque PNG and prints\n"
    "  plate TEXT font numbers|numbers-condensed|none width W\n"
    "the font used (the condensed digits when the numbers font's are wider than\n"
    "9/8 of the plate; none without the numbers font: a plain plate) and the\n"
    "digits' width in pixels.\n"
    "  --size N      the plate is N x N pixels (default 128)\n"
    "  --bg R,G,B    background colour, 0..255 each (default 255,255,255)\n"
    "  --fg R,G,B    the digits' colour (default 0,0,0)\n",
    run,
};

namespace {

int run(int argc, char** argv)
{
    const char* text = nullptr;
    const char* out = nullptr;
    long side = plate_side;
    float background[3] = {1, 1, 1}, foreground[3] = {0, 0, 0};
    for (int i = 0; i < argc; i++) {
        bool has_value = i + 1 < argc;
        if (strcmp(argv[i], "--out") == 0 && has_value) {
            out = argv[++i];
        } else if (strcmp(argv[i], "--size") == 0 && has_value) {
            char* end = nullptr;
            side = strtol(argv[++i], &end, 10);
            if (*end || side < 1 || side > plate_side_limit)
                return kstool_fail(kstool_plate, "--size takes 1 to %d", plate_side_limit);
        } else if (strcmp(argv[i], "--bg") == 0 && has_value) {
            if (!read_colour(argv[++i], background))
                return kstool_fail(kstool_plate, "--bg takes R,G,B of 0 to 255");
        } else if (strcmp(argv[i], "--fg") == 0 && has_value) {
            if (!read_colour(argv[++i], foreground))
                return kstool_fail(kstool_plate, "--fg takes R,G,B of 0 to 255");
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return kstool_fail(kstool_plate, "unknown option or missing value '%s'", argv[i]);
        } else if (text) {
            return kstool_fail(kstool_plate, "one TEXT only");
        } else {
            text = argv[i];
        }
    }
    if (!text || !text[0])
        return kstool_fail(kstool_plate, "no TEXT given");
    if (strlen(text) > number_limit)
        return kstool_fail(kstool_plate, "a number has at most %d characters", number_limit);
    if (!out)
        return kstool_fail(kstool_plate, "no --out FILE.png given");
    kstool_list_content();
    for (font_kind k : {font_kind::numbers, font_kind::numbers_condensed})
        (void)font_load(font_of(k), font_file(k), font_characters(k), false);
    image_pixels plate;
    plate_paint how;
    bool ok = number_plate_paint(text, int(side), int(side), background, foreground, plate, how);
    // Opaque, as the plates' texture is.
    for (size_t i = 0; ok && i < size_t(plate.width) * size_t(plate.height); i++)
        plate.pixels[i * 4 + 3] = 255;
    ok = ok && png_write_rgba(out, plate.pixels, plate.width, plate.height);
    image_free(plate);
    fonts_free();
    if (!ok)
        return kstool_fail(kstool_plate, "can't write '%s'", out);
    printf("plate %s font %s width %d\n", text, plate_font_name(how.font), how.text_width);
    return 0;
}

} // namespace
