// The scene of a frame: what the view of a camera shows, drawn in its fixed
// order: the flaggers and texture animations brought up to the race tic, the
// sky box, fog and the sun, the ground, the bikes, the statues, the
// billboards, the fading bikes, the labels and the lens flares. Stutter
// checkpoints fall between the stages.
#pragma once

#include <cstdint>

#include "render/gl_table.h"

struct track;
struct bike;
struct race_state;
struct physics_world;

struct scene_camera {
    float position[3] = {}; // feet
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // column-major: the camera's x (right), y (up), z (backward) axes
    float fov = 90;         // the view's field of view, degrees
    int rider_slot = -1;    // the bike whose rider camera this is, -1 none
    double velocity[3] = {}; // ft/s: the rider body's or the watched frame's, 0 for the track cameras
};

constexpr int scene_slot_count = 160;

// The riders as the scene draws them: each slot's bike, and whether it is
// replayed (a ghost fades near the local rider) or hidden.
struct scene_riders {
    const bike* bikes[scene_slot_count] = {};
    bool replayed[scene_slot_count] = {};
    bool hidden[scene_slot_count] = {};
    int reference = -1; // offline: the first local rider's slot, whose distance fades the ghosts; -1 none
};

struct scene_options {
    bool fugly = false;              // a plain clear colour for the sky
    bool lens_flare = true;
    bool hide_rider = false;         // the rider camera draws no rider
    float ghost_fade_distance = 40;  // ft; 0 no fading
    int billboard_lookahead = 1;     // texture batching window of the billboards
    // The order that shades the fewest hidden pixels: the opaque bikes, then
    // the ground, then the sky at the far plane behind them; off, the sky
    // first, then the ground and the bikes (the benchmark's plain way).
    bool opaque_first = true;
    // Bikes and objects choose their detail level by their size on screen;
    // off, by their distance in feet alone.
    bool detail_by_pixels = true;
};

// What a frame draws besides the track: the riders, the race whose flaggers
// show its state, the tic of the texture animations, and the hooks of the
// track script's frame handler and of the stutter report.
struct scene_world {
    const scene_riders* riders = nullptr; // nullptr: no bikes
    race_state* race = nullptr;           // with world: the flaggers follow the race
    physics_world* world = nullptr;
    int32_t race_tic = 0;
    scene_options options;
    void (*frame_handler)() = nullptr;           // the track script's, after the camera is stored
    void (*checkpoint)(const char* name) = nullptr; // "js", "rendertex", "drawterrain" ... "drawghosts"
};

// Aims the camera from `from` at `to`, its x axis level (straight up or
// down it faces -z on screen).
void scene_camera_look_at(scene_camera& c, const float from[3], const float to[3]);

// The model-view of the camera's turn alone: the identity turned into the
// camera's axes (its position is a translation after it).
void scene_view_rotation(const scene_camera& c);

// Draws the loaded track's scene from the camera into a viewport of
// width x height, zeroing the frame's statistics first.
void scene_draw(track& t, const scene_camera& c, int width, int height, const scene_world& w = {});

// The fade of a replayed bike at distance d (ft) from the reference bike:
// 0 within f/2, 1 from f on, linear between; f = 0 does not fade.
float scene_ghost_fade(float d, float f);

// The GL side of a track's objects: its sky, statues, billboard and flare
// textures, loaded through the caches after the track is (so that they
// carry its generation). The scene loads them itself when the track it draws
// is not the one they were made for.
void scene_track_art_load(const track& t);
void scene_track_art_forget();
