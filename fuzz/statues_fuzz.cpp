// statues files of any content: statues read until the first malformed
// entry, their shapes loaded by name or left out with a warning. Names that
// are no content of the track's roots are still opened as host paths, so the
// target runs with its standard input closed.
#include "bike/shape.h"
#include "race/statues.h"
#include "track_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    track_file_fuzz::start("ksfuzz_statues");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    content_file* f = track_file_fuzz::open("statues", data, size);
    if (!f)
        return 0;
    statue_set set;
    table<statue_names> names;
    statues_read(set, names, f, track_file_fuzz::ground);
    content_close(f);
    if (set.items.count != names.count || !statue_grid_build(set, track_file_fuzz::ground.extent))
        abort();
    statue_set_free(set);
    table_free(names);
    shape_cache_free();
    return 0;
}
