#include "autopilot/line_learner.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "autopilot/autopilot_internal.h"
#include "autopilot/robot_drive.h"
#include "bike/rider.h"
#include "platform/log.h"

namespace {

constexpr double duplicate_speed = 1.0 / 16;      // ft/s
constexpr double duplicate_squared = 1.0 / 256;   // ft^2
constexpr double off_line = 4;                    // ft from the line at a gate: a failure
constexpr double overspeed = 0.9375;              // faster than the line by 1/0.9375: a failure
constexpr int32_t recent_crossing = 128;          // tics: a fall just after a gate spoils the lane before it

int32_t crossing(const rider_timing& r, int q)
{
    return q >= 0 && size_t(q) < r.crossing_tics.count ? r.crossing_tics[size_t(q)] : -1;
}

bool ordinary(const timing_gates& t, int q) { return timing_entry(t, q) < pass_only_entry; }

// The ordinary position before q, -1 none.
int ordinary_before(const timing_gates& t, int q)
{
    for (int k = q - 1; k >= 0; k--)
        if (ordinary(t, k))
            return k;
    return -1;
}

bool crossed_all(const rider_timing& r, int from, int to)
{
    for (int k = from < 0 ? 0 : from; k <= to; k++)
        if (crossing(r, k) < 0)
            return false;
    return true;
}

lane* lane_by_id(lane_store& s, int slot, int32_t id)
{
    if (id == 0)
        return nullptr;
    lane* lanes = lines_slot(s, slot);
    for (int i = 0; i < lanes_per_slot; i++)
        if (lanes[i].id == id && lanes[i].samples.count)
            return &lanes[i];
    return nullptr;
}

void empty_buffers(learner_state& l)
{
    for (int k = 0; k < 2; k++) {
        l.buffer[k].count = 0;
        l.spoiled[k] = false;
    }
}

void clear_ring(robot_state& r)
{
    for (int32_t& id : r.ring)
        id = 0;
}

// The 3-D distance from a point to the straight line through a and b (to a
// itself when they coincide).
double distance_to_line(v3 x, v3 a, v3 b)
{
    v3 ab = b - a, ax = x - a;
    double n = dot(ab, ab);
    if (n <= 0)
        return length(ax);
    return length(ax - ab * (dot(ax, ab) / n));
}

// The recording of line position `position` offered to its slot: it takes an
// empty lane, or the worst lane when it is faster than that lane's score.
void evaluate(pilots& p, learner_state& ls, int position, int32_t time_a, int32_t time_b)
{
    lane_store& s = p.t->lines;
    int slot = lines_slot_of(s, position);
    int index = position % 2;
    table<line_point>& recording = ls.buffer[index];
    bool verbose = p.verbosity >= 1;
    if (recording.count == 0 || ls.spoiled[index]) {
        if (verbose)
            log_printf("auto pilot: %d canceled\n", slot);
        return;
    }
    lane* lanes = lines_slot(s, slot);
    for (int i = 0; i < lanes_per_slot; i++)
        if (lane_duplicates(lanes[i], recording)) {
            if (verbose)
                log_printf("auto pilot: %d rejected (duplicate)\n", slot);
            return;
        }
    int victim = -1;
    for (int i = 0; i < lanes_per_slot && victim < 0; i++)
        if (lanes[i].samples.count == 0)
            victim = i;
    if (victim < 0)
        victim = lines_worst_lane(lanes);
    if (victim < 0) {
        // Every lane is full and none is bad enough to give way.
        if (verbose)
            log_printf("auto pilot: %d rejected (no lane to replace)\n", slot);
        return;
    }
    lane& v = lanes[victim];
    if (lane_score(v) < int64_t(time_b) * 5 / 4) {
        if (verbose)
            log_printf("auto pilot: %d rejected (too slow)\n", slot);
        return;
    }
    if (verbose) {
        double tested_a = v.runs > 0 ? double(v.sum_a) / v.runs / 128 : 0;
        double tested_b = v.runs > 0 ? double(v.sum_b) / v.runs / 128 : 0;
        log_printf("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", slot,
                   v.best_a / 128.0, v.best_b / 128.0, v.runs, v.failures, tested_a, tested_b, time_a / 128.0,
                   time_b / 128.0);
    }
    if (!lane_record(s, v, recording.items, recording.count)) {
        log_printf("Out of memory for a new lane\n");
        return;
    }
    v.best_a = time_a;
    v.best_b = time_b;
    lines_lane_changed(s, slot);
}

// A robot at an ordinary gate: its line kept, it is credited for the lane
// of the position before; strayed or too fast, the lane it rides failed.
void robot_at_gate(pilots& p, bike& b, robot_state& r, int q, int position, int p0, int p1)
{
    lane_store& s = p.t->lines;
    const rider_timing& rider = p.race->riders[b.slot];
    if (r.line.count == 0) {
        robot_lane_failed(p, r, position);
        clear_ring(r);
        return;
    }
    double progress = line_progress(b, r);
    long l = long(progress);
    const line_point &a = line_at(r, l - 1), &c = line_at(r, l);
    v3 x = part_at(b, bike_part::frame);
    double s_now = bike_speed(b) * overspeed;
    if (distance_to_line(x, point_of(a), point_of(c)) > off_line ||
        (s_now > std::fabs(a.speed) && s_now > std::fabs(c.speed))) {
        robot_lane_failed(p, r, position);
        clear_ring(r);
        return;
    }
    if (!crossed_all(rider, p0, q))
        return;
    int32_t t0 = p0 < 0 ? 0 : crossing(rider, p0);
    int32_t time_a = crossing(rider, p1) - t0, time_b = crossing(rider, q) - t0;
    lane* l_done = lane_by_id(s, lines_slot_of(s, position - 1), r.ring[(position - 1) % 4]);
    if (!l_done)
        return;
    // Counters saturate; the next load of the file brings them back into range.
    auto add = [](int32_t& sum, int64_t v) { sum = int32_t(std::min<int64_t>(int64_t(sum) + v, INT32_MAX)); };
    add(l_done->runs, 1);
    l_done->robot_best_a = std::min(l_done->robot_best_a, time_a);
    l_done->robot_best_b = std::min(l_done->robot_best_b, time_b);
    add(l_done->sum_a, time_a);
    add(l_done->sum_b, time_b);
    s.generation++;
}

// A robot that has finished rolls out: the rest of its line slows to a
// quarter of its speed at the end.
void taper(const bike& b, robot_state& r)
{
    long from = long(line_progress(b, r)), count = long(r.line.count);
    if (count - from <= 0)
        return;
    for (long k = from < 0 ? 0 : from; k < count; k++) {
        line_point& q = r.line[size_t(k)];
        q.speed *= float(0.25 + 0.75 * double(count - k) / double(count - from));
    }
}

} // namespace

void robot_lane_failed(pilots& p, robot_state& r, int position)
{
    if (position < 0)
        return;
    int32_t id = r.ring[position % 4];
    r.ring[position % 4] = 0;
    lane_store& s = p.t->lines;
    if (!lines_exist(s))
        return;
    if (lane* l = lane_by_id(s, lines_slot_of(s, position), id)) {
        l->failures++;
        s.generation++;
    }
}

bool lane_duplicates(const lane& l, const table<line_point>& recording)
{
    if (l.samples.count == 0 || l.samples.count != recording.count)
        return false;
    for (size_t i = 0; i < recording.count; i++) {
        const line_point &a = l.samples[i], &b = recording[i];
        double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        if (std::fabs(a.speed - b.speed) > duplicate_speed || dx * dx + dy * dy + dz * dz > duplicate_squared)
            return false;
    }
    return true;
}

int line_learner(pilots& p, bike& b)
{
    race_state& race = *p.race;
    const timing_gates& g = p.t->timing;
    int slot = b.slot;
    if (slot < 0 || slot >= race_rider_limit || !race.riders[slot].present)
        return -1;
    rider_timing& rider = race.riders[slot];
    if (g.gates.count == 0 || g.first_lap.count == 0 || g.normal_lap.count == 0 || rider.finished)
        return -1;
    // Online, the crossings of riders posed from the server come with their lap reports.
    if (race.online && rider.replayed)
        return -1;
    robot_state& r = p.robots[slot];
    learner_state& ls = p.learners[slot];
    bool robot = r.style != personality::none;
    int32_t now = race.race_tic;
    int before = rider.position;
    int here = line_position_at(g, before);

    if (!robot && now % lane_tics_per_sample == 0) {
        table<line_point>& buffer = ls.buffer[here % 2];
        v3 x = part_at(b, bike_part::frame);
        bool airborne = b.wheels[0].depth <= 0 && b.wheels[1].depth <= 0;
        float speed = float(bike_speed(b));
        line_point sample = {float(x.x), float(x.y), float(x.z), airborne ? -speed : speed, float(bike_lean_angle(b))};
        if (buffer.count < size_t(lane_sample_limit) && !table_push(buffer, sample))
            log_printf("Out of memory recording rider %d\n", slot);
    }
    if (b.spoiled == 1) {
        b.spoiled = 2;
        if (robot) {
            robot_lane_failed(p, r, here);
            // A fall just after a gate may come of the lane before it; at the
            // first position there is none.
            int32_t last = crossing(rider, before - 1);
            if (before >= 1 && last >= 0 && now - last < recent_crossing)
                robot_lane_failed(p, r, line_position_at(g, before - 1));
            clear_ring(r);
        }
    }

    double at[3];
    bike_part_position(b, bike_part::frame, at);
    int q = timing_pass(race, g, slot, float(at[0]), float(at[2]));
    if (q < 0)
        return -1;
    if (b.spoiled > 0)
        ls.spoiled[here % 2] = true;
    if (ordinary(g, q)) {
        int position = line_position_at(g, q);
        int p1 = ordinary_before(g, q), p0 = p1 < 0 ? -1 : ordinary_before(g, p1);
        bool store = lines_exist(p.t->lines);
        if (robot) {
            if (position > 0 && store)
                robot_at_gate(p, b, r, q, position, p0, p1);
            empty_buffers(ls);
        } else if (q == before) {
            if (position > 0 && store && p1 >= 0 && crossed_all(rider, p0, q)) {
                int32_t t0 = p0 < 0 ? 0 : crossing(rider, p0);
                evaluate(p, ls, position - 1, crossing(rider, p1) - t0, crossing(rider, q) - t0);
            }
            int next = (position + 1) % 2;
            ls.buffer[next].count = 0;
            ls.spoiled[next] = false;
        } else {
            empty_buffers(ls);
        }
    }
    b.spoiled = 0;
    if (robot && rider.finished)
        taper(b, r);
    return q;
}
