// The texture loader against its part that cannot be avoided: loading a
// 1024 x 1024 PNG (decode, mip chain, reduction test, upload to llvmpipe)
// against decoding the same file alone, and the automatic reduction test at
// its most expensive (a smooth image whose every level passes) against the
// decode.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/data_roots.h"
#include "content/file_index.h"
#include "content/png_file.h"
#include "gl_bench_context.h"
#include "render/texture.h"
#include "render/texture_internal.h"

namespace {

constexpr int side = 1024;

// Content of the benchmark's own in a fresh folder: a detailed picture (broad
// shapes with grain, as a bike skin has) and a smooth one.
struct bench_content {
    std::string folder;
    bench_content()
    {
        char tmp[] = "/tmp/kstexbench.XXXXXX";
        folder = mkdtemp(tmp) ? tmp : "/tmp";
        setenv("KS_HOME", folder.c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/xdg").c_str(), 1);
        std::vector<uint8_t> detail(size_t(side) * side * 3), smooth(detail.size());
        uint32_t state = 7;
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                size_t i = (size_t(y) * side + size_t(x)) * 3;
                state = state * 1664525u + 1013904223u;
                int grain = int(state >> 27);
                for (int c = 0; c < 3; c++) {
                    double wave = 60 * std::sin(x / (7.0 + c)) * std::cos(y / 11.0);
                    detail[i + size_t(c)] = uint8_t(128 + int(wave) + grain);
                }
                smooth[i] = uint8_t(x / 4);
                smooth[i + 1] = uint8_t(y / 4);
                smooth[i + 2] = 96;
            }
        // Rows go in bottom-up, which only mirrors the pictures.
        (void)png_write_rgb((folder + "/detail.png").c_str(), detail.data(), side, side);
        (void)png_write_rgb((folder + "/smooth.png").c_str(), smooth.data(), side, side);
        file_index_free();
        data_roots_free();
    }
    ~bench_content()
    {
        remove((folder + "/detail.png").c_str());
        remove((folder + "/smooth.png").c_str());
        rmdir(folder.c_str());
    }
};

bench_content& content()
{
    static bench_content c;
    return c;
}

gl_bench_context& gl()
{
    static gl_bench_context c(64);
    return c;
}

void png_decode_only(benchmark::State& state)
{
    content();
    for (auto _ : state) {
        image_pixels base;
        char* info = nullptr;
        benchmark::DoNotOptimize(png_read_image("@detail.png", base, &info));
        image_free(base);
        free_tracked(info);
    }
}
BENCHMARK(png_decode_only)->Unit(benchmark::kMillisecond);

void texture_load_png(benchmark::State& state)
{
    content();
    if (!gl().ready) {
        state.SkipWithError("no GL context");
        return;
    }
    texture_set_forced_reduction(0);
    for (auto _ : state) {
        gl_uint t = texture_load("@detail.png");
        ksglFinish();
        if (!t)
            state.SkipWithError("the picture did not load");
        state.PauseTiming();
        texture_cleanup(true);
        state.ResumeTiming();
    }
}
BENCHMARK(texture_load_png)->Unit(benchmark::kMillisecond);

void automatic_reduction_test(benchmark::State& state)
{
    content();
    texture_image image;
    if (!texture_read_png("@smooth.png", image)) {
        state.SkipWithError("the picture did not load");
        return;
    }
    int32_t top = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(top = texture_automatic_top(image.chain, 0));
    state.counters["top level"] = double(top);
    image_free(image.chain);
    free_tracked(image.info);
}
BENCHMARK(automatic_reduction_test)->Unit(benchmark::kMillisecond);

} // namespace
