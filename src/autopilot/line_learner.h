// The line learner: once a tic after the bike update, for every rider. It
// records the path of a rider who is not a robot (a sample every 32 tics),
// performs the rider's gate passage, and at each ordinary gate offers the
// recording of the line position before last to the track's lanes; for a
// robot it credits the lane it rode with its times, or counts a failure when
// it fell, stopped, strayed from its line or went much faster than it.
#pragma once

#include "autopilot/pilots.h"

// One rider's tic: the timing position passed, -1 none.
int line_learner(pilots& p, bike& b);

// Whether a recording matches a lane sample for sample (a replayed ride
// offers the lanes it was recorded with again).
bool lane_duplicates(const lane& l, const table<line_point>& recording);
