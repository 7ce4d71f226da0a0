// billboards files of any content: sprites read until the first malformed
// entry, colour tags taken only when whole.
#include "race/track_objects.h"
#include "track_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    track_file_fuzz::start("ksfuzz_billboards");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    content_file* f = track_file_fuzz::open("billboards", data, size);
    if (!f)
        return 0;
    table<billboard> billboards;
    billboards_read(billboards, f, track_file_fuzz::ground);
    content_close(f);
    table_free(billboards);
    return 0;
}
