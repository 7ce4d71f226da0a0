// Time trial: the player rides laps alone against the ghost of the fastest
// one. Every lap is recorded into the track's lastlap.ksdemo; a lap that beats
// the ghost becomes fastlap.ksdemo, which the ghost rides from the start of
// the next lap. Backing up aborts an attempt and restarts it a few gates
// before the line.
#pragma once

#include "frame/game.h"

// Loads the track for time trial with the player on its starting gate and
// starts recording the first lap. False when the track cannot be loaded.
[[nodiscard]] bool game_start_time_trial(game& g, const char* track);
// Once a tic after the tic counter: a lap completed by the player ends the
// recording, keeps it when it beat the ghost, and starts the next lap with
// the ghost of the fastest one.
void time_trial_tic(game& g);
// Before the controls reach the player's bike: back up rising above 0.5
// aborts the attempt (with time_trial_abort on); the throttle resets the run-up.
void time_trial_controls(game& g);
