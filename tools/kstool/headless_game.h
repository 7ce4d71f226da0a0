// The game without a window or sound that kstool's commands ride, replay and
// script in: its host, world, track and race records live here.
#pragma once

#include "bike/world.h"
#include "frame/game.h"
#include "platform/null/null_host.h"

struct kstool_command;

struct headless_game {
    host h;
    null_host n;
    game g;
    physics_world world;
    track t;
    race_state race;
};

// Starts the game with the configuration's start-up defaults and its physics
// world; false, with the command's message, when the physics engine does not start
// (the game is then freed). The record is large: keep it in static storage.
[[nodiscard]] bool headless_game_start(const kstool_command& command, headless_game& k);
// Unloads the track and frees the world, the game and the shape cache.
void headless_game_end(headless_game& k);
