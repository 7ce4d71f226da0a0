// Archive headers of any bytes: the reader must accept or refuse each one
// without reading out of bounds, and every member it accepts must lie
// within 32-bit offsets.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "content/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f)
        return 0;
    archive_header h;
    if (archive_read_header(f, h)) {
        int64_t end = h.data_start;
        for (size_t i = 0; i < h.members.count; i++) {
            const archive_member& m = h.members[i];
            if (m.size < 0 || m.offset != end || int64_t(m.offset) + m.size > INT32_MAX ||
                !archive_member_name(h, i)[0])
                abort();
            end += m.size;
        }
        archive_header_free(h);
    }
    fclose(f);
    return 0;
}
