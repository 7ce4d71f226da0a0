// The gate passages and laps of riders, printed as they happen: what
// `kstool ride --gates` and `kstool demo --play` print.
#pragma once

#include "race/timing.h"

// Where every rider stood before a tic.
struct passage_watch {
    int position[race_rider_limit];
    int practice_laps[race_rider_limit];
};
void passage_watch_begin(passage_watch& w, const race_state& race);

// "gate P at T" for a passage of the slot's rider in the tic just run and
// "lap N time T" for a race lap it completed ("lap time T" for a practice
// lap), T in seconds; each line begins "rider I " when rider is 0 or more.
void passage_print(const passage_watch& w, const race_state& race, const timing_gates& timing, int slot, int rider);
