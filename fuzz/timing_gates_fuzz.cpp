// timing_gates files of any content: read into gates, laps and start
// positions that stay in range, or refused, never a hang on a number.
#include <cmath>

#include "race/timing.h"
#include "track_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    track_file_fuzz::start("ksfuzz_timing_gates");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    content_file* f = track_file_fuzz::open("timing_gates", data, size);
    if (!f)
        return 0;
    timing_gates t;
    int gates = timing_gates_read(t, f, 1);
    content_close(f);
    for (const start_position& s : t.starts)
        if (!(s.angle >= -3.1416f && s.angle <= 3.1416f))
            abort();
    for (const table<int>* lap : {&t.first_lap, &t.normal_lap})
        for (int e : *lap)
            if (e < 0 || e % pass_only_entry >= gates)
                abort();
    timing_gates_free(t);
    return 0;
}
