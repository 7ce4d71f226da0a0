// lighting files of any content: every keyword read or reported, the clip
// planes clamped into their ranges.
#include "race/lighting.h"
#include "track_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    track_file_fuzz::start("ksfuzz_lighting");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    content_file* f = track_file_fuzz::open("lighting", data, size);
    if (!f)
        return 0;
    content_close(f);
    lighting l = {};
    lighting_load(l, "tracks/f");
    if (!(l.near_plane >= 1.0f / 1024 && l.near_plane <= 0.875f && l.far_plane >= l.near_plane &&
          l.far_plane <= 1048576))
        abort();
    lighting_free(l);
    return 0;
}
