// How a race went for each rider, beyond its times: the seconds it spent off
// every lane of where it was, stuck, touching another bike and riding the
// wrong way, and how often it crashed. kstool race --stats prints them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bike/world.h"
#include "race/track.h"

constexpr double stats_offtrack_reach = 8;   // ft from every lane of the line position: off the track
constexpr double stats_stuck_speed = 5;      // ft/s: slower, and not crashed, counts as stuck
constexpr int stats_geometry_tics = 8;       // the lanes are measured every 8 tics

struct rider_stats {
    double offtrack = 0, stuck = 0, contact = 0, wrongway = 0; // seconds
    int crashes = 0;
    bool was_crashed = false;
    bool seen = false;        // a bike raced in the slot
    char number[rider_number_size] = {};
};

struct race_stats {
    rider_stats riders[bike_slot_count];
};

// Forgets everything: a new race.
void race_stats_begin(race_stats& s);
// One tic of the race, after the bike update: every rider between the drop
// and its finish.
void race_stats_tic(race_stats& s, const track& t, const race_state& race, const physics_world& w);
// "stats NUMBER offtrack S stuck S contact S wrongway S crashes N", a line a
// rider who raced, in slot order.
void race_stats_print(const race_stats& s, FILE* out);

// The horizontal distance from (x, z) to the nearest lane of a line
// position's slot, and the unit direction of that lane there; false when
// the slot has no lane with two samples.
bool nearest_lane(const lane_store& store, int position, double x, double z, double& distance, double& dx,
                  double& dz);
