// How a race went for each rider, beyond its times: the seconds it spent off
// every lane of where it was, stuck, touching another bike and riding the
// wrong way, and how often it crashed. kstool race --stats prints them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "autopilot/pilots.h"
#include "bike/world.h"
#include "race/track.h"
#include "util/table.h"

constexpr double stats_offtrack_reach = 8;   // ft from every lane of the line position and the next: off the track
constexpr double stats_stuck_speed = 5;      // ft/s: slower, and not crashed, counts as stuck
constexpr int stats_geometry_tics = 8;       // the lanes are measured every 8 tics

constexpr int32_t episode_gap_tics = 128;     // stuck or wrong way again within 1 s: the same episode

// A spell of one rider stuck or riding the wrong way, for finding out why.
struct race_episode {
    int slot = 0;
    bool wrongway = false;      // else stuck
    int32_t first = 0, last = 0; // tics after the drop
    double seconds = 0;         // counted within it
    int position = 0;           // the timing position where it began
    int target = -1;            // a robot's target then, and its line's length
    int line_count = 0;
    double x = 0, z = 0, distance = 0; // where it began, and the distance to the nearest lane
    char doing[48] = {};        // what a robot did during it, the words in order of first sight
};

struct rider_stats {
    double offtrack = 0, stuck = 0, contact = 0, wrongway = 0; // seconds
    int crashes = 0;
    bool was_crashed = false;
    bool seen = false;        // a bike raced in the slot
    char number[rider_number_size] = {};
    race_episode open[2];     // stuck, wrong way: the episode going on
    bool is_open[2] = {};
};

struct race_stats {
    rider_stats riders[bike_slot_count];
    bool episodes = false;        // keep the episodes
    table<race_episode> done;     // ... ended ones, in order of their end
};

// Forgets everything: a new race.
void race_stats_begin(race_stats& s);
// One tic of the race, after the bike update: every rider between the drop
// and its finish.
// The robots' own state goes into the episodes when `robots` is given.
void race_stats_tic(race_stats& s, const track& t, const race_state& race, const physics_world& w,
                    const pilots* robots);
// "stats NUMBER offtrack S stuck S contact S wrongway S crashes N", a line a
// rider who raced, in slot order.
void race_stats_print(const race_stats& s, FILE* out);
// The episodes of at least 1 s stuck or 0.5 s the wrong way, in order of
// their start: "episode NUMBER stuck|wrongway S from T0 to T1 position P
// at X Z off D target K of N doing WORDS".
void race_stats_print_episodes(race_stats& s, FILE* out);
void race_stats_free(race_stats& s);

// The horizontal distance from (x, z) to the nearest lane of a line
// position's slot, and the unit direction of that lane there; false when
// the slot has no lane with two samples.
bool nearest_lane(const lane_store& store, int position, double x, double z, double& distance, double& dx,
                  double& dz);
