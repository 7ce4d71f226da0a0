// The HUD at 640 x 480 with a results table of 40 rows, against a whole
// riding frame that draws it: the clear, the 40 riders' bikes of the stock
// content on the practice ground's starting gate seen from behind the
// watched one, then the HUD. The ground itself is not drawn here, so the
// frame is a lower bound and the HUD's share an upper bound. And one number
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
#include "render/hud.h"
#include "render/hud_results.h"
#include "render/ksgl.h"
#include "render/model.h"
#include "render/plate.h"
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

    // The bikes at their bodies' places, every part upright, from behind and
    // above the watched one.
    void draw_bikes()
    {
        double eye[3];
        bike_part_position(world->bikes[0], bike_part::frame, eye);
        eye[1] += 6;
        eye[2] += 14;
        ksglMatrixMode(gl_modelview);
        ksglLoadIdentity();
        ksglRotate(20, 1, 0, 0);
        ksglTranslate(-float(eye[0]), -float(eye[1]), -float(eye[2]));
        ksglEnable(gl_depth_test);
        ksglUseProgram(ksgl_norm_spec_lit);
        model_set_lighting(model_lighting{});
        const float camera[3] = {float(eye[0]), float(eye[1]), float(eye[2])};
        model_set_viewer(camera);
        ksglSetLightPosition(0.3f, 0.9f, 0.3f);
        ksglActiveTexture(gl_texture0 + 1);
        ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::flat_normal));
        ksglActiveTexture(gl_texture0 + 2);
        ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::black));
        ksglActiveTexture(gl_texture0);
        float rotations[rider_bone_count * 9] = {}, centres[rider_bone_count * 3] = {};
        for (int b = 0; b < rider_bone_count; b++)
            rotations[b * 9] = rotations[b * 9 + 4] = rotations[b * 9 + 8] = 1;
        for (int i = 0; i < riders; i++) {
            const bike_drawing& d = bike_drawing_of(i);
            const bike& b = world->bikes[i];
            for (int p = 0; p < bike_drawn_part_count; p++) {
                const model* m = d.parts[p];
                if (!m || p == int(bike_drawn_part::rider_body_fp))
                    continue;
                double at[3];
                bike_part body = p >= int(bike_drawn_part::rider_body)  ? bike_part::rider
                                 : p == int(bike_drawn_part::front_wheel) ? bike_part::front_wheel
                                 : p == int(bike_drawn_part::rear_wheel)  ? bike_part::rear_wheel
                                 : p == int(bike_drawn_part::swingarm)    ? bike_part::swingarm
                                 : p == int(bike_drawn_part::fork_lower)  ? bike_part::fork_lower
                                 : p == int(bike_drawn_part::fork_upper) || p == int(bike_drawn_part::front_plate)
                                     ? bike_part::fork_upper
                                     : bike_part::frame;
                bike_part_position(b, body, at);
                const float position[3] = {float(at[0]), float(at[1]), float(at[2])};
                gl_uint texture = p <= int(bike_drawn_part::swingarm) ? d.bike_texture
                                  : p <= int(bike_drawn_part::front_plate) ? d.number_texture
                                  : p <= int(bike_drawn_part::rear_wheel)  ? d.wheel_texture
                                  : p == int(bike_drawn_part::rider_head)  ? d.head_texture
                                  : p == int(bike_drawn_part::rider_plate) ? d.number_texture
                                                                           : d.rider_texture;
                ksglBindTexture(gl_texture_2d, texture);
                ksglPushMatrix();
                ksglTranslate(position[0], position[1], position[2]);
                model_draw_lit(m, position, m->bone_count, centres, centres, rotations);
                ksglPopMatrix();
            }
        }
        ksglDisable(gl_depth_test);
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
            ksglClear(gl_color_buffer_bit | gl_depth_buffer_bit);
            r.draw_bikes();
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
