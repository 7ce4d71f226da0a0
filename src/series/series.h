// Points series: a text file that names robot riders and a run of events
// (motos) on the installed tracks, with points for finishing positions. The
// motos of a round add up to a round result, rounds award championship
// points, and the standings file beside the home folder's copy of the
// series keeps every recorded event's positions. Rider index n (after the
// n robots) is always the human player.
#pragma once

#include <cstddef>
#include <cstdint>

#include "race/lines.h"
#include "util/table.h"

constexpr int series_robot_limit = 159;
constexpr int series_points_count = 40;  // finishing positions a points table covers; beyond score 0
constexpr int series_text_size = 1024;   // a quoted text: up to 1023 characters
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
// completely, has more than 159 robots, names a robot number that the robot
// catalogue lacks or a track that is not installed; the series is then not
// offered, and `why` (when given) says which of these it was.
[[nodiscard]] bool series_load(series& s, const char* name, series_track_check installed, void* user,
                               char* why = nullptr, size_t why_size = 0);
struct content_file;
[[nodiscard]] bool series_read(series& s, content_file* f, series_track_check installed, void* user,
                               char* why = nullptr, size_t why_size = 0);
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

// The standings as the standings screen shows them, one page of eight
// rounds: the header ("Next Event: ..." or "... Final Standings"), the
// rounds' column heads ("Rd %d"), then one row per rider sorted by total,
// higher first, then by the last round's place.
constexpr int series_rounds_per_page = 8;
struct series_standings_cell {
    char points[12]; // the round's points, "-" while it runs, "" before it begins
    char places[40]; // the motos' places: "(2-1-1)", "(3-)" while the round runs, "" before
};
struct series_standings_row {
    int rider;       // 0 ... n - 1 a robot, n the human
    char number[16]; // the robot's number, or the human's
    int total;       // championship points over the completed rounds
    series_standings_cell cells[series_rounds_per_page];
};
struct series_standings {
    char header[series_text_size + 32];
    int round_count = 0; // rounds of the series
    int page = 0;        // this page: rounds first_round ... first_round + page_rounds - 1
    int page_count = 1;  // pages of eight rounds, at least 1
    int first_round = 0, page_rounds = 0;
    char heads[series_rounds_per_page][16]; // "Rd %d"
    int row_count = 0;   // n + 1
    series_standings_row rows[series_robot_limit + 1];
};
// The standings' page (clamped to the pages there are); the human's number
// is `human_number`. Some 70 kB: callers keep one.
void series_standings_fill(const series& s, const char* human_number, int page, series_standings& out);
// A cell as one text: "%d (%d-%d-%d)" and the like, "- (%d-)", "".
void series_standings_cell_text(const series_standings_cell& c, char* out, int size);
// The standings screen's text, "\n"-ended lines: the header, the column heads
// ("No.", "Total", "Rd %d"), then the rows, laid out with spaces. False when
// memory runs out.
[[nodiscard]] bool series_standings_text(const series& s, const char* human_number, int page, table<char>& out);
// Rounds of the series (events whose round points start above 0).
int series_round_count(const series& s);
// The page of eight rounds that holds the latest round begun (0 before any).
int series_latest_page(const series& s);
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
