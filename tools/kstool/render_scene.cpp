#include "kstool/render_scene.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "content/png_file.h"

#include "frame/view_camera.h"
#include "kstool/kstool.h"
#include "race/track.h"
#include "records/config.h"
#include "records/config_file.h"
#include "render/frame_stats.h"
#include "render/ground.h"
#include "render/ksgl.h"

namespace {

constexpr float default_height = 20; // ft above the ground
constexpr float look_ahead = 100;    // ft

float ground_at(const track& t, float x, float z) { return terrain_height(t.ground, x, z); }

// The first start position and the way its rider faces.
void start_of(const track& t, float& x, float& z, float& dx, float& dz)
{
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
        float f = plan.frames > 1 ? float(frame) / float(plan.frames - 1) : 1;
        float x = plan.path[0] + (plan.path[2] - plan.path[0]) * f, z = plan.path[1] + (plan.path[3] - plan.path[1]) * f;
        float px = plan.path[2] - plan.path[0], pz = plan.path[3] - plan.path[1];
        float length = std::sqrt(px * px + pz * pz);
        if (length > 0) {
            dx = px / length;
            dz = pz / length;
        }
        float clearance = plan.has_at ? plan.at[1] - ground_at(t, plan.at[0], plan.at[2]) : default_height;
        from[0] = x;
        from[1] = ground_at(t, x, z) + clearance;
        from[2] = z;
        to[0] = x + dx * look_ahead;
        to[2] = z + dz * look_ahead;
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
            to[0] = from[0] + dx * look_ahead;
            to[2] = from[2] + dz * look_ahead;
            to[1] = ground_at(t, to[0], to[2]);
        }
    }
    scene_camera_look_at(c, from, to);
}

float render_scene_prepare(bool wireframe)
{
    // The player's graphics settings, as the game would draw with them.
    static config_settings config;
    config_startup_defaults(config);
    read_config(config);
    frame_settings settings;
    if (config.ground_detail.value > 0)
        settings.detail = 0.125 / config.ground_detail.value;
    settings.terrain_wireframe = wireframe;
    ground_settings_take(config, settings, ground_config());
    return float(config.fov.value);
}

bool render_write_png(const char* path, int width, int height)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    ksglReadPixels(0, 0, width, height, gl_rgba, gl_unsigned_byte, rgba.data());
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < size_t(width) * size_t(height); i++)
        memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    std::string temporary = std::string(path) + ".tmp";
    if (png_write_rgb(temporary.c_str(), rgb.data(), width, height) && rename(temporary.c_str(), path) == 0)
        return true;
    remove(temporary.c_str());
    return false;
}

bool render_scene_run(const render_plan& plan, render_outcome& out)
{
    float configured = render_scene_prepare(plan.wireframe);
    float fov = plan.fov > 0 ? plan.fov : configured;

    static track t;
    static race_state race;
    ground_gpu_install();
    mt19937 random;
    mt19937_seed(random, uint32_t(time(nullptr)));
    bool loaded = track_load(t, race, plan.folder, track_load_request{}, random);
    if (loaded) {
        double total_ms = 0;
        for (int k = 0; k < plan.frames; k++) {
            kstool_progress("Rendering %s: frame %d of %d", plan.folder + 1, k + 1, plan.frames);
            scene_camera c;
            render_scene_camera(t, plan, k, c);
            c.fov = fov;
            auto start = std::chrono::steady_clock::now();
            scene_draw(t, c, plan.width, plan.height);
            terrain_update(t.ground, 1);
            ksglFinish();
            total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        kstool_progress_end();
        const frame_stats& stats = render_frame_stats();
        out.ground_triangles = stats.ground_triangles;
        out.model_triangles = stats.model_triangles;
        out.ms_per_frame = plan.frames > 0 ? total_ms / plan.frames : 0;
    }
    track_unload(t);
    race_free(race);
    ground_gpu_uninstall();
    return loaded;
}
