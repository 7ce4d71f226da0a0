/*
 * Measures each rider's race from the drop, tic by tic: seconds stuck, touching another bike, off
 * the lanes and moving against them, plus a crash count. With episodes on, it also collects the
 * spells stuck or going the wrong way. race_stats_begin clears the block, race_stats_tic runs once
 * per tic after the bikes update, and race_stats_print and race_stats_print_episodes report at the
 * end; the latter closes any spell still open before sorting. nearest_lane gives the distance to,
 * and direction of, the lanes of a line position, and feeds both the off-track and wrong-way
 * tests.
 */
#include "kstool/race_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One tic of race time at 128 tics a second.
constexpr double tic_seconds = 1.0 / 128;

// The squared horizontal distance from (x, z) to the segment a b, and where
// along it the nearest point lies (0 .. 1).
double segment_squared(const line_point& a, const line_point& b, double x, double z, double& u)
{
    // This projects the point onto the segment and clamps the result to the ends; a zero-length
    // segment gives u 0 and the distance to a. With a (0,0), b (10,0) and the point (15,3), u is
    // 1.5 clamped to 1, so the result is 5² + 3² = 34.
    double sx = double(b.x) - a.x, sz = double(b.z) - a.z, px = x - a.x, pz = z - a.z;
    double n = sx * sx + sz * sz;
    u = n > 0 ? std::fmin(std::fmax((px * sx + pz * sz) / n, 0), 1) : 0;
    double ex = px - u * sx, ez = pz - u * sz;
    return ex * ex + ez * ez;
}

// Spells shorter than these thresholds are dropped when they close, not printed.
constexpr double episode_least_stuck = 1;     // s: shorter spells are not printed
constexpr double episode_least_wrongway = 0.5;

// The episode of kind k (0 stuck, 1 wrong way) going on at this tic,
// begun when none is.
void episode_tic(race_stats& s, int slot, int k, int32_t since_drop, double span, const track& t,
                 const race_state& race, const physics_world& w, const pilots* robots)
{
    rider_stats& r = s.riders[slot];
    race_episode& e = r.open[k];
    const robot_state* rs = robots ? pilots_robot(*robots, slot) : nullptr;
    // Opening a spell records where and how it began; later tics only extend its last tic and its
    // seconds.
    if (!r.is_open[k]) {
        r.is_open[k] = true;
        e = race_episode{};
        e.slot = slot;
        e.wrongway = k == 1;
        e.first = since_drop;
        e.position = race.riders[slot].position;
        double x[3];
        bike_part_position(w.bikes[slot], bike_part::frame, x);
        e.x = x[0];
        e.z = x[2];
        double dx, dz;
        // A distance of -1 marks a start with no lane to measure from, and is printed as -1.
        if (!nearest_lane(t.lines, line_position_at(t.timing, e.position), x[0], x[2], e.distance, dx, dz))
            e.distance = -1;
        if (rs) {
            e.target = rs->target;
            e.line_count = int(rs->line.count);
        }
    }
    e.last = since_drop;
    e.seconds += span;
    // A crash overrides what the robot says it is doing. A rider without a robot gives an empty
    // word and leaves doing unchanged.
    const char* word = !rs ? "" : bike_crashed(w.bikes[slot]) ? "crashed" : rs->doing;
    if (word[0]) {
        // The words seen, each once.
        size_t n = strlen(word), used = strlen(e.doing);
        const char* at = strstr(e.doing, word);
        // The match must be a whole comma-separated entry, so "ride" is seen in "pass,ride" but
        // not inside a longer word. The n + 2 covers the comma and the terminator; a word that
        // does not fit is dropped.
        bool seen = at && (at == e.doing || at[-1] == ',') && (at[n] == 0 || at[n] == ',');
        if (!seen && used + n + 2 < sizeof e.doing) {
            if (used)
                e.doing[used++] = ',';
            memcpy(e.doing + used, word, n + 1);
        }
    }
}

// Ends the episodes that have been over for a while (all of them at `force`).
void episodes_close(race_stats& s, int slot, int32_t since_drop, bool force)
{
    rider_stats& r = s.riders[slot];
    for (int k = 0; k < 2; k++) {
        // A spell stays open while its last tic is at most episode_gap_tics ago, so short breaks
        // join into one spell. force closes it regardless.
        if (!r.is_open[k] || (!force && since_drop - r.open[k].last <= episode_gap_tics))
            continue;
        r.is_open[k] = false;
        double least = k == 1 ? episode_least_wrongway : episode_least_stuck;
        // Once a push fails the loop stops, so the remaining kind is not examined in this call.
        if (r.open[k].seconds >= least && !table_push(s.done, r.open[k]))
            return;
    }
}

} // namespace

// This scans every segment of every lane in the position's line slot, keeping the smallest squared
// distance and that segment's unit direction. Zero-length segments are skipped, and ties keep the
// earlier segment. It returns false when there are no lines or no usable segment, leaving the
// outputs untouched.
bool nearest_lane(const lane_store& store, int position, double x, double z, double& distance, double& dx, double& dz)
{
    if (!lines_exist(store))
        return false;
    const lane* lanes = lines_slot(store, lines_slot_of(store, position));
    double best = -1;
    for (int i = 0; i < lanes_per_slot; i++) {
        const table<line_point>& s = lanes[i].samples;
        for (size_t k = 1; k < s.count; k++) {
            double u;
            double d2 = segment_squared(s[k - 1], s[k], x, z, u);
            if (best >= 0 && d2 >= best)
                continue;
            double sx = double(s[k].x) - s[k - 1].x, sz = double(s[k].z) - s[k - 1].z, n = std::hypot(sx, sz);
            if (n <= 0)
                continue;
            best = d2;
            dx = sx / n;
            dz = sz / n;
        }
    }
    if (best < 0)
        return false;
    distance = std::sqrt(best);
    return true;
}

// Clears all counts and episodes but keeps the episodes flag the caller set.
void race_stats_begin(race_stats& s)
{
    bool episodes = s.episodes;
    race_stats_free(s);
    s.episodes = episodes;
}

void race_stats_free(race_stats& s)
{
    table_free(s.done);
    s = race_stats{};
}

void race_stats_tic(race_stats& s, const track& t, const race_state& race, const physics_world& w,
                    const pilots* robots)
{
    // Nothing is counted before the gate drops; since_drop below is therefore never negative.
    if (w.race_tic < w.drop_tic)
        return;
    // The lane tests run only every stats_geometry_tics tics, and each run credits that whole span
    // of seconds.
    bool geometry = (w.race_tic - w.drop_tic) % stats_geometry_tics == 0;
    for (int slot = 0; slot < bike_slot_count; slot++) {
        const bike& b = w.bikes[slot];
        if (!b.world)
            continue;
        rider_stats& r = s.riders[slot];
        if (!r.seen) {
            r.seen = true;
            snprintf(r.number, sizeof r.number, "%s", b.number);
        }
        const rider_timing& timing = race.riders[slot];
        int32_t since_drop = w.race_tic - w.drop_tic;
        // A rider's spells are checked even after it finishes; finishing forces them closed.
        if (s.episodes)
            episodes_close(s, slot, since_drop, timing.finished);
        if (timing.finished)
            continue;
        bool crashed = bike_crashed(b);
        // A crash is counted on the tic it begins, not for every tic spent crashed.
        if (crashed && !r.was_crashed)
            r.crashes++;
        r.was_crashed = crashed;
        double v[3];
        bike_part_velocity(b, bike_part::frame, v);
        double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (!crashed && speed < stats_stuck_speed) {
            r.stuck += tic_seconds;
            if (s.episodes)
                episode_tic(s, slot, 0, since_drop, tic_seconds, t, race, w, robots);
        }
        // A contact recorded in this tic or the one before counts, since bike_contact_tic can have
        // been set before the counter moved on.
        if (b.bike_contact_tic >= 0 && b.bike_contact_tic >= w.race_tic - 1)
            r.contact += tic_seconds;
        if (!geometry)
            continue;
        double x[3];
        bike_part_position(b, bike_part::frame, x);
        // The lanes of the rider's line position, and of the one after it:
        // a rider who went by a gate outside its circle rides the next
        // section while its timing still waits at that gate.
        double distance = -1, dx = 0, dz = 0;
        // Position k = 1 covers the rider who went by a gate outside its circle, as the comment
        // above explains. Whichever lane is nearer wins.
        for (int k = 0; k < 2; k++) {
            double dk, xk, zk;
            int position = line_position_at(t.timing, timing.position + k);
            if (nearest_lane(t.lines, position, x[0], x[2], dk, xk, zk) && (distance < 0 || dk < distance)) {
                distance = dk;
                dx = xk;
                dz = zk;
            }
        }
        // With no lane found, the rider gets neither off-track nor wrong-way time for this span.
        if (distance < 0)
            continue;
        double span = stats_geometry_tics * tic_seconds;
        if (distance > stats_offtrack_reach)
            r.offtrack += span;
        // Moving (not a stand or a crawl) with the travel more than a right
        // angle off the lane's direction.
        double horizontal = std::hypot(v[0], v[2]);
        // A negative dot product with the lane's unit direction means the travel is more than 90
        // degrees off it. The speed test keeps a standing bike from counting.
        if (!crashed && horizontal >= stats_stuck_speed && v[0] * dx + v[2] * dz < 0) {
            r.wrongway += span;
            if (s.episodes)
                episode_tic(s, slot, 1, since_drop, span, t, race, w, robots);
        }
    }
}

void race_stats_print(const race_stats& s, FILE* out)
{
    // Riders print in slot order, and only those seen in the world since the drop.
    for (const rider_stats& r : s.riders)
        if (r.seen)
            fprintf(out, "stats %s offtrack %.1f stuck %.1f contact %.1f wrongway %.1f crashes %d\n", r.number,
                    r.offtrack, r.stuck, r.contact, r.wrongway, r.crashes);
}

void race_stats_print_episodes(race_stats& s, FILE* out)
{
    // Every spell still open is forced closed first, so spells running at the end are printed as
    // well.
    for (int slot = 0; slot < bike_slot_count; slot++)
        if (s.riders[slot].seen)
            episodes_close(s, slot, 0, true);
    // Spells are sorted by their first tic; a stable sort keeps the order they closed in when
    // starts are equal.
    std::stable_sort(s.done.begin(), s.done.end(),
                     [](const race_episode& a, const race_episode& b) { return a.first < b.first; });
    for (const race_episode& e : s.done)
        fprintf(out,
                "episode %s %s %.1f from %.1f to %.1f position %d at %.0f %.0f off %.0f target %d of %d "
                "doing %s\n",
                s.riders[e.slot].number, e.wrongway ? "wrongway" : "stuck", e.seconds, e.first / 128.0,
                e.last / 128.0, e.position, e.x, e.z, e.distance, e.target, e.line_count,
                e.doing[0] ? e.doing : "-");
}
