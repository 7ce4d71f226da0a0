// PPM and PGM files of any bytes: the header's sizes and maximum value must
// be checked before any sample is stored.
#include <cstdint>
#include <string>

#include "content/content_file.h"
#include "content/image.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_file(".ppm", data, size);
    image_pixels image;
    if (image_read_rgb(path.c_str(), image))
        image_free(image);
    content_file* f = content_open(path.c_str(), "rb");
    if (f) {
        grey_image g;
        if (pgm_read(f, g))
            grey_image_free(g);
        content_close(f);
    }
    return 0;
}
