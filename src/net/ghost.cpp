/*
 * Decides whether a remote rider collides with the local one in an online race. net_rider_solid
 * drops slots without bikes and stale remote riders, keeps everyone solid while fewer than two
 * bikes race or during the first bias seconds after the drop, then ghosts a rider who is finished
 * or off pace. net_off_pace measures a rider's latest segments against riders further along the
 * running order.
 */
#include "net/ghost.h"

#include <algorithm>

namespace {

constexpr double seconds_per_tic = 1.0 / 128;
constexpr int32_t stale_tics = 128; // a remote rider unheard this long is a ghost

int32_t crossing_of(const rider_timing& r, int position)
{
    // Out-of-range positions give -1, the same as an unrecorded crossing.
    return position >= 0 && size_t(position) < r.crossing_tics.count ? r.crossing_tics[size_t(position)] : -1;
}

bool has_bike(const physics_world& w, int slot)
{
    return slot >= 0 && slot < bike_slot_count && w.bikes[slot].world != nullptr;
}

} // namespace

bool net_off_pace(const race_state& race, const physics_world& w, int slot, int32_t tic, float bias, float scale)
{
    const rider_timing& me = race.riders[slot];
    int n = me.position;
    // A rider without a position counts as off pace.
    if (n <= 0)
        return true;
    for (int i = std::max(1, n - 3); i <= n; i++) {
        int j = i - 1;
        int32_t a = crossing_of(me, j);
        // A missing start crossing falls back to up to three earlier ones, then the drop tic; a
        // missing end crossing to any later one, then the current tic.
        for (int k = j - 1; a < 0 && k >= j - 3 && k >= 0; k--)
            a = crossing_of(me, k);
        if (a < 0)
            a = race.drop_tic;
        int32_t b = crossing_of(me, i);
        for (int k = i + 1; b < 0 && size_t(k) < me.crossing_tics.count; k++)
            b = crossing_of(me, k);
        if (b < 0)
            b = tic;
        for (const running_order_entry& e : race.order) {
            if (e.position <= i)
                break; // nobody further down the order has passed i
            const rider_timing& other = race.riders[e.slot];
            int32_t tj = crossing_of(other, j), ti = crossing_of(other, i);
            if (!has_bike(w, e.slot) || tj < 0 || ti < 0)
                continue;
            // Example: bias 10, scale 1.5, another rider's segment 1280 tics (10 s), a at 12800
            // tics (100 s): allowed is 125 s, so b must stay below 16000 tics. Only the first
            // eligible rider decides.
            double allowed = scale * (ti - tj) * seconds_per_tic + bias + a * seconds_per_tic;
            if (allowed > b * seconds_per_tic)
                break; // within the allowance: the next segment
            return true;
        }
    }
    return false;
}

bool net_rider_solid(const net_client& c, const race_state& race, const physics_world& w, int local, int x,
                     int32_t tic)
{
    if (c.my_slot >= net_slot_count || !has_bike(w, local))
        return true;
    if (!has_bike(w, x))
        return false;
    // No state received, or the newest one 128 or more tics old, makes a remote rider a ghost.
    if (x != local && (c.slots[x].newest_tic < 0 || c.slots[x].newest_tic <= tic - stale_tics))
        return false;
    int bikes = 0;
    for (int s = 0; s < bike_slot_count; s++)
        bikes += race.riders[s].present && has_bike(w, s);
    if (bikes < 2)
        return true;
    if ((tic - race.drop_tic) * seconds_per_tic < c.off_course_bias)
        return true;
    const rider_timing& me = race.riders[local];
    float bias = c.off_course_bias, scale = c.off_course_scale;
    // A finished or off-pace local rider sees every fresh remote bike as solid.
    if (me.finished || net_off_pace(race, w, local, tic, bias, scale))
        return true;
    return !(race.riders[x].finished || net_off_pace(race, w, x, tic, bias, scale));
}
