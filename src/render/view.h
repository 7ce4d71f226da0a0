// The view extents: W and H, the half-width and half-height of the view at
// distance 1 from the eye. Everything drawn in screen space (the HUD, the
// title, the menus) is laid out in units of them, so that it scales with the
// window and the field of view. The vertical field of view follows `fov` up to
// an aspect of 4:3; beyond it the horizontal one stays fixed.
#pragma once

struct view_extents {
    float half_width = 1;     // W
    float half_height = 0.75f; // H
    int width_px = 0, height_px = 0; // the window the extents were made for
};

// The extents of a window of width x height pixels and fov degrees. A window
// with no area (minimised) keeps the previous extents.
view_extents view_extents_for(int width_px, int height_px, float fov_degrees, const view_extents& previous);

// Viewport (the whole window) and projection: the frustum of the extents
// between the near and far planes (feet, from the track's lighting).
void set_view(int width_px, int height_px, float fov_degrees, float near_plane = 0.25f, float far_plane = 5000);
const view_extents& current_view();
