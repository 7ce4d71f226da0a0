// Racing lines: the lanes a track's robots ride. A lane is a short path
// recorded from a rider between two consecutive line positions of the lap,
// one sample every 32 tics. The line positions are the ordinary (not
// pass-only) entries of the lap sequences: C of the first lap, then K of the
// normal lap, and line position q rides store slot q for q < C, else
// C + (q - C) mod K. Each slot keeps up to 45 lanes with the counters the
// learner fills; the analysis chains the lanes into the fastest first lap and
// the fastest lap that repeats, for three ways of weighing a lane's failures.
// Times are in tics, lengths in feet.
#pragma once

#include <cstdint>
#include <iterator>

#include "race/timing.h"
#include "util/table.h"

constexpr int lanes_per_slot = 45;
constexpr int32_t lane_time_unset = 1000000;   // best times before any run
constexpr int32_t lane_unusable = 1000000;     // the cost of a lane that cannot be advised
constexpr int64_t chain_unreachable = 100000000;
constexpr int lane_sample_limit = 65536;       // samples one lane may hold
constexpr int lane_tics_per_sample = 32;
constexpr int cost_type_count = 3;             // the analysed types; type 3 explores
constexpr int cost_type_explore = 3;
constexpr int32_t lane_failure_tics = 640;     // 5 s: what a failure weighs
constexpr int lane_rating_reach = 8;           // line positions the look-ahead chains

enum class robot_skill : uint8_t { novice, amateur, expert, count };
constexpr const char* robot_skill_names[] = {"novice", "amateur", "expert"};
static_assert(std::size(robot_skill_names) == size_t(robot_skill::count));

// One sample of a lane or of a robot's line (20 bytes on disk as five floats).
struct line_point {
    float x, y, z; // the frame body's position
    float speed;   // the frame's |v|, ft/s; negative when neither tyre touched
    float lean;    // the lean angle, radians, positive leaning left
};
static_assert(sizeof(line_point) == 20);

struct lane {
    table<line_point> samples;   // empty: the lane is free
    int32_t best_a, best_b;      // the recording ride's times a and b
    int32_t runs;                // robot runs credited
    int32_t robot_best_a, robot_best_b; // the lowest credited robot times
    int32_t sum_a, sum_b;        // sums of the credited robot times a and b
    int32_t failures;            // robot runs that failed
    int32_t id;                  // given when loaded or recorded (1, 2, ...); 0 none
    int32_t last_picked_tic;     // a robot picked it or a lane ending beside it; memory only
};

struct lane_store {
    int first = 0, normal = 0;        // C and K; 0 and 0: the track has no store
    lane* lanes = nullptr;            // (C + K) slots of lanes_per_slot
    int32_t* chosen[cost_type_count] = {}; // per slot, the analysed lane's id; 0 no advice
    uint8_t* connects = nullptr;      // per slot: [j][k] lane j continues into lane k of the next
    int32_t last_id = 0;              // the id counter
    int64_t first_lap_cost[cost_type_count] = {}, normal_lap_cost[cost_type_count] = {}; // tics
    uint32_t generation = 1;          // grows whenever a lane changes
    // The look-ahead ratings per slot and cost type (4 of them, exploration
    // included), kept until the store's generation moves on.
    float* ratings = nullptr;         // [slot][type][lane]
    uint32_t* rated = nullptr;        // [slot][type]: the generation they were worked out in; 0 never
};

// --- The store ---

// Room for the line positions of the gates (ordinary entries of each lap),
// every lane empty. False when the gates have no laps or memory runs out.
[[nodiscard]] bool lines_create(lane_store& s, const timing_gates& t);
void lines_free(lane_store& s);
// Every lane emptied, the advice and the id counter forgotten.
void lines_clear(lane_store& s);
bool lines_exist(const lane_store& s);
int lines_positions(const lane_store& s);          // C + K
int lines_slot_of(const lane_store& s, int position); // the store slot of a line position
lane* lines_slot(lane_store& s, int slot);           // its lanes_per_slot lanes
const lane* lines_slot(const lane_store& s, int slot);
// The line position of timing position p: the ordinary entries among its
// first p entries (later laps repeat the normal lap).
int line_position_at(const timing_gates& t, int timing_position);
void lane_empty(lane& l);
// A lane's samples replaced by a copy of these, its counters reset, a new id.
[[nodiscard]] bool lane_record(lane_store& s, lane& l, const line_point* samples, size_t count);
// A lane changed: its connections and the cached ratings are worked out anew.
void lines_lane_changed(lane_store& s, int slot);

// --- The file ---

// Reads "lines_<skill>" of the track folder into the store (the file of a
// different gate layout is ignored). False when there is no usable file.
bool lines_load(lane_store& s, const char* folder, robot_skill skill, int verbosity);
// "Remembering lines": the non-empty lanes written to the home folder's copy
// of the track, under a temporary name renamed into place; then the store is
// cleared. False when the file could not be written (the store is cleared all
// the same).
bool lines_save(lane_store& s, const char* folder, robot_skill skill);
// The file's text from a stream (what lines_load does after opening it).
struct content_file;
bool lines_read(lane_store& s, content_file* f, int verbosity);
[[nodiscard]] bool lines_write(const lane_store& s, content_file* f);

// --- Analysis ---

// "Analyzing lines": pruning of crowded first-lap slots, then for the three
// cost types the chained first and normal laps and the chosen lanes.
void lines_analyze(lane_store& s, int verbosity);
// Tics, lane_unusable when the lane cannot be advised for the type.
int32_t lane_cost(const lane& l, int type);
// Whether lane k (of the next position) continues lane j's last arc.
bool lanes_connect(const lane& j, const lane& k);
// 0 .. 1: how the fastest chain over the next positions from lane `index` at
// the line position compares with the best one (1 the best).
float lane_rating(lane_store& s, int position, int type, int index);
// The pruning rule's worst lane of a slot, -1 when the rule names none.
int lines_worst_lane(const lane* slot);
// The victim score of the learner and the pruning rule, integer tics.
int64_t lane_score(const lane& l);

// The centre of the x-z circle through three points; three points on a line
// put it a million times |p1 p2| away along the perpendicular of p1 p2.
void circle_centre(const line_point& p1, const line_point& p2, const line_point& p3, double& ox, double& oz);

// Where a fallen human rider is turned towards: the point four samples after
// the nearest point of the best lane (the one with samples and the lowest
// recorded time) of the section the rider is in, going on into the next
// section. False when the section has no lane.
bool lines_realign_point(const lane_store& s, int position, const double at[3], double out[3]);
