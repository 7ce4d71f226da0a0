// The scene's arithmetic without a GL: ghost fading, billboard depth keys and
// their sort and batching, the lens flare's edge fade and pixel, the track
// cameras' aiming and views, and the rider camera's gimbal.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "race/track_objects.h"
#include "render/billboard_draw.h"
#include "render/cameras.h"
#include "render/flare_draw.h"
#include "render/scene.h"

namespace {

constexpr float pi = 3.14159265358979f;

TEST(scene, ghosts_fade_between_half_and_the_whole_fade_distance)
{
    struct row {
        float d, f, fade;
    } rows[] = {
        {80, 40, 1},   // twice the distance: opaque
        {40, 40, 1},
        {30, 40, 0.5f},
        {20, 40, 0},   // half the distance or nearer: invisible
        {5, 40, 0},
        {0, 0, 1},     // a fade distance of 0 does not fade
        {100, 0, 1},
    };
    for (const row& r : rows)
        EXPECT_FLOAT_EQ(scene_ghost_fade(r.d, r.f), r.fade) << r.d << " " << r.f;
}

TEST(scene, billboard_keys_count_in_1024ths_of_a_foot_from_the_camera_plane)
{
    const float z[3] = {0, 0, 1}; // the camera looks along -z
    const float camera[3] = {0, 0, 0};
    const float ahead[3] = {0, 0, -1}, behind[3] = {0, 0, 0.5f}, far[3] = {0, 0, -20000};
    int32_t own = billboard_key(camera, z);
    EXPECT_EQ(own, 16777216);
    EXPECT_EQ(billboard_key(ahead, z), 16777216 - 1024);
    EXPECT_EQ(billboard_key(behind, z), 16777216 + 512);
    // Beyond 16,384 ft the key would wrap below 0 and sort nearest.
    EXPECT_EQ(billboard_key(far, z), 0);
    EXPECT_EQ(billboard_key_ahead(camera, z, 2), 16777216 - 2048);
}

TEST(scene, the_radix_sort_is_ascending_and_keeps_equal_keys_in_order)
{
    const int32_t keys[] = {300, 5, 70000, 5, 16777216, 0, 300, 2147483647, 65536};
    int n = int(std::size(keys));
    std::vector<int> order(static_cast<size_t>(n)), scratch(static_cast<size_t>(n));
    billboard_radix_sort(keys, n, order.data(), scratch.data());
    const int expected[] = {5, 1, 3, 0, 6, 8, 2, 4, 7};
    for (int i = 0; i < n; i++)
        EXPECT_EQ(order[size_t(i)], expected[i]) << i;
}

// Three sprites in a row straight ahead, textures A B A: with lookahead 1
// they stay back to front; with 3 the second A may move up behind the first
// only when the B between lies wholly to one side of it.
TEST(scene, batching_moves_a_texture_up_only_past_sprites_beside_it)
{
    const float camera[3] = {0, 0, 0}, right[2] = {1, 0};
    auto sprite = [](float x, float z, gl_uint t) {
        return billboard_sprite{{x, 0, z}, 2, 1, t, {255, 255, 255, 255}};
    };
    {
        const billboard_sprite in_line[] = {sprite(0, -30, 1), sprite(0, -20, 2), sprite(0, -10, 1)};
        int order[] = {0, 1, 2};
        billboard_batch(order, 3, 1, in_line, camera, right);
        EXPECT_EQ(order[1], 1);
        billboard_batch(order, 3, 3, in_line, camera, right);
        EXPECT_EQ(order[1], 1) << "the B in front of both A's covers them";
    }
    {
        const billboard_sprite beside[] = {sprite(0, -30, 1), sprite(-15, -20, 2), sprite(0, -10, 1)};
        int order[] = {0, 1, 2};
        billboard_batch(order, 3, 3, beside, camera, right);
        EXPECT_EQ(order[0], 0);
        EXPECT_EQ(order[1], 2);
        EXPECT_EQ(order[2], 1);
    }
}

TEST(scene, flares_fade_over_the_last_thirty_second_of_the_view_and_their_pixel_stays_inside)
{
    const float w = 1, h = 0.75f, k = 0.75f / 32;
    EXPECT_FLOAT_EQ(flare_edge_fade(0, 0, w, h), 1);
    EXPECT_FLOAT_EQ(flare_edge_fade(w - k, 0, w, h), 1);
    EXPECT_NEAR(flare_edge_fade(w - k / 2, 0, w, h), 0.5f, 1e-4f);
    EXPECT_NEAR(flare_edge_fade(0, -(h - k / 4), w, h), 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(flare_edge_fade(w, 0, w, h), 0);
    EXPECT_EQ(flare_pixel(0, 1, 640), 320);
    EXPECT_EQ(flare_pixel(-1, 1, 640), 0);
    EXPECT_EQ(flare_pixel(1, 1, 640), 639) << "the right edge itself is the last column";
    EXPECT_EQ(flare_pixel(1.5f, 1, 640), 639);
}

track_camera camera_at(float x, float y, float z)
{
    track_camera c = {};
    c.position[0] = x;
    c.position[1] = y;
    c.position[2] = z;
    c.fov = 90;
    return c;
}

TEST(scene, manual_aiming_changes_the_rates_by_pi_per_second_squared)
{
    track_camera c = camera_at(0, 0, 0);
    float controls[9] = {};
    controls[0] = 1;  // steer: 3 pi / 8 rad/s
    controls[4] = -1; // shift: -pi / 4 rad/s
    const float nowhere[3] = {};
    for (int tic = 0; tic < 10; tic++)
        track_camera_aim(c, controls, false, nowhere, nowhere, false);
    EXPECT_NEAR(c.yaw_rate, 10 * pi / 128, 1e-5f);
    EXPECT_NEAR(c.pitch_rate, -10 * pi / 128, 1e-5f);
    for (int tic = 0; tic < 200; tic++)
        track_camera_aim(c, controls, false, nowhere, nowhere, false);
    EXPECT_NEAR(c.yaw_rate, 1.1780972f, 1e-5f);
    EXPECT_NEAR(c.pitch_rate, -0.7853982f, 1e-5f);
    EXPECT_FLOAT_EQ(c.fov, 90) << "manual aiming leaves the field of view";
    // At the limit the pitch stays while its rate still points beyond.
    for (int tic = 0; tic < 1000; tic++)
        track_camera_aim(c, controls, false, nowhere, nowhere, false);
    EXPECT_FLOAT_EQ(c.pitch, -pi / 2);
    EXPECT_GE(c.yaw, -pi);
    EXPECT_LE(c.yaw, pi);
}

TEST(scene, automatic_aiming_turns_towards_a_still_bike_and_follows_a_moving_one)
{
    // Facing +z (yaw 0), the bike behind the camera's right shoulder.
    track_camera c = camera_at(0, 0, 0);
    const float controls[9] = {};
    const float bike[3] = {100, 0, -100}, still[3] = {};
    float last_rate = 0;
    for (int tic = 0; tic < 3; tic++) {
        track_camera_aim(c, controls, true, bike, still, false);
        EXPECT_NEAR(c.yaw_rate - last_rate, pi / 128, 1e-5f) << tic;
        last_rate = c.yaw_rate;
    }
    for (int tic = 0; tic < 128 * 20; tic++)
        track_camera_aim(c, controls, true, bike, still, false);
    EXPECT_NEAR(c.yaw, std::atan2(100.0f, -100.0f), 0.01f);
    EXPECT_NEAR(c.pitch, 0, 1e-3f);

    // A bike riding across the view at 40 ft/s: the camera keeps up with it.
    float target[3] = {-200, 10, 100};
    const float velocity[3] = {40, 0, 0};
    track_camera d = camera_at(0, 0, 0);
    track_camera_aim(d, controls, true, target, velocity, true);
    for (int tic = 0; tic < 128 * 8; tic++) {
        for (int k = 0; k < 3; k++)
            target[k] += velocity[k] / 128;
        track_camera_aim(d, controls, true, target, velocity, false);
    }
    EXPECT_NEAR(d.yaw, std::atan2(target[0], target[2]), 0.02f);
    EXPECT_NEAR(d.pitch, std::atan2(target[1], std::sqrt(target[0] * target[0] + target[2] * target[2])), 0.02f);
}

TEST(scene, a_cut_aims_at_once_and_the_automatic_field_of_view_follows_the_distance)
{
    track_camera c = camera_at(0, 0, 0);
    c.autofovsize = 10;
    const float controls[9] = {}, still[3] = {};
    const float bike[3] = {0, 0, 100};
    track_camera_aim(c, controls, true, bike, still, true);
    EXPECT_NEAR(c.fov, 11.42f, 0.01f) << "2 atan(0.1)";
    EXPECT_NEAR(c.yaw, 0, 1e-5f);
    EXPECT_FLOAT_EQ(c.yaw_rate, 0);
    // Without a cut the field of view moves by (2 |e| + 1) degrees a second.
    track_camera d = camera_at(0, 0, 0);
    d.autofovsize = 10;
    d.fov = 20;
    float e = 20 - 11.421186f;
    track_camera_aim(d, controls, true, bike, still, false);
    EXPECT_NEAR(d.fov, 20 - (2 * e + 1) / 128, 1e-3f);
}

TEST(scene, a_keyframe_of_a_track_cameras_yaw_and_pitch_gives_its_view)
{
    for (float yaw : {0.0f, 0.7f, -2.5f})
        for (float pitch : {0.0f, 0.3f, -1.1f}) {
            track_camera c = camera_at(1, 2, 3);
            c.yaw = yaw;
            c.pitch = pitch;
            scene_camera a, b;
            track_camera_view(c, a);
            float q[4];
            keyframe_of_yaw_pitch(yaw, pitch, q);
            keyframe_camera_view(c.position, q, 90, b);
            for (int k = 0; k < 9; k++)
                EXPECT_NEAR(a.rotation[k], b.rotation[k], 1e-5f) << yaw << " " << pitch << " " << k;
            // The camera looks along its direction (cos p sin y, sin p, cos p cos y).
            EXPECT_NEAR(-a.rotation[6], std::cos(pitch) * std::sin(yaw), 1e-5f);
            EXPECT_NEAR(-a.rotation[7], std::sin(pitch), 1e-5f);
        }
}

TEST(scene, the_rider_camera_follows_the_pitch_exactly_without_the_gimbal_and_lags_with_it)
{
    const double at[3] = {10, 5, 20};
    // A body pitched nose-up by 0.3 rad about x.
    double c = std::cos(0.3), s = std::sin(0.3);
    const double axes[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
    rider_camera_settings set;
    set.height = 1;
    rider_gimbal g;
    scene_camera cam;
    rider_camera_build(at, axes, set, 1, g, cam);
    EXPECT_NEAR(cam.rotation[7], -s, 1e-6) << "z follows the body";
    EXPECT_NEAR(cam.position[1], 5 + c * (0.558383 + 0.5) - s * (-0.79336953 - 0.4), 1e-4);
    // With the gimbal, a view stored level lags the nose-up body.
    set.gimbal = 100;
    rider_gimbal level;
    level.z[2] = 1;
    level.time = 1;
    rider_camera_build(at, axes, set, 1 + 1.0 / 128, level, cam);
    EXPECT_LT(std::fabs(cam.rotation[7]), 0.05f);
    // Settling as time passes.
    for (int frame = 0; frame < 300; frame++)
        rider_camera_build(at, axes, set, 1 + (2 + frame) / 30.0, level, cam);
    EXPECT_NEAR(cam.rotation[7], -s, 1e-3);
}

} // namespace
