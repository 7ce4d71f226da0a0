// kstool ride --record-audio: the ridden bike's engine sound as its rider
// hears it, rendered by the readback output one fragment a tic into a file of
// the format kessrun --record-audio writes.
#pragma once

#include <cstdio>

#include "bike/bike.h"

struct audio;
struct engine_sounds;

struct ride_sound {
    audio* out = nullptr;
    engine_sounds* sounds = nullptr;
    FILE* file = nullptr;
    char path[1024] = "";      // the file asked for
    char temporary[1100] = ""; // written here, renamed over it at the end
    bool failed = false;
};

// Opens the output and the file, and the engine sound of the bike (slot 0),
// its pipe set by the pipe command's arguments when given.
[[nodiscard]] bool ride_sound_begin(ride_sound& s, const char* path, const bike& b, const char* pipe = nullptr);
// After each tic: the engine synthesised and one fragment written. False on a
// write error. Nothing when no sound was asked for.
bool ride_sound_tic(ride_sound& s, const bike& b);
// Closes everything; the file takes its name only when all was written.
// True when no sound was asked for.
bool ride_sound_end(ride_sound& s);
