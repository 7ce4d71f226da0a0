// What the tyres do to the ground each tic: roost thrown, treadmarks laid and
// erosion produced, for every bike in a rotating order; and the flight of
// the roost in the air. The world runs them between its contacts and its
// step when it has a ground_effects record; without one (servers, tools that
// do not ask for them) the ground stays as it is.
#pragma once

#include <cstdint>

#include "terrain/erosion.h"
#include "terrain/roost.h"
#include "terrain/treadmarks.h"

struct bike;
struct physics_world;
struct terrain;

struct ground_effects {
    terrain* ground = nullptr;  // the loaded track's, which marks and ruts change
    erosion* erode = nullptr;   // none: no erosion
    roost_pool* roost = nullptr; // none: no roost
    int roost_density = 0;      // 0 .. 1000: hundredths of a particle per wheel per tic
    int treadmark_limit = 100000;
    bool marks = true;          // treadmarks laid
};

// The wheel's contact and body as the effects read them.
wheel_sample bike_wheel_sample(const bike& b, int wheel);

// Ground effects of every bike, starting at index race_tic mod the bike count.
void bikes_ground_effects(physics_world& w);
// One tic of the roost in the air.
void bikes_roost_fly(physics_world& w);
