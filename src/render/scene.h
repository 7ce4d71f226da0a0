// The scene of a frame: what the view of a camera shows. Today the ground
// under a plain sky; the bikes, statues, billboards, sky box and flares join
// it here, in the drawing order of the frame.
#pragma once

struct track;

struct scene_camera {
    float position[3] = {}; // feet
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // column-major: the camera's x (right), y (up), z (backward) axes
    float fov = 90;         // the view's field of view, degrees
    int rider_slot = -1;    // the bike whose rider camera this is, -1 none
};

// Aims the camera from `from` at `to`, its x axis level (straight up or
// down it faces -z on screen).
void scene_camera_look_at(scene_camera& c, const float from[3], const float to[3]);

// The model-view of the camera's turn alone: the identity turned into the
// camera's axes (its position is a translation after it).
void scene_view_rotation(const scene_camera& c);

// Draws the loaded track's scene from the camera into a viewport of
// width x height, zeroing the frame's statistics first.
void scene_draw(track& t, const scene_camera& c, int width, int height);
