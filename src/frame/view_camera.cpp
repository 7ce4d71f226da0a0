/*
 * Builds the frame's camera for the current view mode. view_camera resets the camera and then
 * chooses between three sources: the rider camera (also used by the editor view), the orbit
 * camera, or, falling through, the key camera or the selected track camera. The chase and orbit
 * placements both convert a frame-local centre into world space with body_point, then lift the eye
 * to at least least_height above the terrain under it before aiming. selected_track_camera falls
 * back to the free camera for any out-of-range index. ground_settings_take maps configuration
 * indices onto the ground renderer's settings.
 */
#include "frame/view_camera.h"

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "frame/console_frame.h"
#include "frame/version.h"
#include "platform/log.h"
#include "render/cameras.h"
#include "render/ground.h"

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float least_height = 5;        // ft above the ground under an orbit camera

// Maps a point given in the part's own axes into world space: the part's position plus local[k]
// times its k-th axis, so local (0, 2, 0) lands 2 units along the part's second axis.
void body_point(const bike& b, bike_part part, const float local[3], float out[3])
{
    double at[3], axis[3][3];
    bike_part_position(b, part, at);
    for (int k = 0; k < 3; k++)
        bike_part_axis(b, part, k, axis[k]);
    for (int i = 0; i < 3; i++)
        out[i] = float(at[i] + axis[0][i] * local[0] + axis[1][i] * local[1] + axis[2][i] * local[2]);
}

// The rider's eyes on the rider body, lagging its pitch by the gimbal.
void rider_camera(game& g, const bike& b, scene_camera& c)
{
    double at[3], axes[3][3];
    bike_part_position(b, bike_part::rider, at);
    for (int k = 0; k < 3; k++)
        bike_part_axis(b, bike_part::rider, k, axes[k]);
    rider_camera_settings s;
    s.height = float(g.config.first_person_height.value);
    s.gimbal = float(g.config.first_person_gimbal.value);
    s.angle_degrees = float(g.config.first_person_angle.value);
    // Race time in seconds from the tic count, so tic 256 is 2 s at 128 tics per second;
    // rider_camera_build also gets g.gimbal, which it may update.
    double time = g.race_tic * tic_seconds;
    rider_camera_build(at, axes, s, time, g.gimbal, c);
    if (g.settings.print_orientation) {
        // Before the view is pitched by the configured angle: the body's
        // z axis as the gimbal left it.
        const float* x = c.rotation;
        // Combines the view's second and third rows by the configured angle; at 0 degrees z is
        // simply the third row, rotation[6..8].
        float a = s.angle_degrees * pi / 180, ca = std::cos(a), sa = std::sin(a);
        float z[3];
        for (int k = 0; k < 3; k++)
            z[k] = -sa * c.rotation[3 + k] + ca * c.rotation[6 + k];
        log_printf("t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", time, c.position[0], c.position[1],
                   c.position[2], x[0], x[1], x[2], z[0], z[1], z[2]);
    }
    bike_part_velocity(b, bike_part::rider, c.velocity);
    c.rider_slot = b.slot;
}

// Where the orbit controls put the camera, never less than 5 ft above the
// ground; while the bike is ridden, behind it as chase_camera_place says.
void orbit_camera_of(const game& g, const bike& b, bool ridden, scene_camera& c)
{
    if (ridden) {
        chase_camera_place(b, g.settings.chase_center, float(g.config.third_person_distance.value),
                           float(g.config.third_person_height.value), g.config.rigid_camera.index == 1,
                           g.loaded->ground, c);
        return;
    }
    float centre[3];
    body_point(b, bike_part::frame, g.settings.chase_center, centre);
    float from[3];
    // Yaw 0 puts the eye distance along +z from the centre and yaw pi/2 along +x; height is added
    // straight to the centre's y.
    from[0] = centre[0] + std::sin(g.orbit.yaw) * g.orbit.distance;
    from[1] = centre[1] + g.orbit.height;
    from[2] = centre[2] + std::cos(g.orbit.yaw) * g.orbit.distance;
    // Clamped after placing, so the terrain is sampled under the eye itself rather than under the
    // bike.
    from[1] = std::max(from[1], terrain_height(g.loaded->ground, from[0], from[2]) + least_height);
    scene_camera_look_at(c, from, centre);
}

} // namespace

void chase_camera_place(const bike& b, const float centre_on_frame[3], float distance, float height, bool rigid,
                        const terrain& ground, scene_camera& c)
{
    float centre[3];
    body_point(b, bike_part::frame, centre_on_frame, centre);
    // The frame faces along minus its z axis; unless rigid, the camera turns
    // towards the bike's travel from 10 ft/s on, wholly from 30 ft/s.
    double backward[3], velocity[3];
    bike_part_axis(b, bike_part::frame, 2, backward);
    bike_part_velocity(b, bike_part::frame, velocity);
    // The heading is the frame's minus-z axis flattened onto the ground plane by dropping y.
    float dx = float(-backward[0]), dz = float(-backward[2]);
    float speed = std::sqrt(float(velocity[0] * velocity[0] + velocity[2] * velocity[2]));
    if (!rigid && speed > 0) {
        // Blend weight: k is 0 below 10 ft/s (pure heading), 0.5 at 20 ft/s, and 1 from 30 ft/s on
        // (pure travel direction); the clamp alone already gives 1 at 30.
        float k = speed >= 30 ? 1 : std::clamp((speed - 10) * 0.05f, 0.0f, 1.0f);
        dx += (float(velocity[0]) / speed - dx) * k;
        dz += (float(velocity[2]) / speed - dz) * k;
    }
    float length = std::sqrt(dx * dx + dz * dz);
    // A zero length leaves dx and dz at zero, so the eye then sits straight above the centre by
    // height.
    if (length > 0) {
        dx /= length;
        dz /= length;
    }
    float from[3] = {centre[0] - dx * distance, centre[1] + height, centre[2] - dz * distance};
    // Same floor as the orbit camera: at least 5 ft above the ground at the eye's own position.
    from[1] = std::max(from[1], terrain_height(ground, from[0], from[2]) + least_height);
    scene_camera_look_at(c, from, centre);
}

bool view_camera(game& g, scene_camera& c)
{
    // An unloaded track or the no_track mode gives no camera at all.
    if (!g.has_track || !g.loaded || !g.loaded->loaded || g.view == view_mode::no_track)
        return false;
    c = scene_camera{};
    c.fov = float(g.config.fov.value);
    // A watched slot of slot_count or more gives no bike, and the rider and orbit modes then
    // return false.
    const bike* watched = g.watched_slot < slot_count ? g.slots[g.watched_slot].bike : nullptr;
    // Only a locally ridden bike gets the chase placement; robot and replayed bikes are seen
    // through the free orbit controls.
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
        bike_part_velocity(*watched, bike_part::frame, c.velocity);
        return true;
    case view_mode::track_cameras:
    // no_track cannot reach here because of the first test.
    case view_mode::no_track:
        break;
    }
    // The key camera takes over when game_keycam_view fills c; otherwise the selected track
    // camera, or the free camera, is shown.
    if (!game_keycam_view(g, c))
        track_camera_view(*selected_track_camera(g), c);
    return true;
}

track_camera* selected_track_camera(game& g)
{
    table<track_camera>& cameras = g.loaded->cameras.list;
    // Any index outside the list, including -1, selects the free camera.
    if (g.track_camera < 0 || size_t(g.track_camera) >= cameras.count)
        return &g.free_camera;
    return &cameras[size_t(g.track_camera)];
}

void ground_settings_take(const config_settings& c, const frame_settings& s, ground_settings& out)
{
    out.detail = float(s.detail);
    out.mesh_shift = c.ground_mesh_dim.index;
    out.level_bits = c.ground_texture_levels.index;
    // The size doubles with each index: 0 gives 128, 1 gives 256, 3 gives 1024.
    out.texture_size = 128 << c.ground_texture_dim_new.index;
    // Held to 1–16 blocks per step whatever the configuration holds.
    out.blocks_per_step = std::clamp(int(c.ground_texture_update_rate.value), 1, 16);
    out.mipmaps = c.ground_mipmaps.index == 1;
    out.submesh = !s.disable_tmesh;
    out.wireframe = s.terrain_wireframe;
}
