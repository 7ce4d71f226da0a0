/*
 * Keeps a track's lanes in one block of slots, the first lap's slots followed by the normal lap's,
 * which repeat lap after lap. Alongside the lanes it holds the connection bytes, the chosen ids
 * and the cached ratings, and lines_create, lines_clear and lines_free allocate, reset and release
 * all of these together. Recording a lane gives it a new id. A caller then runs
 * lines_lane_changed, which redoes the connections into and out of that slot and bumps the
 * generation so that cached ratings go stale. Two lanes connect when the next lane's first samples
 * lie on the circle through the previous lane's last three samples.
 */
#include "race/lines.h"

#include <cmath>
#include <cstring>

#include "platform/alloc.h"

namespace {

constexpr double collinear_limit = 1e-6;     // |det| in square feet: three points on a line
// Multiplies the unnormalised direction p1 to p2, so the centre's offset scales with |p1 p2|.
constexpr double far_centre = 1000000;       // how far a straight line's "centre" is put
constexpr double arc_tolerance = 2.5;        // ft a continuing lane may start off the arc
constexpr double arc_turn_tolerance = 2;     // ft its second sample may stray from the first's radius
constexpr double connect_speed_drop = 15;    // ft/s a continuing lane may start slower
constexpr int realign_lookahead = 4;         // samples after the nearest one

// Ignores y, so lanes are compared on the ground plan only.
double horizontal_distance(double ax, double az, double bx, double bz) { return std::hypot(ax - bx, az - bz); }

int slot_count(const lane_store& s) { return s.first + s.normal; }

// The slot that follows a slot along the lap: the first lap runs into the
// normal lap, which repeats.
int next_slot(const lane_store& s, int slot)
{
    if (slot < s.first - 1)
        return slot + 1;
    if (slot == s.first - 1)
        return s.first;
    // With C = 3 and K = 4, slot 2 goes to 3 and slot 6 wraps to 3 + (6 - 3 + 1) % 4 = 3.
    return s.first + (slot - s.first + 1) % s.normal;
}

// Fills slot's lanes_per_slot by lanes_per_slot bytes: entry [j][k] is 1 when lane j here
// continues into lane k of the following slot.
void connections_of(lane_store& s, int slot)
{
    if (!s.connects || slot < 0 || slot >= slot_count(s))
        return;
    const lane* from = lines_slot(s, slot);
    // For the last normal slot this is the first normal slot, so the normal lap closes on itself.
    const lane* to = lines_slot(s, next_slot(s, slot));
    uint8_t* c = s.connects + size_t(slot) * lanes_per_slot * lanes_per_slot;
    for (int j = 0; j < lanes_per_slot; j++)
        for (int k = 0; k < lanes_per_slot; k++)
            c[j * lanes_per_slot + k] = lanes_connect(from[j], to[k]) ? 1 : 0;
}

} // namespace

// Any store held before is freed first, so creating again replaces it.
bool lines_create(lane_store& s, const timing_gates& t)
{
    lines_free(s);
    int first = timing_line_entries(t.first_lap), normal = timing_line_entries(t.normal_lap);
    // A lap with no line positions leaves s empty, as lines_free left it.
    if (first <= 0 || normal <= 0)
        return false;
    size_t slots = size_t(first) + size_t(normal);
    s.lanes = static_cast<lane*>(alloc(slots * lanes_per_slot * sizeof(lane)));
    s.connects = static_cast<uint8_t*>(alloc(slots * lanes_per_slot * lanes_per_slot));
    // Four rating rows per slot: the three analysed cost types plus exploration.
    s.ratings = static_cast<float*>(alloc(slots * 4 * lanes_per_slot * sizeof(float)));
    s.rated = static_cast<uint32_t*>(alloc(slots * 4 * sizeof(uint32_t)));
    bool ok = s.lanes && s.connects && s.ratings && s.rated;
    // Every chosen array is attempted even after a failure, so lines_free can release whichever
    // ones were allocated.
    for (int32_t*& c : s.chosen) {
        c = static_cast<int32_t*>(alloc(slots * sizeof(int32_t)));
        ok = ok && c;
    }
    if (!ok) {
        lines_free(s); // no slot counted yet: no lane to free
        return false;
    }
    // The counts are set only after every allocation succeeds, so the failure path above frees no
    // lanes.
    s.first = first;
    s.normal = normal;
    for (size_t i = 0; i < slots * lanes_per_slot; i++) {
        // Zeroed first because lane_empty frees samples, which must not hold whatever alloc left.
        s.lanes[i] = lane{};
        lane_empty(s.lanes[i]);
    }
    // Zeroes connections, ratings flags and advice, and bumps the generation.
    lines_clear(s);
    return true;
}

void lines_free(lane_store& s)
{
    // Uses the old C + K, so this runs before s is reset.
    if (s.lanes)
        for (size_t i = 0; i < size_t(slot_count(s)) * lanes_per_slot; i++)
            table_free(s.lanes[i].samples);
    free_tracked(s.lanes);
    free_tracked(s.connects);
    free_tracked(s.ratings);
    free_tracked(s.rated);
    for (int32_t* c : s.chosen)
        free_tracked(c);
    // Leaves first and normal at 0, null arrays and generation 1, so lines_exist is false.
    s = lane_store{};
}

void lines_clear(lane_store& s)
{
    if (!lines_exist(s))
        return;
    size_t slots = size_t(slot_count(s));
    for (size_t i = 0; i < slots * lanes_per_slot; i++)
        lane_empty(s.lanes[i]);
    memset(s.connects, 0, slots * lanes_per_slot * lanes_per_slot);
    memset(s.rated, 0, slots * 4 * sizeof(uint32_t));
    for (int32_t* c : s.chosen)
        memset(c, 0, slots * sizeof(int32_t));
    for (int t = 0; t < cost_type_count; t++)
        s.first_lap_cost[t] = s.normal_lap_cost[t] = chain_unreachable;
    s.last_id = 0;
    // Every cached rating now differs from the generation and is worked out again.
    s.generation++;
}

bool lines_exist(const lane_store& s) { return s.lanes != nullptr; }
int lines_positions(const lane_store& s) { return slot_count(s); }

int lines_slot_of(const lane_store& s, int position)
{
    if (position < 0 || s.normal <= 0)
        return 0;
    // With C = 3 and K = 4, position 9 maps to 3 + (9 - 3) % 4 = 5.
    return position < s.first ? position : s.first + (position - s.first) % s.normal;
}

// The slot must lie below lines_positions; nothing is checked here.
lane* lines_slot(lane_store& s, int slot) { return s.lanes + size_t(slot) * lanes_per_slot; }
const lane* lines_slot(const lane_store& s, int slot) { return s.lanes + size_t(slot) * lanes_per_slot; }

int line_position_at(const timing_gates& t, int p)
{
    int n = int(t.first_lap.count), m = int(t.normal_lap.count);
    // Counts only entries below pass_only_entry. For example, a first lap of 3 entries and a
    // normal lap of 2 ordinary entries give p = 7 as 2 + 2 laps of 2 + 0 = 6 when the first lap
    // has one pass-only entry.
    if (p <= 0 || n == 0 || m == 0)
        return 0;
    auto ordinary = [](const table<int>& lap, int count) {
        int k = 0;
        for (int i = 0; i < count; i++)
            k += lap[size_t(i)] < pass_only_entry;
        return k;
    };
    if (p <= n)
        return ordinary(t.first_lap, p);
    int laps = (p - n) / m, rest = (p - n) % m;
    return ordinary(t.first_lap, n) + laps * ordinary(t.normal_lap, m) + ordinary(t.normal_lap, rest);
}

void lane_empty(lane& l)
{
    table_free(l.samples);
    // The recording and robot bests start at lane_time_unset until a run sets them.
    l.best_a = l.best_b = lane_time_unset;
    l.robot_best_a = l.robot_best_b = lane_time_unset;
    l.runs = l.sum_a = l.sum_b = l.failures = 0;
    l.id = 0;
    l.last_picked_tic = -lane_time_unset;
}

bool lane_record(lane_store& s, lane& l, const line_point* samples, size_t count)
{
    // The copy is built first, so on a failed push the lane keeps its old samples and counters.
    table<line_point> copy;
    for (size_t i = 0; i < count; i++)
        if (!table_push(copy, samples[i])) {
            table_free(copy);
            return false;
        }
    // last_picked_tic is the one field that survives the reset.
    int32_t picked = l.last_picked_tic;
    lane_empty(l);
    l.samples = copy;
    // Ids count up from 1 after lines_clear; connections are left for lines_lane_changed.
    l.id = ++s.last_id;
    l.last_picked_tic = picked;
    return true;
}

void lines_lane_changed(lane_store& s, int slot)
{
    if (!lines_exist(s))
        return;
    // A single bump stales the cached ratings of every slot, not only this one.
    s.generation++;
    connections_of(s, slot);
    // The slot before this one ends into it.
    for (int before = 0; before < slot_count(s); before++)
        if (next_slot(s, before) == slot)
            connections_of(s, before);
}

int32_t lane_cost(const lane& l, int type)
{
    int64_t r = l.runs, f = l.failures;
    if (type == cost_type_explore) {
        // More than 5 tries with failures above four times the runs makes exploring nearly
        // prohibitive.
        if (r + f > 5 && 4 * r < f)
            return 100000;
        // With non-negative counters this holds only when runs and failures are both 0, so untried
        // lanes are the cheapest to explore.
        if (4 * f == -r)
            return 0;
        int bits = 0;
        // Counts the bits of r + 4f: for r = 3 and f = 1 the sum 7 has 3 bits, giving 3000 + 4000
        // = 7000.
        for (uint64_t v = uint64_t(r + 4 * f); v; v >>= 1)
            bits++;
        return 1000 * bits + (bits > 0 ? 4000 : 0);
    }
    // Type 2 advises after one run, types 0 and 1 after five.
    int least = type == 2 ? 1 : 5;
    if (r < least)
        return lane_unusable;
    double weight = type == 0 ? double(f) : type == 1 ? f * 1.1428572 : f * 4.0;
    // The weights of types 1 and 2 can push the share past 1, hence the clamp.
    double share = weight / double(r + f);
    share = share < 0 ? 0 : share > 1 ? 1 : share;
    // r = 10, f = 2, sum_a = 12000 under type 0 gives 2/12 of 640 plus a 1200 mean, so 1306; type
    // 2 weighs 8/12 and gives 1626.
    double cost = share * lane_failure_tics + double(l.sum_a) / double(r);
    return int32_t(cost);
}

void circle_centre(const line_point& p1, const line_point& p2, const line_point& p3, double& ox, double& oz)
{
    double ax = p1.x, az = p1.z, bx = p2.x, bz = p2.z, cx = p3.x, cz = p3.z;
    // Twice the signed area of the triangle in x-z; the circumcentre divisor d below equals 2 *
    // det, so it is never near zero there.
    double det = (bx - ax) * (cz - az) - (bz - az) * (cx - ax);
    if (std::fabs(det) > collinear_limit) {
        double a2 = ax * ax + az * az, b2 = bx * bx + bz * bz, c2 = cx * cx + cz * cz;
        double d = 2 * (ax * (bz - cz) + bx * (cz - az) + cx * (az - bz));
        ox = (a2 * (bz - cz) + b2 * (cz - az) + c2 * (az - bz)) / d;
        oz = (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d;
        return;
    }
    // On a line: the circle is the line itself, its centre far off to the
    // side. Coincident first points take the direction of the later pair.
    double dx = bx - ax, dz = bz - az;
    if (dx == 0 && dz == 0) {
        dx = cx - bx;
        dz = cz - bz;
    }
    if (dx == 0 && dz == 0)
        dx = 1; // all three on one spot: any direction will do
    // The centre sits on the perpendicular (-dz, dx) through the midpoint: p1 at (0, 0) and p2 at
    // (1, 0) put it at (0.5, 1000000).
    ox = (ax + bx) / 2 - dz * far_centre;
    oz = (az + bz) / 2 + dx * far_centre;
}

bool lanes_connect(const lane& j, const lane& k)
{
    // A circle needs three of j's samples, and k's direction needs two.
    if (j.samples.count < 3 || k.samples.count < 2)
        return false;
    size_t n = j.samples.count;
    const line_point &p1 = j.samples[n - 3], &p2 = j.samples[n - 2], &p3 = j.samples[n - 1];
    const line_point &q1 = k.samples[0], &q2 = k.samples[1];
    // Speeds are compared by magnitude because airborne samples are negative: a j ending at 60
    // ft/s rejects a k starting at 44 ft/s, since 60 > 44 + 15.
    if (std::fabs(p3.speed) > std::fabs(q1.speed) + connect_speed_drop)
        return false;
    double ox, oz;
    circle_centre(p1, p2, p3, ox, oz);
    double rho = horizontal_distance(ox, oz, p3.x, p3.z);
    double dq1 = horizontal_distance(ox, oz, q1.x, q1.z), dq2 = horizontal_distance(ox, oz, q2.x, q2.z);
    // For a straight j the radius is huge, and the ring becomes a band 2.5 ft either side of the
    // line.
    double inner = std::fmax(rho - arc_tolerance, 0), outer = rho + arc_tolerance;
    // k's first sample must lie in the ring, and its second may drift at most 2 ft in radius. With
    // rho 50, dq1 = 49 and dq2 = 52 differ by 3, so k cuts across the arc and fails.
    return dq1 * dq1 >= inner * inner && dq1 * dq1 <= outer * outer && std::fabs(dq2 - dq1) <= arc_turn_tolerance;
}

bool lines_realign_point(const lane_store& s, int position, const double at[3], double out[3])
{
    if (!lines_exist(s))
        return false;
    // The lane with samples and the lowest best_a; on ties the earlier index is kept.
    auto best_of = [&s](int slot) -> const lane* {
        const lane* lanes = lines_slot(s, slot);
        const lane* best = nullptr;
        for (int i = 0; i < lanes_per_slot; i++)
            if (lanes[i].samples.count && (!best || lanes[i].best_a < best->best_a))
                best = &lanes[i];
        return best;
    };
    const lane* here = best_of(lines_slot_of(s, position));
    if (!here)
        return false;
    size_t nearest = 0;
    double least = INFINITY;
    for (size_t i = 0; i < here->samples.count; i++) {
        const line_point& p = here->samples[i];
        double dx = p.x - at[0], dy = p.y - at[1], dz = p.z - at[2];
        // Unlike the connection test, this distance includes height.
        double d = dx * dx + dy * dy + dz * dz;
        if (d < least) {
            least = d;
            nearest = i;
        }
    }
    size_t wanted = nearest + realign_lookahead;
    const line_point* target = nullptr;
    if (wanted < here->samples.count) {
        target = &here->samples[wanted];
    } else if (const lane* next = best_of(lines_slot_of(s, position + 1))) {
        size_t into = wanted - here->samples.count;
        target = &next->samples[into < next->samples.count ? into : next->samples.count - 1];
    } else {
        // With no lane at the next position, the point is this lane's last sample.
        target = &here->samples[here->samples.count - 1];
    }
    out[0] = target->x;
    out[1] = target->y;
    out[2] = target->z;
    return true;
}
