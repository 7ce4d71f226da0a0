// The riders of a loaded track: their bikes on the starting gate, and the
// race's work in every tic once the bikes have moved.
#pragma once

#include "bike/world.h"
#include "race/track.h"

// Points the world at the track's ground, statues and race, then creates and
// places one bike per rider: rider k on start position k (rows behind when
// there are more riders than positions). False when a bike cannot be made.
// The track load calls it; tools that build their own world may too.
[[nodiscard]] bool race_place_riders(track& t, race_state& race, physics_world& w, const rider_plan* riders,
                                     int count);

// Every bike of the world freed ("Deallocating bikes").
void race_free_bikes(physics_world& w);

// After the bike update of a tic: every present rider's gate passage, the
// starting gate's fall and the gate statues' pose.
void race_after_bikes(track& t, race_state& race, physics_world& w);

// Before a track is unloaded: the world forgets the ground and statues.
void race_release_world(physics_world& w);
