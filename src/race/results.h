// The end of a race: once every rider is done, the running order becomes the
// final results (cutting penalties charged, whole best laps taken where a
// penalty exceeds one), written to "@results.txt" in the home folder, and
// the rows of the results table the HUD shows.
#pragma once

#include <cstdint>

#include "bike/world.h"
#include "race/timing.h"
#include "util/table.h"

constexpr int result_text_size = 32;

// The running order and race length again; then, when no rider still rides,
// the final results, "@results.txt" (when the winner has finished) and the
// final flag. Nothing once the results are final. The track folder names the
// track in the file; riders' numbers and bikes come from the world.
void results_rebuild(race_state& r, const timing_gates& t, const physics_world& w, const char* folder);

// The text of "@results.txt" with the given line ends ("\r\n" in the file),
// for the finished riders of the final results. False when memory runs out.
[[nodiscard]] bool results_text(const race_state& r, const timing_gates& t, const physics_world& w,
                                const char* folder, const char* line_end, table<char>& out);
// The seconds since 1970 the results are dated with: SOURCE_DATE_EPOCH when
// set (reproducible runs), else the clock.
int64_t results_date();

// One row of the results table.
struct result_row {
    int slot;
    char position[result_text_size];  // "%d"
    char number[result_text_size];    // "%3s"
    char laps[result_text_size];      // "L%d"
    char gap[result_text_size];       // "%7.3f" seconds behind the rider in front
    char best_time[result_text_size]; // "%d:%02d.%03d"
    char best_lap[result_text_size];  // "(%d)"
};

struct results_screen {
    bool shown = false;          // the leader has finished
    bool final = false;
    const char* title = "";      // "Final Results" or "Unofficial Results"
    table<result_row> rows;      // final: every rider; unofficial: the finished ones
    char total[64] = "";         // "Total Race Time: %d:%02d.%03d" with final results, else ""
    table<char> penalties;       // one "\n"-ended line per penalised rider (final results)
};
// Fills the screen from the race; free it with results_screen_free.
void results_screen_build(results_screen& s, const race_state& r, const timing_gates& t, const physics_world& w);
void results_screen_free(results_screen& s);
