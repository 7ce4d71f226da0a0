/*
 * Connects the erosion queue, the demo recorder and the demo player to the loaded track's ground.
 * Hooks installed once send erosion messages into the recording, and send played-back settings and
 * messages into the erosion unless a ghost plays. The load, fresh and unload calls empty the queue
 * and reseed the roost. Each frame, the queue is applied with the first local rider's position,
 * and the roost is handed to the billboards before drawing.
 */
#include "frame/ground_frame.h"

#include <cstdio>

#include "bike/world.h"
#include "frame/game.h"
#include "race/track_objects.h"

namespace {

constexpr uint32_t roost_seed = 1; // roost's draws never reach the riders: the same clods every time

// Every hook gets the game back from the user pointer that game_erosion_hooks set to &g.
game& of(void* user) { return *static_cast<game*>(user); }

// Every message that reaches the queue goes into the demo being recorded.
void record_message(void* user, const uint8_t* data, size_t length)
{
    game& g = of(user);
    // Only while a recording is open; a failed write is ignored.
    if (g.recorder.out)
        (void)demo_record_erosion(g.recorder, data, length, g.race_tic);
}

// A ghost's recording must not dig the ground the player rides.
void play_setting(void* user, int setting)
{
    game& g = of(user);
    if (!g.player.ghost)
        erosion_set(g.erode, setting);
}

void play_message(void* user, const uint8_t* data, uint32_t length)
{
    game& g = of(user);
    // Without a track whose ground is loaded, the message is dropped.
    if (!g.player.ghost && g.has_track && g.loaded)
        erosion_receive(g.erode, g.loaded->ground, data, length);
}

} // namespace

// The hooks reach the game through the stored &g, so g must outlive them.
void game_erosion_hooks(game& g)
{
    g.erode.received = record_message;
    g.erode.user = &g;
    g.player.events.erode = play_setting;
    g.player.events.erosion = play_message;
    g.player.events.user = &g;
}

void game_ground_loaded(game& g)
{
    erosion_reset(g.erode);
    if (g.loaded && g.loaded->loaded)
        treadmarks_clear(g.loaded->ground); // the ruts of the last race may stay, its marks go
    if (!g.online)
        erosion_set(g.erode, g.settings.erode);
    if (g.roost)
        roost_reset(*g.roost, roost_seed);
    g.effects.ground = g.loaded ? &g.loaded->ground : nullptr;
    if (g.world)
        g.world->effects = &g.effects;
}

void game_ground_fresh(game& g)
{
    if (!g.has_track || !g.loaded || !g.loaded->loaded)
        return;
    terrain_restore_loaded(g.loaded->ground);
    treadmarks_clear(g.loaded->ground);
    erosion_reset(g.erode);
    if (g.roost)
        roost_reset(*g.roost, roost_seed);
}

void game_ground_unloaded(game& g)
{
    g.effects.ground = nullptr;
    erosion_reset(g.erode);
    // Seed 0 here, unlike the seed 1 used for a loaded or fresh ground.
    if (g.roost)
        roost_reset(*g.roost, 0);
}

void game_record_erosion_setting(game& g)
{
    // A setting of 0 or less is not written; game_erosion_frame applies nothing for it.
    if (g.recorder.out && g.erode.setting > 0)
        (void)demo_record_erode(g.recorder, g.erode.setting, g.race_tic);
}

void game_erosion_frame(game& g)
{
    if (g.erode.setting <= 0 || !g.has_track || !g.loaded || !g.loaded->loaded)
        return;
    float rider[3];
    // Stays null when no local slot has a bike; only the first such slot is used.
    const float* at = nullptr;
    for (const rider_slot& s : g.slots)
        if (s.bike && s.mode == slot_mode::local) {
            double p[3];
            bike_part_position(*s.bike, bike_part::frame, p);
            for (int k = 0; k < 3; k++)
                rider[k] = float(p[k]);
            at = rider;
            break;
        }
    (void)erosion_apply(g.erode, g.loaded->ground, at, g.race_tic);
}

void game_roost_billboards(game& g)
{
    if (g.roost && g.has_track && g.loaded)
        billboards_from_roost(g.loaded->billboards, *g.roost);
}
