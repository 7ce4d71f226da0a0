// The end of a race: once every rider is done, the running order becomes the
// final results (cutting penalties charged, whole best laps taken where a
// penalty exceeds one), written to "@results.txt" in the home folder.
#pragma once

#include <cstdint>

#include "bike/world.h"
#include "race/timing.h"
#include "util/table.h"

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

// Appends a printf-formatted piece of text (at most 1,023 characters) to out,
// as the results and the standings build their text. False when memory runs
// out or the format fails.
[[gnu::format(printf, 2, 3)]] bool text_appendf(table<char>& out, const char* format, ...);
