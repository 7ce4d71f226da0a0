// Bike parameters: the rider's setup turned into the values the bike update
// works with. A bike starts with the defaults of a new bike; applying a setup
// clamps every value into its range and converts it to simulation units.
#pragma once

#include <cstdint>

#include "bike/catalogue.h"

enum class stop_wheelies_mode : uint8_t { no, yes, front_only, count };

// The setup as the menus, files and network give it (menu units: degrees,
// mph, percent clicks).
struct bike_setup {
    double leveling = 20, roll_damping = 80, roll_limit_angle = 45, roll_limit_factor = 32;
    double steering_damping = 60, steering_strength = 75, max_steering_force = 400, direct_steering = 0.125;
    double slow_damping_speed = 40, slow_damping_factor = 2;
    double land_damping_rampup = 0.0625, land_damping_falloff = 0.25, land_damping_factor = 2;
    double full_lock_speed = 10, restricted_lock_speed = 50, restricted_lock = 1;
    bool arcade = true;
    bool front_antilock = true, rear_antilock = false;
    stop_wheelies_mode stop_wheelies = stop_wheelies_mode::yes;
    bool auto_shift = true, auto_dab = true, auto_align = true;
    double auto_clutch_rpms = 5000, brake_torque = 500, rear_brake_torque = 250;
    double max_dab_speed = 60; // mph
    double front_sprocket_adjustment = 0, rear_sprocket_adjustment = 0; // teeth
    double fork_compression = 50, fork_slow_compression = 50, fork_rebound = 50, fork_slow_rebound = 50;
    double fork_spring_rate = 50, fork_preload = 50, fork_oil_level = 50;
    double shock_compression = 75, shock_slow_compression = 50, shock_rebound = 75, shock_slow_rebound = 50;
    double shock_spring_rate = 50, shock_preload = 50;
    double rider_yspring = 50, rider_ydamping = 50, rider_zspring = 50, rider_zdamping = 50;
    double rider_mass_distribution = 0.33;
};

struct suspension_params {
    float spring;          // lbf/ft
    float preload;         // ft
    float hs_compression;  // high-speed damping coefficients
    float hs_rebound;
    float ls_compression;  // low-speed offsets, lbf; may be negative
    float ls_rebound;
};

struct bike_params {
    float leveling, roll_damping;
    float roll_limit_angle;       // radians, 0..pi
    float roll_limit_factor;
    float steering_damping, steering_strength, max_steering_force;
    float direct_steering;        // share, 0..1
    float slow_damping_speed;     // ft/s
    float slow_damping_factor;
    float land_damping_rampup, land_damping_falloff; // seconds
    float land_damping_factor;
    float full_lock_speed, restricted_lock_speed;    // ft/s
    float restricted_lock;        // radians, 0..pi/4
    bool arcade;
    bool front_antilock, rear_antilock;
    stop_wheelies_mode stop_wheelies;
    bool auto_shift, auto_dab, auto_align;
    float auto_clutch_rpms;
    float brake_torque, rear_brake_torque; // lbf ft
    float max_dab_speed;          // ft/s, 7..100
    int front_teeth, rear_teeth;
    float final_drive;            // rear teeth over front teeth, each at least 3
    suspension_params fork, shock;
    float fork_air_gap;           // ft of air above the oil
    float rider_yspring, rider_ydamping, rider_zspring, rider_zdamping; // 0..1
    float rider_mass_distribution; // share of the rider's mass on the rider body, 0.33..0.5
    float frame_body_mass;        // frame plus the rest of the rider
    float rider_body_mass;
};

// A new bike before any setup (robot riders keep most of these).
void bike_params_default(bike_params& p, const bike_model& m);
// Every setup value clamped and converted, in the bike's fixed order.
void bike_apply_setup(bike_params& p, const bike_model& m, const bike_setup& s);

// The damping clicks: a high-speed coefficient is base x 2^(clicks x 0.04 - 2),
// a low-speed offset base x (clicks x 0.02 - 1).
float damping_high_speed(float base, double clicks);
float damping_low_speed(float base, double clicks);
