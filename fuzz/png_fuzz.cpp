// PNG files of any bytes through both PNG readers: refused or read, with no
// leak of what libpng allocated before it gave up.
#include <cstdint>
#include <string>

#include "content/image.h"
#include "content/png_file.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_file(".png", data, size);
    image_pixels image;
    if (image_read_rgba(path.c_str(), image))
        image_free(image);
    grey16_image heights;
    if (png_read_grey16(path.c_str(), heights))
        grey16_image_free(heights);
    return 0;
}
