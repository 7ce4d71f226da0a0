// The menus in the game: the pages built over the configuration at start-up,
// opened over the title screen or the riding view, fed the menu keys (bound
// by name, and a game controller's pad, A and B), typed characters and the
// mouse, and drawn after the HUD. Their actions start races, demos and time
// trials, rebind the controls, switch the video mode and hand setup changes
// to the bike through the mechanic.
#pragma once

#include "frame/game.h"

// Builds the pages and binds the menu keys; after the controls are bound.
void game_menus_start(game& g);
void game_menus_stop(game& g);

// Opens the main menu, or closes the menu.
void game_menu_show(game& g);
void game_menu_hide(game& g);

// An input event: esc (or a pad's start button) opens the menu; while it is
// open the menu keys, typed characters and the mouse's buttons go to it, and
// while it edits a text or captures a binding every key does. True when the
// menu took the event.
bool game_menu_event(game& g, const input_event& e);
// What a menu key does; count when the code is none of them.
menu_input menu_input_of(const game& g, uint32_t code);
// Once a frame, after the mouse axes are read: the cursor follows the mouse,
// and a binding being captured watches the axes.
void game_menu_frame(game& g);
// After the HUD and the other overlays (with GL).
void game_menu_draw(game& g);

// What the pages do, callable on their own.
[[nodiscard]] bool game_menu_play_demo(game& g, int demo);
[[nodiscard]] bool game_menu_time_trial(game& g);
// A changed setup reaches the local rider's bike when the mechanic allows it.
void game_apply_setup(game& g);
// The graphics settings the renderer takes while running.
void game_apply_graphics(game& g);
