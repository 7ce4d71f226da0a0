// What `kstool ride` and `kstool race` share for the ground the riders leave
// behind: the options --erode K, --profile X0,Z0,X1,Z1,N, --marks and
// --render FILE.png; erosion, treadmarks and roost run as in the game (the
// erode queue applied once a frame of a game at 60 frames a second, sparing
// the ground around the rider of our own, and emptied at the end); at the
// end the profile, the counts and the picture.
#pragma once

#include "bike/ground_effects.h"
#include "kstool/gl_context.h"
#include "kstool/kstool.h"

struct track;
struct terrain;
struct physics_world;
struct bike;
struct config_settings;

struct ground_marks_options {
    int erode = 0;              // the erosion setting: strength x 1024
    bool has_profile = false;
    float profile[4] = {};      // x0, z0, x1, z1
    int profile_steps = 0;      // N: N + 1 points
    bool marks = false;
    const char* render = nullptr;
};

struct ground_marks_run {
    ground_marks_options o;
    erosion erode;
    roost_pool* roost = nullptr;
    ground_effects fx;
    kstool_gl gl;
    int64_t frame = 0; // of the game the queue is applied as
};

// Takes argv[i] (and its value) when it is one of the four options: 1 taken
// (i moved past the value), 0 not ours, -1 a bad value (message printed).
int ground_marks_option(ground_marks_options& o, const kstool_command& c, int argc, char** argv, int& i);
// Before the track loads: the GL context for --render. False with the message printed.
[[nodiscard]] bool ground_marks_begin(ground_marks_run& r, const ground_marks_options& o, const kstool_command& c);
// The track is loaded: the effects join the world.
void ground_marks_loaded(ground_marks_run& r, track& t, physics_world& w, const config_settings& config);
// --profile's lines: the heights as loaded and as they are now.
void ground_marks_profile(const ground_marks_options& o, const terrain& ground);
// After every tic: at each frame's turn the erode queue's share, with the
// ground within 10 ft of `rider` (may be null) held back as the game holds it
// around the player.
void ground_marks_tic(ground_marks_run& r, track& t, const physics_world& w, const bike* rider);
// The eroders' pending events sent, as going idle would send them (before
// a recording ends, so that the demo holds them).
void ground_marks_flush(ground_marks_run& r, track& t, physics_world& w);
// The end: the eroders' pending events sent and the queue applied, the profile and counts printed, the picture
// drawn around `last` (may be null). Returns 0 or the command's failure.
int ground_marks_end(ground_marks_run& r, track& t, physics_world& w, const bike* last, const kstool_command& c);
// Frees what begin and loaded made (the track must be unloaded first when
// --render drew: the context goes last).
void ground_marks_free(ground_marks_run& r);
