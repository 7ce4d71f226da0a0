// Ground surfaces: what a tile of ground is made of. Grip, rolling resistance,
// roost, treadmarks and erosion per surface number, as a track's `tileinfo`
// (or the older `texturelist`) declares them.
#pragma once

#include <cstdint>

constexpr int surface_limit = 256;
constexpr int surface_points = 8;        // friction and rolling-resistance points
constexpr int roost_type_limit = 4;
constexpr int treadmark_type_limit = 8;
constexpr int erode_limit_count = 8;
// Feet: erode_radius and erode_inner_radius are capped here as they are read,
// so that one event's kernels stay within a few thousand samples.
constexpr float erode_radius_limit = 16;
constexpr int surface_name_size = 48;    // 47 characters and the zero
constexpr int surface_path_size = 128;   // texture content paths
constexpr float empty_friction_speed = 1048576; // 2^20: an unused friction point
constexpr float least_roll_speed = 9.5367431640625e-07f; // 2^-20, so that 0 marks an unused point

struct roost_type {
    int mode;               // 0 none, 1 roost, 2 splash
    char texture[surface_path_size];
    float count, dig, slip_threshold;
    float slow_angle, fast_angle; // radians
    float slow_speed, fast_speed; // ft/s
    float size, grow, drag, vscale, randomize;
    uint8_t r, g, b, a;
    int8_t fade_r, fade_g, fade_b, fade_a; // change per tic
};

struct treadmark_type {
    char texture_name[surface_path_size]; // "" none; the image is loaded with the treadmarks
    float atlas_rect[4];    // u0, v0, u1, v1 of its picture in the treadmark atlas
    float size, aspect, spacing, offset;
    float slip_threshold, speed_threshold;
    int front;              // -1 both wheels
    int defined;
};

struct erode_record {
    float depth, lower, upper, displacement, radius, inner_depth, inner_radius;
    float min_slope, max_slope, off_speed, on_speed, slip_lower, slip_upper;
    float slip_base_scale, slip_scale, downhill_scale;
    float limit_depth[erode_limit_count];
    float limit_value2[erode_limit_count];
    float limit_value3[erode_limit_count];
    float project_to_ground, lateral_scale, front_scale;
    int limit_count;
};

struct surface {
    char name[surface_name_size];
    char texture[surface_path_size];     // the ground texture
    float friction_coef[surface_points];
    float friction_speed[surface_points]; // sorted; empty points at 2^20
    int slip_function;                    // 0, 1 or 2
    float roll_resist[surface_points][2];
    float roll_speed[surface_points];     // sorted; empty points at 0
    int friction_count, roll_count;       // points given
    roost_type roost_types[roost_type_limit];
    int roost_count;
    treadmark_type treadmark_types[treadmark_type_limit];
    int treadmark_count;
    erode_record erode;
};

void surface_defaults(surface& s);

// Reading a tileinfo: a working record that each keyword changes and addtile
// commits as the next surface. Warnings are logged and reading goes on.
struct tileinfo_reader {
    surface* surfaces; // surface_limit records to fill
    int count;         // committed so far
    surface working;
    bool full;         // 256 committed: later lines are not read
};

void tileinfo_begin(tileinfo_reader& r, surface* surfaces);
void tileinfo_line(tileinfo_reader& r, const char* line);

// One line of a texturelist defines the next surface; false for a blank line.
bool texturelist_line(surface& s, const char* line);

// A surface every lookup can use when a file defines none.
void surface_fallback(surface& s);
