// The loaded ground's changes as the frame sees them: erosion messages into
// the demo being recorded and out of the demo being played, the erosion
// setting for each race, the erode queue applied once a frame, and the roost
// handed to the track's billboards for drawing.
#pragma once

struct game;

// The erosion's and the demo player's hooks, once at start-up.
void game_erosion_hooks(game& g);
// A race was loaded (or restarted): the effects on its ground, the queue,
// the treadmarks and the roost emptied, the offline setting taken from --erode.
void game_ground_loaded(game& g);
// The ground as loaded again, without marks, roost or queued ruts: a demo
// played, or recorded from the start, digs exactly what the race dug.
void game_ground_fresh(game& g);
void game_ground_unloaded(game& g);
// The recording began: the erosion setting goes first, so that playback ruts
// as the ride did.
void game_record_erosion_setting(game& g);
// Once a frame, after the tics: a budget of the queue applied, sparing the
// ground around the first local rider.
void game_erosion_frame(game& g);
// Before drawing: the flying roost as the first billboards of the track.
void game_roost_billboards(game& g);
