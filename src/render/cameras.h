// The cameras the scene is drawn from: the rider's eyes on a bike (with the
// gimbal that lets the view lag the bike's pitch), the track's television
// cameras with their manual and automatic aiming, and the keyframe camera.
// Angles in radians unless named degrees; feet; the tic is 1/128 s.
#pragma once

#include "render/scene.h"

struct track_camera;

// The first-person camera's lag behind the bike's pitch, kept across frames.
struct rider_gimbal {
    float z[3] = {};    // the camera's z axis as last stored
    double time = 0;    // the simulated time (s) it was stored at
};

struct rider_camera_settings {
    float height = 0;        // `first_person_height`
    float gimbal = 0;        // `first_person_gimbal`, 0..100
    float angle_degrees = 0; // `first_person_angle`, the view pitched down by it
};

// The camera on a body at `position` whose axes (x, y, z in world
// coordinates) are given, at simulated time `time`.
void rider_camera_build(const double position[3], const double axes[3][3], const rider_camera_settings& s,
                        double time, rider_gimbal& g, scene_camera& out);

constexpr float camera_tic = 1.0f / 128;

// One tic of a track camera's aim: by the steer and shift entries of the
// control vector while `automatic` is off, else towards the target (feet,
// and its velocity in ft/s). A cut turns the camera onto the target at once.
void track_camera_aim(track_camera& c, const float controls[], bool automatic, const float target[3],
                      const float velocity[3], bool cut);

// The view of a track camera: its position, yaw and pitch, field of view.
void track_camera_view(const track_camera& c, scene_camera& out);

// The view of a keyframe: position, the unit quaternion (x, y, z, w) and the
// field of view in degrees. A keyframe taken from a track camera's yaw and
// pitch gives that camera's view.
void keyframe_camera_view(const float position[3], const float quaternion[4], float fov, scene_camera& out);
// The quaternion whose keyframe view is the track camera view of yaw and pitch.
void keyframe_of_yaw_pitch(float yaw, float pitch, float out[4]);
