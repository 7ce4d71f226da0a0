// cameras files of any content: cameras and the gate table filled line by
// line, every gate number inside the table.
#include "race/track_objects.h"
#include "track_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    track_file_fuzz::start("ksfuzz_cameras");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    content_file* f = track_file_fuzz::open("cameras", data, size);
    if (!f)
        return 0;
    track_cameras c = {};
    cameras_read(c, f, track_file_fuzz::ground, 1);
    content_close(f);
    for (int camera : c.gate_camera)
        if (camera < -1 || camera >= int(c.list.count))
            abort();
    cameras_free(c);
    return 0;
}
