// Roost: clods of dirt thrown off the tyres. A pool of 2000 particles, one
// per billboard of the track's roost pool (the first billboards), each
// flying under gravity and its type's drag until it lands. Roost types
// (mode 1 thrown off a spinning tyre, mode 2 splashed sideways) come from
// the surface under the wheel.
#pragma once

#include <cstdint>

#include "terrain/erosion.h"
#include "util/mt19937.h"

struct terrain;
struct roost_type;

constexpr int roost_pool_size = 2000;

struct roost_particle {
    float position[3];     // feet
    float velocity[3];     // feet a second
    float size;            // of its billboard, feet
    float colour[4];       // r, g, b, a, 0 .. 255 (kept fractional: fades move by whole steps per tic)
    const roost_type* type; // the type it came from; null while free
    int next;              // in the free or the flying list, -1 at the end
};

struct roost_pool {
    roost_particle nodes[roost_pool_size];
    int free_head = -1;
    int flying_head = -1;
    int flying = 0;          // particles in the air
    int64_t emitted = 0;     // particles thrown since the reset
    mt19937 random;          // roost's own draws: the riders' never depend on them
};

// Every node free, nothing emitted, the draws seeded.
void roost_reset(roost_pool& p, uint32_t seed);

// Up to `particles` particles of each roost type of the surface under the
// wheel, over a throw angle of at most `spread` radians. Returns how many
// were made (none when every node flies).
int roost_emit(roost_pool& p, const terrain& t, const wheel_sample& s, int particles, float spread, int32_t race_tic);
// One tic of flight; a particle falling below the ground is retired.
void roost_fly(roost_pool& p, const terrain& t);
// The particles a roost density (0 .. 1000) gives this tic: d / 100 and one
// more with probability (d mod 100) / 100.
int roost_particles(roost_pool& p, int density);
