/*
 * Connects the demo recorder and player to the running game. A demo name is resolved to a file,
 * and its track is loaded with a plan that seats the recorded riders (and, in Race Against, the
 * player) in slots. The demo is then opened again, because the race load closes it. Each tic,
 * game_pose_replayed sets the replayed bikes from the state history before physics, and afterwards
 * game_demo_tic records the tic's states and reads the demo ahead into that same history. Seeking
 * either steps tics forward or moves the file position, takes back gate crossings and refills the
 * history.
 */
#include "frame/demos.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "autopilot/pilots.h"
#include "autopilot/robots.h"
#include "bike/world.h"
#include "content/content_file.h"
#include "frame/ground_frame.h"
#include "frame/net_frame.h"
#include "frame/sound.h"
#include "frame/track_start.h"
#include "frame/version.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "render/bike_drawing.h"

namespace {

// game_play_demo compares the played file with this name and, in Race Against with recording on,
// refuses to record when they match.
constexpr char default_demo[] = "@demos/default.ksdemo";

// The gate of the first start slot set to "Human", else gate 1, as a slot.
int human_slot(const game& g)
{
    // A start slot whose setting index is 1 counts as Human. The first match wins, so the lowest
    // such gate takes the player. With none, slot 0 is used.
    for (int i = 0; i < start_gate_slots; i++)
        if (g.config.slots[i].index == 1)
            return i;
    return 0;
}

// Slots without a bike are ignored, so an empty game counts as fully replayed. game_demo_seek
// relies on this so that it never steps or rewinds a local or robot rider.
bool every_bike_replayed(const game& g)
{
    for (const rider_slot& s : g.slots)
        if (s.bike && s.mode != slot_mode::replayed)
            return false;
    return true;
}

// Crossings after tic t are taken back: each rider goes back to its first
// position crossed after t.
void take_back_gates(race_state& race, const timing_gates& timing, int32_t t)
{
    for (int slot = 0; slot < race_rider_limit; slot++) {
        rider_timing& r = race.riders[slot];
        if (!r.present)
            continue;
        // The first crossing later than t becomes the rider's position. With crossings at tics
        // 100, 250 and 400 and t = 300, the rider goes back to position 2. A rider whose crossings
        // all lie at or before t keeps its position.
        for (size_t p = 0; p < r.crossing_tics.count; p++)
            if (r.crossing_tics[p] > t) {
                timing_set_position(race, slot, int(p));
                break;
            }
    }
    // Once crossings are taken back, the results can no longer stand as final, and the running
    // order is rebuilt from the changed positions.
    race.results_final = false;
    running_order_update(race, timing);
}

// The texts a recorded rider's record carries.
demo_rider rider_texts(const game& g, int slot)
{
    // The caller must pass a slot that holds a bike. The model name and number are always filled.
    // Skins and name come from the setup for the local rider and from the robot for an auto pilot.
    // A replayed slot keeps the demo_rider defaults.
    const rider_slot& s = g.slots[slot];
    demo_rider t;
    const bike& b = *s.bike;
    t.bike = b.m->name;
    t.number = b.number;
    if (s.mode == slot_mode::local) {
        const setup_settings& setup = g.config.setup;
        t.gear = setup_skin_file(g.skins, setup, skin_family::rider);
        t.graphics = setup_skin_file(g.skins, setup, skin_family::bike);
        t.wheels = setup_skin_file(g.skins, setup, skin_family::wheel);
        t.helmet = setup_skin_file(g.skins, setup, skin_family::head);
        t.name = setup.name.text;
    } else if (s.mode == slot_mode::auto_pilot) {
        t.name = game_rider_name(g, slot);
        // The robot's own skins, so that the replay dresses it as it raced.
        static char robot[slot_count][robot_skin_count][robot_skin_name_size];
        // The storage is static, with one row per slot, so what the record takes from it outlives
        // this call and riders in different slots don't overwrite each other. The row's order is
        // gear, helmet, graphics, wheels.
        if (g.robots && slot >= 0 && slot < slot_count) {
            pilots_robot_skins(*g.robots, slot, robot[slot]);
            t.gear = robot[slot][0];
            t.helmet = robot[slot][1];
            t.graphics = robot[slot][2];
            t.wheels = robot[slot][3];
        }
    }
    return t;
}

} // namespace

// Offline, a replayed rider's name is found through player.slot, which game_play_demo fills:
// record i rides in slot player.slot[i]. An empty recorded name gives null. A robot without state
// is asked for with -1.
const char* game_rider_name(const game& g, int slot)
{
    if (slot < 0 || slot >= slot_count || !g.slots[slot].bike)
        return nullptr;
    switch (g.slots[slot].mode) {
    case slot_mode::local:
        return g.config.setup.name.text;
    case slot_mode::auto_pilot: {
        const robot_state* r = g.robots ? pilots_robot(*g.robots, slot) : nullptr;
        return robot_name(r ? r->robot : -1);
    }
    case slot_mode::replayed:
        if (g.online)
            return game_net_rider_name(g, slot);
        for (int i = 0; i < g.player.riders && i < demo_rider_limit; i++)
            if (g.player.slot[i] == slot)
                return g.player.rider[i].name[0] ? g.player.rider[i].name : nullptr;
        return nullptr;
    }
    return nullptr;
}

// Three lookups run in order: a regular host file as given, then the content name with '@' added
// when missing, then a display name from the demo list. Each match returns false when out is too
// small, because snprintf's length is then at least size.
bool game_find_demo(const game& g, const char* name, char* out, size_t size)
{
    struct stat st;
    if (stat(name, &st) == 0 && S_ISREG(st.st_mode))
        return size_t(snprintf(out, size, "%s", name)) < size;
    char content[demo_name_size];
    snprintf(content, sizeof content, "%s%s", name[0] == '@' ? "" : "@", name);
    // The content file is opened only to prove that it exists.
    if (content_file* f = content_open(content, "rb")) {
        content_close(f);
        return size_t(snprintf(out, size, "%s", content)) < size;
    }
    for (const demo_entry& e : g.demos)
        if (strcmp(e.display, name) == 0)
            return size_t(snprintf(out, size, "%s", e.name)) < size;
    return false;
}

bool game_play_demo(game& g, const char* name, playback_mode mode)
{
    demo_player& p = g.player;
    // This opening reads the header: track, time limit, laps, drop tic and riders.
    if (!demo_open_playback(p, name))
        return false;
    char file[demo_name_size];
    snprintf(file, sizeof file, "%s", name);
    track_load_request request;
    // Negative header values count as 0. When both are 0, the race is run as practice.
    request.race_duration = p.time_limit > 0 ? p.time_limit : 0;
    request.extra_laps = p.laps > 0 ? p.laps : 0;
    request.practice = request.race_duration == 0 && request.extra_laps == 0;
    request.verbosity = g.settings.verbosity;
    // These are read before game_load_race, which closes the demo.
    const char* track = p.track;
    int32_t drop_tic = p.drop_tic;

    // Slots in order: the player's gate in Race Against, the recorded riders
    // in the others.
    const setup_settings& s = g.config.setup;
    bike_setup setup = setup_bike_values(s);
    // Outside Race Against, local is slot_none, so the loop tests every slot but adds only the
    // recorded riders. In Race Against with the player at slot 3 and two recorded riders, the
    // plans are slots 0, 1 and 3, and slot 2 stays empty.
    int local = mode == playback_mode::race_against ? human_slot(g) : slot_none;
    static rider_plan plans[slot_count];
    int ordinal_slot[demo_rider_limit];
    int count = 0, ordinal = 0;
    for (int slot = 0; slot < slot_count && (ordinal < p.riders || slot <= local); slot++) {
        if (slot == local) {
            plans[count++] = {slot, rider_role::local, choice_name(s.bike), s.number.text, &setup};
        } else if (ordinal < p.riders) {
            const demo_rider& r = p.rider[ordinal];
            plans[count++] = {slot, rider_role::replayed, r.bike, r.number, nullptr};
            // ordinal_slot remembers the slot of each recorded rider, so that skins and sounds can
            // be applied after the load.
            ordinal_slot[ordinal++] = slot;
        }
    }
    // The load takes the demo's gate drop instead of the race's own.
    g.load_drop_tic = drop_tic;
    if (!game_load_race(g, track, request, plans, count)) // closes the demo: it is opened again
        return false;
    // If the reopening fails, the track is unloaded so that no race is left without its playback.
    if (!demo_open_playback(p, file)) {
        game_unload_track(g);
        return false;
    }
    // The loaded track may still carry ruts: playback digs its own from the loaded ground.
    game_ground_fresh(g);
    for (int i = 0; i < ordinal; i++) {
        p.slot[i] = ordinal_slot[i];
        game_draw_replayed(g, ordinal_slot[i], p.rider[i]);
        if (p.rider[i].graphics[0]) // the load gave every bike its model's sound already
            game_sound_bike(g, ordinal_slot[i], p.rider[i].graphics);
        // A practice ride replays with its laps timed as they were ridden.
        g.race->riders[ordinal_slot[i]].local = request.practice;
    }
    // The race, the game and the world must agree on the drop tic.
    g.race->drop_tic = g.drop_tic = g.world->drop_tic = drop_tic;
    if (mode == playback_mode::race_against && g.config.record.index == 1) {
        if (strcmp(file, default_demo) == 0)
            message_show("Can't record and play from same file - recording disabled");
        else
            game_begin_recording(g);
    }
    // This fills the history for the current tic before the first step poses the replayed bikes.
    demo_read_ahead(p, *g.history, g.race_tic);
    log_printf("Playing the demo '%s' on '%s'\n", file, track);
    return true;
}

void game_draw_replayed(game& g, int slot, const demo_rider& rider)
{
    const bike* b = g.slots[slot].bike;
    // Skins are built only with GL and a bike in the slot.
    if (!g.gl || !b)
        return;
    bike_skins skins;
    skins.rider = rider.gear;
    skins.helmet = rider.helmet;
    skins.bike = rider.graphics;
    skins.wheel = rider.wheels;
    bike_drawing_build(slot, *b->m, b->number, skins);
}

void game_begin_recording(game& g)
{
    // Nothing starts without a loaded race, and nothing starts a second time while a file is
    // already open.
    if (!g.world || !g.has_track || !g.loaded || !g.race || g.recorder.out)
        return;
    // These arrays are handed to the recorder by pointer, so they are kept static to outlive the
    // call.
    static int slots[slot_count];
    static bool packed[slot_count];
    static demo_rider texts[slot_count];
    int riders = 0;
    for (int i = 0; i < slot_count; i++) {
        const rider_slot& s = g.slots[i];
        if (!s.bike)
            continue;
        // Offline, every rider except a replayed one is recorded, so a Race Against keeps the
        // player and the robots but not the demo being raced. Online, every rider is recorded
        // except the own local rider while spectating.
        bool recorded = g.online ? s.mode != slot_mode::local || !g.spectating : s.mode != slot_mode::replayed;
        if (!recorded)
            continue;
        slots[riders] = i;
        // packed is false only for replayed riders.
        packed[riders] = s.mode != slot_mode::replayed;
        texts[riders] = rider_texts(g, i);
        riders++;
    }
    char file[demo_name_size];
    demo_recording_file(g.trial.on, g.loaded->folder, g.config.demo_backups, file, sizeof file);
    demo_recording what;
    what.file = file;
    what.track = g.loaded->folder;
    what.time_limit = g.race->race_duration;
    what.laps = g.race->extra_laps;
    what.drop_tic = g.race->drop_tic;
    what.riders = riders;
    what.slot = slots;
    what.packed = packed;
    what.texts = texts;
    // The host clock's microseconds become seconds.
    what.clock_seconds = double(host_time_now_us(*g.h)) * 1e-6;
    what.time_trial = g.trial.on;
    if (!demo_begin_recording(g.recorder, what))
        return;
    // A race recorded from its start starts from the loaded ground, where its
    // playback will start; a lap recorded on the way keeps the ground it has.
    if (g.race_tic == 0)
        game_ground_fresh(g);
    if (g.settings.verbosity >= 1)
        log_printf("Recording the demo '%s'\n", file);
    game_record_erosion_setting(g);
}

void game_end_demos(game& g)
{
    // The drop tic comes from the race when there is one, and from the game otherwise. Playback is
    // closed whether or not anything played.
    if (g.world && g.recorder.out)
        demo_end_recording(g.recorder, *g.history, *g.world, g.race_tic, g.race ? g.race->drop_tic : g.drop_tic);
    demo_close_playback(g.player);
}

void game_pose_replayed(game& g)
{
    // The pose target lags by replay_delay and never goes below 0. At tic 50 with a delay of 128,
    // the bikes are posed at tic 0.
    int32_t target = std::max(g.race_tic - g.replay_delay, 0);
    // Replayed riders in a playing demo use the demo's version. Riders without a demo, such as
    // remote riders online, use the current version.
    int version = demo_playing(g.player) ? g.player.version : demo_version;
    for (int i = 0; i < slot_count; i++) {
        rider_slot& s = g.slots[i];
        if (!s.bike || s.mode != slot_mode::replayed)
            continue;
        const state_history& h = g.history->slot[i];
        (void)history_pose(h, *s.bike, target, version);
        // Past its last snapshot's run-on the rider stands where it stopped:
        // its speed is 0, not the speed of its last record.
        if (h.tic[h.head] != history_empty && target > h.tic[h.head] + extrapolation_limit)
            bike_hold_still(*s.bike);
    }
}

void game_demo_tic(game& g)
{
    // The tic counter has already advanced, so the recording and the read-ahead both work on the
    // new tic.
    if (g.world)
        demo_record_states(g.recorder, *g.history, *g.world, g.race_tic, false);
    demo_read_ahead(g.player, *g.history, g.race_tic);
}

bool game_demo_seek(game& g, double seconds)
{
    demo_player& p = g.player;
    // Seeking needs a playing demo, no recording, a loaded race and only replayed bikes.
    if (!demo_playing(p) || g.recorder.out || !g.has_track || !g.race || !g.loaded || !every_bike_replayed(g))
        return false;
    // The request is clamped to one hour either way and rounded to whole tics.
    int32_t step = int32_t(std::lround(std::clamp(seconds, -3600.0, 3600.0) * tics_per_second));
    // Forward skips are replayed tic by tic only for current-version demos or with accurate_skip.
    // Every other skip moves the file position.
    if (step > 0 && (p.version == demo_version || g.settings.accurate_skip)) {
        // A skip forward plays the tics, without roost.
        int roost = g.settings.roost_frequency;
        g.settings.roost_frequency = 0;
        // tic_step advances race_tic, which ends the loop.
        for (int32_t until = g.race_tic + step; g.race_tic < until;)
            g.tic_step(g);
        g.settings.roost_frequency = roost;
        return true;
    }
    // The tic stepped below lands the race on race_tic + step. For example, from tic 1000 with a
    // step of -640, t is 359, and the step afterwards reaches 360.
    int32_t t = std::max(g.race_tic - 1 + step, 0);
    if (!demo_seek_file(p, t))
        return false;
    // Gate crossings are taken back only when the race moves backwards.
    if (t < g.race_tic)
        take_back_gates(*g.race, g.loaded->timing, t);
    g.race_tic = t;
    // The history held states from the old position, so it is emptied and refilled from t.
    history_clear_all(*g.history);
    demo_read_ahead(p, *g.history, g.race_tic);
    g.tic_step(g);
    return true;
}
