/*
 * Sets up and releases the game's owned buffers and hooks, and runs one simulation tic in a fixed
 * order. game_init allocates the history, engine sounds, roost pool and erosion queue, and wires
 * the ground effects to them before starting the console, scripts and network. game_free releases
 * them and nulls the pointers. A tic poses replayed bikes, hands local controls to bikes, steps
 * physics and bikes, and lets the robots or the race count gate passages. Only then does race_tic
 * advance, followed by the demo, time trial and series work.
 */
#include "frame/game.h"
#include "frame/editor_view.h"
#include "frame/track_script.h"

#include <new>

#include "autopilot/pilots.h"
#include "bike/rider.h"
#include "bike/world.h"
#include "content/content_file.h"
#include "frame/console_frame.h"
#include "frame/demos.h"
#include "frame/net_frame.h"
#include "frame/ground_frame.h"
#include "frame/series_play.h"
#include "frame/sound.h"
#include "frame/time_trial.h"
#include "platform/log.h"
#include "race/riders.h"
#include "race/track.h"
#include "render/hud.h"

void game_init(game& g, host& h)
{
    g.h = &h;
    // The main loop and game_demo_seek both step through this pointer.
    g.tic_step = game_tic_step;
    for (rider_slot& s : g.slots)
        s = rider_slot{};
    // The history is raw memory, so it is cleared before any slot is read.
    g.history = static_cast<history_set*>(alloc_or_die(sizeof(history_set)));
    history_clear_all(*g.history);
    g.sounds = new (alloc_or_die(sizeof(engine_sounds))) engine_sounds;
    // Playback starts closed, so demo_playing is false until a demo opens.
    demo_close_playback(g.player);
    g.roost = static_cast<roost_pool*>(alloc_or_die(sizeof(roost_pool)));
    roost_reset(*g.roost, 0);
    if (!erosion_create(g.erode))
        log_printf("No memory for the erode queue: the ground will not change\n");
    // The effects point at the game's own erosion queue and roost pool.
    g.effects.erode = &g.erode;
    g.effects.roost = g.roost;
    game_erosion_hooks(g);
    game_console_start(g);
    game_script_hooks(g);
    game_net_start(g);
}

void game_free(game& g)
{
    game_net_stop(g);
    table_free(g.clock.frame_times);
    table_free(g.video_modes);
    table_free(g.video_mode_names);
    setup_skins_free(g.skins, g.config.setup);
    table_free(g.tracks);
    table_free(g.track_folders);
    table_free(g.track_names);
    menu_pages_free(g.menus);
    table_free(g.demo_names);
    key_script_free(g.script);
    console_free(g.con);
    demo_close_playback(g.player);
    if (g.recorder.out)
        content_close(g.recorder.out);
    g.recorder.out = nullptr;
    free_tracked(g.history);
    g.history = nullptr;
    if (g.sounds) {
        engine_sound_free_all(*g.sounds);
        free_tracked(g.sounds);
    }
    g.sounds = nullptr;
    table_free(g.demos);
    erosion_destroy(g.erode);
    free_tracked(g.roost);
    g.roost = nullptr;
    g.effects = ground_effects{};
    game_editor_free(g);
    free_tracked(g.video_frame);
    g.video_frame = nullptr;
    g.video_frame_size = 0;
}

// Each slot's control array is passed straight to bike_set_controls, so the two enumerations must
// keep the same count and order.
static_assert(control_count == bike_input_count && int(control::shift) == int(bike_input::shift) &&
              int(control::lean) == int(bike_input::lean));

bool game_rider_still_riding(const race_state& r, int slot, void* user)
{
    const game& g = *static_cast<const game*>(user);
    const rider_timing& rider = r.riders[slot];
    if (!rider.present || rider.finished)
        return false;
    // A present, unfinished rider who is not replayed always holds the results open.
    if (!rider.replayed)
        return true;
    // A replayed rider rides on while its recording reaches within 10 s of now.
    if (!g.history || slot < 0 || slot >= history_slot_count)
        return false;
    const state_history& h = g.history->slot[slot];
    // Online a remote rider holds them only while its states keep coming.
    int32_t reach = g.online ? online_rider_reach : replayed_rider_reach;
    // Offline at race tic 5000, with a reach of 1280, a replayed rider holds only while its newest
    // snapshot is at tic 3720 or later. An empty history never holds.
    return h.tic[h.head] != history_empty && h.tic[h.head] >= r.race_tic - reach;
}

void game_tic_step(game& g)
{
    game_script_tic(g);
    if (physics_world* w = g.world) {
        game_pose_replayed(g);
        // The player's controls of this tic reach the local riders' bikes.
        for (rider_slot& s : g.slots)
            if (s.bike && s.mode == slot_mode::local)
                bike_set_controls(*s.bike, s.controls);
        // The world takes the game's tic, drop tic and online flag before contacts are computed.
        w->race_tic = g.race_tic;
        w->drop_tic = g.drop_tic;
        w->online = g.online;
        game_net_ghosts(g);
        g.effects.roost_density = g.settings.roost_frequency;
        g.effects.treadmark_limit = int(g.config.treadmark_limit.value);
        w->effects = &g.effects;
        bikes_world_contacts(*w);
        bikes_ground_effects(*w);
        game_contact_log(g);
        physics_world_step(*w);
        bikes_after_step(*w);
        // Robots drive only with a track loaded.
        if (g.robots && g.has_track)
            pilots_drive(*g.robots);
        bikes_update(*w);
        if (g.has_track && g.loaded && g.race) {
            w->race_tic = g.race_tic + 1; // the passages count in the tic now ending
            if (g.robots)
                pilots_after_bikes(*g.robots); // the learner passes every rider's gates
            else
                race_after_bikes(*g.loaded, *g.race, *w);
        }
        bikes_roost_fly(*w);
    }
    // race_tic advances only after the physics and race work, so the demo, time trial and series
    // steps all see the new tic.
    g.race_tic++;
    game_demo_tic(g);
    time_trial_tic(g);
    game_series_tic(g);
    if (g.world && hud_graph_on())
        hud_sample_suspension(*g.world, g.watched_slot);
}
