// New Race's Start: the track of the track setting loaded with the riders of
// the starting-gate settings (gates 1 ... 40; the gates beyond are empty),
// the record setting, a time limit of minutes x 60 seconds, the laps and the
// robot skill; then the line-up rotation of --rotate-lineup.
#pragma once

#include <cstdint>

#include "frame/game.h"

constexpr int race_setup_gates = slot_count; // every gate of a race set-up

// The entries of gate g move to gate (g + n) mod 160.
void lineup_rotate(const int32_t in[race_setup_gates], int n, int32_t out[race_setup_gates]);

// The race set-up of the gate settings: per gate the setting's index (0
// "Empty", 1 "Human", 2 ... 4 the robots), 0 beyond gate 40.
void race_setup_from_gates(const config_settings& c, int32_t out[race_setup_gates]);
// Gates 1 ... 40 of a set-up written back to the gate settings.
void race_setup_to_gates(const int32_t setup[race_setup_gates], config_settings& c);

// A race on a track from a race set-up (per gate 0 empty, 1 the player, 2 a
// robot, 3 a robot on a 125, 4 on a 250, 1000 + n the robot numbered n),
// offline, with the robots drawn for the load, recorded when the record
// setting says so. A restart sets the same gates up again from the gate
// settings. False (with a message) when the track cannot be loaded.
[[nodiscard]] bool game_start_race_with(game& g, const char* track, const int32_t setup[race_setup_gates],
                                        const track_load_request& rules);
// The New Race start on a track (the gate settings, minutes, laps and robot
// skill of the configuration), then the line-up rotation of --rotate-lineup.
[[nodiscard]] bool game_start_race_on(game& g, const char* track);
// The same on the track of the track setting. Disconnects, loads and
// rotates. False (with a message) when the track cannot be loaded.
[[nodiscard]] bool game_start_race(game& g);
// The main menu's Quick Race on a track (or the track setting's): the player
// in gate 1 and robots in gates 2 ... 40, with the New Race minutes, laps and
// robot skill; the gate settings stay as they are, and a restart is another
// Quick Race. False (with a message) when the track cannot be loaded.
[[nodiscard]] bool game_start_quick_race_on(game& g, const char* track);
[[nodiscard]] bool game_start_quick_race(game& g);
