// The game's side of loading a track: the track list for the menus and the
// configuration, the first track at start-up with the player on its
// starting gate, and the teardown.
#pragma once

#include "frame/game.h"
#include "race/riders.h"

// The seed of a track load's random numbers: KS_SEED when set (logged), else
// the clock's seconds.
uint32_t track_seed();

// Lists every track; the configuration's track setting chooses among them.
// False when there is none.
[[nodiscard]] bool game_build_track_list(game& g);

// Loads a track by its folder ("tracks/practice", '@' optional) or by its
// name as the list shows it, with the race rules of g.rules (practice unless
// a race was asked for): the player rides from the first start position,
// recorded when the record setting says so. False (and no track) when it
// cannot be loaded.
[[nodiscard]] bool game_load_track(game& g, const char* name);
// Loads a track with the race rules of the request: every planned rider's
// bike on the starting gate in its slot, the slot's mode from its role; the
// first local rider (else the first rider) is watched. The rules become
// g.rules. A recording ends and playback closes first.
[[nodiscard]] bool game_load_race(game& g, const char* name, const track_load_request& rules,
                                  const rider_plan* riders, int count);
// The loaded track again with the same race rules (a race set up from the
// gates is set up again): a new race on the ground as it is now. False when
// there is no track or it cannot be loaded.
bool game_restart_race(game& g);
void game_unload_track(game& g);
