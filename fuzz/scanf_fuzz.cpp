// The formatted reader over any text, with the formats the program's text
// files are read with; the first byte picks one.
#include <cstdint>
#include <string>

#include "content/content_file.h"
#include "fuzz_file.h"

namespace {

// Every conversion here has room for what it can store.
const char* const formats[] = {
    " %1[#]%*[^\n]", "%15s",   "%d %d %d",          "%f %lf %Lf",        "%i %x %o %X", "%1023[^\n]%n",
    "%63s %d,%d",    "%7c%hd", "%%%1023[a-z-]%*c", "%1023[]a-c]%5f", "x %d y %f",   " %63[^#]# %n%d",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string path = fuzz_file(".txt", data + 1, size - 1);
    content_file* f = content_open(path.c_str(), "rb");
    if (!f)
        return 0;
    const char* format = formats[data[0] % (sizeof formats / sizeof formats[0])];
    alignas(16) char slots[4][1024];
    // Repeat until the input is used up or the format stops matching.
    for (int i = 0; i < 1000; i++) {
        int n = content_scanf(f, format, slots[0], slots[1], slots[2], slots[3]);
        if (n <= 0 && content_getc(f) < 0)
            break;
    }
    (void)content_read_int(f);
    content_close(f);
    return 0;
}
