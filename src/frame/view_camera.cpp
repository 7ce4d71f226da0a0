#include "frame/view_camera.h"

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "render/ground.h"

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float least_height = 5;        // ft above the ground under an orbit camera
constexpr float track_camera_reach = 100; // ft ahead of a track camera with nothing to watch

void body_point(const bike& b, bike_part part, const float local[3], float out[3])
{
    double at[3], axis[3][3];
    bike_part_position(b, part, at);
    for (int k = 0; k < 3; k++)
        bike_part_axis(b, part, k, axis[k]);
    for (int i = 0; i < 3; i++)
        out[i] = float(at[i] + axis[0][i] * local[0] + axis[1][i] * local[1] + axis[2][i] * local[2]);
}

// The rider's eyes on the rider body, its axes pitched by the configured angle.
void rider_camera(const game& g, const bike& b, scene_camera& c)
{
    float h = float(g.config.first_person_height.value);
    const float eye[3] = {0, 0.558383f * h + 0.5f, -0.79336953f * h - 0.4f};
    body_point(b, bike_part::rider, eye, c.position);
    double axis[3][3];
    for (int k = 0; k < 3; k++)
        bike_part_axis(b, bike_part::rider, k, axis[k]);
    float a = float(g.config.first_person_angle.value) * pi / 180, ca = std::cos(a), sa = std::sin(a);
    for (int i = 0; i < 3; i++) {
        c.rotation[i] = float(axis[0][i]);
        c.rotation[3 + i] = float(ca * axis[1][i] - sa * axis[2][i]);
        c.rotation[6 + i] = float(sa * axis[1][i] + ca * axis[2][i]);
    }
    c.rider_slot = b.slot;
}

// Behind the bike while it is ridden (along its heading, turned towards its
// travel as it speeds up), else where the orbit controls put it; never
// less than 5 ft above the ground.
void orbit_camera_of(const game& g, const bike& b, bool ridden, scene_camera& c)
{
    float centre[3];
    body_point(b, bike_part::frame, g.settings.chase_center, centre);
    float from[3];
    if (ridden) {
        // The frame faces along minus its z axis.
        double backward[3], velocity[3];
        bike_part_axis(b, bike_part::frame, 2, backward);
        bike_part_velocity(b, bike_part::frame, velocity);
        float dx = float(-backward[0]), dz = float(-backward[2]);
        float speed = std::sqrt(float(velocity[0] * velocity[0] + velocity[2] * velocity[2]));
        if (g.config.rigid_camera.index != 1 && speed > 0) {
            float k = speed >= 30 ? 1 : std::clamp((speed - 10) * 0.05f, 0.0f, 1.0f);
            dx += (float(velocity[0]) / speed - dx) * k;
            dz += (float(velocity[2]) / speed - dz) * k;
        }
        float length = std::sqrt(dx * dx + dz * dz);
        if (length > 0) {
            dx /= length;
            dz /= length;
        }
        float distance = float(g.config.third_person_distance.value);
        from[0] = centre[0] - dx * distance;
        from[1] = centre[1] + float(g.config.third_person_height.value);
        from[2] = centre[2] - dz * distance;
    } else {
        from[0] = centre[0] + std::sin(g.orbit.yaw) * g.orbit.distance;
        from[1] = centre[1] + g.orbit.height;
        from[2] = centre[2] + std::cos(g.orbit.yaw) * g.orbit.distance;
    }
    from[1] = std::max(from[1], terrain_height(g.loaded->ground, from[0], from[2]) + least_height);
    scene_camera_look_at(c, from, centre);
}

} // namespace

bool view_camera(const game& g, scene_camera& c)
{
    if (!g.has_track || !g.loaded || !g.loaded->loaded || g.view == view_mode::no_track)
        return false;
    c = scene_camera{};
    c.fov = float(g.config.fov.value);
    const bike* watched = g.watched_slot < slot_count ? g.slots[g.watched_slot].bike : nullptr;
    bool ridden = watched && g.slots[g.watched_slot].mode == slot_mode::local;
    switch (g.view) {
    case view_mode::rider:
    case view_mode::editor:
        if (!watched)
            return false;
        rider_camera(g, *watched, c);
        return true;
    case view_mode::orbit:
        if (!watched)
            return false;
        orbit_camera_of(g, *watched, ridden, c);
        return true;
    case view_mode::track_cameras:
    case view_mode::no_track:
        break;
    }
    const table<track_camera>& cameras = g.loaded->cameras.list;
    if (g.track_camera < 0 || size_t(g.track_camera) >= cameras.count) {
        // The free camera: as the orbit camera sees the watched bike.
        if (!watched)
            return false;
        orbit_camera_of(g, *watched, false, c);
        return true;
    }
    const track_camera& tc = cameras[size_t(g.track_camera)];
    c.fov = tc.fov;
    float target[3];
    if (watched) {
        double at[3];
        bike_part_position(*watched, bike_part::frame, at);
        for (int k = 0; k < 3; k++)
            target[k] = float(at[k]);
    } else {
        float cp = std::cos(tc.pitch);
        target[0] = tc.position[0] + cp * std::sin(tc.yaw) * track_camera_reach;
        target[1] = tc.position[1] + std::sin(tc.pitch) * track_camera_reach;
        target[2] = tc.position[2] + cp * std::cos(tc.yaw) * track_camera_reach;
    }
    scene_camera_look_at(c, tc.position, target);
    return true;
}

void ground_settings_take(const config_settings& c, const frame_settings& s, ground_settings& out)
{
    out.detail = float(s.detail);
    out.mesh_shift = c.ground_mesh_dim.index;
    out.level_bits = c.ground_texture_levels.index;
    out.texture_size = 128 << c.ground_texture_dim_new.index;
    out.blocks_per_step = std::clamp(int(c.ground_texture_update_rate.value), 1, 16);
    out.mipmaps = c.ground_mipmaps.index == 1;
    out.submesh = !s.disable_tmesh;
    out.wireframe = s.terrain_wireframe;
}
