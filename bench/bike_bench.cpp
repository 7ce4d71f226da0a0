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
#include "bike/rider.h"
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
        w->drop_tic = -tic_rate; // the race is on
        w->ground = with_ground ? &ground : nullptr;
        // A grid of bikes 12 ft apart across and 24 ft along, facing -z.
        for (int i = 0; i < bikes; i++) {
            bike* b = bike_find_and_create(*w, "yz250f(2017)", i, "");
            double x = 40 + 12 * (i % 16), z = 250 + 24 * (i / 16);
            if (!b || !bike_place_at_gate(*b, x, z, 0, rider_role::local))
                abort();
        }
        if (with_ground) {
            for (bike& b : w->bikes) // the setup a new player rides with
                if (b.world)
                    bike_apply_setup(b, bike_setup{});
            for (int i = 0; i < 2 * tic_rate; i++) // settle onto the ground
                bikes_tic(*w);
        }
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

// Bikes riding straight side by side at part throttle, after 2 s to get going.
struct riding_world : bench_world {
    explicit riding_world(int bikes) : bench_world(bikes, true)
    {
        for (int i = 0; i < 2 * tic_rate; i++)
            ride_tic(*this);
    }
    static void ride_tic(bench_world& bw)
    {
        const float controls[bike_input_count] = {0, 0.4f, 0, 0, 0, 0, 0, 0, 0};
        for (bike& b : bw.w->bikes)
            if (b.world)
                bike_set_controls(b, controls);
        bikes_tic(*bw.w);
    }
};

// The whole tic of riding bikes: controls, contacts, step, every update.
void ride_tic(benchmark::State& state)
{
    riding_world bw(int(state.range(0)));
    for (auto _ : state)
        riding_world::ride_tic(bw);
    state.counters["tics_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ride_tic)->Arg(1)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

// The rigid-body part of the same riding tics: contacts, step and the
// finite-number check timed, the controls and updates (which keep the bikes
// riding) not.
void rigid_tic(benchmark::State& state)
{
    riding_world bw(int(state.range(0)));
    const float controls[bike_input_count] = {0, 0.4f, 0, 0, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        for (bike& b : bw.w->bikes)
            if (b.world)
                bike_set_controls(b, controls);
        auto start = std::chrono::steady_clock::now();
        bikes_world_contacts(*bw.w);
        physics_world_step(*bw.w);
        bikes_after_step(*bw.w);
        auto end = std::chrono::steady_clock::now();
        bikes_update(*bw.w);
        bw.w->race_tic++;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["tics_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(rigid_tic)->Arg(1)->Arg(40)->Arg(160)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
