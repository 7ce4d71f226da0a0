// Whole frames of the scene under Mesa's llvmpipe: Copper Ridge from its
// first television camera, aimed at the starting gate, with 0, 1, 10 and 40
// bikes of the stock content on it, at 640 x 480 and 1280 x 720. The bikes'
// coarser detail levels keep 40 of them far from 40 times the cost of one.
//
// The chase view behind the gate with 10 bikes is drawn both ways: as the
// frame is drawn now and the plain way, with none of what bounds its
// triangles and hidden pixels (only the ground behind the camera culled, the
// detail in feet per foot, patches in the quadtree's order, whole and each a full grid, the sky
// first and the bikes last, their detail by distance alone), with the share
// of pixels within 8 levels of the plain picture. Then the
// ground's texture levels: frames until the finest is fresh after a 30-ft
// move, and the first frame after a load against the tenth.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "bike/world.h"
#include "content/data_roots.h"
#include "content/file_index.h"
#include "content/game_data.h"
#include "gl_bench_context.h"
#include "race/riders.h"
#include "race/timing.h"
#include "race/track.h"
#include "render/bike_drawing.h"
#include "render/cameras.h"
#include "render/frame_stats.h"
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
    scene_camera chase; // behind and above the first start position, as the orbit camera looks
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
        // The orbit camera's defaults: 10 ft behind the rider, 5 ft above.
        float x, z, angle;
        start_place(t->timing, 0, t->ground.extent, x, z, angle);
        const float forward[2] = {-std::sin(angle), -std::cos(angle)};
        const float centre[3] = {x, terrain_height(t->ground, x, z) + 4.5f, z};
        const float from[3] = {centre[0] - forward[0] * 10, centre[1] + 5, centre[2] - forward[1] * 10};
        scene_camera_look_at(chase, from, centre);
        chase.fov = 110; // the configured field of view's default
        ready = true;
    }
};

ridge_gate& gate()
{
    static ridge_gate g;
    return g;
}

scene_world gate_riders(ridge_gate& g, int bikes)
{
    static scene_riders riders;
    riders = scene_riders{};
    for (int i = 0; i < bikes; i++)
        riders.bikes[i] = &g.world->bikes[i];
    scene_world w;
    w.riders = &riders;
    return w;
}

void frame(benchmark::State& state)
{
    ridge_gate& g = gate();
    if (!g.ready) {
        state.SkipWithError("no GL context or stock content");
        return;
    }
    int width = int(state.range(0)), height = int(state.range(1)), bikes = int(state.range(2));
    scene_world w = gate_riders(g, bikes);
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

// The plain way turns off everything the frame does to draw fewer
// triangles and shade fewer pixels: the view's culling and detail, the
// drawing order, the quarters of the finest level, the models' detail by
// their size on screen.
void draw_way(bool old_way, scene_world& w)
{
    ground_settings& g = ground_config();
    g.screen_detail = g.view_culling = g.nearest_first = g.quarters = g.coarse_patches = !old_way;
    w.options.opaque_first = w.options.detail_by_pixels = !old_way;
}

double process_cpu_ms()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

std::vector<uint8_t> picture(int width, int height)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    ksglReadPixels(0, 0, width, height, gl_rgba, gl_unsigned_byte, rgba.data());
    return rgba;
}

// The chase view with 10 bikes, the old way (old = 1) or the new; the new
// way also reports how close its picture is to the old one.
void chase(benchmark::State& state)
{
    ridge_gate& g = gate();
    if (!g.ready) {
        state.SkipWithError("no GL context or stock content");
        return;
    }
    int width = int(state.range(0)), height = int(state.range(1));
    bool old_way = state.range(2) != 0;
    scene_world w = gate_riders(g, 10);
    std::vector<uint8_t> before;
    if (!old_way) {
        draw_way(true, w);
        for (int k = 0; k < 40; k++)
            scene_draw(*g.t, g.chase, width, height, w);
        before = picture(width, height);
    }
    draw_way(old_way, w);
    for (int k = 0; k < 40; k++)
        scene_draw(*g.t, g.chase, width, height, w);
    ksglFinish();
    int triangles = 0;
    double cpu_start = process_cpu_ms();
    for (auto _ : state) {
        scene_draw(*g.t, g.chase, width, height, w);
        ksglFinish();
        triangles = render_frame_stats().ground_triangles;
    }
    // The CPU time of every thread (the GL's rasterising threads too): a
    // frame's cost that other work on a shared machine does not stretch.
    state.counters["cpu_ms"] = (process_cpu_ms() - cpu_start) / double(state.iterations());
    state.counters["ground_triangles"] = triangles;
    state.counters["model_triangles"] = render_frame_stats().model_triangles;
    if (!old_way) {
        std::vector<uint8_t> after = picture(width, height);
        size_t near = 0;
        for (size_t i = 0; i < after.size(); i += 4) {
            int worst = 0;
            for (int k = 0; k < 3; k++)
                worst = std::max(worst, std::abs(int(after[i + k]) - int(before[i + k])));
            near += worst <= 8;
        }
        state.counters["within_8_of_old"] = double(near) / double(after.size() / 4);
    }
    draw_way(false, w);
}
BENCHMARK(chase)
    ->ArgNames({"w", "h", "old"})
    ->Args({640, 480, 1})
    ->Args({640, 480, 0})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The chase camera moved ahead at once in 30-ft steps until the finest level
// must move (the first step mostly): frames until that level is painted
// where the camera wants it, and until every level is.
void repaint_after_move(benchmark::State& state)
{
    ridge_gate& g = gate();
    if (!g.ready) {
        state.SkipWithError("no GL context or stock content");
        return;
    }
    scene_world w = gate_riders(g, 10);
    terrain& ground = g.t->ground;
    int near_frames = 0, all_frames = 0, steps = 0;
    for (auto _ : state) {
        scene_camera c = g.chase;
        for (int k = 0; k < 80 && !(k > 0 && ground_levels_fresh(ground)); k++)
            scene_draw(*g.t, c, 640, 480, w);
        const float* back = c.rotation + 6; // the camera looks along -z
        float along[2] = {-back[0], -back[2]};
        float l = std::sqrt(along[0] * along[0] + along[1] * along[1]);
        steps = 0;
        do {
            c.position[0] += 30 * along[0] / l;
            c.position[2] += 30 * along[1] / l;
            ground.view.camera[0] = c.position[0];
            ground.view.camera[2] = c.position[2];
            ground.pyramid.camera_cell[0] = int(std::floor(c.position[0] * ground.inv_spacing));
            ground.pyramid.camera_cell[1] = int(std::floor(c.position[2] * ground.inv_spacing));
            steps++;
        } while (ground_level_fresh(ground, 0) && steps < 10);
        near_frames = all_frames = 0;
        for (int frames = 1; frames <= 200 && !all_frames; frames++) {
            scene_draw(*g.t, c, 640, 480, w);
            if (!near_frames && ground_level_fresh(ground, 0))
                near_frames = frames;
            if (ground_levels_fresh(ground))
                all_frames = frames;
        }
        ksglFinish();
    }
    state.counters["steps_of_30ft"] = steps;
    state.counters["frames_until_near_fresh"] = near_frames;
    state.counters["frames_until_all_fresh"] = all_frames;
}
BENCHMARK(repaint_after_move)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The levels as a load leaves them (never painted), then ten frames of the
// chase view: the first against the tenth.
void first_frame(benchmark::State& state)
{
    ridge_gate& g = gate();
    if (!g.ready) {
        state.SkipWithError("no GL context or stock content");
        return;
    }
    scene_world w = gate_riders(g, 10);
    double first = 0, tenth = 0, first_cpu = 0, tenth_cpu = 0;
    for (auto _ : state) {
        terrain& ground = g.t->ground;
        for (int i = 0; i < ground.pyramid.count; i++) {
            ground.pyramid.levels[i].origin[0] = ground.samples_per_side - 1;
            ground.pyramid.levels[i].origin[1] = 0;
        }
        ground.pyramid.rebuilding = ground_idle;
        ground.pyramid.stamping = -1;
        ground.pyramid.step = 0;
        ground.pyramid.camera_known = false;
        ground.pyramid.owed_passes = 0;
        for (int k = 1; k <= 10; k++) {
            auto start = std::chrono::steady_clock::now();
            double cpu_start = process_cpu_ms();
            scene_draw(*g.t, g.chase, 640, 480, w);
            ksglFinish();
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            double cpu = process_cpu_ms() - cpu_start;
            if (k == 1) {
                first = ms;
                first_cpu = cpu;
            }
            if (k == 10) {
                tenth = ms;
                tenth_cpu = cpu;
            }
        }
    }
    state.counters["first_ms"] = first;
    state.counters["tenth_ms"] = tenth;
    state.counters["first_over_tenth"] = tenth > 0 ? first / tenth : 0;
    // The same by the CPU time of every thread, which other work on a shared
    // machine does not stretch.
    state.counters["first_over_tenth_cpu"] = tenth_cpu > 0 ? first_cpu / tenth_cpu : 0;
}
BENCHMARK(first_frame)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
