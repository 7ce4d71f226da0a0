#include "render/hud_results.h"

#include <cstdio>

#include "bike/world.h"
#include "race/timing.h"

int32_t results_crossing(const rider_timing& r, int position)
{
    return position >= 0 && size_t(position) < r.crossing_tics.count ? r.crossing_tics[size_t(position)] : -1;
}

double results_gap(const race_state& race, int ahead, int behind)
{
    const rider_timing& a = race.riders[ahead];
    const rider_timing& b = race.riders[behind];
    int q = (a.position < b.position ? a.position : b.position) - 1;
    int32_t ta = results_crossing(a, q), tb = results_crossing(b, q);
    if (ta < 0 || tb < 0)
        return 0;
    return (tb - ta) * tic_length;
}

void results_board_from_order(const race_state& race, const timing_gates& t, const physics_world& w,
                              results_board& out)
{
    out.final = false;
    out.count = 0;
    out.total_race_time = 0;
    out.penalty_count = 0;
    for (size_t i = 0; i < race.order.count && out.count < results_row_limit; i++) {
        const running_order_entry& e = race.order[i];
        results_row& r = out.rows[out.count];
        r = results_row{};
        r.slot = e.slot;
        r.position = e.position;
        const bike& b = w.bikes[e.slot];
        snprintf(r.number, sizeof r.number, "%s", b.world ? b.number : "");
        r.laps = timing_laps(race, t, e.slot);
        if (out.count > 0) {
            double gap = results_gap(race, out.rows[out.count - 1].slot, e.slot);
            r.gap = gap > 0 ? gap : 0;
        }
        for (int lap = 2; lap <= r.laps; lap++) {
            double time = timing_lap_time(race, t, e.slot, lap);
            if (time > 0 && (r.best_lap == 0 || time < r.best_lap_time)) {
                r.best_lap_time = time;
                r.best_lap = lap;
            }
        }
        r.finished = race.riders[e.slot].finished;
        out.count++;
    }
}
