/*
 * Fills out with one finisher per rider and returns how many it wrote: in result order once the
 * results are final, otherwise in running order. Each entry marks the human's slot and whether
 * that place counts.
 */
#include "bike/world.h"
#include "race/timing.h"
#include "series/series.h"

int series_finishers_of(const race_state& race, const timing_gates& t, const physics_world& w, int human_slot,
                        series_finisher* out)
{
    int count = 0;
    auto add = [&](int slot) {
        // A bike is read only for a slot inside the bike array whose bike has a world; otherwise
        // the number is given as "".
        const bike* b = slot >= 0 && slot < bike_slot_count && w.bikes[slot].world ? &w.bikes[slot] : nullptr;
        const rider_timing& rider = race.riders[slot];
        // Unofficial places count for the player only once it has finished clean.
        bool counts = race.results_final || (rider.finished && cutting_penalty(race, t, slot) == 0);
        out[count++] = {b ? b->number : "", slot == human_slot, counts};
    };
    if (race.results_final)
        for (const result_entry& e : race.results)
            add(e.slot);
    else
        for (const running_order_entry& e : race.order)
            add(e.slot);
    return count;
}
