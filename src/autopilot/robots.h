// The robot riders: a catalogue of 80 robots, each a number, a personality,
// a bike model and four skins, and the draw that decides which robots ride
// a race. A race set-up gives every start gate a value: 0 empty, 1 a human
// rider, 2 any robot, 3 a robot on a 125 (two-stroke), 4 a robot on a 250
// (four-stroke), and 1000 + n the robot whose number is n.
#pragma once

#include <cstdint>

#include "util/mt19937.h"

constexpr int robot_count = 80;
constexpr int robot_skin_count = 4;          // rider body, rider head, bike graphics, wheels
constexpr int robot_skin_name_size = 64;
constexpr char robot_rider_name[] = "Roborider";

enum class gate_setup : int { empty = 0, human = 1, robot = 2, robot_two_stroke = 3, robot_four_stroke = 4 };
constexpr int gate_setup_named_robot = 1000; // + the robot's number

enum class personality : uint8_t { none, varo, dentry, oskel, tester, count };

struct personality_traits {
    const char* name;
    int cost_type;            // how the robot weighs lanes
    int leading_cost_type;    // ... when leading by more than the threshold
    float lead_threshold;     // seconds
    float reaction_min, reaction_max; // seconds from the gate drop to letting the clutch out
};
extern const personality_traits personality_table[int(personality::count)];

struct robot_entry {
    char number[4];      // "20" ... "99"
    personality style;
    const char* model;   // a bike name as the catalogue finds it (old names included)
    int8_t skins[robot_skin_count]; // 1..3, 0 the default
};

const robot_entry* robot_catalogue(); // robot_count entries, numbers 20 to 99 in order
// The name robot k of the catalogue races under ("Dale Kerr"): every robot's
// different, at most 12 characters, so that the ticker and the results tell
// robots apart; robot_rider_name for a k out of range.
const char* robot_name(int k);

// Robot k's own pace on a bike of this engine class ("125", "250f", ...):
// a factor near 1 on the speeds of the lines, from its personality (oskel
// pushes, dentry holds back), its bike (a 450 pulls away from a 125 on the
// straights) and the rider itself, so that a field spreads out.
float robot_pace(int k, const char* engine_class);

// A personality by name: "varo", "dentry", "oskel", "tester"; any other name
// prints "auto pilot personality '%s' not found" and gives varo.
personality personality_by_name(const char* name);

// The robots of a race in a drawn order: 0 .. 79 shuffled by the random
// numbers of the track load.
void robot_order_draw(mt19937& random, int order[robot_count]);
// The robot of the k-th robot gate (counting robot gates only, from 0) with
// the gate's set-up value: entry k of the order, after a gate that asks for a
// kind of bike or a numbered robot has had one swapped into place k from
// the entries after it. A catalogue index.
int robot_choose(int order[robot_count], int k, int setup);

// The content names of a robot's skins ("" for the default): "@rider_body-alt1.png",
// "@rider_head-alt2.png", "@<model>-alt1.png", "@wheels-alt3.png".
void robot_skin_names(const robot_entry& r, char out[robot_skin_count][robot_skin_name_size]);
