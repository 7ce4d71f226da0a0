// The camera of the frame's view mode: the rider's eyes on the watched bike,
// the orbit camera around it, or the track's cameras.
#pragma once

#include "frame/game.h"
#include "render/ground.h"
#include "render/scene.h"

// False when the view has nothing to look from (no track, or no bike where
// the mode needs one).
[[nodiscard]] bool view_camera(const game& g, scene_camera& out);

// The ground renderer's settings from the configuration and the command line.
void ground_settings_take(const config_settings& c, const frame_settings& s, ground_settings& out);
