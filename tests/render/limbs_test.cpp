// The rider's limbs: the middle joint of two bones from the root to the end,
// and the bones that pose the rider models.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/catalogue.h"
#include "render/limbs.h"

namespace {

float distance(const float a[3], const float b[3])
{
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Where a bone puts a model point.
void apply(const rider_bones& b, rider_bone bone, const float p[3], float out[3])
{
    int i = int(bone);
    const float* r = b.rotations + 9 * i;
    float d[3] = {p[0] - b.centres[3 * i], p[1] - b.centres[3 * i + 1], p[2] - b.centres[3 * i + 2]};
    for (int k = 0; k < 3; k++)
        out[k] = r[k] * d[0] + r[3 + k] * d[1] + r[6 + k] * d[2] + b.translations[3 * i + k];
}

TEST(limbs, the_middle_joint_keeps_both_bone_lengths_while_the_end_is_within_reach)
{
    const float fallback[3] = {0, 0, -1};
    struct row {
        float a[3], b[3], upper, lower, hint[3];
    } rows[] = {
        {{0, 0, 0}, {1.5f, 0, 0}, 0.9f, 1.15f, {0.5f, -1, 0}},
        {{0, 0, 0}, {0, -2, 0.5f}, 1.328f, 1.701f, {0, -1, -1}},
        {{1, 2, 3}, {1.3f, 2.2f, 3.1f}, 1, 1, {2, 2, 3}}, // nearly folded
    };
    for (const row& r : rows) {
        float m[3];
        limb_middle(r.a, r.b, r.upper, r.lower, r.hint, fallback, m);
        EXPECT_NEAR(distance(r.a, m), r.upper, 1e-4f);
        EXPECT_NEAR(distance(m, r.b), r.lower, 1e-4f);
    }
}

TEST(limbs, degenerate_limbs_stay_finite)
{
    const float fallback[3] = {0, 0, -1};
    struct row {
        const char* what;
        float a[3], b[3], upper, lower, hint[3];
    } rows[] = {
        {"the ends coincide", {1, 1, 1}, {1, 1, 1}, 0.9f, 1.15f, {1, 0, 1}},
        {"ends and hint coincide", {1, 1, 1}, {1, 1, 1}, 0.9f, 1.15f, {1, 1, 1}},
        {"closer than the bones' difference", {0, 0, 0}, {0.1f, 0, 0}, 0.5f, 2, {0, 1, 0}},
        {"the hint in line with the limb", {0, 0, 0}, {1, 0, 0}, 0.9f, 1.15f, {3, 0, 0}},
        {"far out of reach", {0, 0, 0}, {100, 0, 0}, 0.9f, 1.15f, {0, -1, 0}},
        {"a bone of length 0", {0, 0, 0}, {0.5f, 0, 0}, 0, 1, {0, -1, 0}},
    };
    for (const row& r : rows) {
        float m[3];
        limb_middle(r.a, r.b, r.upper, r.lower, r.hint, fallback, m);
        EXPECT_TRUE(finite3(m)) << r.what;
        EXPECT_NEAR(distance(r.a, m), r.upper, 1e-3f) << r.what;
    }
    // Out of reach the limb stretches to 95 % and no further.
    float m[3];
    const float a[3] = {0, 0, 0}, b[3] = {100, 0, 0}, hint[3] = {0, -1, 0};
    limb_middle(a, b, 1, 1, hint, fallback, m);
    EXPECT_NEAR(m[0], 0.95f, 1e-4f);
    EXPECT_LT(m[1], 0);
}

// Over every catalogue model's rider, with the hands and feet where the
// simulation puts them (the rest, a body leaning back, a foot reaching down):
// the posed hands reach the points within 1e-3 ft, nothing is NaN, and at
// rest every bone stays as the model was made.
TEST(limbs, the_posed_hands_and_feet_reach_their_points)
{
    for (int i = 0; i < bike_model_count; i++) {
        const bike_model& m = bike_catalogue()[i];
        rider_rest rest;
        rider_rest_of(m, rest);
        struct pose {
            const char* what;
            float shift[3];  // of the hands and feet against the rest
            float foot_down; // the left foot lower by this
        } poses[] = {{"rest", {0, 0, 0}, 0}, {"leaning back", {0, 0.15f, -0.2f}, 0}, {"foot down", {0, 0, 0}, 0.15f}};
        for (const pose& p : poses) {
            float hands[2][3], feet[2][3];
            for (int s = 0; s < 2; s++)
                for (int k = 0; k < 3; k++) {
                    hands[s][k] = rest.hands[s][k] + p.shift[k];
                    feet[s][k] = rest.feet[s][k] + p.shift[k] - (s == 0 && k == 1 ? p.foot_down : 0);
                }
            rider_bones b;
            rider_bones_pose(m, rest, hands, feet, b);
            for (float v : b.rotations)
                ASSERT_TRUE(std::isfinite(v)) << m.name << " " << p.what;
            const rider_bone fore[2] = {rider_bone::forearm_left, rider_bone::forearm_right};
            const rider_bone shin[2] = {rider_bone::shin_left, rider_bone::shin_right};
            for (int s = 0; s < 2; s++) {
                float hand[3], foot[3];
                apply(b, fore[s], rest.hands[s], hand);
                apply(b, shin[s], rest.feet[s], foot);
                EXPECT_LT(distance(hand, hands[s]), 1e-3f) << m.name << " " << p.what << " hand " << s;
                EXPECT_LT(distance(foot, feet[s]), 1e-3f) << m.name << " " << p.what << " foot " << s;
            }
            if (p.shift[1] != 0 || p.foot_down != 0)
                continue;
            for (int k = 0; k < rider_bone_count; k++)
                for (int e = 0; e < 9; e++) {
                    EXPECT_NEAR(b.rotations[9 * k + e], e % 4 == 0 ? 1 : 0, 2e-3f) << m.name << " bone " << k;
                }
        }
    }
}

} // namespace
