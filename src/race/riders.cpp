/*
 * Connects a loaded track to the physics world and race state, places each rider's bike, and does
 * the race's work after each tic's bike update. race_place_riders hands the world two callbacks
 * with the race_state as their user pointer, so the race must stay alive until race_release_world
 * clears them. race_after_bikes copies the world's tic, records gate passages, rebuilds the
 * results only when a passage happened, and then lets the start gates fall.
 */
#include "race/riders.h"

#include "platform/log.h"
#include "platform/progress.h"
#include "race/results.h"

namespace {

bool realign_target(const bike& b, void* user, double out[3])
{
    // user is the race_state that race_place_riders stores in the world's race hooks.
    return race_realign_target(*static_cast<const race_state*>(user), b, out);
}

bool finished_timed_race(const bike& b, void* user)
{
    return race_rider_finished_timed(*static_cast<const race_state*>(user), b);
}

} // namespace

bool race_rider_finished_timed(const race_state& race, const bike& b)
{
    // Only a timed race (race_duration above zero) counts; an out-of-range slot is never finished.
    return race.race_duration > 0 && b.slot >= 0 && b.slot < race_rider_limit && race.riders[b.slot].finished;
}

bool race_realign_target(const race_state& race, const bike& b, double out[3])
{
    const timing_gates* t = race.gates;
    if (!t || t->gates.count == 0 || t->first_lap.count == 0 || t->normal_lap.count == 0 || b.slot < 0 ||
        b.slot >= race_rider_limit)
        return false;
    const rider_timing& rider = race.riders[b.slot];
    // For a rider who is not a robot, on a track with racing lines, the line point is tried first;
    // when none is found the gate below is used.
    if (!rider.robot && race.lines) {
        double at[3];
        bike_part_position(b, bike_part::frame, at);
        if (lines_realign_point(*race.lines, line_position_at(*t, rider.position), at, out))
            return true;
    }
    // timing_entry_gate drops the pass-only offset, so the index names a gate.
    const timing_gate& g = t->gates[size_t(timing_entry_gate(*t, rider.position))];
    for (int k = 0; k < 3; k++)
        out[k] = g.centre[k];
    return true;
}

bool race_place_riders(track& t, race_state& race, physics_world& w, const rider_plan* riders, int count)
{
    progress_begin("Loading bikes");
    w.ground = &t.ground;
    w.statues = &t.statues;
    race.gates = &t.timing;
    race.lines = lines_exist(t.lines) ? &t.lines : nullptr;
    w.race = {realign_target, finished_timed_race, &race};
    w.race_tic = race.race_tic;
    w.drop_tic = race.drop_tic;
    for (int k = 0; k < count; k++) {
        const rider_plan& r = riders[k];
        bike* b = bike_find_and_create(w, r.model, r.slot, r.number);
        // Returning here leaves the bikes made so far and the world's pointers in place.
        if (!b)
            return false;
        if (r.setup)
            bike_apply_setup(*b, *r.setup);
        float x, z, angle;
        start_place(t.timing, k, t.ground.extent, x, z, angle);
        // A bike that cannot be placed clear is only logged; the rider still takes part.
        if (!bike_place_at_gate(*b, x, z, angle, r.role))
            log_printf("Rider %d could not be placed clear of the ground\n", r.slot);
        // rider_set_present resets all timing before the role flags are set.
        rider_set_present(race, r.slot, true);
        rider_timing& timing = race.riders[r.slot];
        timing.local = r.role == rider_role::local;
        timing.robot = r.role == rider_role::robot;
        timing.replayed = r.role == rider_role::replayed;
        double at[3];
        // The frame's position becomes the start point that false_start_check measures movement
        // from.
        bike_part_position(*b, bike_part::frame, at);
        timing.start_point[0] = float(at[0]);
        timing.start_point[1] = float(at[1]);
        timing.start_point[2] = float(at[2]);
        progress_step("Loading bikes");
    }
    running_order_update(race, t.timing);
    progress_done("Loading bikes");
    return true;
}

void race_after_bikes(track& t, race_state& race, physics_world& w)
{
    // The tic is copied first so the crossings below are stamped with the current tic.
    race.race_tic = w.race_tic;
    bool passed = false;
    for (int slot = 0; slot < race_rider_limit; slot++) {
        bike* b = world_bike(w, slot);
        // Online, the crossings of riders posed from the server come with their lap reports.
        if (!b || !race.riders[slot].present || (race.online && race.riders[slot].replayed))
            continue;
        double at[3];
        bike_part_position(*b, bike_part::frame, at);
        // The call comes before the ||, so every rider's passage is tested rather than stopping at
        // the first hit.
        passed = timing_pass(race, t.timing, slot, float(at[0]), float(at[2])) >= 0 || passed;
    }
    if (passed)
        results_rebuild(race, t.timing, w, t.folder);
    race_start_gates(t, race);
}

void race_start_gates(track& t, race_state& race)
{
    if (t.timing.starts.count == 0)
        return;
    // Sized for the most start positions; start_gate_contact_tics fills only starts.count entries.
    int32_t touched[start_position_limit];
    start_gate_contact_tics(t.statues, t.timing, touched);
    // Contacts are read before the gates fall and the statues are posed after, so each statue
    // shows this tic's raise.
    start_gates_update(race, t.timing, touched);
    start_gate_statues_pose(t.statues, t.timing);
}

void race_free_bikes(physics_world& w)
{
    log_printf("Deallocating bikes\n");
    for (bike& b : w.bikes)
        bike_destroy(b);
    log_printf("Finished deallocating bikes\n");
}

void race_release_world(physics_world& w)
{
    w.ground = nullptr;
    w.statues = nullptr;
    w.race = {};
}
