// The game's side of the track script: the script host kept current with the
// game (track, race, slots, camera, sound), the track's script loaded with
// the track, and the tic, frame and demo hooks.
#pragma once

struct game;
struct scene_camera;

// The texture and model natives' table from the renderer (none without GL),
// and the demo player's script records; once, at start.
void game_script_hooks(game& g);
// The script host sees the game as it is now.
void game_script_sync(game& g);
// The track's "nofrills.js" when the file index holds it, else its
// "frills.js": loaded into a new context (the old one goes first). Nothing
// when the track has neither.
void game_script_load(game& g);
void game_script_unload();
// Before the tic's simulation.
void game_script_tic(game& g);
// The frame's camera is set: the script's frame handler runs.
void game_script_frame(game& g);
