/*
 * Reads one content image as the game would and writes a chosen mip level out as PPM and PGM
 * files, and optionally the 16-bit grey heights. run parses the options and checks that the file
 * opens. It then uses the file's magic to choose between the PGM reader and the game's RGBA
 * reader. After checking that the requested level exists it writes that level, and it prints the
 * base size and level count only when every step succeeded.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/content_file.h"
#include "content/image.h"
#include "content/png_file.h"
#include "kstool/kstool.h"
#include "platform/alloc.h"

namespace {

struct image_options {
    const char* name = nullptr;
    long level = 0;
    const char* rgb = nullptr;
    const char* alpha = nullptr;
    const char* grey16 = nullptr;
};

// "--opt VALUE" or "--opt=VALUE"; i is moved past what was used.
const char* option_value(const char* option, int argc, char** argv, int& i)
{
    // The argument must begin with the option. "--level=3" gives "3"; "--level 3" takes the next
    // argument and moves i; "--levelx", or "--level" as the last argument, gives null.
    size_t n = strlen(option);
    if (strncmp(argv[i], option, n) != 0)
        return nullptr;
    if (argv[i][n] == '=')
        return argv[i] + n + 1;
    if (argv[i][n] == 0 && i + 1 < argc)
        return argv[++i];
    return nullptr;
}

bool parse(int argc, char** argv, image_options& o)
{
    // One name is taken. Any other argument beginning with '-', or a second name, makes parsing
    // fail.
    for (int i = 0; i < argc; i++) {
        if (const char* v = option_value("--level", argc, argv, i)) {
            char* end;
            o.level = strtol(v, &end, 10);
            // The level must be digits only and at least 0; its upper bound is checked once the
            // image's level count is known.
            if (end == v || *end || o.level < 0)
                return false;
        } else if (const char* v = option_value("--rgb", argc, argv, i)) {
            o.rgb = v;
        } else if (const char* v = option_value("--alpha", argc, argv, i)) {
            o.alpha = v;
        } else if (const char* v = option_value("--grey16", argc, argv, i)) {
            o.grey16 = v;
        } else if (argv[i][0] == '-' || o.name) {
            return false;
        } else {
            o.name = argv[i];
        }
    }
    return o.name != nullptr;
}

// Grey images (PGM) are not read by the game's RGBA reader; they show here as
// the shadow reader sees them: one level, grey in every colour, opaque.
bool read_grey(const char* name, image_pixels& out)
{
    content_file* f = content_open(name, "rb");
    if (!f)
        return false;
    grey_image g;
    bool read = pgm_read(f, g);
    content_close(f);
    if (!read)
        return false;
    // Each grey sample fills R, G and B, and alpha is 255. If the allocation fails the loop does
    // nothing, and false is returned after the grey image is freed.
    out.pixels = static_cast<uint8_t*>(alloc(size_t(g.width) * size_t(g.height) * 4));
    for (size_t i = 0; out.pixels && i < size_t(g.width) * size_t(g.height); i++) {
        memset(out.pixels + 4 * i, g.samples[i], 3);
        out.pixels[4 * i + 3] = 255;
    }
    out.width = g.width;
    out.height = g.height;
    out.channels = 4;
    grey_image_free(g);
    return out.pixels != nullptr;
}

bool is_grey_file(const char* name)
{
    content_file* f = content_open(name, "rb");
    if (!f)
        return false;
    char magic[16];
    // Reads the first token, at most 15 characters. P2 (text) and P5 (binary) are the PGM magics.
    bool grey = content_scanf(f, "%15s", magic) == 1 && (strcmp(magic, "P2") == 0 || strcmp(magic, "P5") == 0);
    content_close(f);
    return grey;
}

// Level `level` as RGB and alpha planes.
bool write_level(const image_pixels& image, int32_t level, const image_options& o)
{
    int32_t w, h;
    // The level's size and its offset into the chain of 4-channel levels that follow the base
    // image.
    image_level_size(image.width, image.height, level, w, h);
    const uint8_t* pixels = image.pixels + image_level_offset(image.width, image.height, 4, level);
    size_t count = size_t(w) * size_t(h);
    auto* rgb = static_cast<uint8_t*>(alloc(count * 3));
    auto* alpha = static_cast<uint8_t*>(alloc(count));
    bool ok = rgb && alpha;
    for (size_t i = 0; ok && i < count; i++) {
        memcpy(rgb + 3 * i, pixels + 4 * i, 3);
        alpha[i] = pixels[4 * i + 3];
    }
    // Only the files that were asked for are written. ok is already false if either plane could
    // not be allocated, and both planes are freed either way.
    ok = ok && (!o.rgb || ppm_write(o.rgb, rgb, w, h)) && (!o.alpha || pgm_write(o.alpha, alpha, w, h));
    free_tracked(rgb);
    free_tracked(alpha);
    return ok;
}

int run(int argc, char** argv)
{
    image_options o;
    if (!parse(argc, argv, o))
        return kstool_fail(kstool_image, "expects NAME [--level N] [--rgb FILE] [--alpha FILE] [--grey16 FILE]");
    char name[content_name_limit + 2];
    if (!kstool_content_name(o.name, name, sizeof name))
        return kstool_fail(kstool_image, "name too long: '%s'", o.name);
    kstool_list_content();
    // The file is opened once first so that a missing file gets a plain "can't open" rather than a
    // reader's error.
    content_file* probe = content_open(name, "rb");
    if (!probe)
        return kstool_fail(kstool_image, "can't open '%s'", name);
    content_close(probe);

    image_pixels image;
    bool grey = is_grey_file(name);
    if (!(grey ? read_grey(name, image) : image_read_rgba(name, image)))
        return kstool_fail(kstool_image, "can't read '%s': %s", name, image_error());
    int32_t width = image.width, height = image.height;
    // A grey image is read as a single level.
    int32_t levels = grey ? 1 : image_level_count(width, height);
    int status = 0;
    // For example, with 9 levels, --level 9 fails with "levels 0 to 8".
    if (o.level >= levels)
        status = kstool_fail(kstool_image, "'%s' has levels 0 to %d", name, int(levels - 1));
    else if (!write_level(image, int32_t(o.level), o))
        status = kstool_fail(kstool_image, "can't write the level's pictures");
    image_free(image);

    if (status == 0 && o.grey16) {
        grey16_image heights;
        // A result of 0 means the read failed. When the reader set no error text, "not a PNG" is
        // reported. The heights are freed on every path.
        if (png_read_grey16(name, heights) == 0)
            status = kstool_fail(kstool_image, "can't read '%s' as 16-bit grey: %s", name,
                                 image_error()[0] ? image_error() : "not a PNG");
        else if (!pgm_write16(o.grey16, heights.samples, heights.width, heights.height))
            status = kstool_fail(kstool_image, "can't write '%s'", o.grey16);
        grey16_image_free(heights);
    }
    // The size line is printed last and only on full success.
    if (status == 0)
        printf("%d %d %d\n", int(width), int(height), int(levels));
    return status;
}

} // namespace

const kstool_command kstool_image = {
    "image", "kstool image NAME [--level N] [--rgb FILE] [--alpha FILE] [--grey16 FILE]",
    "Reads content NAME as the game's RGBA image reader does (PNG with its text\n"
    "and \".info\" tags, J6, J7, PPM) and prints \"WIDTH HEIGHT LEVELS\": the base\n"
    "size and the number of mip levels. --rgb writes mip level N (default 0) as a\n"
    "binary PPM, --alpha its alpha as a binary PGM. --grey16 writes the samples of\n"
    "the 16-bit grey reader (the terrain's heights, PNG only) as a binary PGM with\n"
    "maxval 65535. A PGM shows as the shadow reader sees it: one level, opaque.\n"
    "NAME is a content name (\"@\" optional); one that begins with '/' or '.' is a\n"
    "file of the host.\n",
    run};
