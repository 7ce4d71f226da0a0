// The bike's tic for 1 to 160 bikes resting on flat ground (contacts with the
// ground and each other, the world step, the updates) against a bare world
// step of the same bodies and joints with nothing touching, the baseline the
// physics engine sets, and against the step alone with the tic's contacts in
// it. Also the memory one bike takes.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "bike/bike.h"
#include "bike/world.h"
#include "content/data_roots.h"

namespace {

struct bench_world {
    terrain ground;
    std::unique_ptr<physics_world> w = std::make_unique<physics_world>();

    bench_world(int bikes, bool with_ground)
    {
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", "/nonexistent", 1);
        data_roots_free();
        if (!terrain_create(ground, 8, 1) || !physics_world_create(*w))
            abort();
        surface_fallback(ground.surfaces[0]);
        ground.tile_count = 1;
        w->ground = with_ground ? &ground : nullptr;
        // A grid of bikes 10 ft apart across and 12 ft along.
        for (int i = 0; i < bikes; i++) {
            bike* b = bike_find_and_create(*w, "yz250f(2017)", i, "");
            double x = 40 + 10 * (i % 16), z = 40 + 12 * (i / 16);
            if (!b || !bike_place_at_gate(*b, x, z, 0, rider_role::local))
                abort();
        }
        if (with_ground)
            for (int i = 0; i < 2 * tic_rate; i++) // settle onto the ground
                bikes_tic(*w);
    }
    ~bench_world()
    {
        physics_world_destroy(*w);
        shape_cache_free();
        terrain_destroy(ground);
    }
};

void bike_tic(benchmark::State& state)
{
    bench_world bw(int(state.range(0)), true);
    for (auto _ : state)
        bikes_tic(*bw.w);
    state.counters["tics_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(bike_tic)->Arg(1)->Arg(10)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

void bare_step(benchmark::State& state)
{
    bench_world bw(int(state.range(0)), false);
    for (auto _ : state)
        dWorldStep(bw.w->world, tic_length);
    state.counters["tics_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(bare_step)->Arg(1)->Arg(10)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

// The world step alone inside the same tic, with the tic's contact joints in
// it: how much of the tic is the engine solving the contacts.
void contact_step(benchmark::State& state)
{
    bench_world bw(int(state.range(0)), true);
    for (auto _ : state) {
        bikes_world_contacts(*bw.w);
        auto start = std::chrono::steady_clock::now();
        dWorldStep(bw.w->world, tic_length);
        auto end = std::chrono::steady_clock::now();
        dJointGroupEmpty(bw.w->contacts);
        bikes_after_step(*bw.w);
        bikes_update(*bw.w);
        bw.w->race_tic++;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["tics_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(contact_step)->Arg(1)->Arg(10)->Arg(40)->Arg(160)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Heap bytes that 160 bikes add to a world, per bike (the bike records
// themselves live in the world and are counted apart).
void bike_memory(benchmark::State& state)
{
    setenv("KS_HOME", KS_GAME_DIR, 1);
    data_roots_free();
    double per_bike = 0;
    for (auto _ : state) {
        auto w = std::make_unique<physics_world>();
        if (!physics_world_create(*w))
            abort();
        for (int i = 0; i < 8; i++) // the shapes are cached: loaded before counting
            (void)bike_find_and_create(*w, "yz250f(2017)", i, "");
        size_t before = mallinfo2().uordblks;
        for (int i = 8; i < bike_slot_count; i++)
            (void)bike_find_and_create(*w, "yz250f(2017)", i, "");
        size_t after = mallinfo2().uordblks;
        per_bike = double(after - before) / (bike_slot_count - 8);
        physics_world_destroy(*w);
    }
    shape_cache_free();
    state.counters["heap_bytes_per_bike"] = per_bike;
    state.counters["record_bytes_per_bike"] = double(sizeof(bike));
}
BENCHMARK(bike_memory)->Iterations(3);

} // namespace
