// The application of the erode queue: the dig and deposit kernels on the
// height field, and the frame's share of the queue.
//
// Every sample stays between its loaded height less the rut limit of its
// surface and its loaded height plus erode_heap_limit, and one event moves
// no sample by more than erode_event_change_limit. An event digs only what
// its heap can take, so that what is dug is put back in full: the ground
// keeps its material however hard it is ridden, at its edges too.
#include <cmath>
#include <cstring>

#include "terrain/erosion.h"
#include "terrain/terrain.h"
#include "terrain/terrain_load.h"

namespace {

constexpr int defer_tics = 256;         // events near the rider wait at most this long
constexpr float rider_clearance2 = 100; // squared feet around the rider that do not change
constexpr int budget_calm = 8192;       // queued events beyond which the frame's budget grows fast

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Calls visit(index, column, row, weight) for every sample of the grid
// within radius of (x, z), weight = 1 - 3w^2 + 2w^3 with w = distance /
// radius. Returns the samples of the clipped square examined.
template <class Visit>
int kernel_each(const terrain& t, float x, float z, float radius, Visit&& visit)
{
    float r = radius * t.inv_spacing;
    int side = t.samples_per_side;
    if (!(r > 0) || !std::isfinite(x) || !std::isfinite(z))
        return 0;
    r = fminf(r, float(side)); // no wider than the ground, whatever the caller asks
    int n = int(ceilf(r));
    float u = x * t.inv_spacing, v = z * t.inv_spacing;
    // Far off the ground nothing is within reach; the clamp keeps the
    // conversions in range.
    float reach = float(side + n + 1);
    if (fabsf(u) > 2 * reach || fabsf(v) > 2 * reach)
        return 0;
    int c0 = int(floorf(u)), r0 = int(floorf(v));
    int col_lo = c0 - n + 1 < 0 ? 0 : c0 - n + 1, col_hi = c0 + n >= side ? side - 1 : c0 + n;
    int row_lo = r0 - n + 1 < 0 ? 0 : r0 - n + 1, row_hi = r0 + n >= side ? side - 1 : r0 + n;
    if (col_lo > col_hi || row_lo > row_hi)
        return 0;
    for (int row = row_lo; row <= row_hi; row++)
        for (int col = col_lo; col <= col_hi; col++) {
            float du = float(col) - u, dv = float(row) - v;
            float d = sqrtf(du * du + dv * dv);
            if (d > r)
                continue;
            float w = d / r;
            visit(size_t(row) * size_t(side) + size_t(col), col, row, 1 - 3 * w * w + 2 * w * w * w);
        }
    return (col_hi - col_lo + 1) * (row_hi - row_lo + 1);
}

// Changes the samples within radius by amount x weight, within their bounds.
// Returns the sum of the changes made; cells visited into `cost`.
float change_samples(terrain& t, float x, float z, float radius, float amount, int& cost)
{
    float sum = 0;
    float low = t.min_height, high = t.max_height;
    int col_lo = t.samples_per_side, row_lo = col_lo, col_hi = -1, row_hi = -1;
    cost += kernel_each(t, x, z, radius, [&](size_t i, int col, int row, float k) {
        float& h = t.heights[i];
        float loaded = t.loaded_heights[i];
        float deepest = loaded - erode_rut_limit(t.surfaces[terrain_surface_at(t, float(col) * t.spacing,
                                                                               float(row) * t.spacing)]
                                                     .erode);
        float highest = loaded + erode_heap_limit;
        float to = h + amount * k;
        to = fmaxf(to, fminf(h, deepest));
        to = fminf(to, fmaxf(h, highest));
        sum += to - h;
        h = to;
        low = fminf(low, h);
        high = fmaxf(high, h);
        col_lo = col < col_lo ? col : col_lo;
        col_hi = col > col_hi ? col : col_hi;
        row_lo = row < row_lo ? row : row_lo;
        row_hi = row > row_hi ? row : row_hi;
    });
    if (col_hi < 0)
        return 0;
    t.min_height = low;
    t.max_height = high;
    terrain_mark_changed(t, col_lo, row_lo, col_hi, row_hi);
    t.change_count++;
    return sum;
}

float kernel_sum(const terrain& t, float x, float z, float radius, int& cost)
{
    float sum = 0;
    cost += kernel_each(t, x, z, radius, [&](size_t, int, int, float k) { sum += k; });
    return sum;
}

float deposit(terrain& t, float x, float z, float radius, float total, int& cost)
{
    float weights = kernel_sum(t, x, z, radius, cost);
    if (!(weights > 0))
        return 0;
    return change_samples(t, x, z, radius, total / weights, cost);
}

// The most a deposit at (x, z) can take: no sample past its heap bound nor
// moved by more than one event may.
float heap_room(const terrain& t, float x, float z, float radius, int& cost)
{
    float weights = 0, least = INFINITY;
    cost += kernel_each(t, x, z, radius, [&](size_t i, int, int, float k) {
        weights += k;
        if (!(k > 0))
            return;
        float room = fminf(t.loaded_heights[i] + erode_heap_limit - t.heights[i], erode_event_change_limit);
        least = fminf(least, fmaxf(room, 0) / k);
    });
    return weights > 0 ? weights * least : 0;
}

// The dig rate columns at the depth `below` the loaded ground.
void limit_rates(const erode_record& er, float below, float& second, float& third)
{
    if (er.limit_count < 1) {
        second = third = 1;
        return;
    }
    int count = er.limit_count > erode_limit_count ? erode_limit_count : er.limit_count;
    float place = 0;
    if (count >= 2 && below >= er.limit_depth[0]) {
        int i = 1;
        while (i < count && !(er.limit_depth[i] > below))
            i++;
        place = i < count ? float(i - 1) + (below - er.limit_depth[i - 1]) / (er.limit_depth[i] - er.limit_depth[i - 1])
                          : float(count - 1);
    }
    int o = int(floorf(place));
    float f = place - float(o);
    int lo = o < count - 1 ? o : count - 1, hi = o + 1 < count - 1 ? o + 1 : count - 1;
    second = er.limit_value2[lo] + f * (er.limit_value2[hi] - er.limit_value2[lo]);
    third = er.limit_value3[lo] + f * (er.limit_value3[hi] - er.limit_value3[lo]);
}

// --- the frame's share ---

// The cells of the hold cover that ground within reach of (x, z) lies in.
void hold_cells(const terrain& t, float x, float z, float reach, int& x0, int& z0, int& x1, int& z1)
{
    float scale = float(erode_hold_cells) / t.extent;
    auto cell = [&](float v) {
        float c = floorf(v * scale);
        c = fminf(fmaxf(c, 0), float(erode_hold_cells - 1));
        return int(c);
    };
    x0 = cell(x - reach);
    x1 = cell(x + reach);
    z0 = cell(z - reach);
    z1 = cell(z + reach);
}

// Ground an event may change: its dig around it and its heap, displaced.
float event_reach(const terrain& t, const erode_event& ev)
{
    const erode_record& er = t.surfaces[terrain_surface_at(t, ev.x, ev.z)].erode;
    float reach = fmaxf(er.radius, er.inner_radius) + fabsf(er.displacement) + 2 * t.spacing;
    return std::isfinite(reach) ? reach : t.extent;
}

bool reaches_held(const erosion& e, const terrain& t, const erode_event& ev)
{
    int x0, z0, x1, z1;
    hold_cells(t, ev.x, ev.z, event_reach(t, ev), x0, z0, x1, z1);
    for (int z = z0; z <= z1; z++)
        for (int x = x0; x <= x1; x++) {
            int bit = z * erode_hold_cells + x;
            if ((e.held[bit / 64] >> (bit % 64)) & 1)
                return true;
        }
    return false;
}

void hold(erosion& e, const terrain& t, const erode_event& ev)
{
    int x0, z0, x1, z1;
    hold_cells(t, ev.x, ev.z, event_reach(t, ev), x0, z0, x1, z1);
    for (int z = z0; z <= z1; z++)
        for (int x = x0; x <= x1; x++) {
            int bit = z * erode_hold_cells + x;
            e.held[bit / 64] |= uint64_t(1) << (bit % 64);
        }
}

// The examined events that stay move up behind the applied ones, in their
// order, and the applied ones leave the queue.
void close_gaps(erosion& e, int examined, int kept)
{
    int to = examined - 1;
    for (int i = examined - 1; i >= 0 && kept > 0; i--) {
        if (!e.keep[i])
            continue;
        int from_at = (e.head + i) % erode_queue_size, to_at = (e.head + to) % erode_queue_size;
        e.ring[to_at] = e.ring[from_at];
        e.arrival[to_at] = e.arrival[from_at];
        to--;
    }
    int gone = examined - kept;
    e.head = (e.head + gone) % erode_queue_size;
    e.count -= gone;
}

} // namespace

float erode_rut_limit(const erode_record& r)
{
    int count = r.limit_count > erode_limit_count ? erode_limit_count : r.limit_count;
    if (count < 2)
        return erode_rut_fallback;
    float last = r.limit_depth[count - 1];
    if (!(last >= 0))
        return 0;
    bool stops = !(r.limit_value2[count - 1] > 0) && !(r.limit_value3[count - 1] > 0);
    return stops ? last : fmaxf(last, erode_rut_fallback);
}

float terrain_dig(terrain& t, float x, float z, float radius, float amount)
{
    int cost = 0;
    return change_samples(t, x, z, radius, amount, cost);
}

float terrain_deposit(terrain& t, float x, float z, float radius, float total)
{
    int cost = 0;
    return deposit(t, x, z, radius, total, cost);
}

int erosion_apply_event(const erosion& e, terrain& t, const erode_event& ev)
{
    const erode_record& er = t.surfaces[terrain_surface_at(t, ev.x, ev.z)].erode;
    float here = terrain_height(t, ev.x, ev.z);
    float a = sqrtf(ev.push_x * ev.push_x + ev.push_z * ev.push_z);
    float displacement = clamp01((a - 0.125f) * 1.1428572f) * er.displacement;
    // A push that decodes to nothing moves nothing sideways.
    float target_x = ev.x, target_z = ev.z;
    if (a > 0) {
        target_x -= ev.push_x / a * displacement;
        target_z -= ev.push_z / a * displacement;
    }
    float there = terrain_height(t, target_x, target_z);
    if (there - here > er.max_slope * displacement || there - here < er.min_slope * displacement)
        return 0;
    float k = float(e.setting) / 1024 / 2048; // the strength s = setting / 1024, over 2048
    if (there < here && displacement > 0)
        k += k * (here - there) * er.downhill_scale / displacement;

    // How far the ground already lies below its loaded height decides the
    // rate, through the surface's limits.
    float second, third;
    limit_rates(er, terrain_loaded_height(t, ev.x, ev.z) - here, second, third);
    // Digging never raises the ground, whatever the surface says.
    float outer = fmaxf(float(ev.count) * second * er.depth * k, 0);
    float inner = fmaxf(third * er.inner_depth * k, 0);
    if (!(outer + inner > 0))
        return 0;
    // The deepest change is where both digs meet; one event moves no sample further.
    if (outer + inner > erode_event_change_limit) {
        float f = erode_event_change_limit / (outer + inner);
        outer *= f;
        inner *= f;
    }
    int cost = 0;
    // Dig no more than the heap can take, so that all of it goes back.
    float room = heap_room(t, target_x, target_z, er.radius, cost);
    float wanted = outer * kernel_sum(t, ev.x, ev.z, er.radius, cost) +
                   inner * kernel_sum(t, ev.x, ev.z, er.inner_radius, cost);
    if (!(wanted > 0) || !(room > 0))
        return cost;
    if (wanted > room) {
        float f = room / wanted;
        outer *= f;
        inner *= f;
    }
    float r1 = change_samples(t, ev.x, ev.z, er.radius, -outer, cost);
    float r2 = change_samples(t, ev.x, ev.z, er.inner_radius, -inner, cost);
    (void)deposit(t, target_x, target_z, er.radius, -(r1 + r2), cost);
    return cost;
}

int erosion_apply(erosion& e, terrain& t, const float* rider, int32_t race_tic)
{
    if (e.setting <= 0 || !e.ring || !t.heights || !t.surfaces)
        return 0;
    int32_t frame_tics = race_tic - e.clock;
    frame_tics = frame_tics < 1 ? 1 : frame_tics > erode_lag_tics ? erode_lag_tics : frame_tics;
    e.clock = race_tic;
    if ((e.has_deadline && race_tic > e.deadline) || e.count > budget_calm) {
        e.has_deadline = false;
        rider = nullptr;
    }
    // The calm trickle (a few events a frame), or the queue's share of the lag this frame covers,
    // whichever is more; overdue events go regardless.
    int excess = e.count > budget_calm ? e.count - budget_calm : 0;
    int budget = e.count / 512 + excess / 64 + 4;
    int timed = int((int64_t(e.count) * frame_tics + erode_lag_tics - 1) / erode_lag_tics);
    budget = timed > budget ? timed : budget;

    memset(e.held, 0, sizeof e.held);
    int examined = 0, kept = 0, applied = 0, samples = 0;
    while (examined < e.count && examined < erode_examine_limit) {
        if (applied > 0 && samples >= erode_frame_samples)
            break;
        int at = (e.head + examined) % erode_queue_size;
        const erode_event& ev = e.ring[at];
        bool overdue = race_tic - e.arrival[at] >= erode_lag_tics;
        if (applied >= budget && !overdue)
            break;
        bool wait = false;
        if (rider) {
            float dx = ev.x - rider[0], dz = ev.z - rider[2];
            wait = dx * dx + dz * dz < rider_clearance2 || (kept > 0 && reaches_held(e, t, ev));
        }
        e.keep[examined] = wait;
        if (wait) {
            hold(e, t, ev);
            kept++;
        } else {
            samples += erosion_apply_event(e, t, ev);
            applied++;
        }
        examined++;
    }
    close_gaps(e, examined, kept);
    // The ground under the rider stays for at most 256 tics from the first
    // event held back; nothing waiting, no deadline.
    if (kept > 0) {
        int32_t until = race_tic + defer_tics;
        e.deadline = e.has_deadline && e.deadline < until ? e.deadline : until;
        e.has_deadline = true;
    } else {
        e.has_deadline = false;
    }
    return applied;
}
