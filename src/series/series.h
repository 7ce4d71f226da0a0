// Points series: a text file that names robot riders and a run of events
// (motos) on the installed tracks, with points for finishing positions. The
// motos of a round add up to a round result, rounds award championship
// points, and the standings file beside the home folder's copy of the
// series keeps every recorded event's positions. Rider index n (after the
// n robots) is always the human player.
#pragma once

#include <cstdint>

#include "race/lines.h"
#include "util/table.h"

constexpr int series_robot_limit = 159;
constexpr int series_points_count = 40;  // finishing positions a points table covers; beyond score 0
constexpr int series_text_size = 1024;   // a quoted text: up to 1023 characters
constexpr int series_list_limit = 20;    // series offered at most
constexpr int series_gate_count = 160;   // gates of a race set-up
constexpr int series_event_limit = 4096; // events read at most: a bound on a file's size, not the count it claims

struct series_event {
    char title[series_text_size];
    char track[series_text_size]; // installed track folder, e.g. "tracks/copper_ridge"
    int minutes, laps;
    int moto_points[series_points_count];  // for finishing positions 1 ... 40
    int round_points[series_points_count]; // for round positions 1 ... 40; a first 0: the round goes on
    int positions[series_robot_limit + 1]; // 0-based finishing positions, robots then the human
    int round_positions[series_robot_limit + 1]; // 0-based, at a round's last moto; -1 elsewhere
};

struct series {
    char name[series_text_size];      // content name of the file, without '@'
    char title[series_text_size];
    char standings[series_text_size + 16]; // '@' + name + "_standings"
    int robot_count = 0;              // n
    robot_skill skill = robot_skill::expert;
    int robots[series_robot_limit];   // robot numbers (20 ... 99 in the catalogue)
    table<series_event> events;
    int completed = 0;                // events with standings
    int entered = -1;                 // the event entered and not yet recorded, -1 none
};

// Whether a track folder is installed (the series loader asks for each event).
using series_track_check = bool (*)(const char* folder, void* user);

// Reads a series file and its standings. False when the file cannot be read
// completely, has more than 159 robots or names a track that is not
// installed; the series is then not offered.
[[nodiscard]] bool series_load(series& s, const char* name, series_track_check installed, void* user);
struct content_file;
[[nodiscard]] bool series_read(series& s, content_file* f, series_track_check installed, void* user);
// The standings file's lines into the events' positions: reading stops at
// the first incomplete line (or a position outside 1 ... n + 1).
void series_read_standings(series& s, content_file* f);
void series_free(series& s);

// The start gates of the next event (completed): per gate 0 empty, 1 the
// human, 1000 + number for a robot. False when every event is done.
bool series_gate_setup(const series& s, int32_t out[series_gate_count]);

// One rider of an event's results, in result order.
struct series_finisher {
    const char* number; // the rider's number text
    bool human;         // the player at this computer
    bool counts;        // the human's place counts: final results, or finished without a penalty
};
// Records the entered event (when it is the next one): positions from the
// results walked in order (unplaced riders last), the round positions
// again, the standings file rewritten. False when there was nothing to record.
bool series_record_event(series& s, const series_finisher* order, int count);
// Every event's standings forgotten and the file rewritten.
void series_reset(series& s);
// The round positions over the completed events.
void series_round_positions(series& s);

// The standings screen's text, "\n"-ended lines: the header ("Next Event:
// ..." or "... Final Standings"), the column heads ("No.", "Total", "Rd %d"
// for the rounds of this page of eight), then one row per rider sorted by
// total (the human's number is `human_number`). False when memory runs out.
[[nodiscard]] bool series_standings_text(const series& s, const char* human_number, int page, table<char>& out);
// Rounds of the series (events whose round points start above 0).
int series_round_count(const series& s);
// A rider's championship points over the completed rounds.
int series_total(const series& s, int rider);

// The riders of a race in result order (the final results, else the running
// order) as the standings take them; the human is the rider in `human_slot`
// (-1 none). out holds race_rider_limit entries. The count.
struct race_state;
struct timing_gates;
struct physics_world;
int series_finishers_of(const race_state& race, const timing_gates& t, const physics_world& w, int human_slot,
                        series_finisher* out);
