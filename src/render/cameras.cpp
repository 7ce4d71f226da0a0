/*
 * Turns camera state into a scene_camera's position and rotation for three kinds of view. The
 * rider view sits at an eye point in the bike's frame and, with the gimbal on, keeps part of the
 * previous pitch in rider_gimbal so the view lags the bike's pitching. Track cameras hold yaw,
 * pitch and their rates, which track_camera_aim steers by the controls or towards a target with
 * limited acceleration; track_camera_view turns them into axes. Keyframe views come from a
 * quaternion, which keyframe_of_yaw_pitch can build from angles.
 */
#include "render/cameras.h"

#include <algorithm>
#include <cmath>

#include "race/track_objects.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr float quarter_turn = 0.7853982f;       // the gimbal's largest lag, pi/4
constexpr float yaw_command = 1.1780972450961724f; // 3 pi / 8 rad/s at full steer
constexpr float pitch_command = 0.7853981633974483f; // pi / 4 rad/s at full shift
constexpr float rate_step = float(pi) * camera_tic;   // pi rad/s^2 for one tic
constexpr float target_rate_limit = float(2 * pi);
// Indices of the steer and shift values in the controls array.
constexpr int steer_entry = 0, shift_entry = 4;

float wrap(float a)
{
    while (a > float(pi))
        a -= float(2 * pi);
    while (a < -float(pi))
        a += float(2 * pi);
    return a;
}

// v moves towards target by at most step, never past it.
float approach(float v, float target, float step)
{
    // Example: v 1, target 0, step 0.25 gives 0.75; v 0.1 gives 0.
    float d = v - target;
    if (d > step)
        return v - step;
    if (d < -step)
        return v + step;
    return target;
}

void normalise(float v[3])
{
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0)
        for (int k = 0; k < 3; k++)
            v[k] /= l;
}

void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

void rider_camera_build(const double position[3], const double axes[3][3], const rider_camera_settings& s,
                        double time, rider_gimbal& g, scene_camera& out)
{
    float h = s.height;
    // Example: height 6 puts the eye 3.85 ft up the frame's y axis and 5.16 ft back along its z
    // axis.
    const float eye[3] = {0, 0.558383f * h + 0.5f, -0.79336953f * h - 0.4f};
    float x[3], y[3], z[3];
    for (int i = 0; i < 3; i++) {
        out.position[i] = float(position[i] + axes[0][i] * eye[0] + axes[1][i] * eye[1] + axes[2][i] * eye[2]);
        x[i] = float(axes[0][i]);
        y[i] = float(axes[1][i]);
        z[i] = float(axes[2][i]);
    }
    if (s.gimbal > 0.5f) {
        // The view keeps the pitch it had and lets it go at a rate that
        // falls as the gimbal setting rises.
        float phi = std::atan2(dot(g.z, y), dot(g.z, z));
        // phi is the angle the previous view axis makes from the bike's z towards its y, held
        // within a quarter turn.
        phi = std::clamp(phi, -quarter_turn, quarter_turn);
        if (time > g.time) {
            float n = 1 - s.gimbal * 0.01f;
            // The step counts at most 0.125 s and phi is kept whole when time hasn't advanced.
            // Example: gimbal 50 gives n 0.5 and 17.5 per second, so 0.01 s keeps 0.825 of phi;
            // gimbal 100 gives 5 per second and keeps 0.95.
            float shrink = 1 - (n * n * n * 100 + 5) * float(std::min(time - g.time, 0.125));
            phi *= std::max(shrink, 0.0f);
        }
        // Adding tan(phi) times y and normalising turns z by phi towards y; x is rebuilt from y
        // and the new z.
        float t = std::tan(phi);
        for (int i = 0; i < 3; i++)
            z[i] += t * y[i];
        normalise(z);
        cross(y, z, x);
        // Stored so the next call measures its phi from this view.
        for (int i = 0; i < 3; i++)
            g.z[i] = z[i];
        g.time = time;
    }
    // A tilt about x by the setting's angle; out's fov, rider slot and velocity are not written
    // here.
    float a = s.angle_degrees * float(pi / 180), ca = std::cos(a), sa = std::sin(a);
    for (int i = 0; i < 3; i++) {
        out.rotation[i] = x[i];
        out.rotation[3 + i] = ca * y[i] - sa * z[i];
        out.rotation[6 + i] = sa * y[i] + ca * z[i];
    }
}

void track_camera_aim(track_camera& c, const float controls[], bool automatic, const float target[3],
                      const float velocity[3], bool cut)
{
    const float h = camera_tic;
    float yaw_cmd, pitch_cmd;
    if (!automatic) {
        // The controls scale the top rates, and cut is cleared so the rates still ramp.
        yaw_cmd = controls[steer_entry] * yaw_command;
        pitch_cmd = controls[shift_entry] * pitch_command;
        cut = false;
    } else {
        // ahead is the target one tic later, so the angle change to it over h is the target's own
        // rate, each clamped to 2 pi rad/s.
        float d[3], ahead[3];
        for (int k = 0; k < 3; k++) {
            d[k] = target[k] - c.position[k];
            ahead[k] = target[k] + velocity[k] * h - c.position[k];
        }
        float yaw_t = std::atan2(d[0], d[2]), pitch_t = std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]));
        float yaw_a = std::atan2(ahead[0], ahead[2]);
        float pitch_a = std::atan2(ahead[1], std::sqrt(ahead[0] * ahead[0] + ahead[2] * ahead[2]));
        float yaw_rate_t = std::clamp(wrap(yaw_a - yaw_t) / h, -target_rate_limit, target_rate_limit);
        float pitch_rate_t = std::clamp((pitch_a - pitch_t) / h, -target_rate_limit, target_rate_limit);
        float yaw_error = 0, pitch_error = 0;
        if (cut) {
            c.yaw = yaw_t;
            c.pitch = pitch_t;
        } else {
            yaw_error = wrap(yaw_t - c.yaw);
            pitch_error = pitch_t - c.pitch;
        }
        // The target's own rate is taken over only while the camera lags
        // behind it; an error of 0 counts as positive.
        auto same_sign = [](float a, float b) { return (a >= 0) == (b >= 0); };
        // Yaw error beyond a quarter turn commands at most pi/2 rad/s; pitch uses an unclamped
        // gain of pi/4 per second.
        yaw_cmd = std::clamp(yaw_error, -float(pi / 2), float(pi / 2));
        if (same_sign(yaw_rate_t, yaw_error))
            yaw_cmd += yaw_rate_t;
        pitch_cmd = pitch_error * float(pi / 4);
        if (same_sign(pitch_rate_t, pitch_error))
            pitch_cmd += pitch_rate_t;
        if (c.autofovsize > 0) {
            float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // 114.59 is 360/pi, so wanted is twice atan(size/distance) in degrees. Example: size
            // 10 at 100 ft gives about 11.4 degrees.
            float wanted = 114.59155902616465f * std::atan2(c.autofovsize, distance);
            if (cut) {
                c.fov = wanted;
            } else {
                float e = c.fov - wanted;
                // The gap shrinks by (2|e| + 1) h per call, faster when large, without
                // overshooting.
                c.fov = wanted + approach(e, 0, (2 * std::fabs(e) + 1) * h);
            }
        }
    }
    if (cut) {
        c.yaw_rate = yaw_cmd;
        c.pitch_rate = pitch_cmd;
    } else {
        // Rates reach their commands at no more than pi rad/s^2; a cut sets them at once.
        c.yaw_rate = approach(c.yaw_rate, yaw_cmd, rate_step);
        c.pitch_rate = approach(c.pitch_rate, pitch_cmd, rate_step);
    }
    c.yaw += c.yaw_rate * h;
    if (c.yaw > float(pi))
        c.yaw -= float(2 * pi);
    if (c.yaw < -float(pi))
        c.yaw += float(2 * pi);
    c.pitch = std::clamp(c.pitch + c.pitch_rate * h, -float(pi / 2), float(pi / 2));
}

void track_camera_view(const track_camera& c, scene_camera& out)
{
    float cy = std::cos(c.yaw), sy = std::sin(c.yaw), cp = std::cos(c.pitch), sp = std::sin(c.pitch);
    // The third row is the reverse of the aim direction (sin yaw cos pitch, sin pitch, cos yaw cos
    // pitch) that track_camera_aim's angles describe; the first lies level.
    const float axes[9] = {-cy, 0, sy, -sy * sp, cp, -cy * sp, -cp * sy, -sp, -cp * cy};
    for (int k = 0; k < 3; k++)
        out.position[k] = c.position[k];
    for (int k = 0; k < 9; k++)
        out.rotation[k] = axes[k];
    out.fov = c.fov;
    out.rider_slot = -1;
    for (double& v : out.velocity)
        v = 0;
}

void keyframe_camera_view(const float position[3], const float q[4], float fov, scene_camera& out)
{
    float x = q[0], y = q[1], z = q[2], w = q[3];
    // The quaternion is read as x, y, z, w; each triple of r is one rotated axis, which holds for
    // a unit quaternion.
    const float r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w),
                        2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                        2 * (x * z + y * w),     2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
    // A half turn about the vertical: each axis's x and z negated.
    for (int col = 0; col < 3; col++) {
        out.rotation[col * 3] = -r[col * 3];
        out.rotation[col * 3 + 1] = r[col * 3 + 1];
        out.rotation[col * 3 + 2] = -r[col * 3 + 2];
    }
    for (int k = 0; k < 3; k++)
        out.position[k] = position[k];
    out.fov = fov;
    out.rider_slot = -1;
    for (double& v : out.velocity)
        v = 0;
}

void keyframe_of_yaw_pitch(float yaw, float pitch, float out[4])
{
    float cy = std::cos(yaw / 2), sy = std::sin(yaw / 2), cx = std::cos(pitch / 2), sx = std::sin(pitch / 2);
    // The product of a yaw turn about y and a pitch turn about x, the pitch applied first, stored
    // in the x, y, z, w order keyframe_camera_view reads.
    out[0] = cy * sx;
    out[1] = cx * sy;
    out[2] = -sy * sx;
    out[3] = cy * cx;
}
