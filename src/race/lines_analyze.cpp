// "Analyzing lines": crowded first-lap slots are pruned, then lanes are
// chained, position by position, into the cheapest lap for each way of
// weighing failures: a dynamic programme over (start lane, current lane)
// pairs whose back-pointers give one lane per line position.
#include <cstring>

#include "platform/alloc.h"
#include "platform/log.h"
#include "race/lines.h"

namespace {

constexpr int crowded_slot = 43;        // pruning empties first-lap slots down to this many lanes
constexpr int well_tried_lanes = 22;    // beyond, the worst lane may be one that mostly succeeds
constexpr double same_start_squared = 4; // ft^2: two lanes starting within 2 ft
constexpr int advised_runs = 5;         // a chosen lane needs this many runs
constexpr uint8_t no_lane = lanes_per_slot;
constexpr double tic_seconds = 1.0 / 128;

const uint8_t* connections(const lane_store& s, int slot)
{
    return s.connects + size_t(slot) * lanes_per_slot * lanes_per_slot;
}

// The pairs of one chain: best[s][k], the cheapest cost from start lane s to
// lane k of the current position.
struct chain_table {
    int64_t best[lanes_per_slot][lanes_per_slot];
};

// Chains n positions from position a for a cost type: on return `best` holds
// the costs into the lanes of position a + n. back (n - 1 tables of 45 x 45,
// or null) receives the lane of position a + i chosen on the way to each lane
// of a + i + 1.
void chain(const lane_store& s, int a, int n, int type, chain_table& t, uint8_t* back)
{
    int slot = lines_slot_of(s, a);
    const lane* lanes = lines_slot(s, slot);
    const uint8_t* c = connections(s, slot);
    for (int j = 0; j < lanes_per_slot; j++) {
        int64_t cost = lanes[j].samples.count ? lane_cost(lanes[j], type) : lane_unusable;
        for (int k = 0; k < lanes_per_slot; k++)
            t.best[j][k] = c[j * lanes_per_slot + k] ? cost : chain_unreachable;
    }
    static chain_table next;
    for (int i = 1; i < n; i++) {
        slot = lines_slot_of(s, a + i);
        lanes = lines_slot(s, slot);
        c = connections(s, slot);
        int from[lanes_per_slot], from_count = 0;
        int64_t cost[lanes_per_slot];
        for (int k = 0; k < lanes_per_slot; k++)
            if (lanes[k].samples.count >= 3) {
                from[from_count++] = k;
                cost[k] = lane_cost(lanes[k], type);
            }
        uint8_t* b = back ? back + size_t(i - 1) * lanes_per_slot * lanes_per_slot : nullptr;
        for (int j = 0; j < lanes_per_slot; j++)
            for (int k2 = 0; k2 < lanes_per_slot; k2++) {
                int64_t least = chain_unreachable;
                uint8_t chosen = no_lane;
                for (int f = 0; f < from_count; f++) {
                    int k = from[f];
                    if (!c[k * lanes_per_slot + k2])
                        continue;
                    int64_t v = t.best[j][k] + cost[k];
                    if (chosen == no_lane || v < least) {
                        least = v;
                        chosen = uint8_t(k);
                    }
                }
                next.best[j][k2] = least;
                if (b)
                    b[j * lanes_per_slot + k2] = chosen;
            }
        memcpy(t.best, next.best, sizeof t.best);
    }
}

// The lanes of positions a .. a + n - 1 of the chain from start lane `start`
// into lane `end` of position a + n: lane indices, no_lane where broken.
void back_track(const lane_store& s, int a, int n, int start, int end, const uint8_t* back, uint8_t* out)
{
    int k = end;
    for (int i = n - 1; i >= 1; i--) {
        int here = k == no_lane ? no_lane : back[size_t(i - 1) * lanes_per_slot * lanes_per_slot +
                                                 size_t(start) * lanes_per_slot + size_t(k)];
        out[i] = uint8_t(here);
        k = here;
    }
    bool joined = k != no_lane && connections(s, lines_slot_of(s, a))[start * lanes_per_slot + k];
    if (n == 1)
        joined = connections(s, lines_slot_of(s, a))[start * lanes_per_slot + end];
    out[0] = joined ? uint8_t(start) : no_lane;
}

void advise(lane_store& s, int a, int n, int type, const uint8_t* lanes_of)
{
    for (int i = 0; i < n; i++) {
        int slot = lines_slot_of(s, a + i);
        int k = lanes_of[i];
        const lane* l = k == no_lane ? nullptr : &lines_slot(s, slot)[k];
        s.chosen[type][slot] = l && l->runs >= advised_runs ? l->id : 0;
    }
}

void analyse_type(lane_store& s, int type, uint8_t* back, uint8_t* lanes_of, int verbosity)
{
    static chain_table t;
    // The normal lap closes on itself: it starts and ends in the same lane.
    chain(s, s.first, s.normal, type, t, back);
    int d = 0;
    for (int j = 1; j < lanes_per_slot; j++)
        if (t.best[j][j] < t.best[d][d])
            d = j;
    s.normal_lap_cost[type] = t.best[d][d];
    back_track(s, s.first, s.normal, d, d, back, lanes_of);
    advise(s, s.first, s.normal, type, lanes_of);
    // The first lap runs from the gate into that lane.
    chain(s, 0, s.first, type, t, back);
    int h = 0;
    for (int j = 1; j < lanes_per_slot; j++)
        if (t.best[j][d] < t.best[h][d])
            h = j;
    s.first_lap_cost[type] = t.best[h][d];
    back_track(s, 0, s.first, h, d, back, lanes_of);
    advise(s, 0, s.first, type, lanes_of);
    if (verbosity >= 1) {
        log_printf("First lap: %f\n", double(s.first_lap_cost[type]) * tic_seconds);
        log_printf("Normal lap: %f\n", double(s.normal_lap_cost[type]) * tic_seconds);
    }
}

// Whether segment a0-a1 crosses segment b0-b1 in x and z.
bool segments_cross(const line_point& a0, const line_point& a1, const line_point& b0, const line_point& b1)
{
    auto side = [](const line_point& p, const line_point& q, const line_point& r) {
        double v = (double(q.x) - p.x) * (double(r.z) - p.z) - (double(q.z) - p.z) * (double(r.x) - p.x);
        return v > 0 ? 1 : v < 0 ? -1 : 0;
    };
    int s1 = side(a0, a1, b0), s2 = side(a0, a1, b1), s3 = side(b0, b1, a0), s4 = side(b0, b1, a1);
    return s1 * s2 < 0 && s3 * s4 < 0;
}

bool paths_cross(const lane& a, const lane& b)
{
    for (size_t i = 0; i + 1 < a.samples.count; i++)
        for (size_t j = 0; j + 1 < b.samples.count; j++)
            if (segments_cross(a.samples[i], a.samples[i + 1], b.samples[j], b.samples[j + 1]))
                return true;
    return false;
}

// Between two lanes crossing as many others, the one the pruning takes:
// the slower, by its robots' mean time or else its recorded time, so that
// pruning a crowded slot keeps the faster of the two.
bool crossing_choice_better(const lane& candidate, const lane& held)
{
    bool c_runs = candidate.runs > 0, h_runs = held.runs > 0;
    if (c_runs != h_runs)
        return c_runs;
    if (c_runs)
        return int64_t(candidate.sum_b) * held.runs > int64_t(held.sum_b) * candidate.runs;
    return candidate.best_b > held.best_b;
}

// The lane whose path crosses the most others; -1 when none crosses any.
int most_crossing_lane(const lane* lanes)
{
    int counts[lanes_per_slot] = {};
    for (int i = 0; i < lanes_per_slot; i++)
        for (int j = i + 1; j < lanes_per_slot; j++)
            if (lanes[i].samples.count >= 2 && lanes[j].samples.count >= 2 && paths_cross(lanes[i], lanes[j])) {
                counts[i]++;
                counts[j]++;
            }
    int chosen = -1;
    for (int i = 0; i < lanes_per_slot; i++) {
        if (counts[i] == 0)
            continue;
        if (chosen < 0 || counts[i] > counts[chosen] ||
            (counts[i] == counts[chosen] && crossing_choice_better(lanes[i], lanes[chosen])))
            chosen = i;
    }
    return chosen;
}

void prune(lane_store& s)
{
    for (int slot = 0; slot < s.first; slot++) {
        lane* lanes = lines_slot(s, slot);
        int n = 0;
        for (int i = 0; i < lanes_per_slot; i++)
            n += lanes[i].samples.count > 0;
        bool changed = false;
        // Every round promises two lanes fewer, emptied or not, so it ends.
        while (n > crowded_slot) {
            int crossing = most_crossing_lane(lanes);
            if (crossing >= 0)
                lane_empty(lanes[crossing]);
            int worst = lines_worst_lane(lanes);
            if (worst >= 0)
                lane_empty(lanes[worst]);
            changed = changed || crossing >= 0 || worst >= 0;
            n -= 2;
        }
        if (changed)
            lines_lane_changed(s, slot);
    }
}

} // namespace

int64_t lane_score(const lane& l)
{
    int64_t r = l.runs, f = l.failures;
    if (r > 0)
        return lane_failure_tics * f / (r + f) + int64_t(l.sum_b) / r;
    return int64_t(l.best_b) * 5 / 4 + (f >= 1 ? lane_failure_tics : 0);
}

int lines_worst_lane(const lane* lanes)
{
    int tried = 0;
    for (int i = 0; i < lanes_per_slot; i++)
        tried += lanes[i].samples.count > 0 && lanes[i].failures < lanes[i].runs;
    bool any = tried > well_tried_lanes;
    int chosen = -1;
    int64_t highest = 0;
    for (int i = 0; i < lanes_per_slot; i++) {
        const lane& l = lanes[i];
        if (l.samples.count == 0 || (!any && l.failures < l.runs))
            continue;
        int64_t score = lane_score(l);
        bool alone = true;
        for (int j = 0; j < lanes_per_slot && alone; j++) {
            const lane& o = lanes[j];
            if (j == i || o.samples.count == 0)
                continue;
            double dx = o.samples[0].x - l.samples[0].x, dy = o.samples[0].y - l.samples[0].y,
                   dz = o.samples[0].z - l.samples[0].z;
            alone = dx * dx + dy * dy + dz * dz >= same_start_squared;
        }
        if (alone)
            score = score * 3 / 4;
        if (chosen < 0 || score > highest) {
            chosen = i;
            highest = score;
        }
    }
    return chosen;
}

void lines_analyze(lane_store& s, int verbosity)
{
    if (!lines_exist(s))
        return;
    prune(s);
    int longest = s.first > s.normal ? s.first : s.normal;
    uint8_t* back = static_cast<uint8_t*>(alloc(size_t(longest) * lanes_per_slot * lanes_per_slot));
    uint8_t* lanes_of = static_cast<uint8_t*>(alloc(size_t(longest)));
    if (!back || !lanes_of) {
        free_tracked(back);
        free_tracked(lanes_of);
        log_printf("Out of memory analyzing lines\n");
        return;
    }
    for (int type = 0; type < cost_type_count; type++)
        analyse_type(s, type, back, lanes_of, verbosity);
    free_tracked(back);
    free_tracked(lanes_of);
}

float lane_rating(lane_store& s, int position, int type, int index)
{
    if (!lines_exist(s) || index < 0 || index >= lanes_per_slot || type < 0 || type > cost_type_explore)
        return 1;
    int slot = lines_slot_of(s, position);
    size_t at = size_t(slot) * 4 + size_t(type);
    float* ratings = s.ratings + at * lanes_per_slot;
    if (s.rated[at] != s.generation) {
        static chain_table t;
        // From a first-lap slot the chain runs on into the laps that follow,
        // the same from every lap of a normal-lap slot.
        chain(s, slot, lane_rating_reach, type, t, nullptr);
        int64_t m[lanes_per_slot], least = chain_unreachable;
        for (int j = 0; j < lanes_per_slot; j++) {
            m[j] = chain_unreachable;
            for (int k = 0; k < lanes_per_slot; k++)
                if (t.best[j][k] < m[j])
                    m[j] = t.best[j][k];
            if (m[j] < least)
                least = m[j];
        }
        for (int j = 0; j < lanes_per_slot; j++)
            ratings[j] = m[j] > 0 ? float(double(least) / double(m[j])) : 1.0f;
        s.rated[at] = s.generation;
    }
    return ratings[index];
}
