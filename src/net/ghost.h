// The ghost rule of online races: a remote rider who is far off the pace of
// the riders ahead (or already finished) passes through the local rider
// unseen and unheard, so that a fast group is never blocked by a slow one.
#pragma once

#include <cstdint>

#include "net/client.h"
#include "race/timing.h"

// Whether rider `x` is solid seen from the local rider's slot at the tic.
// The world says which slots hold a bike.
bool net_rider_solid(const net_client& c, const race_state& race, const physics_world& w, int local, int x,
                     int32_t tic);
// A rider far behind the rider who first rode each of its last four
// segments, by the off-course bias (seconds) and scale.
bool net_off_pace(const race_state& race, const physics_world& w, int slot, int32_t tic, float bias, float scale);
