// The editor's heaviest frames on a 1025 x 1025 ground, each against a
// baseline measured in the same run:
//
// raise_frame: one frame of a Raise stroke with a 128-pixel brush, against
// weights_loop: a plain loop over the same samples computing the same
// distances and weights (goal: at most 2x).
// smooth_frame: the same stroke with Smooth at its largest strength, whose
// disc means come from running sums (goal: at most 10x raise_frame).
// undo: one undo, against heights_memcpy: one copy of the heights (goal: at most 3x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "editor/editor.h"
#include "util/mt19937.h"

namespace {

constexpr int size_shift = 9; // 1025 samples
constexpr float brush_pixels = 128;

struct bench_editor {
    std::unique_ptr<track> tr{new track};
    std::unique_ptr<editor> e{new editor};
    bench_editor(const char* tool, float strength)
    {
        if (!terrain_create(tr->ground, size_shift, 2))
            abort();
        mt19937 m;
        mt19937_seed(m, 1);
        size_t n = size_t(tr->ground.samples_per_side) * size_t(tr->ground.samples_per_side);
        for (size_t i = 0; i < n; i++)
            tr->ground.heights[i] = float(mt19937_unit(m) * 20);
        terrain_keep_loaded(tr->ground);
        if (!editor_init(*e, *tr) || !editor_button(*e, tool) || !editor_set(*e, "Radius", brush_pixels) ||
            !editor_set(*e, "Strength", strength))
            abort();
    }
    ~bench_editor()
    {
        editor_free(*e);
        terrain_destroy(tr->ground);
    }
};

// The cursor walks a circle of pixels, a pixel a frame, as a slow stroke does.
void stroke(benchmark::State& state, const char* tool, float strength)
{
    bench_editor b(tool, strength);
    editor_mouse(*b.e, 512, 384);
    editor_input(*b.e, key_mouse_left, true);
    int frame = 0;
    for (auto _ : state) {
        float a = float(frame++) / 200;
        editor_mouse(*b.e, 512 + 200 * std::cos(a), 384 + 200 * std::sin(a));
        editor_frame(*b.e);
        benchmark::DoNotOptimize(b.tr->ground.heights[0]);
    }
    editor_input(*b.e, key_mouse_left, false);
}

void raise_frame(benchmark::State& state) { stroke(state, "Raise", 3); }
void smooth_frame(benchmark::State& state) { stroke(state, "Smooth", 5); }

// The same box and weights as a Raise frame, summed instead of applied.
void weights_loop(benchmark::State& state)
{
    bench_editor b("Raise", 3);
    const terrain& t = b.tr->ground;
    float outer = brush_pixels * editor_pixel_size(*b.e), inner = outer * 0.5f;
    int frame = 0;
    for (auto _ : state) {
        float a0 = float(frame) / 200, a1 = float(++frame) / 200;
        float from[2], to[2];
        editor_pixel_to_world(*b.e, 512 + 200 * std::cos(a0), 384 + 200 * std::sin(a0), from);
        editor_pixel_to_world(*b.e, 512 + 200 * std::cos(a1), 384 + 200 * std::sin(a1), to);
        int c0 = std::max(0, int(std::floor((std::min(from[0], to[0]) - outer) * t.inv_spacing)));
        int c1 = std::min(t.samples_per_side - 1, int(std::ceil((std::max(from[0], to[0]) + outer) * t.inv_spacing)));
        int r0 = std::max(0, int(std::floor((std::min(from[1], to[1]) - outer) * t.inv_spacing)));
        int r1 = std::min(t.samples_per_side - 1, int(std::ceil((std::max(from[1], to[1]) + outer) * t.inv_spacing)));
        float dx = to[0] - from[0], dz = to[1] - from[1], length2 = dx * dx + dz * dz;
        double sum = 0;
        for (int row = r0; row <= r1; row++)
            for (int col = c0; col <= c1; col++) {
                float x = float(col) * t.spacing, z = float(row) * t.spacing;
                float u = length2 > 0 ? std::clamp(((x - from[0]) * dx + (z - from[1]) * dz) / length2, 0.0f, 1.0f)
                                      : 0.0f;
                float ex = x - from[0] - u * dx, ez = z - from[1] - u * dz;
                float d = std::sqrt(ex * ex + ez * ez);
                if (d >= outer)
                    continue;
                float k = 1;
                if (d > inner) {
                    float s = (d - inner) / (outer - inner);
                    k = 1 - 3 * s * s + 2 * s * s * s;
                }
                sum += k * t.heights[size_t(row) * size_t(t.samples_per_side) + size_t(col)];
            }
        benchmark::DoNotOptimize(sum);
    }
}

void undo(benchmark::State& state)
{
    bench_editor b("Raise", 3);
    for (auto _ : state) {
        state.PauseTiming();
        // A change and its snapshot, for the undo to take back.
        b.tr->ground.heights[0] += 1;
        b.tr->ground.change_count++;
        editor_frame(*b.e);
        editor_snapshot(*b.e);
        state.ResumeTiming();
        editor_undo(*b.e);
    }
}

void heights_memcpy(benchmark::State& state)
{
    bench_editor b("Raise", 3);
    size_t n = size_t(b.tr->ground.samples_per_side) * size_t(b.tr->ground.samples_per_side);
    std::vector<float> copy(n);
    for (auto _ : state) {
        memcpy(copy.data(), b.tr->ground.heights, n * sizeof(float));
        benchmark::DoNotOptimize(copy.data());
    }
}

} // namespace

BENCHMARK(weights_loop)->Unit(benchmark::kMicrosecond);
BENCHMARK(raise_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(smooth_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(heights_memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(undo)->Unit(benchmark::kMicrosecond);
