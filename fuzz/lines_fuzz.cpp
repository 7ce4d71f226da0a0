// Lines files of any content, read into a store of four line positions as
// the track loader reads them: every lane kept has samples that are numbers
// within the track, counters in range, and the analysis runs on them.
#include <cmath>
#include <cstdlib>

#include "race/lines.h"
#include "track_file.h"

namespace {
lane_store store;
timing_gates gates;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    track_file_fuzz::start("ksfuzz_lines");
    for (int g = 0; g < 3; g++)
        if (!table_push(gates.gates, timing_gate{{0, 0, float(g)}, {0, 0, -1}, 5, 0}))
            abort();
    for (int e : {0, 1})
        if (!table_push(gates.first_lap, e) || !table_push(gates.normal_lap, e + 1))
            abort();
    if (!lines_create(store, gates))
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    content_file* f = track_file_fuzz::open("lines_expert", data, size);
    if (!f)
        return 0;
    lines_read(store, f, 0);
    content_close(f);
    for (int q = 0; q < lines_positions(store); q++)
        for (int i = 0; i < lanes_per_slot; i++) {
            const lane& l = lines_slot(store, q)[i];
            if (l.samples.count > size_t(lane_sample_limit) || l.runs < 0 || l.runs > 65535 || l.failures < 0 ||
                l.failures > 65535 || l.sum_a < 0 || l.sum_b < 0 || (l.samples.count > 0) != (l.id > 0))
                abort();
            for (const line_point& p : l.samples)
                if (!std::isfinite(p.x) || !std::isfinite(p.speed))
                    abort();
        }
    lines_analyze(store, 0);
    return 0;
}
