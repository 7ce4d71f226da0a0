// The stock tracks' robot lines, seeded from each track's design: a few
// lanes across the track (one family at each offset from the centre line,
// and from every few start positions of the gate into them), sampled every
// 32 tics along a speed profile a rider could hold. Corners are taken at the
// speed the surface's grip allows for the lane's radius, the bike gathers
// speed at about half a g and brakes at most of a g, reaches each jump's lip
// at its design take-off speed and flies the design's flight (negative
// speed in the air). Frame heights are the ground's plus the bike's ride
// height. Novice and amateur robots ride the same lanes slower.
#pragma once

#include <array>
#include <vector>

#include "race/lines.h"
#include "stock/track_builder.h"

struct course_gate {
    double x, z;   // centre
    double dx, dz; // direction of travel
    double radius;
};

struct course_jump {
    double s;         // the lip, feet along the centre line
    double slope;     // of the lip, rise over run
    double speed;     // design take-off speed, ft/s
};

struct course {
    std::vector<path_sample> path; // the closed centre line, about 0.5 ft apart, s from 0
    double length = 0;             // of the loop
    std::vector<course_gate> gates; // in lap order; both laps pass every gate once
    std::vector<double> starts[2];  // x and z of the start positions
    double start_heading[2] = {0, -1}; // x and z of the way the start positions face
    bool start_on_loop = false;    // the start line lies across the track (else in an area beside it)
    std::vector<double> offsets;   // of the lane families from the centre line, ft (+ right)
    std::vector<course_jump> jumps;
    std::vector<std::array<double, 3>> rough; // s from, s to, highest speed: whoops and rollers
    double grip = 1;               // the track surface's friction
    // The ground: samples row by row, side x side, spacing feet apart.
    const float* heights = nullptr;
    int side = 0;
    double spacing = 1;
};

// The lines file of a skill for the course, at a host path.
[[nodiscard]] bool stock_write_lines(const course& c, robot_skill skill, const char* path);

// The courses of the stock tracks.
const course& stock_practice_course();
const course& stock_ridge_course();
const course& stock_arena_course();

// The designed lap time of a course's middle lane at a skill, seconds: what
// the robots ride towards.
double stock_course_lap(const course& c, robot_skill skill);
