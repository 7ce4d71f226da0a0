/*
 * Prints timing events for one rider slot as a race advances. passage_watch_begin records each
 * slot's position and practice lap count. passage_print compares the race with that record and
 * prints a gate crossing, plus a lap time when one was completed. passage_print never updates the
 * watch, so the caller must refresh it with passage_watch_begin between calls.
 */
#include "kstool/passages.h"

#include <cstdio>

namespace {

constexpr double tics_per_second = 128;

// A negative rider prints no prefix.
void prefix(int rider)
{
    if (rider >= 0)
        printf("rider %d ", rider);
}

} // namespace

void passage_watch_begin(passage_watch& w, const race_state& race)
{
    for (int slot = 0; slot < race_rider_limit; slot++) {
        w.position[slot] = race.riders[slot].position;
        w.practice_laps[slot] = race.riders[slot].practice_laps;
    }
}

void passage_print(const passage_watch& w, const race_state& race, const timing_gates& timing, int slot, int rider)
{
    const rider_timing& r = race.riders[slot];
    // Converts race tics to seconds: a race_tic of 640 prints 5.0000.
    double t = double(race.race_tic) / tics_per_second;
    // In practice every lap is timed over the same positions, so a completed
    // practice lap has put the rider back on the line.
    if (r.practice_laps != w.practice_laps[slot]) {
        prefix(rider);
        // A completed practice lap is reported as the last gate, indexed from first-lap gates plus
        // normal-lap gates minus one.
        printf("gate %d at %.4f\n", int(timing.first_lap.count + timing.normal_lap.count) - 1, t);
        if (r.last_practice_lap > 0) {
            prefix(rider);
            printf("lap time %.4f\n", r.last_practice_lap);
        }
        return;
    }
    // Prints only when the position changed since the watch was taken, the position is 1-based and
    // within crossing_tics, and its crossing happened on this very tic.
    if (r.position == w.position[slot] || r.position < 1 || size_t(r.position - 1) >= r.crossing_tics.count ||
        r.crossing_tics[size_t(r.position - 1)] != race.race_tic)
        return;
    prefix(rider);
    printf("gate %d at %.4f\n", r.position - 1, t);
    int laps = timing_laps(race, timing, slot);
    // A lap line appears only outside practice, and only when the lap count now exceeds the count
    // at the watched position.
    if (!race.practice && laps > timing_laps_at(timing, w.position[slot])) {
        prefix(rider);
        printf("lap %d time %.4f\n", laps, timing_lap_time(race, timing, slot, laps));
    }
}
