// What the frame draws in screen space: the HUD of the view mode, the
// "Paused" text and the menu after the scene, and the loading
// screen (the title with the loader's progress lines) while a track loads.
#pragma once

#include "frame/game.h"

// Start-up, once the window shows: the fonts and the HUD's pictures, and the
// loading screen for the track loads to come.
void screens_start(game& g);
// Shutdown: the fonts; the loading screen draws no more.
void screens_stop(game& g);

// The viewport and projection of a frame of width x height pixels, for the
// configured field of view and the loaded track's clip planes.
void screens_set_view(const game& g, int width, int height);
// After the view of the frame: the HUD of the view mode (unless hidden), then
// the overlays.
void screens_draw(game& g);
