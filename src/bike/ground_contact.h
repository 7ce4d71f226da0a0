// How the bike's tyres and part shapes meet the ground: the tyre is a torus
// (the circle of tyre_radius through the middle of the tube, and the tube of
// tube_radius around it); the ground is the height field's triangles, split as
// the height queries split them. Every touch yields a point on the touching
// surface, an upward unit normal and a depth.
#pragma once

#include "terrain/terrain.h"

struct tyre_shape {
    double centre[3];
    double axle[3];     // unit
    double tyre_radius; // R
    double tube_radius; // r
};

struct ground_touch {
    bool touching = false;
    double position[3] = {0, 0, 0};
    double normal[3] = {0, 1, 0};
    double depth = 0;
};

// The deepest touch of the tyre over the cells it can reach.
ground_touch tyre_ground_collide(const terrain& t, const tyre_shape& tyre);
// The first touch found walking the cells from the middle outward (cheaper;
// for bikes posed from records and for script queries).
ground_touch tyre_ground_query(const terrain& t, const tyre_shape& tyre);
// True when a sphere lies wholly above every ground sample under it, so that
// nothing within it can touch the ground; false for numbers that are not finite.
bool sphere_above_ground(const terrain& t, const double centre[3], double radius);
// The deepest touch of a sphere.
ground_touch sphere_ground_collide(const terrain& t, const double centre[3], double radius);

// The surface's friction curve at sliding speed d (slip laws 1 and 2: linear
// in d; any other law: linear in d^2).
float surface_friction(const surface& s, float d, int slip_function);
// The rolling-resistance pair at ground speed w, linear in w.
void surface_roll_resist(const surface& s, float w, float& g, float& f);

// The surface of the tile under (x, z); beyond the ground's edge, the edge tile's.
const surface& ground_surface_at(const terrain& t, double x, double z);
