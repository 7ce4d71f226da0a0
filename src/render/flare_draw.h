// Lens flares: the sun (or a bright point) seen through the camera's lens
// leaves a glow and a line of ghosts through the middle of the screen. A
// flare is drawn only where the frame drawn so far shows it: the pixel under
// it must be bright and nothing nearer than the flare may cover it.
#pragma once

#include "render/gl_table.h"

struct lighting;
struct scene_camera;

// The intensity of a flare at view-plane position (x, y), the screen's edges
// at +-w and +-h: 1 further inside than min(w, h) / 32 on both axes, falling
// linearly to 0 at the edges.
float flare_edge_fade(float x, float y, float w, float h);

// The pixel (column or row) of a view-plane coordinate, the edges at +-extent,
// clamped into the viewport's 0 .. pixels - 1.
int flare_pixel(float coordinate, float extent, int pixels);

// Draws the track's flares over the frame; textures holds each flare's
// elements' textures (8 a flare). The projection is the scene's; the
// model-view is loaded with the identity here.
void flares_draw(const lighting& l, const gl_uint* textures, const scene_camera& c, int width, int height);
