// Whole frames of the scene under Mesa's llvmpipe: Copper Ridge from its
// first television camera, aimed at the starting gate, with 0, 1, 10 and 40
// bikes of the stock content on it, at 640 x 480 and 1280 x 720. The bikes'
// coarser detail levels keep 40 of them far from 40 times the cost of one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bike/world.h"
#include "content/data_roots.h"
#include "content/file_index.h"
#include "content/game_data.h"
#include "gl_bench_context.h"
#include "race/riders.h"
#include "race/track.h"
#include "render/bike_drawing.h"
#include "render/cameras.h"
#include "render/ground.h"
#include "render/ksgl.h"
#include "render/scene.h"

namespace {

constexpr int most_riders = 40;

struct ridge_gate {
    gl_bench_context gl{1280, 720};
    std::unique_ptr<physics_world> world{new physics_world};
    std::unique_ptr<track> t{new track};
    std::unique_ptr<race_state> race{new race_state{}};
    scene_camera camera;
    bool ready = false;

    ridge_gate()
    {
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", "/tmp/ksscenebench", 1);
        file_index_free();
        data_roots_free();
        if (!gl.ready || !find_game_data() || !physics_world_create(*world))
            return;
        (void)file_index_build();
        ground_config() = ground_settings{};
        ground_gpu_install();
        rider_plan plans[most_riders];
        char numbers[most_riders][8];
        for (int i = 0; i < most_riders; i++) {
            snprintf(numbers[i], sizeof numbers[i], "%d", i + 1);
            plans[i] = {i, i ? rider_role::replayed : rider_role::local, "yz250f(2017)", numbers[i], nullptr};
        }
        track_load_request request;
        request.world = world.get();
        request.riders = plans;
        request.rider_count = most_riders;
        mt19937 random;
        mt19937_seed(random, 7);
        if (!track_load(*t, *race, "tracks/copper_ridge", request, random) || t->cameras.list.count == 0)
            return;
        for (int i = 0; i < most_riders; i++)
            bike_drawing_build(i, *world->bikes[i].m, world->bikes[i].number, bike_skins{});
        // The first camera turned onto the middle of the gate.
        track_camera c = t->cameras.list[0];
        double at[3];
        bike_part_position(world->bikes[most_riders / 2], bike_part::frame, at);
        const float target[3] = {float(at[0]), float(at[1]), float(at[2])}, still[3] = {}, controls[9] = {};
        track_camera_aim(c, controls, true, target, still, true);
        track_camera_view(c, camera);
        ready = true;
    }
};

ridge_gate& gate()
{
    static ridge_gate g;
    return g;
}

void frame(benchmark::State& state)
{
    ridge_gate& g = gate();
    if (!g.ready) {
        state.SkipWithError("no GL context or stock content");
        return;
    }
    int width = int(state.range(0)), height = int(state.range(1)), bikes = int(state.range(2));
    static scene_riders riders;
    riders = scene_riders{};
    for (int i = 0; i < bikes; i++)
        riders.bikes[i] = &g.world->bikes[i];
    scene_world w;
    w.riders = &riders;
    // The ground's texture levels settle before the clock runs.
    for (int k = 0; k < 40; k++) {
        scene_draw(*g.t, g.camera, width, height, w);
        terrain_update(g.t->ground, 1);
    }
    ksglFinish();
    for (auto _ : state) {
        scene_draw(*g.t, g.camera, width, height, w);
        ksglFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(frame)
    ->ArgNames({"w", "h", "bikes"})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({640, 480, 10})
    ->Args({640, 480, 40})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 10})
    ->Args({1280, 720, 40})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
