// What `kstool drop` and `kstool ride` share: a physics world on a track's
// ground with one bike in it, and the reading of their numeric options.
#pragma once

#include "bike/world.h"
#include "kstool/kstool.h"

struct bike_run {
    physics_world* world = nullptr;
    bike* b = nullptr;
};

// The world on ground (which must outlive it) with a bike of the named model
// in slot 0. The catalogue's fallback message goes to standard error. False,
// with the command's one-line message printed, when the world cannot start.
[[nodiscard]] bool bike_run_open(bike_run& r, const kstool_command& c, const terrain& ground, const char* model);
// The world alone, for a track load to make the riders' bikes in.
[[nodiscard]] bool bike_run_open_world(bike_run& r, const kstool_command& c);
void bike_run_close(bike_run& r);

// Messages the game would show, on standard error as "kstool NAME: ...".
void bike_run_show_messages(const kstool_command& c);

// A finite number, the whole argument.
[[nodiscard]] bool kstool_number(const char* text, double& out);

// The frame's heading: its forward axis turned from -z about y, radians.
double bike_run_heading(const bike& b);
// The frame's pitch: its forward axis above the horizontal, radians.
double bike_run_pitch(const bike& b);
