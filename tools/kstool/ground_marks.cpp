/*
 * Runs erosion, treadmarks and roost alongside a headless ride or race and reports on them at the
 * end. The calls come in order: ground_marks_option for each argument, ground_marks_begin before
 * the track loads, ground_marks_loaded after it loads, ground_marks_tic after each tic, then
 * ground_marks_end and ground_marks_free. The run record owns the erosion queue, the roost pool
 * and, with --render, the GL context. Its ground_effects record is what the physics world's
 * effects point to.
 */
#include "kstool/ground_marks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/world.h"
#include "kstool/bike_run.h"
#include "kstool/render_scene.h"
#include "platform/alloc.h"
#include "race/track.h"
#include "records/config.h"
#include "render/ground.h"
#include "render/scene.h"

namespace {

constexpr int picture_width = 960, picture_height = 640;
constexpr int picture_frames = 40;    // enough steps for every texture level to take the marks
constexpr float camera_rise = 22;     // ft above the bike
constexpr float camera_back = 24;     // ft behind it
constexpr float camera_aside = 14;    // ft to its right: roost shows its arc
constexpr int profile_step_limit = 100000;
constexpr uint32_t roost_seed = 1;
constexpr int frames_per_second = 60; // the game's frame rate the queue is applied at

// Reads five comma-separated numbers. "0,0,100,50,10" runs from (0, 0) to (100, 50) in 10 steps.
// The fifth must be a whole number from 1 to profile_step_limit. The options change only when
// every check passes.
bool parse_profile(const char* text, ground_marks_options& o)
{
    double v[5];
    const char* p = text;
    for (int k = 0; k < 5; k++) {
        char* end = nullptr;
        v[k] = strtod(p, &end);
        if (end == p || !std::isfinite(v[k]))
            return false;
        p = end;
        if (k < 4 && *p++ != ',')
            return false;
    }
    if (*p || v[4] < 1 || v[4] > profile_step_limit || v[4] != std::floor(v[4]))
        return false;
    for (int k = 0; k < 4; k++)
        o.profile[k] = float(v[k]);
    o.profile_steps = int(v[4]);
    o.has_profile = true;
    return true;
}

// Point i lies at fraction i / N along the line, and d is its distance from the start. With the
// profile above and i = 5: f = 0.5, x = 50, z = 25 and d is about 55.9.
void profile_point(const ground_marks_options& o, int i, float& x, float& z, float& d)
{
    float f = float(i) / float(o.profile_steps);
    float dx = o.profile[2] - o.profile[0], dz = o.profile[3] - o.profile[1];
    x = o.profile[0] + dx * f;
    z = o.profile[1] + dz * f;
    d = std::sqrt(dx * dx + dz * dz) * f;
}

// Above, behind and to the right of the bike (or the first start position), looking at it.
void camera_over(const track& t, const bike* last, scene_camera& c)
{
    float at[3], heading = 0;
    if (last) {
        double p[3];
        bike_part_position(*last, bike_part::frame, p);
        for (int k = 0; k < 3; k++)
            at[k] = float(p[k]);
        heading = float(bike_run_heading(*last));
    } else {
        // With no bike, the first start position is used and its height is taken from the terrain.
        start_place(t.timing, 0, t.ground.extent, at[0], at[2], heading);
        at[1] = terrain_height(t.ground, at[0], at[2]);
    }
    // Behind is (sin, cos) of the heading; the rider's right is (cos, -sin).
    float from[3] = {at[0] + std::sin(heading) * camera_back + std::cos(heading) * camera_aside, 0,
                     at[2] + std::cos(heading) * camera_back - std::sin(heading) * camera_aside};
    // The camera rises camera_rise above whichever is higher, the bike or the ground under the
    // camera, so that a rise behind the bike cannot hide it.
    from[1] = std::fmax(at[1], terrain_height(t.ground, from[0], from[2])) + camera_rise;
    scene_camera_look_at(c, from, at);
}

} // namespace

int ground_marks_option(ground_marks_options& o, const kstool_command& c, int argc, char** argv, int& i)
{
    const char* a = argv[i];
    if (strcmp(a, "--marks") == 0) {
        o.marks = true;
        return 1;
    }
    bool erode = strcmp(a, "--erode") == 0, profile = strcmp(a, "--profile") == 0, render = strcmp(a, "--render") == 0;
    if (!erode && !profile && !render)
        return 0;
    if (i + 1 >= argc) {
        kstool_fail(c, "%s needs a value", a);
        return -1;
    }
    const char* v = argv[++i];
    double k;
    // The strength is scaled by 1024 and floored: 0.5 gives 512 and 100 gives 102400.
    if (erode && kstool_number(v, k) && k >= 0 && k <= 100) {
        o.erode = int(std::floor(k * 1024));
        return 1;
    }
    if (profile && parse_profile(v, o))
        return 1;
    // --render needs a file name that is not empty.
    if (render && v[0]) {
        o.render = v;
        return 1;
    }
    // The message is chosen by which of the three options had the bad value.
    kstool_fail(c, "%s", erode     ? "--erode takes a strength from 0 to 100"
                         : profile ? "--profile takes X0,Z0,X1,Z1,N with N a whole number from 1"
                                   : "--render takes a file name");
    return -1;
}

bool ground_marks_begin(ground_marks_run& r, const ground_marks_options& o, const kstool_command& c)
{
    r.o = o;
    // The pool comes from alloc and goes back through free_tracked in ground_marks_free. A failure
    // here, or in erosion_create, is reported as out of memory.
    r.roost = static_cast<roost_pool*>(alloc(sizeof(roost_pool)));
    if (!r.roost || !erosion_create(r.erode)) {
        kstool_fail(c, "out of memory");
        return false;
    }
    roost_reset(*r.roost, roost_seed);
    erosion_set(r.erode, o.erode);
    if (!o.render)
        return true;
    if (!kstool_gl_open(r.gl, c, picture_width, picture_height))
        return false;
    (void)render_scene_prepare(false);
    ground_gpu_install();
    return true;
}

void ground_marks_loaded(ground_marks_run& r, track& t, physics_world& w, const config_settings& config)
{
    erosion_reset(r.erode); // a track loaded anew has none of the last run's ruts
    r.frame = 0;
    // Reseeded with the same seed, so each load starts the roost the same way.
    roost_reset(*r.roost, roost_seed);
    r.fx.ground = &t.ground;
    r.fx.erode = &r.erode;
    r.fx.roost = r.roost;
    r.fx.roost_density = int(config.roost_density.value);
    r.fx.treadmark_limit = int(config.treadmark_limit.value);
    w.effects = &r.fx;
}

void ground_marks_tic(ground_marks_run& r, track& t, const physics_world& w, const bike* rider)
{
    // The tic count becomes a frame number at 60 frames a second by integer division. The queue is
    // applied only when that number changes, so at most once per frame however many tics share it.
    int64_t frame = int64_t(w.race_tic) * frames_per_second / tic_rate;
    if (frame == r.frame)
        return;
    r.frame = frame;
    float at[3];
    if (rider) {
        double p[3];
        bike_part_position(*rider, bike_part::frame, p);
        for (int k = 0; k < 3; k++)
            at[k] = float(p[k]);
    }
    (void)erosion_apply(r.erode, t.ground, rider ? at : nullptr, w.race_tic);
}

void ground_marks_profile(const ground_marks_options& o, const terrain& ground)
{
    if (!o.has_profile)
        return;
    // i runs from 0 up to N inclusive, so both ends of the line are printed.
    for (int i = 0; i <= o.profile_steps; i++) {
        float x, z, d;
        profile_point(o, i, x, z, d);
        // Each line gives the distance along the line, the height as loaded and the height now.
        printf("%.6f %.6f %.6f\n", double(d), double(terrain_loaded_height(ground, x, z)),
               double(terrain_height(ground, x, z)));
    }
}

void ground_marks_flush(ground_marks_run& r, track& t, physics_world& w)
{
    // Only bikes with a world have their wheel eroders flushed.
    for (bike& b : w.bikes)
        if (b.world)
            for (wheel_eroder& e : b.eroders)
                erosion_flush(r.erode, t.ground, e, w.race_tic);
}

int ground_marks_end(ground_marks_run& r, track& t, physics_world& w, const bike* last, const kstool_command& c)
{
    ground_marks_flush(r, t, w);
    // Applies the queue until it is empty or a pass returns nothing positive, so the loop cannot
    // spin on a queue that no longer shrinks.
    while (r.erode.count > 0 && erosion_apply(r.erode, t.ground, nullptr, w.race_tic) > 0) {
    }
    ground_marks_profile(r.o, t.ground);
    if (r.o.marks)
        printf("treadmarks %d roost_emitted %lld roost_flying %d\n", t.ground.treadmarks_laid,
               (long long)r.roost->emitted, r.roost->flying);
    if (!r.o.render)
        return 0;
    scene_camera camera;
    camera_over(t, last, camera);
    camera.fov = render_scene_prepare(false);
    // The roost billboards are rebuilt from the pool and the terrain is resynced before any frame
    // is drawn.
    billboards_from_roost(t.billboards, *r.roost);
    terrain_resync_all(t.ground);
    for (int k = 0; k < picture_frames; k++) {
        kstool_progress("Drawing the ground: frame %d of %d", k + 1, picture_frames);
        scene_draw(t, camera, picture_width, picture_height);
    }
    kstool_progress_end();
    if (!render_write_png(r.o.render, picture_width, picture_height))
        return kstool_fail(c, "can't write '%s'", r.o.render);
    return 0;
}

void ground_marks_free(ground_marks_run& r)
{
    erosion_destroy(r.erode);
    free_tracked(r.roost);
    r.roost = nullptr;
    // The ground's GPU hooks and the context are torn down only when --render asked for them and
    // the context was created.
    if (r.o.render && r.gl.created) {
        ground_gpu_uninstall();
        kstool_gl_close(r.gl);
    }
}
