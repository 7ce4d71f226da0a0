// J6 and J7 images of any bytes after their magic word (the first byte picks
// which), through the RGBA reader with its mip chain.
#include <cstdint>
#include <string>

#include "content/image.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string text = std::string(data[0] & 1 ? "J7" : "J6") + std::string(data + 1, data + size);
    std::string path = fuzz_file(".j6", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    image_pixels image;
    if (image_read_rgba(path.c_str(), image))
        image_free(image);
    return 0;
}
