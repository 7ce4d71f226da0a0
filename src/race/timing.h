// Timing gates and lap scoring. A track's gates are passed in the order of
// two lap sequences: the first lap (N entries) and the normal lap (M entries),
// repeated. A rider's timing position is the next entry to pass; position p
// means entry first[p] for p < N, else normal[(p - N) mod M]. The last entry
// of each lap is its finish line. All race times are counted in tics.
#pragma once

#include <cstdint>

#include "util/mt19937.h"
#include "util/table.h"

struct content_file;

constexpr int timing_gate_limit = 1024;
constexpr int lap_entry_limit = 1024;
constexpr int start_position_limit = 160;
constexpr int pass_only_entry = 100000; // entries from here on: passed like any other, but not a line position
constexpr int race_rider_limit = 160;
constexpr int32_t laps_unknown = 1000000;
constexpr int race_name_size = 256; // file names of a gate statue

struct timing_gate {
    float centre[3];
    float direction[3]; // of travel; only x and z count
    float radius;       // horizontal, feet
    int warning;        // a course flagger warns of a rider down at this gate; per frame
};

struct start_position {
    float position[3];
    float angle; // radians, -pi..pi; the rider faces (sin a, cos a) in (x, z)
    char model[race_name_size], texture[race_name_size], shape[race_name_size]; // the gate statue; "" none
    float raise;  // 1 up .. 0 down
    float speed;  // of the fall, per second
    int statue;   // index of its gate statue, -1 none
};

struct timing_gates {
    table<timing_gate> gates;
    table<int> first_lap;  // N entries
    table<int> normal_lap; // M entries
    table<start_position> starts;
};

struct rider_timing {
    bool present;           // a bike races in this slot
    bool local;             // ridden by the player at this computer
    bool robot;             // ridden by the auto pilot
    bool replayed;          // posed from recorded states (a demo's or a remote rider)
    int position;           // the next entry to pass
    table<int> crossing_tics; // per position: the race tic of its crossing, -1 none
    bool finished;
    int32_t false_start_penalty; // tics left holding the rider at the gate
    float start_point[3];   // where the rider was placed at the gate
    double last_practice_lap, best_practice_lap; // seconds; 0 none
    bool last_practice_whole; // the last practice lap passed every position of its range
    int practice_laps;      // practice laps completed (timed or not)
};

struct running_order_entry {
    int slot;
    int position;
    int32_t last_tic; // of the last passed position, 0 none
};

// A rider's place in the final results.
struct result_entry {
    int slot;
    int position;       // timing position, less the laps a penalty took
    int32_t finish_tic; // of the last passed position (0 none), plus the penalty charged as time
    int32_t penalty;    // tics added for cutting
    int lost_laps;      // whole best laps the penalty took instead
};

struct race_state {
    int32_t race_tic;      // tics since the track was loaded
    int32_t drop_tic;      // the gate drops
    int32_t drop_delay;    // extra tics before the gate statues fall (watching a server's race)
    int32_t race_duration; // tics of the time limit; 0 for laps only
    int32_t extra_laps;    // laps after the time limit, or the laps of a race of laps only
    int32_t halfway_lap, total_laps;
    bool online;
    bool results_final;    // the standings are decided: the order no longer changes
    bool practice;         // loaded without race parameters: every lap is a practice lap
    rider_timing riders[race_rider_limit];
    table<running_order_entry> order;
    table<result_entry> results; // the final results, once results_final
    const timing_gates* gates = nullptr; // the loaded track's, once riders are placed
    const struct lane_store* lines = nullptr; // its lanes, likewise
    // Whether a rider still rides, which keeps the results from being final.
    // Without it: a rider who is neither finished nor replayed. The frame
    // adds its rule for replayed riders (their recording still runs).
    bool (*still_riding)(const race_state& r, int slot, void* user) = nullptr;
    void* still_riding_user = nullptr;
};

// --- The file ---

// Reads a timing_gates file. The number of gates, 0 when the file is broken
// (the reason logged) or has none; start positions read before a fault stay.
int timing_gates_read(timing_gates& t, content_file* f, int verbosity);
// The editor's save, written under a temporary name and renamed into place.
[[nodiscard]] bool timing_gates_write(const timing_gates& t, const char* folder);
// The same text into the file named, with no renaming.
[[nodiscard]] bool timing_gates_write_file(const timing_gates& t, const char* name);
void timing_gates_free(timing_gates& t);

// --- Sequences ---

int timing_entry(const timing_gates& t, int position); // E(p), the raw entry
int timing_entry_gate(const timing_gates& t, int position); // the gate of E(p)
bool timing_is_lap_end(const timing_gates& t, int position);
int timing_lap_end_position(const timing_gates& t, int lap); // lap 1, 2, ...
int timing_laps_at(const timing_gates& t, int position);     // laps completed at a position
// Ordinary (line) entries of the first and of the normal lap.
int timing_line_entries(const table<int>& lap);

// --- The race ---

// At track load: everything cleared, lengths from the race parameters, the
// drop tic from the random numbers (13 to 15 seconds).
void race_reset(race_state& r, int32_t race_duration, int32_t extra_laps, mt19937& random);
void race_free(race_state& r);
int32_t race_choose_drop_tic(mt19937& random);

void rider_set_present(race_state& r, int slot, bool present);
void timing_set_crossing(race_state& r, int slot, int position, int32_t tic);
void timing_set_position(race_state& r, int slot, int position);
int timing_laps(const race_state& r, const timing_gates& t, int slot);
// Seconds of lap `lap` (1 = the first, from the drop); a negative lap is the
// last completed one. 0 when it has no time.
double timing_lap_time(const race_state& r, const timing_gates& t, int slot, int lap);
// The shortest timed lap from the second on, 0 when none.
double timing_best_lap(const race_state& r, const timing_gates& t, int slot);

// The gate passage of one rider for this tic, at the horizontal position of
// its main body: the timing position passed, -1 none.
int timing_pass(race_state& r, const timing_gates& t, int slot, float x, float z);
void running_order_update(race_state& r, const timing_gates& t);

int32_t cutting_penalty(const race_state& r, const timing_gates& t, int slot);
// A cutting penalty of `penalty` tics against a rider's best lap of `best`
// tics (0 none): while the penalty exceeds the best lap and the record is
// beyond the first lap's end, one normal lap of `normal` positions is taken
// in place of a best lap's time; what remains is added to the finish tic.
void penalty_charge(result_entry& record, int32_t penalty, int32_t best, int first, int normal);
// The final order: cutting penalties turned into lost laps, then added as time.
void final_standings(const race_state& r, const timing_gates& t, table<result_entry>& out);

// "%d laps", "%d minutes" or "%d minutes + %d laps".
void race_format_text(int32_t race_duration, int32_t extra_laps, char* out, size_t size);

// Where rider k stands at the start: its start position and row, or a line
// across the middle of the ground without a starting gate.
void start_place(const timing_gates& t, int k, float extent, float& x, float& z, float& angle);

// Online: a local rider who leaves its start point before the drop is held.
// True in the tic the penalty is given ("15 second false start penalty").
bool false_start_check(race_state& r, int slot, float x, float z);

// The starting-gate statues: up until the drop, then falling unless a bike
// holds them (touched_tic == race_tic).
void start_gates_update(race_state& r, timing_gates& t, const int32_t* touched_tics);

// Flagger frames: the start flagger 0..4 (t1..t5), the finish flagger 0..3.
int start_flagger_frame(const race_state& r, float walk_duration);
int finish_flagger_frame(const race_state& r, const timing_gates& t);
