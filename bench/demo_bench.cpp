// Demos in the game's own tic on the stock practice ground with 40 riders:
// a tic of the riders simulated, with and without recording them, against a
// tic of the recording played back (40 bikes posed from their histories); and
// rewinding one second of the playback against playing one second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bike/shape.h"
#include "bike/world.h"
#include "content/data_roots.h"
#include "content/file_index.h"
#include "frame/demos.h"
#include "frame/track_start.h"
#include "platform/messages.h"
#include "platform/null/null_host.h"

namespace {

constexpr int riders = 40;
constexpr int settle_tics = 2 * 128;  // after the drop, before timing
constexpr int recorded_tics = 40 * 128;

struct bench_game {
    std::string home;
    host h;
    null_host n;
    std::unique_ptr<game> g = std::make_unique<game>();
    std::unique_ptr<physics_world> world = std::make_unique<physics_world>();
    std::unique_ptr<track> t = std::make_unique<track>();
    std::unique_ptr<race_state> race = std::make_unique<race_state>();

    bench_game()
    {
        home = (std::filesystem::temp_directory_path() / ("ksdemobench-" + std::to_string(getpid()))).string();
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("KS_SEED", "7", 1);
        file_index_free();
        data_roots_free();
        messages().listener = [](const char*) {};
        null_host_init(h, n);
        game_init(*g, h);
        config_startup_defaults(g->config);
        if (!physics_world_create(*world))
            abort();
        g->world = world.get();
        g->loaded = t.get();
        g->race = race.get();
    }
    ~bench_game()
    {
        game_unload_track(*g);
        physics_world_destroy(*world);
        game_free(*g);
        shape_cache_free();
        std::filesystem::remove_all(home);
    }
    // 40 simulated riders on the practice ground, past the drop, riding.
    void start_race(bool record)
    {
        static rider_plan plans[riders];
        bike_setup setup = setup_bike_values(g->config.setup);
        for (int i = 0; i < riders; i++)
            plans[i] = {i, rider_role::local, "yz250f(2017)", "1", &setup};
        track_load_request request;
        request.practice = false;
        request.extra_laps = 5;
        if (!game_load_race(*g, "tracks/practice", request, plans, riders))
            abort();
        if (record)
            game_begin_recording(*g);
        for (rider_slot& s : g->slots) {
            s.controls[int(control::throttle)] = 0.4f;
            s.controls[int(control::steer)] = 0.25f;
        }
        run(g->drop_tic + settle_tics - g->race_tic);
    }
    // The recording played from its start to this many tics after the drop.
    void play(int32_t after_drop = settle_tics)
    {
        if (!game_play_demo(*g, "@demos/default.ksdemo", playback_mode::playback_only))
            abort();
        run(g->drop_tic + after_drop - g->race_tic);
    }
    void run(int32_t tics)
    {
        for (int32_t k = 0; k < tics; k++)
            g->tic_step(*g);
    }
    // A recording of the 40 riders, made once per benchmark run.
    void make_demo()
    {
        start_race(true);
        run(g->drop_tic + recorded_tics - g->race_tic);
        game_unload_track(*g);
    }
};

void simulated_tic(benchmark::State& state)
{
    bench_game b;
    b.start_race(state.range(0) != 0);
    for (auto _ : state)
        b.g->tic_step(*b.g);
    state.counters["tics_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(simulated_tic)->Arg(0)->Arg(1)->ArgName("recording")->Unit(benchmark::kMicrosecond);

// The recording's own share of a tic, timed alone (the two runs above differ
// by less than their noise): the 40 snapshots packed every 4 tics and the
// states record written every 16.
void recording_work(benchmark::State& state)
{
    bench_game b;
    b.start_race(true);
    game& g = *b.g;
    for (auto _ : state) {
        content_file* out = g.recorder.out;
        g.recorder.out = nullptr; // the tic without its recording
        g.tic_step(g);
        g.recorder.out = out;
        auto start = std::chrono::steady_clock::now();
        demo_record_states(g.recorder, *g.history, *g.world, g.race_tic, false);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(recording_work)->UseManualTime()->Unit(benchmark::kMicrosecond);

void playback_tic(benchmark::State& state)
{
    bench_game b;
    b.make_demo();
    b.play();
    int32_t end = b.g->drop_tic + recorded_tics - 128;
    for (auto _ : state) {
        if (b.g->race_tic >= end) {
            state.PauseTiming();
            b.play();
            state.ResumeTiming();
        }
        b.g->tic_step(*b.g);
    }
    state.counters["tics_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(playback_tic)->Unit(benchmark::kMicrosecond);

// Rewinding one second, then (untimed) playing it again to come back.
void rewind_second(benchmark::State& state)
{
    bench_game b;
    b.make_demo();
    b.play(10 * 128);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!game_demo_seek(*b.g, -1))
            abort();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        b.run(128);
    }
}
BENCHMARK(rewind_second)->UseManualTime()->Unit(benchmark::kMillisecond);

void play_second(benchmark::State& state)
{
    bench_game b;
    b.make_demo();
    b.play(10 * 128);
    for (auto _ : state) {
        b.run(128);
        state.PauseTiming();
        if (!game_demo_seek(*b.g, -1))
            abort();
        state.ResumeTiming();
    }
}
BENCHMARK(play_second)->Unit(benchmark::kMillisecond);

} // namespace
