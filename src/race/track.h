// A track: a folder of small files read into one record, from the ground to
// the cameras, and the fingerprint by which online players check that they
// ride the same track. Also the catalogue of all tracks the content holds.
#pragma once

#include "bike/params.h"
#include "bike/world.h"
#include <cstdint>

#include "race/lighting.h"
#include "race/lines.h"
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
    int first_billboard = 0;          // the first of the billboards file (the roost pool and flaggers come before)
    flaggers flag;
    statue_set statues;               // the statues of the file, then the starting gate's
    table<statue_names> statue_files; // what each statue was made from
    track_cameras cameras = {};
    char map[object_name_size] = ""; // the map picture, "" none
    sha1_digest fingerprint = {};
    lane_store lines;                // the robots' lanes of the loaded skill
    robot_skill skill = robot_skill::novice;
    bool learn = false;              // the lanes go back to the lines file when the track is left
};

// One rider of a load: who rides which bike from which slot.
struct rider_plan {
    int slot;
    rider_role role;
    const char* model;        // catalogue name (the catalogue's fallback applies)
    const char* number;       // the rider's number, up to 7 characters
    const bike_setup* setup;  // nullptr: a new bike's parameters
};

struct track_load_request {
    int32_t race_duration = 0; // tics; 0 for a race of laps only
    int32_t extra_laps = 0;
    bool practice = true;      // no race parameters: every lap a practice lap, the race never ends
    bool reload = false;       // read the folder again even when it is the one loaded
    robot_skill skill = robot_skill::novice; // whose lines file the robots ride
    bool learn = false;        // what riders teach the lanes is saved with the track
    int verbosity = 0;
    physics_world* world = nullptr;     // its bikes are freed and the riders' made in it; none: no bikes
    const rider_plan* riders = nullptr; // rider k stands on start position k (rows behind past the last)
    int rider_count = 0;
    // Bytes of texture memory in use, for the verbose loading lines; the
    // renderer's counter in the game, nullptr where nothing draws.
    uint64_t (*texture_memory)() = nullptr;
};

// Loads a track folder in its order: the lanes learnt on the track loaded
// before remembered (with learning on), the race reset (the gate drops 13 to
// 15 seconds in, practice included), the ground first (a broken ground leaves
// no track loaded), the objects, the lines of the robots' skill analysed,
// then the riders on the starting gate. Loading the folder that is loaded
// keeps its ground as it is (ruts and all) and reads none of its files again
// but the lines, unless the request asks for a reload.
[[nodiscard]] bool track_load(track& t, race_state& race, const char* folder, const track_load_request& request,
                              mt19937& random);
void track_unload(track& t);
// "Remembering lines": with learning on, the lanes go back to the home
// folder's lines file of the skill; the store is cleared either way.
void track_remember_lines(track& t);

// "%02x..." of the fingerprint.
void track_fingerprint_hex(const track& t, char out[sha1_hex_length + 1]);
