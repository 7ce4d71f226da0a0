// What `kstool race` and `kstool learn` share: a whole race run headless on
// a track with robots from the gate (and optionally a rider of our own from
// a controls file), tic after tic in the game's order, until the results are
// final or a limit of race time passes.
#pragma once

#include "autopilot/pilots.h"
#include "bike/world.h"
#include "kstool/controls_file.h"
#include "kstool/ground_marks.h"
#include "kstool/kstool.h"
#include "kstool/race_stats.h"
#include "race/track.h"

struct race_run_options {
    const char* track = nullptr;
    int robots = 9;
    int laps = 5;            // a race of laps when minutes is 0
    double minutes = 0;      // a timed race (plus laps when both are given)
    robot_skill skill = robot_skill::expert;
    const char* player = nullptr; // controls file of a local rider in the last gate
    const char* setup = nullptr;  // the local rider's setup file
    const char* record = nullptr; // demo to write
    bool learn = false;
    bool stats = false;      // race: --stats, every rider's stats kept
    bool episodes = false;   // race: --episodes, the spells stuck or the wrong way kept too
    double seconds = 1200;   // race time after which the run stops
    ground_marks_options ground; // race: --erode, --profile, --marks, --render
    // A race set-up of 160 gates (0 empty, 1 the player, 2 ... 4 a robot,
    // 1000 + n the robot numbered n) in place of `robots` robots in the first
    // gates and the player after them; the player's gate stays empty
    // without `player`.
    const int32_t* gates = nullptr;
};

struct race_run {
    track* t = nullptr;
    race_state* race = nullptr;
    physics_world* world = nullptr;
    pilots* robots = nullptr;
    int player_slot = -1;
    bool final = false;      // the results became final before the limit
    double race_seconds = 0; // race time run
    bool any_nan = false;    // a bike left the finite numbers
    ground_marks_run* marks = nullptr; // roost, treadmarks and erosion of the run
    race_stats* stats = nullptr; // the riders' stats, with the option
};

// Parses the options the two commands share (track, --robots, --laps,
// --minutes, --skill, --seconds; race: --player, --setup, --record, --learn).
// 0, or the exit status of the message printed. `extra` handles a command's
// own options: the number of arguments it took, 0 when it is not its, -1 on
// an error it reported.
int race_run_parse(const kstool_command& c, int argc, char** argv, race_run_options& o,
                   int (*extra)(int argc, char** argv, int i, void* user), void* user);

// Loads the track (once: later runs of the same track load it again with
// the lines as learnt) and runs one race. 0, or the exit status of the
// message printed.
int race_run_once(const kstool_command& c, const race_run_options& o, race_run& run);
// The race's ground at the end (the options' profile, counts and picture),
// around the rider last in the running order. 0 or the failure's status.
int race_run_ground(const kstool_command& c, race_run& run);
// Frees the track, the world and the robots.
void race_run_close(race_run& run);

// "novice", "amateur" or "expert"; false for anything else.
bool robot_skill_by_name(const char* name, robot_skill& out);
