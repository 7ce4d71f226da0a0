// The frame's side of the sound: opening the output at start-up (a device,
// or with --record-audio the readback output whose fragments go to a file
// one tic at a time), each bike's engine sound, the mix of every frame, and
// closing at shutdown.
#pragma once

#include "frame/game.h"
#include "sound/engine_sound.h"

constexpr int record_audio_rate = 88320;                          // samples per second of --record-audio
constexpr int record_audio_fragment = record_audio_rate / 128;     // one tic's samples: 690

// With --record-audio the file and the readback output; with --nosound
// nothing; otherwise the host's device. A machine without one runs silent.
void game_sound_open(game& g);
// Closes the output and the recording file, frees the sound banks.
void game_sound_close(game& g);

// The slot's engine sound for its new bike; hint is the rider's bike
// graphics (null or "": the bike's own).
void game_sound_bike(game& g, int slot, const char* hint);
// Every slot's engine sound for the bikes of a freshly loaded track: the
// local riders' with the setup's graphics.
void game_sound_all_bikes(game& g);
void game_sound_release(game& g, int slot);
void game_sound_release_all(game& g);

// The frame's mix factor: 0 paused, editing or with the sound off; with a menu open 0 for a
// local watched rider and 0.25 otherwise; else 1.
float game_sound_mix_factor(const game& g);
// Whether a slot's rider is not heard this frame.
bool game_sound_silent(const game& g, int slot);
// Where the frame's camera hears from.
sound_listener game_listener(const game& g);

// Once a frame, when audio is open: the engines synthesised and steered.
void game_sound_frame(game& g);
// Once a tic of the main loop: with --record-audio, the tic's fragment
// appended to the file (690 samples, 16-bit little-endian mono).
void game_sound_tic(game& g);
