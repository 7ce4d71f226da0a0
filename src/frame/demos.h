// Demos in the game: recording the ride, playing a recording back with its
// riders posed from their state histories, and seeking through it.
#pragma once

#include <cstddef>

#include "frame/game.h"

enum class playback_mode : unsigned char { playback_only, race_against };

// The name a slot's rider goes by: the player's from the bike setup, a
// robot's from the robot catalogue, a replayed rider's from its demo record;
// null for an empty slot or a rider without one.
const char* game_rider_name(const game& g, int slot);

// The demo file that a name on the command line means: a file of the host as
// it is, a content name ('@' optional), or a demo of the list by its display
// name. False when none of them opens.
[[nodiscard]] bool game_find_demo(const game& g, const char* name, char* out, size_t size);

// Loads the demo's track with its race and places its riders in the slots the
// race leaves empty (Race Against: the player takes the first start gate set
// to Human, or gate 1). False, with no demo open, when the file is not a demo
// or its track cannot be loaded.
[[nodiscard]] bool game_play_demo(game& g, const char* name, playback_mode mode);

// A replayed rider's bike drawn with the skins its record names (with GL only).
void game_draw_replayed(game& g, int slot, const demo_rider& rider);

// Starts recording the riders of the loaded track into the file of a race
// (the backups rotated) or, in time trial, into the track's lastlap.ksdemo.
void game_begin_recording(game& g);
// The recording ends and playback closes: the track is reset or unloaded.
void game_end_demos(game& g);

// The tic's posing of every replayed bike from its history.
void game_pose_replayed(game& g);
// After the tic counter has advanced: the history recording and the demo
// reading of the tic.
void game_demo_tic(game& g);

// Rewind (negative) or skip (positive) while a demo plays and nothing is
// recorded, when every bike present is replayed. False when nothing happened.
bool game_demo_seek(game& g, double seconds);
