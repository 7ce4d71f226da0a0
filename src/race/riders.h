// The riders of a loaded track: their bikes on the starting gate, and the
// race's work in every tic once the bikes have moved.
#pragma once

#include "bike/world.h"
#include "race/track.h"

struct rider_plan {
    int slot;
    rider_role role;
    const char* model;        // catalogue name (the catalogue's fallback applies)
    const char* number;       // the rider's number, up to 7 characters
    const bike_setup* setup;  // nullptr: a new bike's parameters
};

// Points the world at the track's ground and statues, then creates and places
// one bike per rider: rider k on start position k (rows behind when there are
// more riders than positions). False when a bike cannot be made.
[[nodiscard]] bool race_place_riders(track& t, race_state& race, physics_world& w, const rider_plan* riders,
                                     int count);

// After the bike update of a tic: every present rider's gate passage, the
// starting gate's fall and the gate statues' pose.
void race_after_bikes(track& t, race_state& race, physics_world& w);

// Before a track is unloaded: the world forgets the ground and statues.
void race_release_world(physics_world& w);
