#include "render/limbs.h"

#include <cmath>

namespace {

struct v3 {
    float x, y, z;
};
v3 load(const float p[3]) { return {p[0], p[1], p[2]}; }
void store(v3 v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
v3 operator*(v3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(v3 a) { return std::sqrt(dot(a, a)); }

constexpr float tiny = 1e-6f;

// The part of v across the unit u, made unit; false when there is none.
bool across(v3 v, v3 u, v3& out)
{
    v3 n = v - u * dot(v, u);
    float l = length(n);
    if (!(l > tiny))
        return false;
    out = n * (1 / l);
    return true;
}

// Some unit direction across the unit u: towards the preferred one when it
// is not in line with u, else across the axis u leans least along.
v3 any_across(v3 u, v3 preferred)
{
    v3 n;
    if (across(preferred, u, n))
        return n;
    v3 axis = std::fabs(u.x) < 0.6f ? v3{1, 0, 0} : v3{0, 1, 0};
    (void)across(axis, u, n);
    return n;
}

// The frame of a bone from joint j to its child k, turned so that the limb's
// other point m lies in its first two axes; columns a, b, c.
void bone_frame(v3 j, v3 k, v3 m, float out[9])
{
    v3 a = k - j;
    float l = length(a);
    a = l > tiny ? a * (1 / l) : v3{0, -1, 0};
    v3 b = any_across(a, m - j);
    v3 c = cross(a, b);
    const v3 cols[3] = {a, b, c};
    for (int i = 0; i < 3; i++)
        store(cols[i], out + 3 * i);
}

// The rotation (column-major) that takes the rest frame to the posed one.
void rest_to_posed(const float rest[9], const float posed[9], float out[9])
{
    // posed * rest^T
    for (int col = 0; col < 3; col++)
        for (int row = 0; row < 3; row++) {
            float sum = 0;
            for (int k = 0; k < 3; k++)
                sum += posed[k * 3 + row] * rest[k * 3 + col];
            out[col * 3 + row] = sum;
        }
}

void set_bone(rider_bones& out, rider_bone bone, v3 centre, v3 translation, const float rotation[9])
{
    int b = int(bone);
    store(centre, out.centres + 3 * b);
    store(translation, out.translations + 3 * b);
    for (int k = 0; k < 9; k++)
        out.rotations[9 * b + k] = rotation[k];
}

// One limb: root r, the rest middle m0 and end e0, the end wanted e.
void pose_limb(rider_bones& out, rider_bone upper_bone, rider_bone lower_bone, v3 r, v3 m0, v3 e0, v3 e, float upper,
               float lower, v3 fallback)
{
    float hint[3], fb[3], middle[3], root[3], end[3];
    store(m0, hint);
    store(fallback, fb);
    store(r, root);
    store(e, end);
    limb_middle(root, end, upper, lower, hint, fb, middle);
    v3 m = load(middle);
    v3 toward = e - m;
    float l = length(toward);
    v3 reached = m + (l > tiny ? toward * (lower / l) : (e0 - m0) * (lower / std::fmax(length(e0 - m0), tiny)));
    float rest_frame[9], posed_frame[9], rotation[9];
    bone_frame(r, m0, e0, rest_frame);
    bone_frame(r, m, reached, posed_frame);
    rest_to_posed(rest_frame, posed_frame, rotation);
    set_bone(out, upper_bone, r, r, rotation);
    bone_frame(m0, e0, r, rest_frame);
    bone_frame(m, reached, r, posed_frame);
    rest_to_posed(rest_frame, posed_frame, rotation);
    set_bone(out, lower_bone, m0, m, rotation);
}

} // namespace

void limb_middle(const float a[3], const float b[3], float upper, float lower, const float hint[3],
                 const float fallback[3], float out[3])
{
    v3 root = load(a), end = load(b), p = load(hint) - root;
    v3 d = end - root;
    float distance = length(d);
    v3 u;
    if (distance > tiny)
        u = d * (1 / distance);
    else if (length(p) > tiny)
        u = p * (1 / length(p));
    else
        u = {0, -1, 0};
    // Between the shortest reach (the bones folded) and the longest allowed.
    float longest = limb_reach * (upper + lower), shortest = std::fabs(upper - lower);
    // Bones that cannot close up (one far longer than the other) take their
    // shortest reach even beyond the longest allowed.
    float reach = std::fmax(std::fmin(distance, longest), shortest + tiny);
    float h = (upper * upper - lower * lower + reach * reach) / (2 * reach);
    float side = std::sqrt(std::fmax(upper * upper - h * h, 0.0f));
    v3 n;
    if (!across(p, u, n))
        n = any_across(u, load(fallback));
    store(root + u * h + n * side, out);
}

void rider_rest_of(const bike_model& m, rider_rest& out)
{
    const rider_pose& p = m.pose;
    for (int k = 0; k < 2; k++)
        for (int i = 0; i < 3; i++) {
            out.hands[k][i] = p.grips[k][i] + m.fork_upper_position[i] - m.rider_position[i];
            out.feet[k][i] = p.pegs[k][i] + m.frame_position[i] - m.rider_position[i];
        }
}

void rider_bones_pose(const bike_model& m, const rider_rest& rest, const float hands[2][3], const float feet[2][3],
                      rider_bones& out)
{
    const rider_pose& p = m.pose;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    v3 hips = (load(p.hips[0]) + load(p.hips[1])) * 0.5f;
    set_bone(out, rider_bone::torso, hips, hips, identity);
    using rb = rider_bone;
    const rb upper_arms[2] = {rb::upper_arm_left, rb::upper_arm_right};
    const rb forearms[2] = {rb::forearm_left, rb::forearm_right};
    const rb thighs[2] = {rb::thigh_left, rb::thigh_right};
    const rb shins[2] = {rb::shin_left, rb::shin_right};
    for (int k = 0; k < 2; k++) {
        // Elbows bend out and down, knees forward.
        pose_limb(out, upper_arms[k], forearms[k], load(p.shoulders[k]), load(p.elbows[k]), load(rest.hands[k]),
                  load(hands[k]), p.upper_arm, p.forearm, {k == 0 ? -1.0f : 1.0f, -1, 0});
        pose_limb(out, thighs[k], shins[k], load(p.hips[k]), load(p.knees[k]), load(rest.feet[k]), load(feet[k]),
                  p.thigh, p.shin, {0, 0, -1});
    }
}
