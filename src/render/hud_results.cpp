/*
 * Turns the race's timing records into what the HUD prints: gaps between two riders, the results
 * board and the list of riders about to lap the watched one. Gaps come from the tics at which each
 * rider crossed a numbered timing position, read through results_crossing and compared by
 * results_gap. The board is built either from the running order or, once the race has them, from
 * the final results, each row getting its gap to the row above. Every function reads only the
 * race, gates and world passed in and writes into the caller's buffers, keeping no state of its
 * own.
 */
#include "render/hud_results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bike/world.h"
#include "race/timing.h"

int32_t results_crossing(const rider_timing& r, int position)
{
    return position >= 0 && size_t(position) < r.crossing_tics.count ? r.crossing_tics[size_t(position)] : -1;
}

// -0.0 is turned into +0.0 first, so a tie prints "+0.0". Places grow while the gap is under half
// a unit of the last place: 0.03 stops at two ("+0.03"), 0.004 at three ("+0.004").
void results_gap_text(double gap, char* out, size_t size)
{
    // Tenths, or more places while the gap would round to a tie (a tic is
    // 0.0078 s, so three always do).
    if (gap == 0)
        gap = 0;
    int places = 1;
    while (places < 3 && gap != 0 && std::fabs(gap) < 0.5 * std::pow(10.0, -places))
        places++;
    snprintf(out, size, "%+.*f ", places, gap);
}

double results_gap(const race_state& race, int ahead, int behind)
{
    const rider_timing& a = race.riders[ahead];
    const rider_timing& b = race.riders[behind];
    // Next positions 12 and 10 compare the crossings of position 9; a later crossing by behind
    // gives a positive gap.
    int q = (a.position < b.position ? a.position : b.position) - 1;
    int32_t ta = results_crossing(a, q), tb = results_crossing(b, q);
    if (ta < 0 || tb < 0)
        return 0;
    return (tb - ta) * tic_length;
}

namespace {

// One row of the list: a rider at its place, with the gap to the row before.
void add_row(const race_state& race, const timing_gates& t, const physics_world& w, int slot, int position,
             results_board& out)
{
    // Writes at out.count, so callers keep count under results_row_limit; a negative gap to the
    // row above becomes 0, and the best lap skips lap 1, keeping the earliest of equal times.
    results_row& r = out.rows[out.count];
    r = results_row{};
    r.slot = slot;
    r.position = position;
    const bike& b = w.bikes[slot];
    snprintf(r.number, sizeof r.number, "%s", b.world ? b.number : "");
    r.laps = timing_laps(race, t, slot);
    if (out.count > 0) {
        double gap = results_gap(race, out.rows[out.count - 1].slot, slot);
        r.gap = gap > 0 ? gap : 0;
    }
    for (int lap = 2; lap <= r.laps; lap++) {
        double time = timing_lap_time(race, t, slot, lap);
        if (time > 0 && (r.best_lap == 0 || time < r.best_lap_time)) {
            r.best_lap_time = time;
            r.best_lap = lap;
        }
    }
    r.finished = race.riders[slot].finished;
    out.count++;
}

} // namespace

void results_board_from_order(const race_state& race, const timing_gates& t, const physics_world& w,
                              results_board& out)
{
    out.final = false;
    out.count = 0;
    out.total_race_time = 0;
    out.penalty_count = 0;
    for (size_t i = 0; i < race.order.count && out.count < results_row_limit; i++)
        add_row(race, t, w, race.order[i].slot, race.order[i].position, out);
}

void results_board_from_final(const race_state& race, const timing_gates& t, const physics_world& w,
                              results_board& out)
{
    if (!race.results_final) {
        results_board_from_order(race, t, w, out);
        return;
    }
    out.final = true;
    out.count = 0;
    out.penalty_count = 0;
    // Total time runs from the gate drop to the first result's finish tic, 0 with no results. Each
    // penalty line is built in pieces, appending only while the text so far fits.
    out.total_race_time = race.results.count ? (race.results[0].finish_tic - race.drop_tic) * tic_length : 0;
    for (const result_entry& e : race.results) {
        if (out.count >= results_row_limit)
            break;
        add_row(race, t, w, e.slot, e.position, out);
        if (e.penalty <= 0 && e.lost_laps == 0)
            continue;
        char* line = out.penalties[out.penalty_count++];
        const bike& b = w.bikes[e.slot];
        int n = snprintf(line, results_penalty_size, "%3s penalized ", b.world ? b.number : "");
        if (e.lost_laps > 0 && n >= 0 && n < results_penalty_size)
            n += snprintf(line + n, size_t(results_penalty_size - n), "%d %s ", e.lost_laps,
                          e.lost_laps == 1 ? "lap" : "laps");
        if (n >= 0 && n < results_penalty_size)
            snprintf(line + n, size_t(results_penalty_size - n), "%.2f seconds for cutting track",
                     e.penalty * tic_length);
    }
}

bool results_lapping_text(const race_state& race, const timing_gates& t, const physics_world& w, int slot, char* out,
                          size_t size)
{
    constexpr int32_t window_tics = 15 * tic_rate; // the watched rider passed the place this recently
    constexpr size_t text_limit = 984;             // characters before no more riders are added
    out[0] = 0;
    int n = int(t.first_lap.count), m = int(t.normal_lap.count);
    const rider_timing& me = race.riders[slot];
    int o = me.position;
    // Gives up without normal-lap gates, before the watched rider has passed the first-lap
    // positions, with an empty running order, or when the watched rider leads.
    if (m == 0 || o < n || race.order.count == 0 || race.order[0].slot == slot)
        return false;
    int32_t my_last = results_crossing(me, o - 1);
    size_t length = 0;
    for (const running_order_entry& e : race.order) {
        if (e.slot == slot)
            break;
        const rider_timing& other = race.riders[e.slot];
        int r = other.position;
        if (r <= o)
            continue;
        // The latest position the watched rider passed at the place of the
        // other's last passed one.
        int q = r - 1 - m * ((r - o - 1) / m + 1);
        int32_t x = results_crossing(me, q), y = results_crossing(other, r - 1);
        // Skipped when the watched rider passed there more than 15 s before its own last crossing,
        // or when the other crossed it before the watched rider; d must then lie in (0, 3]
        // seconds.
        if (x < 0 || y < x || my_last - x > window_tics)
            continue;
        double d = (y - x) * tic_length;
        if (d <= 0 || d > 3 || length >= std::min(text_limit, size - 1))
            continue;
        const bike& b = w.bikes[e.slot];
        int written = snprintf(out + length, size - length, " %.5s (%.1f) ", b.world ? b.number : "", d);
        // A truncated write leaves length at size - 1, which stops further appends.
        length = std::min(length + size_t(std::max(written, 0)), size - 1);
    }
    return out[0] != 0;
}
