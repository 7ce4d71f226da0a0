// The robot riders' cost, on the stock Copper Ridge with 40 robots:
// - a race tic with every robot driving against the same tics with the 40
//   bikes replaying the controls the robots set in a recorded run of the
//   same race (the physics of the same riding, without the robots), 20 s
//   after the gate drop; the bikes on fixed controls, which pile into each
//   other, are kept for comparison only;
// - the tic in which every robot picks its first lane and builds its line
//   from the gate (40 picks and chains of the look-ahead) against an average
//   tic of the race;
// - "Analyzing lines" (pruning and the chained laps of three cost types)
//   against reading the lines file.
// Ratios are read from one run: tics per second of race time / 128 gives
// the multiple of real time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "autopilot/pilots.h"
#include "bike/rider.h"
#include "bike/world.h"
#include "content/content_file.h"
#include "content/data_roots.h"
#include "race/lines.h"
#include "race/riders.h"
#include "race/track.h"

namespace {

constexpr int riders = 40;
constexpr const char* folder = "tracks/copper_ridge";

// A race of 40 robots loaded on the track, in the game's tic order.
struct bench_race {
    std::unique_ptr<physics_world> w = std::make_unique<physics_world>();
    std::unique_ptr<track> t = std::make_unique<track>();
    std::unique_ptr<race_state> race = std::make_unique<race_state>();
    std::unique_ptr<pilots> p = std::make_unique<pilots>();

    bench_race()
    {
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", "/nonexistent", 1);
        data_roots_free();
        if (!physics_world_create(*w))
            abort();
        pilots_begin_load(*p, 1, false, 0);
        static rider_plan plans[riders];
        for (int k = 0; k < riders; k++)
            plans[k] = pilots_plan_robot(*p, k, 2);
        track_load_request request;
        request.extra_laps = 5;
        request.practice = false;
        request.skill = robot_skill::expert;
        request.world = w.get();
        request.riders = plans;
        request.rider_count = riders;
        if (!track_load(*t, *race, folder, request, p->random))
            abort();
        pilots_start(*p, *t, *race, *w);
    }
    ~bench_race()
    {
        pilots_free(*p);
        race_free_bikes(*w);
        race_release_world(*w);
        track_unload(*t);
        race_free(*race);
        physics_world_destroy(*w);
    }
    void tic(bool robots)
    {
        bikes_world_contacts(*w);
        physics_world_step(*w);
        bikes_after_step(*w);
        if (robots)
            pilots_drive(*p);
        bikes_update(*w);
        w->race_tic++;
        if (robots)
            pilots_after_bikes(*p);
        else
            race_after_bikes(*t, *race, *w);
    }
    // On to 20 s after the drop, the robots riding.
    void ride_into_the_race()
    {
        while (w->race_tic < race->drop_tic + 20 * tic_rate)
            tic(true);
    }
};

void race_tic_robots(benchmark::State& state)
{
    bench_race r;
    r.ride_into_the_race();
    for (auto _ : state)
        r.tic(true);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(race_tic_robots)->Unit(benchmark::kMicrosecond)->Iterations(2560);

constexpr int replayed_tics = 2560;

// The same 2560 tics as race_tic_robots, the bikes replaying the controls
// (and the aids' settings) the robots gave them in a recorded run.
void race_tic_replayed(benchmark::State& state)
{
    std::vector<bike_controls> recorded;
    std::vector<bike_params> settings;
    {
        bench_race r;
        r.ride_into_the_race();
        // What a robot set in a tic stays on the bike after it.
        for (int k = 0; k < replayed_tics; k++) {
            r.tic(true);
            for (int slot = 0; slot < riders; slot++) {
                const bike* b = world_bike(*r.w, slot);
                recorded.push_back(b ? b->input : bike_controls{});
                settings.push_back(b ? b->params : bike_params{});
            }
        }
    }
    bench_race r;
    r.ride_into_the_race();
    size_t k = 0;
    for (auto _ : state) {
        for (int slot = 0; slot < riders; slot++)
            if (bike* b = world_bike(*r.w, slot)) {
                size_t i = (k % replayed_tics) * riders + size_t(slot);
                b->params.arcade = settings[i].arcade;
                b->params.auto_shift = settings[i].auto_shift;
                b->input = recorded[i];
                float blend = b->controls.dab_blend;
                b->controls = b->input;
                b->controls.dab_blend = blend;
            }
        r.tic(false);
        k++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(race_tic_replayed)->Unit(benchmark::kMicrosecond)->Iterations(replayed_tics);

void race_tic_fixed_controls(benchmark::State& state)
{
    bench_race r;
    r.ride_into_the_race();
    const float held[bike_input_count] = {0, 0.4f, 0, 0, 0, 0, 0, 0, 0}; // a little throttle, straight on
    for (bike& b : r.w->bikes)
        if (b.world)
            bike_set_controls(b, held);
    for (auto _ : state)
        r.tic(false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(race_tic_fixed_controls)->Unit(benchmark::kMicrosecond)->Iterations(2560);

// The first tic of a race: 40 lanes picked and 40 lines built at the gate.
void race_tic_start(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto r = std::make_unique<bench_race>();
        state.ResumeTiming();
        r->tic(true);
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(race_tic_start)->Unit(benchmark::kMicrosecond)->Iterations(8);

// An average tic over the first 40 s of a race, the start and the launch in it.
void race_tic_average(benchmark::State& state)
{
    bench_race r;
    for (auto _ : state)
        r.tic(true);
}
BENCHMARK(race_tic_average)->Unit(benchmark::kMicrosecond)->Iterations(40 * tic_rate);

struct bench_lines {
    timing_gates gates;
    lane_store s;
    bench_lines()
    {
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", "/nonexistent", 1);
        data_roots_free();
        content_file* f = content_open("@tracks/copper_ridge/timing_gates", "rb");
        if (!f || timing_gates_read(gates, f, 0) <= 0 || !lines_create(s, gates))
            abort();
        content_close(f);
    }
    ~bench_lines()
    {
        lines_free(s);
        timing_gates_free(gates);
    }
};

void lines_parse(benchmark::State& state)
{
    bench_lines b;
    for (auto _ : state)
        if (!lines_load(b.s, folder, robot_skill::expert, 0))
            abort();
}
BENCHMARK(lines_parse)->Unit(benchmark::kMillisecond);

void lines_analysis(benchmark::State& state)
{
    bench_lines b;
    for (auto _ : state) {
        state.PauseTiming();
        if (!lines_load(b.s, folder, robot_skill::expert, 0))
            abort();
        state.ResumeTiming();
        lines_analyze(b.s, 0);
    }
}
BENCHMARK(lines_analysis)->Unit(benchmark::kMillisecond);

} // namespace
