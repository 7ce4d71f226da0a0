// The physics world: one per run, created at start-up. It holds the rigid-body
// world (gravity (0, -32, 0), the engine's default error reduction 0.2 and
// constraint force mixing 1e-10), the one joint group that receives every
// contact joint and is emptied right after each step, the 160 bike records
// (one per rider slot), the statues, and what the bikes need to know of the
// track and the race.
#pragma once

#include <ode/ode.h>

#include <cstdint>

#include "bike/bike.h"
#include "bike/statue.h"
#include "terrain/terrain.h"

constexpr double tic_length = 1.0 / 128; // seconds of one world step
constexpr int tic_rate = 128;          // tics a second
constexpr double gravity = 32;           // ft/s^2
constexpr int knockout_entries = 16;

// What the race knows that the rider aids ask of it. Both may be null (no race
// running): a bike with no target is then not realigned after a fall.
struct race_view {
    // The point a fallen rider is turned towards (the racing line ahead, the
    // robot's next line point or the next gate); false when there is none.
    bool (*realign_target)(const bike& b, void* user, double out[3]) = nullptr;
    // A timed race that this rider has finished (its finished flag follows).
    bool (*rider_finished)(const bike& b, void* user) = nullptr;
    void* user = nullptr;
};

struct physics_world {
    dWorldID world = nullptr;
    dJointGroupID contacts = nullptr;   // per-step contact joints, emptied after each step
    bike bikes[bike_slot_count];        // the slot's record; in use when its `world` is set
    statue_set* statues = nullptr;      // the loaded track's statues; none without a track
    const terrain* ground = nullptr;    // the loaded track's ground; no ground contacts without one
    int32_t race_tic = 0;               // tics since the track was loaded or reset
    int32_t drop_tic = 0;               // the tic at which the starting gate drops
    bool online = false;
    float knockout[knockout_entries] = {}; // extra crash tics by crash count, set by the race server
    race_view race;
    table<int> statue_scratch;          // the statues near one bike, reused every tic
    table<double> sphere_scratch;       // world centres of one bike's shape spheres, reused every test
    struct ground_effects* effects = nullptr; // roost, treadmarks and erosion; none: the ground stays
};

// Creates the world and its contact group into w (a record the caller owns,
// which must not move while the world exists). False when the engine cannot
// start.
[[nodiscard]] bool physics_world_create(physics_world& w);
// Destroys every bike, the statues, the contact group and the world.
void physics_world_destroy(physics_world& w);

// One step of 1/128 s, then the contact group is emptied.
void physics_world_step(physics_world& w);

// The tic of every simulated bike in the fixed order: world contacts (ground
// and statues), bike-to-bike contacts, the ground effects, the step, a check that no body left the
// finite numbers, the bike updates for the next step and the roost's
// flight. Then race_tic += 1.
// The frame interleaves its own work between these pieces; tools and tests
// call the whole.
void bikes_world_contacts(physics_world& w);
void bikes_after_step(physics_world& w);
void bikes_update(physics_world& w);
void bikes_tic(physics_world& w);

// The bike of a slot, or nullptr for an empty slot or a slot out of range.
bike* world_bike(physics_world& w, int slot);
