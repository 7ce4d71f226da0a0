// gzip streams of any bytes, read through every read operation: a broken
// stream must end, never loop or read past its buffers.
#include <cstdint>
#include <cstdio>
#include <string>

#include "content/content_file.h"
#include "content/gzip.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)gzip_header_length({data, size});
    std::string path = fuzz_file(".txt.gz", data, size);
    content_file* f = content_open(path.substr(0, path.size() - 3).c_str(), "rb");
    if (!f)
        return 0;
    char line[100];
    static char block[70000];
    // Characters, lines, small and large blocks in turn, until the end (or
    // 16 MiB: a small input may legitimately inflate to far more).
    int64_t total = 0;
    for (int round = 0; total < (16 << 20); round++) {
        int32_t got;
        switch (round % 4) {
        case 0: got = content_getc(f) >= 0; break;
        case 1: got = content_gets(f, line, sizeof line) ? 1 : 0; break;
        case 2: got = content_read(f, block, 700); break;
        default: got = content_read(f, block, sizeof block); break;
        }
        if (got <= 0 && content_peekc(f) < 0)
            break;
        total += got;
    }
    content_close(f);
    return 0;
}
