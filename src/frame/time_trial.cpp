/*
 * Runs time trial on top of the race loader: game_start_time_trial loads the track with one local
 * rider and starts recording, time_trial_tic spots a completed lap from the player's timing
 * position and practice-lap count, and time_trial_controls turns a fresh press of back up into an
 * aborted attempt. A completed lap ends the recording and removes the ghosts. It then copies the
 * last-lap demo over the fast-lap demo when there is none yet or a whole timed flying lap beat the
 * ghost. Finally it loads the ghosts from the fast-lap demo into the slots after the player and
 * records again. The state they share lives in g.trial: line_crossed, laps_seen, run_up,
 * back_up_held and the ghost slot range.
 */
#include "frame/time_trial.h"

#include <cmath>
#include <cstdio>

#include "bike/world.h"
#include "content/content_file.h"
#include "frame/demos.h"
#include "frame/sound.h"
#include "frame/track_start.h"
#include "frame/version.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "render/bike_drawing.h"

namespace {

// How many gates before the line an abort first restarts; each further abort without throttle
// moves one gate further back.
constexpr int first_run_up = 2;
constexpr int copy_block = 1024;

// The first slot with a local bike, or slot_none when there is none.
int local_slot(const game& g)
{
    for (int i = 0; i < slot_count; i++)
        if (g.slots[i].bike && g.slots[i].mode == slot_mode::local)
            return i;
    return slot_none;
}

// A file that exists but cannot be opened for reading counts as absent.
bool file_exists(const char* name)
{
    content_file* f = content_open(name, "rb");
    if (f)
        content_close(f);
    return f != nullptr;
}

// Written beside the target and renamed over it, so a failed copy never
// loses the fastest lap kept so far.
bool copy_file(const char* from, const char* to)
{
    content_file* in = content_open(from, "rb");
    if (!in)
        return false;
    char temporary[demo_name_size + 8];
    snprintf(temporary, sizeof temporary, "%s.new", to);
    content_file* out = content_open(temporary, "wb");
    bool ok = out != nullptr;
    char block[copy_block];
    for (int32_t n; ok && (n = content_read(in, block, sizeof block)) > 0;)
        ok = content_write(out, block, size_t(n));
    content_close(in);
    if (out) {
        // A failed flush fails the copy even when every block was written.
        ok = content_flush(out) && ok;
        content_close(out);
    }
    // The target is replaced only when every step succeeded; otherwise the partial temporary file
    // is deleted.
    ok = ok && content_rename(temporary, to);
    if (!ok)
        (void)content_remove(temporary);
    return ok;
}

void end_recording(game& g)
{
    if (g.world)
        demo_end_recording(g.recorder, *g.history, *g.world, g.race_tic, g.race->drop_tic);
}

// Each ghost slot loses its sound, bike, drawing (only with GL), presence and history, so the
// slots can be filled again by load_ghosts.
void remove_ghosts(game& g)
{
    time_trial_state& trial = g.trial;
    for (int k = 0; k < trial.ghost_count; k++) {
        int slot = trial.ghost_first + k;
        game_sound_release(g, slot);
        if (g.slots[slot].bike)
            bike_destroy(*g.slots[slot].bike);
        if (g.gl)
            bike_drawing_release(slot);
        g.slots[slot] = rider_slot{};
        rider_set_present(*g.race, slot, false);
        history_clear_slot(*g.history, slot);
    }
    trial.ghost_first = slot_none;
    trial.ghost_count = 0;
    demo_close_playback(g.player);
    running_order_update(*g.race, g.loaded->timing);
}

// The ghosts of fastlap.ksdemo in the slots after the player's, each starting
// its lap at the line.
void load_ghosts(game& g, int player)
{
    char fast[demo_name_size];
    demo_lap_file(g.loaded->folder, true, fast, sizeof fast);
    demo_player& p = g.player;
    p.ghost = true;
    if (!demo_open_playback(p, fast)) {
        p.ghost = false;
        return;
    }
    const timing_gates& timing = g.loaded->timing;
    // The position just before the line, so each ghost's lap starts when it crosses; with three
    // first-lap gates this is position 2.
    int line = int(timing.first_lap.count) - 1;
    time_trial_state& trial = g.trial;
    trial.ghost_first = player + 1;
    // Placing stops at the last slot, at an occupied slot or at a bike that cannot be created;
    // ghost_count counts only the ghosts placed.
    for (int i = 0; i < p.riders && trial.ghost_first + i < slot_count; i++) {
        int slot = trial.ghost_first + i;
        if (g.slots[slot].bike)
            break;
        const demo_rider& r = p.rider[i];
        bike* b = bike_find_and_create(*g.world, r.bike, slot, r.number);
        if (!b)
            break;
        float x, z, angle;
        start_place(timing, slot, g.loaded->ground.extent, x, z, angle);
        (void)bike_place_at_gate(*b, x, z, angle, rider_role::replayed);
        g.slots[slot] = rider_slot{b, slot_mode::replayed, {}};
        game_draw_replayed(g, slot, r);
        game_sound_bike(g, slot, r.graphics);
        history_clear_slot(*g.history, slot);
        rider_set_present(*g.race, slot, true);
        timing_set_position(*g.race, slot, line);
        p.slot[i] = slot;
        trial.ghost_count++;
    }
    running_order_update(*g.race, timing);
    // Fills the history from the demo ahead of the current race tic.
    demo_read_ahead(p, *g.history, g.race_tic);
}

void begin_lap_recording(game& g)
{
    game_begin_recording(g);
    if (g.world)
        demo_record_states(g.recorder, *g.history, *g.world, g.race_tic, true);
}

// The lap just completed (flying: from the line round to it; else the first
// crossing of the line): kept when it beat the ghost, then the next lap
// begins against the fastest.
void lap_completed(game& g, int slot, bool flying)
{
    const timing_gates& timing = g.loaded->timing;
    // The position reached after the first lap and one full lap: with 3 first-lap and 20 normal
    // gates, 23. A ghost still below it has not finished, so the player beat it.
    int lap_end = int(timing.first_lap.count + timing.normal_lap.count);
    bool beaten = true; // no ghost rode: a broken fastlap is replaced too
    if (g.trial.ghost_count > 0)
        beaten = g.race->riders[g.trial.ghost_first].position < lap_end;
    end_recording(g);
    remove_ghosts(g);
    const rider_timing& rider = g.race->riders[slot];
    // Only a whole flying lap lasting at least one tic counts as timed.
    bool timed = flying && rider.last_practice_whole && rider.last_practice_lap * tics_per_second >= 1;
    char last[demo_name_size], fast[demo_name_size];
    demo_lap_file(g.loaded->folder, false, last, sizeof last);
    demo_lap_file(g.loaded->folder, true, fast, sizeof fast);
    bool exists = file_exists(fast);
    // Without a fast-lap file any lap is kept, even the first crossing of the line.
    if (!exists || (timed && beaten)) {
        if (!copy_file(last, fast))
            log_printf("Can't keep the lap as '%s'\n", fast);
    }
    // Loaded after the copy, so the ghost rides the lap just kept.
    load_ghosts(g, slot);
    begin_lap_recording(g);
}

void abort_attempt(game& g, int slot)
{
    const timing_gates& timing = g.loaded->timing;
    int n = int(timing.first_lap.count), m = int(timing.normal_lap.count);
    time_trial_state& trial = g.trial;
    // A run-up longer than the lap's gates falls back to the first one; with 3 and 20 gates and
    // run-up 2 the restart uses entry gate index 21.
    if (n + m - trial.run_up < 0)
        trial.run_up = first_run_up;
    const timing_gate& gate = timing.gates[size_t(timing_entry_gate(timing, n + m - trial.run_up))];
    end_recording(g);
    remove_ghosts(g);
    bike& b = *g.slots[slot].bike;
    // The heading faces against the gate's direction vector.
    double heading = std::atan2(-double(gate.direction[0]), -double(gate.direction[2]));
    (void)bike_place_at_gate(b, gate.centre[0], gate.centre[2], heading, rider_role::local);
    // Like the ghosts, the player restarts just before the line.
    timing_set_position(*g.race, slot, n - 1);
    running_order_update(*g.race, timing);
    trial.line_crossed = false;
    // Syncing the lap count keeps the abort from looking like a flying lap; the next crossing
    // counts as a first crossing.
    trial.laps_seen = g.race->riders[slot].practice_laps;
    trial.run_up++;
    begin_lap_recording(g);
}

} // namespace

bool game_start_time_trial(game& g, const char* track)
{
    const setup_settings& s = g.config.setup;
    bike_setup setup = setup_bike_values(s);
    rider_plan player = {0, rider_role::local, choice_name(s.bike), s.number.text, &setup};
    track_load_request request;
    if (!game_load_race(g, track, request, &player, 1))
        return false;
    g.trial.on = true;
    begin_lap_recording(g);
    return true;
}

void time_trial_tic(game& g)
{
    time_trial_state& trial = g.trial;
    if (!trial.on || !g.has_track || !g.loaded || !g.race || g.loaded->timing.gates.count == 0)
        return;
    int slot = local_slot(g);
    if (slot == slot_none)
        return;
    const rider_timing& rider = g.race->riders[slot];
    // A first crossing when the position first reaches the line; a flying lap when the
    // practice-lap count changed since last seen.
    bool crossed_now = !trial.line_crossed && rider.position >= int(g.loaded->timing.first_lap.count);
    bool flying = rider.practice_laps != trial.laps_seen;
    if (!crossed_now && !flying)
        return;
    trial.line_crossed = true;
    trial.laps_seen = rider.practice_laps;
    lap_completed(g, slot, flying);
}

void time_trial_controls(game& g)
{
    time_trial_state& trial = g.trial;
    if (!trial.on || g.config.time_trial_abort.index != 1 || !g.has_track || g.loaded->timing.gates.count == 0 ||
        g.watched_slot >= slot_count)
        return;
    const rider_slot& s = g.slots[g.watched_slot];
    if (!s.bike || s.mode != slot_mode::local)
        return;
    // Throttle resets the run-up, so only aborts repeated without throttling step further back.
    if (g.control_vector[int(control::throttle)] > 0.5f)
        trial.run_up = first_run_up;
    float back_up = g.control_vector[int(control::back_up)];
    // back_up_held makes each press abort once; a value of exactly 0.5 leaves the held state
    // unchanged.
    if (back_up > 0.5f && !trial.back_up_held) {
        trial.back_up_held = true;
        abort_attempt(g, g.watched_slot);
    } else if (back_up < 0.5f) {
        trial.back_up_held = false;
    }
}
