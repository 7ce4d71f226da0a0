// What the tyres' work on the ground costs. Applying one erode event against
// the baseline of 200 height and normal queries (a bike's ground queries of a
// few tics); erosion production of both wheels against a whole bike tic; ten
// bikes riding with roost, treadmarks and erosion against the same ride
// without; laying a treadmark among 100,000 against among 100.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bike/bike.h"
#include "bike/ground_effects.h"
#include "bike/rider.h"
#include "bike/world.h"
#include "content/data_roots.h"
#include "terrain/terrain.h"

namespace {

// A ground of 257 x 257 samples 1 ft apart, gently rolling, of one surface
// that ruts like the stock loam.
struct bench_ground {
    terrain t;
    bench_ground(int size_shift = 7)
    {
        if (!terrain_create(t, size_shift, 1))
            abort();
        surface_fallback(t.surfaces[0]); // grips as a texturelist's surface
        t.tile_count = 1;
        erode_record& e = t.surfaces[0].erode;
        e.depth = 2;
        e.radius = 2.5f;
        e.inner_depth = 0.5f;
        e.inner_radius = 1.25f;
        e.displacement = 3;
        e.limit_count = 3;
        const float limits[3][3] = {{0, 1, 1}, {1, 0.6f, 0.8f}, {2, 0, 0}};
        for (int i = 0; i < 3; i++) {
            e.limit_depth[i] = limits[i][0];
            e.limit_value2[i] = limits[i][1];
            e.limit_value3[i] = limits[i][2];
        }
        treadmark_type& k = t.surfaces[0].treadmark_types[0];
        k.defined = 1;
        k.size = 7;
        k.aspect = 0.1f;
        k.spacing = 6;
        int n = t.samples_per_side;
        for (int row = 0; row < n; row++)
            for (int col = 0; col < n; col++)
                t.heights[row * n + col] = 2 * std::sin(col * 0.05f) * std::cos(row * 0.07f);
        terrain_keep_loaded(t);
    }
    ~bench_ground() { terrain_destroy(t); }
};

void apply_event(benchmark::State& state)
{
    bench_ground g;
    erosion e;
    e.setting = 1024;
    int i = 0;
    size_t bytes = size_t(g.t.samples_per_side) * size_t(g.t.samples_per_side) * sizeof(float);
    for (auto _ : state) {
        erode_event ev = {40 + float(i % 150), 40 + float((i * 7) % 150), 0.6f, -0.7f, 16};
        erosion_apply_event(e, g.t, ev);
        // Every spot is dug a few times, then the ground is as loaded again.
        if (++i % 4096 == 0) {
            state.PauseTiming();
            memcpy(g.t.heights, g.t.loaded_heights, bytes);
            state.ResumeTiming();
        }
    }
    state.counters["changes_per_event"] = double(g.t.change_count) / double(state.iterations());
}
BENCHMARK(apply_event);

void height_normal_queries_200(benchmark::State& state)
{
    bench_ground g;
    float sum = 0;
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 200; k++, i++) {
            float x = 40 + float(i % 150) + 0.37f, z = 40 + float((i * 7) % 150) + 0.61f, n[3];
            sum += terrain_height(g.t, x, z);
            terrain_normal(g.t, x, z, n);
            sum += n[0];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(height_normal_queries_200);

// Bikes on a flat ground (the bike benchmark's), riding at a steady throttle
// and a little steer so that their wheels push.
struct riding_world {
    bench_ground g{8};
    std::unique_ptr<physics_world> w = std::make_unique<physics_world>();
    erosion e;
    std::unique_ptr<roost_pool> roost = std::make_unique<roost_pool>();
    ground_effects fx;
    riding_world(int bikes, bool effects)
    {
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", "/nonexistent", 1);
        data_roots_free();
        for (int i = 0; i < g.t.samples_per_side * g.t.samples_per_side; i++)
            g.t.heights[i] = g.t.loaded_heights[i] = 0;
        if (!physics_world_create(*w) || !erosion_create(e))
            abort();
        e.setting = 1024;
        roost_reset(*roost, 1);
        fx.ground = &g.t;
        fx.erode = &e;
        fx.roost = roost.get();
        fx.roost_density = 250;
        w->drop_tic = -tic_rate;
        w->ground = &g.t;
        w->effects = effects ? &fx : nullptr;
        for (int i = 0; i < bikes; i++) {
            bike* b = bike_find_and_create(*w, "yz250f(2017)", i, "");
            if (!b || !bike_place_at_gate(*b, 60 + 40 * (i % 5), 300 + 80 * (i / 5), 0, rider_role::local))
                abort();
            bike_apply_setup(*b, bike_setup{});
        }
        for (int i = 0; i < 2 * tic_rate; i++)
            tic();
    }
    void tic()
    {
        float controls[bike_input_count] = {};
        controls[int(bike_input::throttle)] = 0.5f;
        controls[int(bike_input::steer)] = 0.05f;
        for (bike& b : w->bikes)
            if (b.world)
                bike_set_controls(b, controls);
        bikes_tic(*w);
        if (w->effects)
            (void)erosion_apply(e, g.t, nullptr, w->race_tic);
    }
    ~riding_world()
    {
        physics_world_destroy(*w);
        shape_cache_free();
        erosion_destroy(e);
    }
};

void bike_tic_riding(benchmark::State& state)
{
    riding_world rw(1, false);
    for (auto _ : state)
        rw.tic();
}
BENCHMARK(bike_tic_riding)->Unit(benchmark::kMicrosecond);

void production_two_wheels(benchmark::State& state)
{
    riding_world rw(1, true);
    bike& b = rw.w->bikes[0];
    int32_t tic = rw.w->race_tic;
    for (auto _ : state) {
        for (int wheel = 0; wheel < 2; wheel++)
            erosion_produce(rw.e, rw.g.t, b.eroders[wheel], bike_wheel_sample(b, wheel), wheel == 0, tic,
                            &b.erode_values[wheel]);
        tic++;
    }
}
BENCHMARK(production_two_wheels)->Unit(benchmark::kMicrosecond);

void ten_bikes_riding(benchmark::State& state)
{
    riding_world rw(10, state.range(0) != 0);
    for (auto _ : state)
        rw.tic();
    state.counters["marks"] = double(rw.g.t.treadmarks_laid);

}
BENCHMARK(ten_bikes_riding)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A wheel rolling on among `count` marks already laid; the list is cut back
// to `count` now and then, so that every lay meets the same crowd.
void lay_mark(benchmark::State& state)
{
    bench_ground g(9); // 1024 ft: room for 100,000 marks in the 8 x 8 regions
    int count = int(state.range(0));
    treadmark_wheel w;
    auto rolled = [&](int step) {
        wheel_sample s;
        s.touching = true;
        s.position[0] = 20 + float(step / 160 % 160) * 6;
        s.position[2] = 20 + float(step % 160) * 6;
        return s;
    };
    int step = 0;
    while (g.t.treadmarks_laid < count)
        (void)treadmarks_lay(g.t, w, rolled(step++), 0, 1 << 30);
    auto cut_back = [&] {
        g.t.decals.count = size_t(count);
        for (table<int>& list : g.t.decal_regions.regions)
            while (list.count > 0 && list.items[list.count - 1] >= count)
                list.count--;
        g.t.treadmarks_laid = g.t.treadmark_count = count;
        g.t.pyramid.pending_decals = 0;
    };
    int laid = 0;
    for (auto _ : state) {
        (void)treadmarks_lay(g.t, w, rolled(step++), 0, 1 << 30);
        if (++laid == 1000) {
            state.PauseTiming();
            cut_back();
            laid = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(lay_mark)->Arg(100)->Arg(100000);

} // namespace
