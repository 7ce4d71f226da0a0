// Statues: the placed objects of a track that bikes collide with. The track
// loader fills the list; the grid finds the statues near a bike quickly.
#pragma once

#include <cstdint>

#include "bike/shape.h"
#include "util/table.h"

constexpr int statue_regions = 8; // the grid is 8 x 8 regions over the ground
constexpr float statue_upright_angle = 3.25f; // an angle at or above stands unrotated
constexpr int statue_bone_limit = 32;   // the model shaders' bones
constexpr int statue_bone_floats = 15;  // rest centre, centre and rotation of a bone

struct statue {
    double position[3] = {};     // world; y = ground height + y_offset
    double y_offset = 0;         // the height above the ground as read
    float angle = 0;             // radians as read
    double orientation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}; // body to world, three rows of four
    const shape* collision = nullptr; // null: bikes pass through it
    int32_t last_contact_tic = -1;    // the race tic a bike last touched it
    bool starting_gate = false;  // one of the starting gate's statues
    // A jointed statue posed by the track script: bone_count bones (1 .. 32,
    // fixed by the first posing), in one tracked block: rest centres (3
    // floats a bone), centres (3) and rotations (9, row by row).
    int32_t bone_count = 0;
    float* bones = nullptr;
};

struct statue_set {
    table<statue> items;
    table<int> regions[statue_regions][statue_regions]; // statue indices in ascending order, [z][x]
    float extent = 0; // the ground's side the grid was built for, ft
};

// The region index of a coordinate: the middle three quarters of the ground
// are divided evenly, the outer eighths belong to the edge regions.
int statue_region(double c, float extent);
// Lists every statue with a collision shape in each region its position +-
// the shape's bounding radius covers. False when memory ran out (the grid is
// then empty and no statue collides).
[[nodiscard]] bool statue_grid_build(statue_set& s, float extent);
// The statues listed in the regions that [x0, x1] x [z0, z1] covers, in
// ascending order without repeats. False when memory ran out.
[[nodiscard]] bool statue_candidates(const statue_set& s, double x0, double x1, double z0, double z1,
                                     table<int>& out);
void statue_set_free(statue_set& s);
// A statue's bone block for count bones (1 .. 32), allocated on its first
// posing; false when the statue has another count or memory ran out.
[[nodiscard]] bool statue_bones_take(statue& s, int32_t count);
float* statue_bone_rest(const statue& s);
float* statue_bone_centres(const statue& s);
float* statue_bone_rotations(const statue& s);
