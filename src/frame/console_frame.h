// The console in the game: the hooks its commands reach the frame, the HUD,
// the cameras and the engine sound by, the keys while its line is open, the
// keyframe camera and the contact labels.
#pragma once

#include "frame/game.h"

// Fills the console's links to the game; game_init calls it.
void game_console_start(game& g);

// An input event. The console key opens the line (not under the menu); while
// it is open every pressed key goes to it: typed characters, Enter, Esc,
// Backspace, Up and Down through the history, Page Up and Page Down through
// the messages. True when the console took the event.
bool game_console_event(game& g, const input_event& e);

// View mode 4 while keycam mode is on and keyframes exist: the keyframe
// camera at the race tic. False otherwise.
bool game_keycam_view(const game& g, scene_camera& out);

// After the ground effects of a tic, with the `log` flag "e": a label of the
// wheels' contact values at each eroding bike farther than the logging
// spacing from the newest label.
void game_contact_log(game& g);
