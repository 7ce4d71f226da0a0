// Screenshots: the back buffer saved as "screenshot%03d.png" in the home
// folder, numbered after the highest number already there.
#pragma once

#include "frame/game.h"

// The next free number: one past the highest "screenshot%03d.png" in folder.
int screenshot_next_number(const char* folder);
void screenshot_save(game& g, int width, int height);
