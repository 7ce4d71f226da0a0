// The main loop: one frame drawn, then as many fixed tics of 1/128 s as real
// time demands, at most 16 a frame (100 with --warp), each fed the input events
// stamped before its deadline.
#pragma once

#include "frame/game.h"

constexpr int tics_per_frame_limit = 16; // a frame never runs more than 0.125 s of tics
constexpr int warp_tics = 100;

// Sleeps until at least one tic has passed since the last measurement (or to
// the locked frame step) and returns the frame's time step in seconds.
double main_loop_wait(game& g);

// Runs the tics of a frame whose measured step is dt, the frame measured at now_us.
// Returns the number of tics run.
int main_loop_tics(game& g, double dt, int64_t now_us);

// One pass of the loop. False when the loop is to end.
bool main_loop_frame(game& g);

void main_loop_run(game& g);

// --record-video: the frame drawn (not yet swapped) as a binary PPM on
// standard output; the loop's frames and the loading screen's.
void game_record_video_frame(game& g, int width, int height);

// The view mode a frame settles on, from the watched slot and the track.
view_mode view_mode_settle(const game& g);

// Online, the time step scaled by the lag behind the server's tic (seconds,
// negative when ahead): slower when ahead, faster when behind.
double online_dt_scale(double dt, double lag, bool before_drop);
