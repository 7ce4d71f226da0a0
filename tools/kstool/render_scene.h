// What kstool render draws: a track loaded as the game loads it (without
// riders), the camera of every frame, and the frames drawn through the
// game's own scene on the offscreen context. The scene grows here as the
// game's does.
#pragma once

#include "render/scene.h"

struct track;

struct render_plan {
    const char* folder = nullptr; // the track, a content name ("@tracks/practice")
    int width = 640, height = 480;
    int frames = 30;
    float fov = 0;                // degrees; 0: the configured field of view
    bool has_at = false, has_look = false, has_path = false;
    float at[3] = {}, look[3] = {};
    float path[4] = {};           // x0, z0, x1, z1: the camera flies from the first point to the second
    bool wireframe = false;
    int bikes = -1;               // on the starting gate; -1: 1 when a bike's camera is asked for, else 0
    bool chase = false;           // behind and above the first start position, where the first bike stands
    bool rider = false;           // through the first bike's rider's eyes
    int camera = 0;               // 1..: the track camera of that number, aimed at the first bike
    bool hud = false;             // the HUD of the view over the scene
    bool fugly = false;           // the plain clear colour for the sky
};

struct render_outcome {
    int ground_triangles = 0; // of the last frame
    int model_triangles = 0;
    double ms_per_frame = 0;  // drawing and finishing, averaged over the frames
};

// The player's configuration's ground detail (the wireframe on top) for the
// ground about to be loaded; returns the configured field of view.
float render_scene_prepare(bool wireframe);
// The back buffer as a PNG, written under a temporary name and renamed, so
// that an older picture stays whole when the write fails.
[[nodiscard]] bool render_write_png(const char* path, int width, int height);

// Loads the track with the bikes on the gate, lets them settle, draws the
// frames and leaves the last in the back buffer, then unloads the track.
// False (with the reason shown as a message) when the track cannot be loaded
// or its cameras hold no camera of the number asked for.
[[nodiscard]] bool render_scene_run(const render_plan& plan, render_outcome& out);

// The camera of frame `frame` without a bike's view: from --at (default 20 ft above the first
// start position) towards --look (default 100 ft ahead along the start
// direction, on the ground); along --path it keeps the same height above the
// ground and looks 100 ft ahead along the path.
void render_scene_camera(const track& t, const render_plan& plan, int frame, scene_camera& c);
