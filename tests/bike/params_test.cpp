/*
 * Checks how bike_params are filled from a catalogue model. bike_params_default sets the starting
 * values, then bike_apply_setup turns a rider's bike_setup into physical values, converting units
 * and clamping to ranges. Each case builds a fresh bike_setup and bike_params, so no change
 * carries over between cases.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bike/params.h"

namespace {

// Returns a reference into the catalogue, so tests that alter the model copy it first and leave
// the catalogue entry untouched.
const bike_model& yz() { return bike_catalogue()[bike_model_find_exact("yz250f(2017)")]; }

TEST(bike_params, new_bike_defaults)
{
    bike_params p;
    bike_params_default(p, yz());
    EXPECT_EQ(p.roll_damping, 60);
    // The default lock is 5 degrees in radians: 5 x pi / 180 = 0.0872665.
    EXPECT_NEAR(p.restricted_lock, 0.0872665f, 1e-7f);
    EXPECT_EQ(p.stop_wheelies, stop_wheelies_mode::front_only);
    EXPECT_FALSE(p.arcade);
    // Final drive is rear teeth over front teeth: 50 / 13 for this model.
    EXPECT_FLOAT_EQ(p.final_drive, 50.0f / 13);
    EXPECT_FLOAT_EQ(p.shock.hs_compression, 1600);
    EXPECT_FLOAT_EQ(p.shock.ls_rebound, 150);
    EXPECT_FLOAT_EQ(p.fork.spring, (335.98447f + 873.55963f) / 2);
    EXPECT_FLOAT_EQ(p.fork_air_gap, 0.4166667f);
}

TEST(bike_params, conversions_and_clamps)
{
    bike_model small = yz();
    small.front_sprocket = 12;
    struct row {
        const char* what;
        void (*change)(bike_setup& s);
        bool (*check)(const bike_params& p);
    };
    // Each row changes a few setup fields and checks the result. With the front sprocket at 12, a
    // -2 adjustment gives 10 teeth and a drive of 50 / 10 = 5, while +9 at the rear stops at 52.
    // Low-speed clicks 0, 50 and 100 map to -60, 0 and 200. A 0.25 rider share is raised to 0.33
    // and splits 4.6875 between rider and frame. A 30 mph dab speed becomes 44.
    const row rows[] = {
        {"sprocket -2 on 12 teeth", [](bike_setup& s) { s.front_sprocket_adjustment = -2; },
         [](const bike_params& p) { return p.front_teeth == 10 && std::fabs(p.final_drive - 5.0f) < 1e-6f; }},
        {"sprocket beyond its range", [](bike_setup& s) { s.rear_sprocket_adjustment = 9; },
         [](const bike_params& p) { return p.rear_teeth == 52; }},
        {"high-speed clicks 0", [](bike_setup& s) { s.fork_compression = 0; },
         [](const bike_params& p) { return p.fork.hs_compression == 15; }},
        {"high-speed clicks 100", [](bike_setup& s) { s.fork_compression = 100; },
         [](const bike_params& p) { return p.fork.hs_compression == 240; }},
        {"high-speed clicks 50", [](bike_setup& s) { s.shock_rebound = 50; },
         [](const bike_params& p) { return p.shock.hs_rebound == 600; }},
        {"low-speed clicks 0, 50, 100",
         [](bike_setup& s) {
             s.fork_slow_compression = 0;
             s.fork_slow_rebound = 50;
             s.shock_slow_compression = 100;
         },
         [](const bike_params& p) { return p.fork.ls_compression == -60 && p.fork.ls_rebound == 0 && p.shock.ls_compression == 200; }},
        {"rider mass distribution below its range", [](bike_setup& s) { s.rider_mass_distribution = 0.25; },
         [](const bike_params& p) {
             return std::fabs(p.rider_mass_distribution - 0.33f) < 1e-6f &&
                    std::fabs(p.frame_body_mass - (4.24f + 4.6875f * 0.67f)) < 1e-4f &&
                    std::fabs(p.rider_body_mass - 4.6875f * 0.33f) < 1e-4f;
         }},
        {"max dab speed in mph", [](bike_setup& s) { s.max_dab_speed = 30; },
         [](const bike_params& p) { return std::fabs(p.max_dab_speed - 44) < 1e-4f; }},
        {"max dab speed floor", [](bike_setup& s) { s.max_dab_speed = 1; },
         [](const bike_params& p) { return p.max_dab_speed == 7; }},
        {"angles in degrees, clamped", [](bike_setup& s) { s.restricted_lock = 90; s.roll_limit_angle = 90; },
         [](const bike_params& p) {
             return std::fabs(p.restricted_lock - 0.785398f) < 1e-6f && std::fabs(p.roll_limit_angle - 1.570796f) < 1e-6f;
         }},
        {"oil level and spring", [](bike_setup& s) { s.fork_oil_level = 100; s.shock_spring_rate = 150; },
         [](const bike_params& p) { return p.fork_air_gap == 0.25f && p.shock.spring == 4905.3735f; }},
    };
    // Every row is defaulted from the modified model before its setup is applied, so each check
    // sees only its own change.
    for (const row& r : rows) {
        bike_setup s;
        r.change(s);
        bike_params p;
        bike_params_default(p, small);
        bike_apply_setup(p, small, s);
        EXPECT_TRUE(r.check(p)) << r.what;
    }
}

TEST(bike_params, fewer_than_three_teeth_count_as_three)
{
    bike_model tiny = yz();
    tiny.front_sprocket = 4;
    bike_setup s;
    s.front_sprocket_adjustment = -2;
    bike_params p;
    // Here bike_apply_setup runs without bike_params_default first. Four teeth less two gives 2,
    // which is stored as is, but the final drive counts at least three teeth: 50 / 3.
    bike_apply_setup(p, tiny, s);
    EXPECT_EQ(p.front_teeth, 2);
    EXPECT_FLOAT_EQ(p.final_drive, 50.0f / 3);
}

} // namespace
