// Series files of any content: read as the series list reads them (every
// track counts as installed), with the standings screen's text built from
// what was read, never a hang on a count or a read past a table.
#include <cstdlib>

#include "series/series.h"
#include "track_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    track_file_fuzz::start("ksfuzz_series");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    content_file* f = track_file_fuzz::open("cup.series", data, size);
    if (!f)
        return 0;
    static series s;
    bool ok = series_read(s, f, [](const char*, void*) { return true; }, nullptr);
    content_close(f);
    if (ok) {
        if (s.robot_count < 0 || s.robot_count > series_robot_limit)
            abort();
        int32_t gates[series_gate_count];
        (void)series_gate_setup(s, gates);
        table<char> text;
        if (!series_standings_text(s, "1", 0, text))
            abort();
        table_free(text);
    }
    series_free(s);
    return 0;
}
