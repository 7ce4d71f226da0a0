/*
 * Builds a bike's bike_params from its model and the player's setup. bike_params_default resets
 * the record and fills in fixed defaults, with springs and preloads at the middle of the model's
 * ranges. bike_apply_setup overwrites those values from a setup, clamping each one and turning
 * click counts into damping through damping_high_speed and damping_low_speed. Both finish with
 * set_sprockets and set_masses, which derive the final drive and body masses from the model.
 */
#include "bike/params.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degrees = pi / 180;
// 22/15 ft/s per mph.
constexpr double mph = 22.0 / 15; // ft/s
constexpr int least_teeth = 3;

float clamped(double v, double lo, double hi) { return float(std::clamp(v, lo, hi)); }

// Percent clicks as a share of a range, 0..1.
double share(double percent) { return std::clamp(percent / 100, 0.0, 1.0); }

// Example: lo 10, hi 20 at 50 % gives 15. Percentages outside 0..100 clamp to the ends.
float between(float lo, float hi, double percent) { return float(lo + share(percent) * (hi - lo)); }

// The distribution, clamped to 0.33..0.5, is the share of rider mass put on the rider body; the
// rest joins the frame, so the total is kept. Example: rider 160, 0.4 gives a rider body of 64 and
// adds 96 to the frame.
void set_masses(bike_params& p, const bike_model& m, double distribution)
{
    p.rider_mass_distribution = clamped(distribution, 0.33, 0.5);
    p.frame_body_mass = m.frame_mass + m.rider_mass * (1 - p.rider_mass_distribution);
    p.rider_body_mass = m.rider_mass * p.rider_mass_distribution;
}

void set_sprockets(bike_params& p, const bike_model& m, double front_adjustment, double rear_adjustment)
{
    // Each sprocket moves by at most ±2 teeth and is floored. The ratio counts each side as at
    // least 3 teeth, so it can never divide by zero. Example: 13 and 50 with front +1 gives 50/14.
    p.front_teeth = int(std::floor(m.front_sprocket + std::clamp(front_adjustment, -2.0, 2.0)));
    p.rear_teeth = int(std::floor(m.rear_sprocket + std::clamp(rear_adjustment, -2.0, 2.0)));
    p.final_drive = float(std::max(p.rear_teeth, least_teeth)) / float(std::max(p.front_teeth, least_teeth));
}

} // namespace

float damping_high_speed(float base, double clicks)
{
    // 2^(0.04c - 2), clamped to 0.25..4: 0 clicks gives a quarter, 50 gives the base, 100 gives
    // four times.
    double factor = std::clamp(std::pow(2.0, clicks * 0.04 - 2), 0.25, 4.0);
    return float(base * factor);
}

float damping_low_speed(float base, double clicks)
{
    // 0.02c - 1, clamped to -1..1: 0 clicks gives -base, 50 gives 0, 100 gives base.
    double factor = std::clamp(clicks * 0.02 - 1, -1.0, 1.0);
    return float(base * factor);
}

void bike_params_default(bike_params& p, const bike_model& m)
{
    // Reset first so every field not set below gets its declared default.
    p = bike_params{};
    p.roll_damping = 60;
    p.leveling = 20;
    p.roll_limit_angle = float(pi / 4);
    p.roll_limit_factor = 10;
    p.steering_damping = 45;
    p.steering_strength = 75;
    p.max_steering_force = 400;
    p.direct_steering = 1;
    p.slow_damping_speed = 0;
    p.slow_damping_factor = 1;
    p.land_damping_rampup = 0.0625f;
    p.land_damping_falloff = 0.25f;
    p.land_damping_factor = 2;
    p.auto_clutch_rpms = 5000;
    p.brake_torque = 250;
    p.rear_brake_torque = 250;
    p.max_dab_speed = 30;
    p.full_lock_speed = 10;
    p.restricted_lock_speed = 50;
    p.restricted_lock = float(5 * degrees);
    p.arcade = false;
    p.front_antilock = true;
    p.rear_antilock = false;
    p.stop_wheelies = stop_wheelies_mode::front_only;
    p.auto_align = true;
    p.auto_shift = false;
    p.auto_dab = false;
    // High-speed damping at the base matches 50 clicks of damping_high_speed; the two zeros match
    // 50 clicks of damping_low_speed.
    p.fork = {between(m.fork_spring_min, m.fork_spring_max, 50),
              between(m.fork_preload_min, m.fork_preload_max, 50),
              m.fork_hs_compression,
              m.fork_hs_rebound,
              0,
              0};
    p.fork_air_gap = m.fork_air_gap_min_oil;
    // Twice the base high-speed damping is what damping_high_speed gives at 75 clicks.
    p.shock = {between(m.shock_spring_min, m.shock_spring_max, 50),
               between(m.shock_preload_min, m.shock_preload_max, 50),
               m.shock_hs_compression * 2,
               m.shock_hs_rebound * 2,
               0,
               m.shock_ls_rebound};
    p.rider_yspring = 0.5f;
    p.rider_zspring = 0.5f;
    p.rider_ydamping = 0.75f;
    p.rider_zdamping = 0.75f;
    set_sprockets(p, m, 0, 0);
    set_masses(p, m, 0.33);
}

void bike_apply_setup(bike_params& p, const bike_model& m, const bike_setup& s)
{
    // Every numeric setup value is clamped. Angles arrive in degrees and are stored in radians.
    p.leveling = clamped(s.leveling, 0, 100);
    p.roll_damping = clamped(s.roll_damping, 0, 100);
    p.roll_limit_angle = clamped(s.roll_limit_angle * degrees, 0, pi);
    p.roll_limit_factor = clamped(s.roll_limit_factor, 0, 64);
    p.steering_damping = clamped(s.steering_damping, 0, 100);
    p.steering_strength = clamped(s.steering_strength, 0, 100);
    p.max_steering_force = clamped(s.max_steering_force, 0, 1000);
    p.arcade = s.arcade;
    p.front_antilock = s.front_antilock;
    p.rear_antilock = s.rear_antilock;
    p.stop_wheelies = s.stop_wheelies;
    p.auto_shift = s.auto_shift;
    p.auto_dab = s.auto_dab;
    p.auto_align = s.auto_align;
    p.direct_steering = clamped(s.direct_steering, 0, 1);
    p.slow_damping_speed = clamped(s.slow_damping_speed, 0, 100);
    p.slow_damping_factor = clamped(s.slow_damping_factor, 1, 10);
    p.land_damping_rampup = clamped(s.land_damping_rampup, 0, 0.5);
    p.land_damping_falloff = clamped(s.land_damping_falloff, 0, 0.5);
    p.land_damping_factor = clamped(s.land_damping_factor, 1, 3);
    p.full_lock_speed = clamped(s.full_lock_speed, 1, 100);
    p.restricted_lock_speed = clamped(s.restricted_lock_speed, 1, 100);
    p.restricted_lock = clamped(s.restricted_lock * degrees, 0, pi / 4);
    p.auto_clutch_rpms = clamped(s.auto_clutch_rpms, 0, 5000);
    p.brake_torque = clamped(s.brake_torque, 0, 500);
    p.rear_brake_torque = clamped(s.rear_brake_torque, 0, 500);
    // mph converted to ft/s before clamping, so 20 mph gives about 29.3 ft/s, and anything under
    // about 4.8 mph becomes 7.
    p.max_dab_speed = clamped(s.max_dab_speed * mph, 7, 100);
    set_sprockets(p, m, s.front_sprocket_adjustment, s.rear_sprocket_adjustment);

    // Click counts go through the damping curves applied to the model's base values.
    p.fork.hs_compression = damping_high_speed(m.fork_hs_compression, s.fork_compression);
    p.fork.ls_compression = damping_low_speed(m.fork_ls_compression, s.fork_slow_compression);
    p.fork.hs_rebound = damping_high_speed(m.fork_hs_rebound, s.fork_rebound);
    p.fork.ls_rebound = damping_low_speed(m.fork_ls_rebound, s.fork_slow_rebound);
    p.fork.spring = between(m.fork_spring_min, m.fork_spring_max, s.fork_spring_rate);
    p.fork.preload = between(m.fork_preload_min, m.fork_preload_max, s.fork_preload);
    p.fork_air_gap = between(m.fork_air_gap_min_oil, m.fork_air_gap_max_oil, s.fork_oil_level);

    p.shock.hs_compression = damping_high_speed(m.shock_hs_compression, s.shock_compression);
    p.shock.ls_compression = damping_low_speed(m.shock_ls_compression, s.shock_slow_compression);
    p.shock.hs_rebound = damping_high_speed(m.shock_hs_rebound, s.shock_rebound);
    p.shock.ls_rebound = damping_low_speed(m.shock_ls_rebound, s.shock_slow_rebound);
    p.shock.spring = between(m.shock_spring_min, m.shock_spring_max, s.shock_spring_rate);
    p.shock.preload = between(m.shock_preload_min, m.shock_preload_max, s.shock_preload);

    // Setup percentages become shares of 0..1.
    p.rider_yspring = clamped(s.rider_yspring * 0.01, 0, 1);
    p.rider_zspring = clamped(s.rider_zspring * 0.01, 0, 1);
    p.rider_ydamping = clamped(s.rider_ydamping * 0.01, 0, 1);
    p.rider_zdamping = clamped(s.rider_zdamping * 0.01, 0, 1);
    set_masses(p, m, s.rider_mass_distribution);
}
