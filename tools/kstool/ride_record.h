// kstool ride --record and kstool race --record: the ride written as a demo,
// as the game records its local riders and robots.
#pragma once

#include "race/track.h"
#include "records/config.h"
#include "records/demo.h"
#include "terrain/erosion.h"

struct ride_recording {
    demo_recorder recorder;
    history_set* history = nullptr;
    physics_world* world = nullptr; // whose tic stamps the erosion records
};

// Starts the demo FILE (a file of the host, or a content name with '@') of
// every bike of the world on the loaded track, in slot order, each with the
// texts of its slot (bike_slot_count of them). False when it cannot be
// written.
[[nodiscard]] bool ride_record_begin(ride_recording& r, const char* file, const track& t, const race_state& race,
                                     physics_world& w, const demo_rider* texts);
// The erosion setting first, then every erosion message as it is received.
void ride_record_erosion(ride_recording& r, erosion& e);
// After each tic, the tic counter advanced.
void ride_record_tic(ride_recording& r, physics_world& w);
// The last states and the header; the recording closed.
void ride_record_end(ride_recording& r, physics_world& w, const race_state& race);
