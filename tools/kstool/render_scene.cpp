/*
 * Loads a track through the game's own loader, optionally puts bikes on the starting gate and lets
 * them settle, then draws a number of frames through the game's scene and HUD and times them.
 * render_scene_run drives the whole sequence: it pushes the configured ground settings, loads the
 * track with its riders, settles them and builds their drawings. It then draws each frame from a
 * bike view, a track camera or the free camera of render_scene_camera, and finally tears
 * everything down in reverse order. player_config reads the configuration once and shares it
 * between the ground settings, the bike cameras and the HUD. render_write_png reads the back
 * buffer, so it must run after render_scene_run and while the GL context is still open.
 */
#include "kstool/render_scene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "content/png_file.h"

#include "autopilot/pilots.h"
#include "bike/bike.h"
#include "bike/rider.h"
#include "frame/version.h"
#include "frame/view_camera.h"
#include "kstool/bike_run.h"
#include "kstool/controls_file.h"
#include "kstool/kstool.h"
#include "platform/messages.h"
#include "race/riders.h"
#include "race/track.h"
#include "records/config.h"
#include "records/config_file.h"
#include "render/frame_stats.h"
#include "render/ground.h"
#include "render/bike_drawing.h"
#include "render/cameras.h"
#include "render/font.h"
#include "render/hud.h"
#include "render/hud_results.h"
#include "render/ksgl.h"
#include "render/view.h"

namespace {

// Used for the free camera when --at is absent, and also as the clearance kept along --path.
constexpr float default_height = 20; // ft above the ground
// How far ahead the default target lies, measured horizontally and set down on the ground.
constexpr float look_ahead = 100;    // ft

float ground_at(const track& t, float x, float z) { return terrain_height(t.ground, x, z); }

// The first start position and the way its rider faces.
void start_of(const track& t, float& x, float& z, float& dx, float& dz)
{
    // The direction comes from the start angle: an angle of 0 gives (0, -1), facing -z, and pi/2
    // gives (-1, 0), facing -x.
    float angle;
    start_place(t.timing, 0, t.ground.extent, x, z, angle);
    dx = -std::sin(angle);
    dz = -std::cos(angle);
}

} // namespace

void render_scene_camera(const track& t, const render_plan& plan, int frame, scene_camera& c)
{
    float sx, sz, dx, dz;
    start_of(t, sx, sz, dx, dz);
    float from[3], to[3];
    if (plan.has_path) {
        // The fraction of the path covered by this frame: with 30 frames, frame 0 gives 0 and
        // frame 29 gives 1. A single frame gives 1, so the camera stands at the path's end.
        float f = plan.frames > 1 ? float(frame) / float(plan.frames - 1) : 1;
        float x = plan.path[0] + (plan.path[2] - plan.path[0]) * f, z = plan.path[1] + (plan.path[3] - plan.path[1]) * f;
        float px = plan.path[2] - plan.path[0], pz = plan.path[3] - plan.path[1];
        float length = std::sqrt(px * px + pz * pz);
        // A zero-length path gives no direction, so the start direction is kept to avoid dividing
        // by zero.
        if (length > 0) {
            dx = px / length;
            dz = pz / length;
        }
        // The height above the ground stays constant along the path, so the camera follows the
        // terrain. For example, --at x,120,z over ground at 100 gives 20 ft of clearance at every
        // point.
        float clearance = plan.has_at ? plan.at[1] - ground_at(t, plan.at[0], plan.at[2]) : default_height;
        from[0] = x;
        from[1] = ground_at(t, x, z) + clearance;
        from[2] = z;
        to[0] = x + dx * look_ahead;
        to[2] = z + dz * look_ahead;
        // The target sits on the ground 100 ft ahead, so the view tilts down towards it.
        to[1] = ground_at(t, to[0], to[2]);
    } else {
        if (plan.has_at) {
            for (int k = 0; k < 3; k++)
                from[k] = plan.at[k];
        } else {
            from[0] = sx;
            from[1] = ground_at(t, sx, sz) + default_height;
            from[2] = sz;
        }
        if (plan.has_look) {
            for (int k = 0; k < 3; k++)
                to[k] = plan.look[k];
        } else {
            // With --at but no --look, the camera still looks along the start direction, 100 ft
            // ahead of wherever it stands.
            to[0] = from[0] + dx * look_ahead;
            to[2] = from[2] + dz * look_ahead;
            to[1] = ground_at(t, to[0], to[2]);
        }
    }
    scene_camera_look_at(c, from, to);
}

namespace {

constexpr int settle_tics = 48; // the bikes settle on their springs before the picture
// The orbit centre offset: 2.52 ft up and 0.52 ft back along the start direction, added on top of
// frame_height.
constexpr float chase_centre[3] = {0, 2.52f, 0.52f}; // the orbit camera's point on the frame
constexpr float frame_height = 1.98f;               // the frame body above the ground at rest

// Holds the bike world and the per-slot bike pointers that the scene draws from.
struct scene_bikes {
    bike_run run;
    scene_riders riders;
    int count = 0;
};

// The riders on the gate, brakes on, settle on their springs.
void settle(physics_world& w, int count)
{
    // Both brakes are held at full and every other control at 0. The controls are set again for
    // every slot on every tic, and slots without a bike are skipped.
    float held[bike_input_count] = {};
    held[int(bike_input::front_brake)] = held[int(bike_input::rear_brake)] = 1;
    for (int tic = 0; tic < settle_tics; tic++) {
        for (int slot = 0; slot < count; slot++)
            if (bike* b = world_bike(w, slot))
                bike_set_controls(*b, held);
        // Steps the whole world once, after every bike has its controls.
        bikes_tic(w);
    }
}

// The camera asked for, the first bike's or the track's.
bool bike_camera(const track& t, const render_plan& plan, const config_settings& config, const bike* first,
                 scene_camera& c)
{
    // The rider view needs a bike. Without one, the chase and camera branches are also off (they
    // are exclusive), so the free camera is used.
    if (plan.rider && first) {
        double at[3], axes[3][3];
        bike_part_position(*first, bike_part::rider, at);
        for (int k = 0; k < 3; k++)
            bike_part_axis(*first, bike_part::rider, k, axes[k]);
        rider_camera_settings s;
        s.height = float(config.first_person_height.value);
        s.angle_degrees = float(config.first_person_angle.value);
        rider_gimbal g;
        rider_camera_build(at, axes, s, 0, g, c);
        // Records which slot's rider the camera sits in.
        c.rider_slot = first->slot;
        return true;
    }
    if (plan.chase) {
        // Anchored to the first start position (not to the settled bike), so
        // that the same view with and without bikes differs only by them.
        float x, z, angle;
        start_place(t.timing, 0, t.ground.extent, x, z, angle);
        float forward[2] = {-std::sin(angle), -std::cos(angle)};
        float distance = float(config.third_person_distance.value), height = float(config.third_person_height.value);
        float ground = terrain_height(t.ground, x, z);
        // The centre sits frame_height + 2.52 ft above the ground and 0.52 ft behind the start
        // point. The camera stands the configured distance behind it and the configured height
        // above it.
        const float centre[3] = {x - forward[0] * chase_centre[2], ground + frame_height + chase_centre[1],
                                 z - forward[1] * chase_centre[2]};
        float from[3] = {centre[0] - forward[0] * distance, centre[1] + height, centre[2] - forward[1] * distance};
        // The camera is kept at least 5 ft above the ground beneath it, so rising ground behind
        // the gate cannot put it underground.
        from[1] = std::max(from[1], terrain_height(t.ground, from[0], from[2]) + 5);
        scene_camera_look_at(c, from, centre);
        return true;
    }
    if (plan.camera > 0) {
        // A copy, so aiming it leaves the track's camera list unchanged. render_scene_run has
        // already refused any number greater than the track's camera count.
        track_camera tc = t.cameras.list[size_t(plan.camera - 1)];
        float target[3], still[3] = {};
        if (first) {
            double at[3];
            bike_part_position(*first, bike_part::frame, at);
            for (int k = 0; k < 3; k++)
                target[k] = float(at[k]);
        } else {
            float x, z, angle;
            start_place(t.timing, 0, t.ground.extent, x, z, angle);
            target[0] = x;
            target[2] = z;
            target[1] = terrain_height(t.ground, x, z) + 2;
        }
        const float controls[9] = {};
        track_camera_aim(tc, controls, true, target, still, true);
        track_camera_view(tc, c);
        return true;
    }
    return false;
}

// Declared here because draw_hud uses it before its definition.
const config_settings& player_config();

// The HUD of the view: the rider's gauges and text, or the cameras' ticker.
void draw_hud(const track& t, race_state& race, physics_world* world, const render_plan& plan, int bikes)
{
    static uint8_t modes[scene_slot_count];
    static bool ghosts[scene_slot_count];
    static const char* names[scene_slot_count];
    static results_board results;
    for (int s = 0; s < scene_slot_count; s++) {
        // Slot 0 gets mode 0 only when a bike is on the gate; every other slot gets mode 1. ghosts
        // is static and never written, so every entry stays false.
        modes[s] = s == 0 && bikes > 0 ? 0 : 1;
        names[s] = "";
    }
    hud_input in;
    in.world = world;
    in.loaded = &t;
    in.race = &race;
    in.has_track = true;
    // scene_slot_count, one past the last slot, when there are no bikes.
    in.watched_slot = bikes > 0 ? 0 : scene_slot_count;
    in.slot_modes = modes;
    in.ghosts = ghosts;
    in.names = names;
    // The board is emptied on every frame and is only filled from the race order when a bike world
    // exists.
    results.count = 0;
    if (world)
        results_board_from_order(race, t.timing, *world, results);
    in.results = &results;
    // Named as the game names it: by its display name from the track list.
    in.track_name = t.folder;
    table<track_entry> tracks;
    // The catalogue is rebuilt and freed on every HUD frame. If the build fails or the folder is
    // not found, the folder name is shown instead.
    if (track_catalogue_build(tracks, 0))
        for (const track_entry& e : tracks)
            if (strcmp(e.folder, t.folder) == 0)
                in.track_name = e.display; // interned: outlives the list
    table_free(tracks);
    in.map_scale = player_config().map_scale;
    in.track_camera_in_use = plan.camera > 0;
    // The rider view maps to HUD view 0, chase to 3, and every other camera to 4.
    int view = plan.rider ? 0 : plan.chase ? 3 : 4;
    // The HUD is laid out with a 90 degree view whatever --fov is.
    set_view(plan.width, plan.height, 90);
    hud_draw_view(view, in);
}

// The player's configuration, read once a run.
const config_settings& player_config()
{
    // The defaults come first, then the player's configuration file read over them. Both happen
    // only on the first call in the process.
    static config_settings config;
    static bool read = false;
    if (!read) {
        config_startup_defaults(config);
        read_config(config);
        read = true;
    }
    return config;
}

} // namespace

float render_scene_prepare(bool wireframe)
{
    // The player's graphics settings, as the game would draw with them.
    const config_settings& config = player_config();
    frame_settings settings;
    // Ground detail d becomes 0.125 / d; for example, 2 gives 0.0625. A value of 0 or less keeps
    // the default in frame_settings instead of dividing by zero.
    if (config.ground_detail.value > 0)
        settings.detail = 0.125 / config.ground_detail.value;
    settings.terrain_wireframe = wireframe;
    // These settings must go into ground_config() before track_load builds the ground.
    ground_settings_take(config, settings, ground_config());
    return float(config.fov.value);
}

bool render_write_png(const char* path, int width, int height)
{
    // The back buffer is read as RGBA and the alpha is dropped. Pixel i's bytes 4i..4i+2 become
    // bytes 3i..3i+2.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    ksglReadPixels(0, 0, width, height, gl_rgba, gl_unsigned_byte, rgba.data());
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < size_t(width) * size_t(height); i++)
        memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    std::string temporary = std::string(path) + ".tmp";
    // The picture is written to PATH.tmp, and the rename only replaces PATH after a complete
    // write. On any failure the temporary file is removed.
    if (png_write_rgb(temporary.c_str(), rgb.data(), width, height) && rename(temporary.c_str(), path) == 0)
        return true;
    remove(temporary.c_str());
    return false;
}

bool render_scene_run(const render_plan& plan, render_outcome& out)
{
    float configured = render_scene_prepare(plan.wireframe);
    // A positive --fov wins; otherwise the configured field of view is used.
    float fov = plan.fov > 0 ? plan.fov : configured;
    const config_settings& config = player_config();
    // A plan value of -1 means one bike when --chase, --rider or --camera is given, and none
    // otherwise.
    int bikes = plan.bikes >= 0 ? plan.bikes : plan.chase || plan.rider || plan.camera > 0 ? 1 : 0;

    // These statics live across calls. The bike group is reset to empty just below, so a later run
    // cannot see an earlier run's world.
    static track t;
    static race_state race;
    // Paired with ground_gpu_uninstall on every return path, including a failed world open.
    ground_gpu_install();
    mt19937 random;
    // The loader's random source is seeded from the clock and so changes between runs. The robots
    // on the gate are drawn from kstool_seed instead.
    mt19937_seed(random, uint32_t(time(nullptr)));
    static scene_bikes riders;
    static pilots gate_robots;
    riders = scene_bikes{};
    track_load_request request;
    static rider_plan plans[scene_slot_count];
    static char numbers[scene_slot_count][16];
    // Without bikes, the request keeps its defaults: no world and no riders.
    if (bikes > 0) {
        if (!bike_run_open_world(riders.run, kstool_render)) {
            ground_gpu_uninstall();
            return false;
        }
        // The player's bike first, then robots from the catalogue on their
        // own bikes, as a New Race fills the gate (KS_SEED draws them).
        const char* model = config.setup.bike.values[config.setup.bike.index];
        pilots_begin_load(gate_robots, kstool_seed(), false, 0);
        for (int k = 0; k < bikes; k++) {
            snprintf(numbers[k], sizeof numbers[k], "%d", k + 1);
            // Slot 0 is the local rider on the configured bike, with number "1". Every other slot
            // is a robot planned from gate_robots.
            plans[k] = k == 0 ? rider_plan{k, rider_role::local, model, numbers[k], nullptr}
                              : pilots_plan_robot(gate_robots, k, int(gate_setup::robot));
        }
        request.world = riders.run.world;
        request.riders = plans;
        request.rider_count = bikes;
    }
    bool loaded = track_load(t, race, plan.folder, request, random);
    // A camera number beyond the track's list counts as a failed load. The teardown below still
    // runs.
    if (loaded && plan.camera > int(t.cameras.list.count)) {
        message_show("the track has %d cameras", int(t.cameras.list.count));
        loaded = false;
    }
    if (loaded) {
        const bike* first = nullptr;
        if (bikes > 0) {
            // Settling happens before the drawings are built, and before any frame is drawn.
            settle(*riders.run.world, bikes);
            for (int k = 0; k < bikes; k++)
                if (const bike* b = world_bike(*riders.run.world, k)) {
                    char robot[robot_skin_count][robot_skin_name_size];
                    pilots_robot_skins(gate_robots, k, robot);
                    bike_skins skins;
                    // Slot 0 keeps the default skins; the robots take their four skin names in the
                    // order rider, helmet, bike, wheel.
                    if (k > 0) {
                        skins.rider = robot[0];
                        skins.helmet = robot[1];
                        skins.bike = robot[2];
                        skins.wheel = robot[3];
                    }
                    bike_drawing_build(k, *b->m, b->number, skins);
                    // A slot without a bike leaves a null pointer. If slot 0 is null, first is
                    // null and the bike cameras fall back as described.
                    riders.riders.bikes[k] = b;
                }
            first = riders.riders.bikes[0];
        }
        if (plan.hud) {
            fonts_load();
            hud_start(kessrun_version);
        }
        // The track's art is loaded once, before the frame loop, and forgotten in the teardown.
        scene_track_art_load(t);
        double total_ms = 0;
        for (int k = 0; k < plan.frames; k++) {
            kstool_progress("Rendering %s: frame %d of %d", plan.folder + 1, k + 1, plan.frames);
            scene_camera c;
            if (!bike_camera(t, plan, config, first, c))
                render_scene_camera(t, plan, k, c);
            // An explicit --fov overrides every camera. Without one, a track camera keeps the
            // field of view it set itself, and every other camera takes the configured one.
            if (plan.fov > 0 || plan.camera == 0)
                c.fov = fov;
            scene_world w;
            w.riders = &riders.riders;
            w.race = &race;
            w.world = riders.run.world;
            w.options.fugly = plan.fugly;
            w.options.lens_flare = config.lens_flare.index == 1;
            w.options.hide_rider = config.hide_rider.index == 1;
            w.options.billboard_lookahead = config.billboard_optimize_lookahead;
            auto start = std::chrono::steady_clock::now();
            scene_draw(t, c, plan.width, plan.height, w);
            if (plan.hud)
                draw_hud(t, race, riders.run.world, plan, bikes);
            terrain_update(t.ground, 1);
            // Waiting for GL to finish puts the GPU's work inside the measured time. The time
            // covers drawing, HUD, ground update and finish.
            ksglFinish();
            total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        kstool_progress_end();
        // These statistics belong to the last frame drawn.
        const frame_stats& stats = render_frame_stats();
        out.ground_triangles = stats.ground_triangles;
        out.model_triangles = stats.model_triangles;
        // The parser never lets frames go below 1; the guard keeps the division defined anyway.
        out.ms_per_frame = plan.frames > 0 ? total_ms / plan.frames : 0;
        if (plan.hud)
            fonts_free();
    }
    // The teardown runs whether or not the load succeeded. The race's hold on the world is
    // released before the track and race are freed, and the world is closed last, before the GPU
    // ground.
    bike_drawings_release_all();
    scene_track_art_forget();
    if (riders.run.world)
        race_release_world(*riders.run.world);
    track_unload(t);
    race_free(race);
    if (riders.run.world)
        bike_run_close(riders.run);
    ground_gpu_uninstall();
    return loaded;
}
