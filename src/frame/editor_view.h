// The track editor in the game: made for a track loaded with --editor,
// shown in the editor view mode, fed the keys and the mouse of that view.
#pragma once

struct game;
struct input_event;

// After a track load / before its teardown (both do nothing without --editor).
void game_editor_loaded(game& g);
void game_editor_unloaded(game& g);
void game_editor_free(game& g);
// True when the event went to the editor (only in the editor view).
bool game_editor_event(game& g, const input_event& e);
// Once a frame after the tics: the mouse, the held tool, and on leaving the
// editor view the bikes set down on the changed ground.
void game_editor_frame(game& g);
// Draws the editor view; false when it is not the view of this frame.
bool game_editor_draw(game& g, int width, int height);
