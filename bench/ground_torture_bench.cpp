// Frames of the ground in torture mode (KS_TERRAIN_TEXTURE_TORTURE=1: every
// level of the pyramid repainted whole every frame) at 640 x 480, as frames
// per second, against ground_frame of ground_bench. The switch is read on
// the ground's first update, so it is set before anything runs.
#include "ground_bench_setup.h"

namespace {

const bool torture_on = setenv("KS_TERRAIN_TEXTURE_TORTURE", "1", 1) == 0;

void torture_frame(benchmark::State& state)
{
    if (skip_unless_ready(state))
        return;
    if (!torture_on || !ground_torture()) {
        state.SkipWithError("the torture switch is off");
        return;
    }
    ground_bench& b = bench();
    for (auto _ : state) {
        ground_texture_update(b.t);
        b.view(640, 480);
        ksglClear(gl_color_buffer_bit | gl_depth_buffer_bit);
        ground_draw(b.t);
        ksglFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(torture_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
