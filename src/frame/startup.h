// Start-up and shutdown of the program, in their fixed order, around the main loop.
#pragma once

#include "platform/host.h"

// The whole program on a host; returns the process exit code.
int frame_main(int argc, const char* const* argv, host& h);

struct game;
// The renderer's settings from the configuration's graphics keys: into the
// frame's settings (before the command line overrides them), then to the
// renderer (with GL).
void take_graphics_settings(game& g);
void push_graphics_settings(game& g);
