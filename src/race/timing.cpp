/*
 * Times riders through a track's gates by counting positions. Position p is entry p of the first
 * lap while p is below its count n, and after that entry (p - n) mod m of the normal lap of m
 * entries, so laps end at n - 1, n - 1 + m and so on. Each rider holds the position it will cross
 * next and the tic of every position it crossed, with -1 where it skipped one. timing_pass records
 * a passage, applies the finish rule and practice laps, and refreshes the running order, whose
 * update also turns a timed race into a lap count once time runs out. final_standings then charges
 * each skipped run of positions against other riders' times for the same section.
 */
#include "race/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/messages.h"

namespace {

constexpr double tic_seconds = 1.0 / 128;
constexpr int32_t tics_per_second = 128;
// 15 s is 1920 tics.
constexpr int32_t false_start_tics = 15 * tics_per_second;
// Compared with the squared distance, so no square root is taken.
constexpr float false_start_distance_squared = 9; // 3 feet from the start point
constexpr float gate_fall_acceleration = 32;     // ft/s^2 of the gate statues' fall
constexpr float gate_fall_speed_limit = 8;
// The gates change only in the 1280 tics after they open.
constexpr int32_t gate_animation_tics = 10 * tics_per_second;

int first_count(const timing_gates& t) { return int(t.first_lap.count); }
int normal_count(const timing_gates& t) { return int(t.normal_lap.count); }

int32_t crossing(const rider_timing& r, int position)
{
    return position >= 0 && size_t(position) < r.crossing_tics.count ? r.crossing_tics[size_t(position)] : -1;
}

const running_order_entry* leader(const race_state& r) { return r.order.count ? &r.order[0] : nullptr; }

void apply_race_length(race_state& r, const timing_gates& t)
{
    // A lap race already knows its length; a timed race needs a leader to measure.
    if (r.race_duration <= 0 || !leader(r))
        return;
    int n = first_count(t), m = normal_count(t);
    int lead = leader(r)->position;
    if (r.halfway_lap == laps_unknown && r.race_tic >= r.drop_tic + r.race_duration / 2)
        r.halfway_lap = lead >= n ? (lead - n) / m + 2 : 1;
    int32_t limit = r.drop_tic + r.race_duration;
    if (r.race_tic < limit)
        return;
    // Starts from the lap before the leader's, clamped between 1 and total_laps; each lap end is
    // judged by the earliest present rider to cross it, not only the leader.
    int f = std::clamp(timing_laps_at(t, lead) - 1, 1, r.total_laps);
    for (;;) {
        int end = timing_lap_end_position(t, f);
        int32_t earliest = -1;
        for (const rider_timing& rider : r.riders) {
            int32_t c = rider.present ? crossing(rider, end) : -1;
            if (c >= 0 && (earliest < 0 || c < earliest))
                earliest = c;
        }
        if (earliest < 0)
            return;
        // With extra_laps 2, a lap 4 end first crossed before the limit sets a floor of 7, and a
        // lap 5 end first crossed at or after it caps total_laps at 2 + 5 = 7; a lap end nobody
        // has crossed stops the search until a later update.
        if (earliest >= limit) {
            r.total_laps = std::min(r.total_laps, r.extra_laps + f);
            return;
        }
        r.total_laps = std::max(r.total_laps, r.extra_laps + f + 1);
        f++;
    }
}

void finish_rule(race_state& r, const timing_gates& t, rider_timing& rider)
{
    const running_order_entry* first = leader(r);
    int last_end = timing_lap_end_position(t, r.total_laps);
    // Called only at a lap end: a rider finishes on reaching total_laps, or at any lap end once
    // the total is known and the leader has crossed the last lap's end.
    if ((first && r.total_laps < laps_unknown && first->position > last_end) ||
        timing_laps_at(t, rider.position) >= r.total_laps)
        rider.finished = true;
}

// In practice every lap is timed over the same positions: from the first
// lap's line to the end of the second lap, then back to the first lap's line.
void practice_lap(const timing_gates& t, rider_timing& rider)
{
    int n = first_count(t), m = normal_count(t);
    // Only the crossing that brings the rider to position n + m, the end of the second lap,
    // counts.
    if (rider.position != n + m)
        return;
    rider.practice_laps++;
    bool whole = true;
    // A lap is whole only when every position from n - 1 through n + m - 1 was crossed; with n =
    // 3, m = 4 that is positions 2 to 6.
    for (int p = n - 1; p <= n + m - 1; p++)
        whole = whole && crossing(rider, p) >= 0;
    rider.last_practice_whole = whole;
    if (whole) {
        double lap = (crossing(rider, n + m - 1) - crossing(rider, n - 1)) * tic_seconds;
        rider.last_practice_lap = lap;
        if (lap > 0 && (rider.best_practice_lap <= 0 || lap < rider.best_practice_lap))
            rider.best_practice_lap = lap;
    }
    // The rider goes back to cross position n - 1 again, and crossings from it on are dropped, so
    // every practice lap is timed over the same positions.
    rider.position = n - 1;
    if (rider.crossing_tics.count > size_t(n - 1))
        rider.crossing_tics.count = size_t(n - 1);
}

bool order_before(const running_order_entry& a, const running_order_entry& b)
{
    // More positions come first, then the earlier last crossing, then the lower slot, so no two
    // distinct entries tie.
    if (a.position != b.position)
        return a.position > b.position;
    if (a.last_tic != b.last_tic)
        return a.last_tic < b.last_tic;
    return a.slot < b.slot;
}

// The rider's time for the positions from `from` to `to` (from -1: the start),
// or -1 when it did not cross every one of them.
double section_time(const rider_timing& rider, int from, int to)
{
    for (int p = std::max(from, 0); p <= to; p++)
        if (crossing(rider, p) < 0)
            return -1;
    // The result is in tics; from -1 measures from tic 0 rather than from the drop.
    return double(crossing(rider, to) - (from < 0 ? 0 : crossing(rider, from)));
}

// A reference time for a section: what the other riders took for it, at the
// same place of every lap past the first.
double reference_time(const race_state& r, const timing_gates& t, int from, int to)
{
    int n = first_count(t), m = normal_count(t);
    double sum = 0;
    int riders = 0;
    for (const running_order_entry& e : r.order) {
        const rider_timing& rider = r.riders[e.slot];
        double time = -1;
        if (from < n) {
            time = section_time(rider, from, to);
        } else {
            // Past the first lap, the section is moved to its place in the first normal lap and
            // averaged over every lap the rider has recorded through its end.
            int start = n + (from - n) % m, length = to - from;
            double lap_sum = 0;
            int laps = 0;
            for (int s = start; size_t(s + length) < rider.crossing_tics.count; s += m) {
                double one = section_time(rider, s, s + length);
                if (one >= 0) {
                    lap_sum += one;
                    laps++;
                }
            }
            if (laps > 0)
                time = lap_sum / laps;
        }
        if (time >= 0) {
            sum += time;
            riders++;
        }
    }
    // The average runs over every rider in the order, the one being charged included, plus one
    // second (128 tics); when no rider covers the section it is 61 s, or 7808 tics.
    return (riders ? sum / riders : 60 * tics_per_second) + tics_per_second;
}

} // namespace

int timing_entry(const timing_gates& t, int position)
{
    int n = first_count(t), m = normal_count(t);
    // Negative positions, and tracks without both laps, map to entry 0.
    if (position < 0 || n == 0 || m == 0)
        return 0;
    return position < n ? t.first_lap[size_t(position)] : t.normal_lap[size_t((position - n) % m)];
}

int timing_entry_gate(const timing_gates& t, int position)
{
    int e = timing_entry(t, position);
    // Entries at or above pass_only_entry carry an offset; removing it gives the gate index.
    return e >= pass_only_entry ? e - pass_only_entry : e;
}

bool timing_is_lap_end(const timing_gates& t, int position)
{
    int n = first_count(t), m = normal_count(t);
    // With n = 3 and m = 4, the lap ends are positions 2, 6 and 10.
    return m > 0 && position + 1 - n >= 0 && (position + 1 - n) % m == 0;
}

int timing_lap_end_position(const timing_gates& t, int lap) { return first_count(t) - 1 + (lap - 1) * normal_count(t); }

int timing_laps_at(const timing_gates& t, int position)
{
    int n = first_count(t), m = normal_count(t);
    // Laps from the positions crossed: with n = 3 and m = 4, positions 3 to 6 give 1 and position
    // 7 gives 2.
    return position < n || m == 0 ? 0 : (position - n) / m + 1;
}

int timing_line_entries(const table<int>& lap)
{
    int count = 0;
    for (int e : lap)
        count += e < pass_only_entry;
    return count;
}

int32_t race_choose_drop_tic(mt19937& random)
{
    uint32_t r = mt19937_next(random) >> 1; // 31 bits
    // 31 bits over 2^30 give 0 to just under 2 s, so the drop falls 13 to 15 s in: 1664 to 1919
    // tics after truncation.
    return int32_t((13 + r * (1.0 / 1073741824)) * tics_per_second);
}

void race_reset(race_state& r, int32_t race_duration, int32_t extra_laps, mt19937& random)
{
    // race_free also clears gates and lines, which race_place_riders sets again.
    race_free(r);
    r.race_tic = 0;
    r.drop_tic = race_choose_drop_tic(random);
    r.drop_delay = 0;
    r.race_duration = race_duration;
    r.extra_laps = extra_laps;
    if (race_duration <= 0) {
        // A lap race knows its halfway lap at once: 5 laps give 3. A timed race leaves both
        // unknown for apply_race_length.
        r.total_laps = extra_laps;
        r.halfway_lap = (extra_laps + 1) / 2;
    } else {
        r.total_laps = r.halfway_lap = laps_unknown;
    }
    r.results_final = false;
    for (rider_timing& rider : r.riders)
        rider = rider_timing{};
}

void race_free(race_state& r)
{
    for (rider_timing& rider : r.riders)
        table_free(rider.crossing_tics);
    table_free(r.order);
    table_free(r.results);
    r.gates = nullptr;
    r.lines = nullptr;
}

void rider_set_present(race_state& r, int slot, bool present)
{
    rider_timing& rider = r.riders[slot];
    // Freed first, because the reset below drops the table without releasing it.
    table_free(rider.crossing_tics);
    rider = rider_timing{};
    rider.present = present;
}

void timing_set_crossing(race_state& r, int slot, int position, int32_t tic)
{
    rider_timing& rider = r.riders[slot];
    while (rider.crossing_tics.count <= size_t(position))
        if (!table_push(rider.crossing_tics, int32_t(-1)))
            return;
    rider.crossing_tics[size_t(position)] = tic;
}

void timing_set_position(race_state& r, int slot, int position)
{
    rider_timing& rider = r.riders[slot];
    // Moving back clears finished; crossings at and past the new position are dropped by
    // shortening count, keeping the table's memory.
    if (position < rider.position)
        rider.finished = false;
    rider.position = position;
    if (rider.crossing_tics.count > size_t(position))
        rider.crossing_tics.count = size_t(position);
}

int timing_laps(const race_state& r, const timing_gates& t, int slot) { return timing_laps_at(t, r.riders[slot].position); }

double timing_lap_time(const race_state& r, const timing_gates& t, int slot, int lap)
{
    const rider_timing& rider = r.riders[slot];
    if (lap < 0)
        lap = timing_laps(r, t, slot);
    if (lap < 1 || lap > timing_laps(r, t, slot))
        return 0;
    // Lap 1 runs from the drop tic and later laps from the previous lap end's crossing; a missing
    // crossing gives 0.
    int32_t start = lap == 1 ? r.drop_tic : crossing(rider, timing_lap_end_position(t, lap - 1));
    int32_t end = crossing(rider, timing_lap_end_position(t, lap));
    if (start < 0 || end < 0)
        return 0;
    return (end - start) * tic_seconds;
}

double timing_best_lap(const race_state& r, const timing_gates& t, int slot)
{
    double best = 0;
    for (int lap = 2; lap <= timing_laps(r, t, slot); lap++) {
        double time = timing_lap_time(r, t, slot, lap);
        if (time > 0 && (best == 0 || time < best))
            best = time;
    }
    return best;
}

int timing_pass(race_state& r, const timing_gates& t, int slot, float x, float z)
{
    rider_timing& rider = r.riders[slot];
    // Finished riders are no longer timed, and a track without gates or laps times nobody.
    if (rider.finished || t.gates.count == 0 || t.first_lap.count == 0 || t.normal_lap.count == 0)
        return -1;
    int p = rider.position;
    // Looks from three positions back to two ahead; a gate is entered within its radius and on the
    // side its direction points to.
    for (int q = std::max(p - 3, 0); q <= p + 2; q++) {
        const timing_gate& g = t.gates[size_t(timing_entry_gate(t, q))];
        float dx = x - g.centre[0], dz = z - g.centre[2];
        bool in = dx * dx + dz * dz <= g.radius * g.radius && dx * g.direction[0] + dz * g.direction[2] >= 0;
        if (in) {
            // An earlier position already crossed is passed over, but an earlier skipped one can
            // still be taken, and the position then becomes q + 1.
            if (q < p && crossing(rider, q) >= 0)
                continue;
            timing_set_crossing(r, slot, q, r.race_tic);
            rider.position = q + 1;
            if (timing_is_lap_end(t, q)) {
                finish_rule(r, t, rider);
                if (r.practice && rider.local)
                    practice_lap(t, rider);
            }
            // Once the results are final, the order is frozen.
            if (!r.results_final)
                running_order_update(r, t);
            return q;
        }
        // Positions beyond a lap end the rider has not crossed are not searched, so the line
        // cannot be skipped.
        if (timing_is_lap_end(t, q) && crossing(rider, q) < 0)
            return -1;
    }
    return -1;
}

void running_order_update(race_state& r, const timing_gates& t)
{
    r.order.count = 0;
    for (int slot = 0; slot < race_rider_limit; slot++) {
        const rider_timing& rider = r.riders[slot];
        if (!rider.present)
            continue;
        // last is the tic of the last position crossed, or 0 when there is none or that one was
        // skipped.
        int32_t last = rider.position > 0 ? crossing(rider, rider.position - 1) : 0;
        // A failed push leaves the order partial, unsorted and without the race length applied.
        if (!table_push(r.order, running_order_entry{slot, rider.position, last < 0 ? 0 : last}))
            return;
    }
    std::sort(r.order.begin(), r.order.end(), order_before);
    apply_race_length(r, t);
}

int32_t cutting_penalty(const race_state& r, const timing_gates& t, int slot)
{
    const rider_timing& rider = r.riders[slot];
    double penalty = 0;
    int32_t a = 0;
    int skipped = 0;
    for (int j = 0; size_t(j) < rider.crossing_tics.count; j++) {
        int32_t c = rider.crossing_tics[size_t(j)];
        if (c < 0) {
            skipped++;
            continue;
        }
        if (skipped > 0) {
            // The skipped positions end at j - 1, so the section runs from the last one crossed to
            // j; a cut that took 1500 tics against a reference of 2000 adds 500. a starts at 0, so
            // skips at the start count from tic 0, and skips with no later crossing cost nothing.
            double d = reference_time(r, t, j - skipped - 1, j);
            if (c - a < d)
                penalty += d - (c - a);
        }
        skipped = 0;
        a = c;
    }
    return int32_t(std::lround(penalty));
}

void penalty_charge(result_entry& record, int32_t penalty, int32_t best, int first, int normal)
{
    // Without a timed lap nothing measures a lap: the penalty stays time.
    if (best > 0 && normal > 0)
        while (penalty > best && record.position > first) {
            // Whole best laps become lost laps while the penalty exceeds one: with penalty 20000,
            // best 7680, n = 3, m = 4, position 11 goes to 7 and then 3, two laps are lost, and
            // the 4640 tics left are added to finish_tic.
            record.position -= normal;
            penalty -= best;
            record.lost_laps++;
        }
    record.finish_tic += penalty;
    record.penalty = penalty;
}

void final_standings(const race_state& r, const timing_gates& t, table<result_entry>& out)
{
    out.count = 0;
    int n = first_count(t), m = normal_count(t);
    for (const running_order_entry& e : r.order) {
        result_entry record = {e.slot, e.position, e.last_tic, 0, 0};
        // The best lap in tics, only after two laps; otherwise 0, and the whole penalty stays
        // time.
        int32_t best = timing_laps(r, t, e.slot) >= 2
                           ? int32_t(std::lround(timing_best_lap(r, t, e.slot) * tics_per_second))
                           : 0;
        penalty_charge(record, cutting_penalty(r, t, e.slot), best, n, m);
        if (!table_push(out, record))
            return;
    }
    // Sorted again with finish_tic in place of the last crossing, so lost laps and added time can
    // reorder the riders.
    std::sort(out.begin(), out.end(), [](const result_entry& a, const result_entry& b) {
        return order_before({a.slot, a.position, a.finish_tic}, {b.slot, b.position, b.finish_tic});
    });
}

void race_format_text(int32_t race_duration, int32_t extra_laps, char* out, size_t size)
{
    // One of a thing is said in the singular: "1 lap", "1 minute".
    auto laps = [](int32_t n) { return n == 1 ? "lap" : "laps"; };
    if (race_duration < 1) {
        snprintf(out, size, "%d %s", int(extra_laps), laps(extra_laps));
        return;
    }
    // Minutes are rounded: 38400 tics are 5 minutes, and with 1 extra lap the text is "5 minutes +
    // 1 lap".
    int minutes = int(std::lround(race_duration * tic_seconds / 60));
    const char* minute_word = minutes == 1 ? "minute" : "minutes";
    if (extra_laps < 1)
        snprintf(out, size, "%d %s", minutes, minute_word);
    else
        snprintf(out, size, "%d %s + %d %s", minutes, minute_word, int(extra_laps), laps(extra_laps));
}

void start_place(const timing_gates& t, int k, float extent, float& x, float& z, float& angle)
{
    int s = int(t.starts.count);
    if (s == 0) {
        // Without start positions, riders stand in a row 5 apart from the middle of the ground.
        x = extent / 2 + 5.0f * float(k);
        z = extent / 2;
        angle = 0;
        return;
    }
    const start_position& p = t.starts[size_t(k % s)];
    // Rider k takes position k mod s in row k / s: with s = 4 and k = 5 it uses position 1, set
    // 10.625 along the start angle; the 0.0625 keeps even the first row off the position itself.
    float row = float(k / s) + 0.0625f;
    angle = p.angle;
    x = p.position[0] + row * 10 * std::sin(p.angle);
    z = p.position[2] + row * 10 * std::cos(p.angle);
}

bool false_start_check(race_state& r, int slot, float x, float z)
{
    rider_timing& rider = r.riders[slot];
    // Only an online local rider is checked, once, and only up to the drop.
    if (!r.online || !rider.local || rider.false_start_penalty > 0 || r.race_tic > r.drop_tic)
        return false;
    float dx = x - rider.start_point[0], dz = z - rider.start_point[2];
    if (dx * dx + dz * dz < false_start_distance_squared)
        return false;
    // The time left to the drop plus 15 s: moving 256 tics early costs 2176.
    rider.false_start_penalty = (r.drop_tic - r.race_tic) + false_start_tics;
    message_show("15 second false start penalty");
    return true;
}

void start_gates_update(race_state& r, timing_gates& t, const int32_t* touched_tics)
{
    int32_t open = r.drop_tic + r.drop_delay;
    if (r.race_tic > open + gate_animation_tics)
        return;
    for (size_t i = 0; i < t.starts.count; i++) {
        start_position& s = t.starts[i];
        if (r.race_tic < open) {
            s.raise = 1;
            s.speed = 0;
        } else if (touched_tics && touched_tics[i] == r.race_tic) {
            s.speed = 0;
        } else {
            // Speed grows 0.25 per tic up to 8, and raise falls by speed / 128 each tic: from rest
            // a gate is down after 32 tics, a quarter second.
            s.speed = std::min(s.speed + gate_fall_acceleration * float(tic_seconds), gate_fall_speed_limit);
            s.raise = std::max(s.raise - s.speed * float(tic_seconds), 0.0f);
        }
    }
}

int start_flagger_frame(const race_state& r, float walk_duration)
{
    double s = r.race_tic * tic_seconds;
    // Frames follow seconds since tic 0, not since the drop: 0 before 5.1 s, 1 to 5.4 s, 2 to 6 s,
    // 3 while walking, then 4.
    return s < 5.1 ? 0 : s < 5.4 ? 1 : s < 6 ? 2 : s < 6 + walk_duration ? 3 : 4;
}

int finish_flagger_frame(const race_state& r, const timing_gates& t)
{
    const running_order_entry* first = leader(r);
    int n = first_count(t), m = normal_count(t);
    if (!first || m == 0)
        return 0;
    int lead = first->position;
    // A lap counts once its end is the next position to cross: with n = 3 and m = 4, leader
    // positions 2 to 5 give 1 and position 6 gives 2.
    int laps = lead + 1 < n ? 0 : (lead + 1 - n) / m + 1;
    int total = r.total_laps;
    bool time_up = r.race_duration > 0 && r.race_tic >= r.drop_tic + r.race_duration;
    // Once time is up and the leader is about to cross that lap's end, the total is capped at it
    // even before apply_race_length has done so.
    if (time_up && lead == timing_lap_end_position(t, laps))
        total = std::min(total, r.extra_laps + laps);
    // 3 when the counted lap reaches the total, 2 one lap before, 1 on the halfway lap, 0
    // otherwise.
    if (total <= laps)
        return 3;
    if (total - 1 == laps)
        return 2;
    if (r.halfway_lap == laps)
        return 1;
    return 0;
}
