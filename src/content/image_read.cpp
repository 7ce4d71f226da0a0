// The game's image readers: a file is read as PNG when it has the PNG
// signature, otherwise by its first word.
#include <cstring>

#include "content/content_file.h"
#include "content/image.h"
#include "content/png_file.h"
#include "platform/alloc.h"

namespace {

// A PNG with its info tags: the chain given whole ("[mip_custom]") or built
// from the base ("[mip_max_alpha]" takes the largest alpha of each block).
bool finish_png(const char* name, image_pixels& base, const char* info, image_pixels& out)
{
    if (info && strstr(info, "[mip_custom]")) {
        bool made = image_custom_mips(base, name, out);
        image_free(base);
        return made;
    }
    if (base.channels == 4)
        image_build_mips_rgba(base.pixels, base.width, base.height, info && strstr(info, "[mip_max_alpha]"));
    else
        image_build_mips_rgb(base.pixels, base.width, base.height);
    out = base;
    return true;
}

bool read_by_first_word(const char* name, image_pixels& out)
{
    content_file* f = content_open(name, "rb");
    if (!f)
        return false;
    char word[16];
    bool read = false;
    if (content_scanf(f, "%15s", word) != 1)
        image_fail("Can't read image '%.900s'", name);
    else if (strcmp(word, "J6") == 0 || strcmp(word, "J7") == 0)
        read = predictive_read(f, word[1] == '7' ? 4 : 3, out);
    else if (strcmp(word, "P6") == 0 || strcmp(word, "P3") == 0)
        read = ppm_read(f, word[1] == '6', out);
    else
        image_fail("Unknown image format '%.15s' in '%.900s'", word, name);
    content_close(f);
    if (!read)
        return false;
    if (out.channels == 4)
        image_build_mips_rgba(out.pixels, out.width, out.height);
    else
        image_build_mips_rgb(out.pixels, out.width, out.height);
    return true;
}

bool read_image(const char* name, int32_t channels, image_pixels& out)
{
    out = {};
    image_pixels base;
    char* info = nullptr;
    png_result png = png_read_image(name, base, &info);
    bool read = png == png_result::read ? finish_png(name, base, info, out)
              : png == png_result::not_png ? read_by_first_word(name, out)
                                           : false;
    free_tracked(info);
    // J6 images, like PNG and PPM ones without alpha, read as opaque.
    if (read && !image_convert_channels(out, channels)) {
        image_free(out);
        return false;
    }
    return read;
}

} // namespace

bool image_read_rgb(const char* name, image_pixels& out) { return read_image(name, 3, out); }

bool image_read_rgba(const char* name, image_pixels& out) { return read_image(name, 4, out); }
