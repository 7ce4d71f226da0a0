// A track: a folder of small files read into one record, from the ground to
// the cameras, and the fingerprint by which online players check that they
// ride the same track. Also the catalogue of all tracks the content holds.
#pragma once

#include <cstdint>

#include "race/lighting.h"
#include "race/statues.h"
#include "race/timing.h"
#include "race/track_objects.h"
#include "terrain/terrain.h"
#include "util/sha1.h"
#include "util/table.h"

constexpr int track_folder_size = 256;

struct track_entry {
    const char* folder;  // content name without '@', e.g. "tracks/practice"; interned
    const char* display; // the first line of its `desc`, or the folder; interned
};

// Every folder holding a terrain.hf (in any stored variant), sorted by display
// name with letter case ignored.
[[nodiscard]] bool track_catalogue_build(table<track_entry>& out, int verbosity);

struct track {
    bool loaded = false;
    char folder[track_folder_size] = "";
    terrain ground;
    lighting light = {};
    timing_gates timing;
    table<billboard> billboards;
    flaggers flag;
    statue_set statues;               // the statues of the file, then the starting gate's
    table<statue_names> statue_files; // what each statue was made from
    track_cameras cameras = {};
    char map[object_name_size] = ""; // the map picture, "" none
    sha1_digest fingerprint = {};
};

struct track_load_request {
    int32_t race_duration = 0; // tics; 0 for a race of laps only
    int32_t extra_laps = 0;
    bool practice = true;      // no race parameters: every lap a practice lap
    int verbosity = 0;
    // Bytes of texture memory in use, for the verbose loading lines; the
    // renderer's counter in the game, nullptr where nothing draws.
    uint64_t (*texture_memory)() = nullptr;
};

// Loads a track folder in its order (the ground first; a broken ground leaves
// no track loaded) and resets the race. A practice load drops the starting
// gate at once; a race drops it 13 to 15 seconds in. The riders' bikes are
// placed by the caller afterwards, against the track's ground and statues.
[[nodiscard]] bool track_load(track& t, race_state& race, const char* folder, const track_load_request& request,
                              mt19937& random);
void track_unload(track& t);

// "%02x..." of the fingerprint.
void track_fingerprint_hex(const track& t, char out[sha1_hex_length + 1]);
