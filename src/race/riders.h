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

// What the flaggers show, every drawn frame: the start flagger's frame and
// its walk, the finish flagger's board, and each gate's warning flag for a
// rider who is down there, which turns the course flaggers watching that gate
// to their warning texture. The billboards take the textures and positions.
void flaggers_update(track& t, const race_state& race, physics_world& w);

// Where a fallen rider is turned towards: for a rider who is not a robot the
// racing line ahead (four samples past the nearest point of the best lane of
// its section), else the gate of its next timing entry. False without gates.
bool race_realign_target(const race_state& race, const bike& b, double out[3]);

// A timed race that this rider has finished (the realign aid then lets a
// fallen finisher lie).
bool race_rider_finished_timed(const race_state& race, const bike& b);

// Every bike of the world freed ("Deallocating bikes").
void race_free_bikes(physics_world& w);

// After the bike update of a tic: every present rider's gate passage, the
// results when a passage may have decided them, the starting gate's fall and
// the gate statues' pose.
void race_after_bikes(track& t, race_state& race, physics_world& w);
// The starting gate's part of it alone (for those who pass the gates
// themselves): the fall of the gates and the statues' pose.
void race_start_gates(track& t, race_state& race);

// Before a track is unloaded: the world forgets the ground and statues.
void race_release_world(physics_world& w);
