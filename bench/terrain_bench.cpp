// Ground queries and ground loading on a 1025 x 1025 grid.
//
// terrain_query: terrain_height + terrain_normal at random points, against
// memory_floor: reading three random samples of the same array (what any
// query must at least do). Loading: the same ground from inline samples,
// from terrain.png and from a gzip-compressed member of an archive.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "content/archive.h"
#include "content/data_roots.h"
#include "content/file_index.h"
#include "stock/stock.h"
#include "stock/stock_tracks.h"
#include "terrain/terrain_load.h"
#include "util/mt19937.h"

namespace {

constexpr int size_shift = 9; // 1025 samples
// Both benchmarks step through the points with i & (points - 1), so this count must stay a power
// of two or the index would skip points or run past the arrays.
constexpr int points = 4096;

// Seed 1 makes every run query the same heights and the same points, scattered over the whole
// extent, so timings compare across runs.
struct random_ground {
    terrain t;
    float xs[points], zs[points];
    random_ground()
    {
        if (!terrain_create(t, size_shift, 2))
            abort();
        mt19937 m;
        mt19937_seed(m, 1);
        size_t n = size_t(t.samples_per_side) * size_t(t.samples_per_side);
        for (size_t i = 0; i < n; i++)
            t.heights[i] = float(mt19937_unit(m) * 20);
        for (int i = 0; i < points; i++) {
            xs[i] = float(mt19937_unit(m) * t.extent);
            zs[i] = float(mt19937_unit(m) * t.extent);
        }
    }
    ~random_ground() { terrain_destroy(t); }
};

// The function-local static is built on the first call, before either timed loop starts, and then
// shared by terrain_query and memory_floor so both read the same array.
random_ground& ground()
{
    static random_ground g;
    return g;
}

void terrain_query(benchmark::State& state)
{
    random_ground& g = ground();
    int i = 0;
    for (auto _ : state) {
        float n[3];
        float h = terrain_height(g.t, g.xs[i], g.zs[i]);
        terrain_normal(g.t, g.xs[i], g.zs[i], n);
        benchmark::DoNotOptimize(h + n[0] + n[2]);
        i = (i + 1) & (points - 1);
    }
}
BENCHMARK(terrain_query);

void memory_floor(benchmark::State& state)
{
    random_ground& g = ground();
    int side = g.t.samples_per_side;
    int i = 0;
    for (auto _ : state) {
        // Converts a point to its grid cell and reads the sample, its right neighbour and the one
        // below: three random reads, the least a height and normal query must touch.
        int col = int(g.xs[i] * g.t.inv_spacing), row = int(g.zs[i] * g.t.inv_spacing);
        size_t at = size_t(row) * size_t(side) + size_t(col);
        float sum = g.t.heights[at] + g.t.heights[at + 1] + g.t.heights[at + size_t(side)];
        benchmark::DoNotOptimize(sum);
        i = (i + 1) & (points - 1);
    }
}
BENCHMARK(memory_floor);

// Three track folders in a temporary game root: "inline", "picture" and
// "packed" (a gzip member of an archive).
struct load_fixture {
    std::string root;
    load_fixture()
    {
        root = (std::filesystem::temp_directory_path() / "ksterrainbench").string();
        std::filesystem::remove_all(root);
        stock_ground g = {size_shift, 2, 0, 40, {}, {}};
        // With size_shift 9 this gives side = 1025 samples and tiles = 512 per side.
        int side = (1 << (size_shift + 1)) + 1, tiles = 1 << size_shift;
        for (int i = 0; i < side * side; i++)
            (void)table_push(g.heights, float((int64_t(i) * 7919) % 4000) * 0.01f);
        for (int i = 0; i < tiles * tiles; i++)
            (void)table_push(g.tiles, uint8_t(0));
        // Each track folder gets a one-line texturelist. The lambda returns the folder path so the
        // writers below can put files in it.
        auto folder = [&](const char* name) {
            std::string f = root + "/tracks/" + name;
            std::filesystem::create_directories(f);
            FILE* info = fopen((f + "/texturelist").c_str(), "wb");
            fputs("dirt.png\n", info);
            fclose(info);
            return f;
        };
        std::string inline_folder = folder("inline");
        (void)stock_write_heights_inline(g, (inline_folder + "/terrain.hf").c_str());
        (void)stock_write_tilemap(g, (inline_folder + "/tilemap").c_str());

        std::string picture = folder("picture");
        (void)stock_write_heights_header(g, (picture + "/terrain.hf").c_str());
        (void)stock_write_heights_picture(g, (picture + "/terrain.png").c_str());
        (void)stock_write_tilemap(g, (picture + "/tilemap").c_str());

        std::string packed = folder("packed");
        // The packed folder holds only the tilemap. Its terrain.hf exists only as the gzip member
        // tracks/packed/terrain.hf.gz in packed.saf, so loading it must go through the archive.
        std::filesystem::copy_file(inline_folder + "/tilemap", packed + "/tilemap");
        FILE* f = fopen((inline_folder + "/terrain.hf").c_str(), "rb");
        table<uint8_t> raw, compressed;
        for (int c; (c = getc(f)) != EOF;)
            (void)table_push(raw, uint8_t(c));
        fclose(f);
        (void)gzip_compress({raw.items, raw.count}, compressed);
        // The member's compressed size goes into the plan before any data is written. A failure at
        // any of the three steps aborts, since the gzip benchmark would otherwise time a missing
        // file.
        archive_plan plan = {"tracks/packed/terrain.hf.gz", int32_t(compressed.count)};
        archive_writer w;
        if (!archive_write_begin(w, (root + "/packed.saf").c_str(), {&plan, 1}) ||
            !archive_write_data(w, compressed.items, compressed.count) || !archive_write_end(w))
            abort();
        table_free(raw);
        table_free(compressed);
        stock_ground_free(g);
        // The roots are pointed at the new tree only after every file exists. The roots are then
        // freed and the index rebuilt, so the index sees packed.saf and the three folders.
        setenv("KS_HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
        data_roots_free();
        (void)file_index_build();
    }
};

void load_track(benchmark::State& state, const char* folder)
{
    // This is built on the first call to any of the three captures and shared by all of them, so
    // its setup falls outside every timed loop.
    static load_fixture fixture;
    for (auto _ : state) {
        terrain t;
        if (!terrain_load(t, folder))
            state.SkipWithError("load failed");
        terrain_destroy(t);
    }
}
BENCHMARK_CAPTURE(load_track, inline_samples, "tracks/inline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load_track, png, "tracks/picture")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load_track, gzip_member, "tracks/packed")->Unit(benchmark::kMillisecond);

} // namespace
