// Laying a track into a height field from a description of its shape: a
// closed centre line of straight legs joined by round corners, a profile of
// jumps, whoops and rollers along it, berms in the corners, and the ground
// around it. Arithmetic is + - * / and sqrt only (with sine and cosine from
// their series), so every machine makes the same bytes.
#pragma once

#include <array>
#include <vector>

#include "stock/stock_tracks.h"

// sin and cos of x (radians, |x| <= 8) from their series.
double series_sin(double x);
double series_cos(double x);

struct path_sample {
    double x, z;   // on the centre line
    double tx, tz; // unit direction of travel
    double s;      // feet from the start of the loop
    int leg;       // the straight leg, or the corner after it
    bool corner;
    double turn;   // +1 right turn, -1 left, 0 straight
};

// A corner point of the centre line and the radius of the arc that rounds it.
struct waypoint {
    double x, z;
    double radius;
    double bank;   // cross slope of the corner's surface, outside up (berm); negative: off-camber
};

// Along-the-line shapes, placed at `at` feet from the start of a leg.
enum class feature_kind { kicker_double, table_top, step_up, whoops, rollers, hill };

struct feature {
    feature_kind kind;
    int leg;
    double at;          // feet along the leg where the shape begins
    double speed;       // design take-off speed for jumps, ft/s
    double lip_slope;   // take-off face slope at the lip (rise over run)
    double height;      // take-off height (jumps), bump height (whoops, rollers, hill)
    double land_height; // landing top (doubles, step-ups)
    double deck;        // table-top deck length, feet
    int count;          // whoops and rollers
    double spacing;     // between bumps
};

// Where a jump's take-off and landing lie along the leg, as laid. The landing
// is a face, a flat top (a table's deck, a double's landing deck or a
// step-up's upper deck) and a down-slope as steep as the flight comes down.
struct jump_layout {
    int leg;
    double lip_at;          // feet along the leg of the lip
    double lip_height, lip_slope, speed;
    double face_top_at;     // the landing's flat top starts here
    double land_top_at;     // its down-slope starts here
    double land_top_height;
    double land_slope;      // of the down-slope (fall over run)
    double land_end_at;     // where the down-slope meets the ground
};

// A jump designed for its take-off speed: the ramp starts `at` feet along.
jump_layout jump_design(feature_kind kind, double at, double speed, double lip_slope, double height,
                        double land_height);
// The jump's height at u feet along (take-off, landing and whatever is between).
double jump_height(const jump_layout& j, feature_kind kind, double at, double u);

// The landing surface's height at x feet past the lip, from the top's start
// to the down-slope's end; below the top elsewhere.
double jump_landing_height(const jump_layout& j, double x);

struct track_shape {
    int size_shift;
    float spacing;
    std::vector<waypoint> corners; // the loop, in riding order; legs run from corner i to i + 1
    double width;                  // of the track, feet
    double shoulder;               // the track's edges ease into the ground over this
    std::vector<feature> features;
    double start_width;            // leg 0 is this wide at its start ...
    double start_taper_at;         // ... up to here, then narrows to `width` over 60 ft
    // The ground around the track: smooth hills (x, z, radius, height).
    std::vector<std::array<double, 4>> hills;
};

struct laid_track {
    std::vector<path_sample> path;
    std::vector<jump_layout> jumps;
    std::vector<double> leg_start;  // s at the start of each leg's straight part
    std::vector<double> leg_length; // of each straight part
    std::vector<float> heights;     // samples row by row
    std::vector<float> lateral;     // signed distance of each sample from the centre line (huge: far away)
    std::vector<float> along;       // s of the nearest centre-line point of each sample
    double length;                  // of the loop
};

// Lays the shape; the jumps' landings are placed where the design speed
// carries the rider.
[[nodiscard]] bool track_lay(const track_shape& shape, laid_track& out);

// The profile's height at s (feet along the loop) without the ground and berms.
// bumps false leaves out the whoops and rollers.
double track_profile(const track_shape& shape, const laid_track& laid, double s, bool bumps = true);

// Height of the ballistic flight of a take-off at distance x past the lip.
double flight_height(const jump_layout& j, double x, double speed);

// The stock race tracks as laid, for the tests that check them.
const track_shape& stock_copper_ridge_shape();
const laid_track& stock_copper_ridge_laid();
const track_shape& stock_harbor_arena_shape();
const laid_track& stock_harbor_arena_laid();
