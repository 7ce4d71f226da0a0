// The HUD at 640 x 480 with a results table of 40 rows, against a whole
// riding frame that draws it: the scene of the practice ground (sky, ground,
// the 40 riders' bikes of the stock content on the starting gate seen from
// behind the watched one, trees, marshals), then the HUD. And one number
// plate, painted and uploaded as a bike load makes it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bike/shape.h"
#include "bike/world.h"
#include "content/data_roots.h"
#include "content/file_index.h"
#include "content/game_data.h"
#include "gl_bench_context.h"
#include "platform/messages.h"
#include "race/riders.h"
#include "race/track.h"
#include "render/bike_drawing.h"
#include "render/font.h"
#include "render/ground.h"
#include "render/hud.h"
#include "render/hud_results.h"
#include "render/ksgl.h"
#include "render/model.h"
#include "render/plate.h"
#include "render/scene.h"
#include "render/texture.h"
#include "render/view.h"

namespace {

constexpr int width = 640, height = 480;
constexpr int riders = 40;

struct riding {
    gl_bench_context gl{width, height};
    std::unique_ptr<physics_world> world{new physics_world};
    std::unique_ptr<track> t{new track};
    std::unique_ptr<race_state> race{new race_state{}};
    results_board results;
    char names[riders][16] = {};
    const char* name_of[hud_slot_count] = {};
    uint8_t modes[hud_slot_count] = {};
    bool ready = false;

    riding()
    {
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", "/tmp/kshudbench", 1);
        file_index_free();
        data_roots_free();
        if (!gl.ready || !find_game_data())
            return;
        (void)file_index_build();
        fonts_load();
        hud_start("2024-07-24-1671 snapshot");
        if (!physics_world_create(*world))
            return;
        ground_config() = ground_settings{};
        ground_gpu_install();
        rider_plan plans[riders];
        char numbers[riders][8];
        for (int i = 0; i < riders; i++) {
            snprintf(numbers[i], sizeof numbers[i], "%d", i * 7 + 1);
            plans[i] = {i, i ? rider_role::replayed : rider_role::local, "yz250f(2017)", numbers[i], nullptr};
        }
        track_load_request request;
        request.world = world.get();
        request.riders = plans;
        request.rider_count = riders;
        mt19937 random;
        mt19937_seed(random, 7);
        if (!track_load(*t, *race, "tracks/practice", request, random))
            return;
        running_order_update(*race, t->timing);
        for (int i = 0; i < riders; i++) {
            bike_drawing_build(i, *world->bikes[i].m, world->bikes[i].number, bike_skins{});
            snprintf(names[i], sizeof names[i], "Rider %d", i + 1);
            name_of[i] = names[i];
        }
        results_board_from_order(*race, t->timing, *world, results);
        for (int i = 0; i < results.count; i++) {
            results.rows[i].finished = true;
            results.rows[i].laps = 10;
            results.rows[i].best_lap = 2 + i % 8;
            results.rows[i].best_lap_time = 61.2 + i * 0.31;
        }
        for (int i = 0; i < 5; i++)
            message_show("A message line of the race, number %d", i);
        ready = results.count == riders;
    }

    hud_input input() const
    {
        hud_input in;
        in.world = world.get();
        in.loaded = t.get();
        in.race = race.get();
        in.has_track = true;
        in.watched_slot = 0;
        in.slot_modes = modes;
        in.names = name_of;
        in.results = &results;
        in.track_name = "Practice Ground";
        in.race_tic = 600;
        in.draw_fps = in.draw_time = in.draw_speed = 1;
        return in;
    }

    // The whole scene from behind and above the watched bike: sky, ground,
    // the 40 bikes, statues, billboards and the flare, as the game draws it.
    void draw_scene()
    {
        double at[3];
        bike_part_position(world->bikes[0], bike_part::frame, at);
        const float from[3] = {float(at[0]), float(at[1] + 6), float(at[2] + 14)};
        const float to[3] = {float(at[0]), float(at[1]), float(at[2])};
        scene_camera c;
        scene_camera_look_at(c, from, to);
        c.fov = 110;
        scene_draw(*t, c, width, height, world_of_scene());
    }
    const scene_world& world_of_scene()
    {
        static scene_riders on_gate;
        static scene_world w;
        for (int i = 0; i < riders; i++)
            on_gate.bikes[i] = &world->bikes[i];
        w.riders = &on_gate;
        return w;
    }
};

riding& scene()
{
    static riding r;
    return r;
}

// Frames of the HUD alone, or of the whole riding view with it.
void frames(benchmark::State& state, bool whole)
{
    riding& r = scene();
    if (!r.ready) {
        state.SkipWithError("no GL context or stock content");
        return;
    }
    hud_input in = r.input();
    for (auto _ : state) {
        set_view(width, height, 110);
        if (whole) {
            r.draw_scene();
            set_view(width, height, 110);
        }
        hud_draw_view(0, in);
        ksglFinish();
    }
}
void hud_40_results(benchmark::State& state) { frames(state, false); }
void riding_frame(benchmark::State& state) { frames(state, true); }
BENCHMARK(hud_40_results)->Unit(benchmark::kMillisecond);
BENCHMARK(riding_frame)->Unit(benchmark::kMillisecond);

// A plate as a bike load makes it: painted from the numbers fonts, its
// levels built, uploaded; then deleted again.
void number_plate(benchmark::State& state)
{
    riding& r = scene();
    if (!r.ready) {
        state.SkipWithError("no GL context or stock content");
        return;
    }
    const float background[3] = {1, 1, 1}, foreground[3] = {0, 0, 0};
    for (auto _ : state) {
        gl_uint t = number_plate_render("123", number_texture_side, number_texture_side, background, foreground);
        ksglDeleteTextures(1, &t);
        ksglFinish();
    }
}
BENCHMARK(number_plate)->Unit(benchmark::kMicrosecond);

} // namespace
