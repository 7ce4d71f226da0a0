// flaggers files of any content: the start, finish and course flaggers read
// until the first malformed entry, their gates clamped, never out of bounds.
#include "race/track_objects.h"
#include "track_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    track_file_fuzz::start("ksfuzz_flaggers");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    content_file* f = track_file_fuzz::open("flaggers", data, size);
    if (!f)
        return 0;
    flaggers fl = {};
    table<billboard> billboards;
    flaggers_read(fl, billboards, f, track_file_fuzz::ground, 5);
    content_close(f);
    for (const course_flagger& c : fl.course)
        for (int g : c.gates)
            if (g < -1 || g > 4 || c.billboard < 0 || size_t(c.billboard) >= billboards.count)
                abort();
    flaggers_free(fl);
    table_free(billboards);
    return 0;
}
