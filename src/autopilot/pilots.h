// The robot riders of a race and the learner that watches every rider: one
// record for the program, set up at every track load. Per tic, before the
// bike update, each robot turns its line into controls (robot_drive); after
// it, every rider's gate passage runs through the learner, which records the
// paths of riders who are not robots, offers them to the track's lanes and
// credits the lanes the robots rode.
#pragma once

#include <cstdint>

#include "autopilot/robots.h"
#include "race/lines.h"
#include "race/track.h"
#include "util/mt19937.h"
#include "util/table.h"

// What a robot keeps between tics (all zero when its bike is made).
struct robot_state {
    personality style = personality::none; // none: the bike is not a robot
    int robot = -1;                  // catalogue index
    table<line_point> line;          // the path the robot follows
    int target = 0;                  // the line point it heads for
    int32_t last_advance_tic = 0;    // when the target last moved on
    int recovery = 0;                // 0 normal driving, 1..3 riding back onto the line
    int lanes_picked = 0;            // also the line position of the next lane
    int32_t ring[4] = {};            // the id of the lane of line position q at q mod 4; 0 none
    float start_timer = 0;           // seconds: 0 undrawn, < 0 a blip until -value, > 0 a wait
    float smoothed_throttle = 0;
    int32_t last_lean_limit_tic = 0; // when grip last cut the lean target
    float pace = 1;                  // the robot's own speed on the line's speeds (personality, bike, rider)
    // Traffic: a lock-up with another bike (touching it, neither getting
    // anywhere) is broken by one backing off while the other rides round it.
    int32_t locked_since = -1;       // when the slow touching began; -1 none
    int32_t yield_until = 0;         // backing off until then
    int32_t pass_until = 0;          // riding round the other until then
    int pass_slot = -1;              // the bike being ridden round (or backed off from)
    float pass_side = 0;             // ft the aim is moved to the right (negative: left) while passing
    int32_t still_since = -1;        // the tic since which the bike has barely moved; -1 moving
    int32_t queued_since = -1;       // the tic since which it waits behind a standing queue; -1 not
    const char* doing = "";          // what the robot did this tic, in a word ("ride", "walk", ...)
};

// What the learner keeps of a rider between tics.
struct learner_state {
    table<line_point> buffer[2]; // line position q records into buffer q mod 2
    bool spoiled[2] = {};        // a fall or a stop spoiled that buffer's recording
};

struct pilots {
    robot_state robots[race_rider_limit];
    learner_state learners[race_rider_limit];
    mt19937 random;            // seeded at the track load; robots draw from it while riding
    int order[robot_count];    // the robots in the order this load drew them
    int robot_gates = 0;       // robot gates given a robot so far
    bool practice = false;     // every robot explores (personality "tester")
    int verbosity = 0;
    track* t = nullptr;        // the loaded track and race, while robots ride
    race_state* race = nullptr;
    physics_world* world = nullptr;
};

// The start of a track load: the random numbers seeded, the robots' order
// drawn, every robot and learner state forgotten.
void pilots_begin_load(pilots& p, uint32_t seed, bool practice, int verbosity);
// The rider of a gate whose set-up asks for a robot: the next robot of the
// order (or the one the set-up names), as a plan in `slot`. The plan's texts
// point into the catalogue.
rider_plan pilots_plan_robot(pilots& p, int slot, int setup);
// The skins of the robot planned in a slot ("" each for a slot without one).
void pilots_robot_skins(const pilots& p, int slot, char out[robot_skin_count][robot_skin_name_size]);
// After the track load: the planned robots take their personalities and the
// realign aid learns where robots head for. Riders that are not robots are
// watched by the learner.
void pilots_start(pilots& p, track& t, race_state& race, physics_world& w);
// The world is leaving the track: the robots stop riding.
void pilots_stop(pilots& p);
void pilots_free(pilots& p);

// Before the bike update: every robot's controls for this tic.
void pilots_drive(pilots& p);
// After the bike update: every rider's recording and gate passage, the
// results when a passage may have decided them, the starting gate.
void pilots_after_bikes(pilots& p);

// The robot riding a slot, nullptr when the slot holds none.
const robot_state* pilots_robot(const pilots& p, int slot);
