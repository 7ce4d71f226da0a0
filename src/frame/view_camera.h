// The camera of the frame's view mode: the rider's eyes on the watched bike,
// the orbit camera around it, or the track's cameras.
#pragma once

#include "frame/game.h"
#include "render/ground.h"
#include "render/scene.h"

// False when the view has nothing to look from (no track, or no bike where
// the mode needs one). The rider camera moves its gimbal.
[[nodiscard]] bool view_camera(game& g, scene_camera& out);

// Behind a ridden bike: distance feet back along its heading (turned towards
// its travel as it speeds up, unless rigid) and height feet above the point
// centre_on_frame of its frame, looking at that point; never less than 5 ft
// above the ground.
void chase_camera_place(const bike& b, const float centre_on_frame[3], float distance, float height, bool rigid,
                        const terrain& ground, scene_camera& c);

// The track camera that view mode 4 shows and aims: the selected one of the
// loaded track, or the free camera. A track must be loaded.
track_camera* selected_track_camera(game& g);

// The ground renderer's settings from the configuration and the command line.
void ground_settings_take(const config_settings& c, const frame_settings& s, ground_settings& out);
