// Collision shapes: a part of a bike (or a statue) touches other things
// through a set of spheres in its body coordinates. A ".shp" file is text:
// the sphere count, then per sphere "x y z radius friction spring damping"
// (feet, a friction coefficient, lbf/ft and lbf s/ft). Shapes are cached by
// file name for the whole run and freed together at shutdown.
#pragma once

constexpr int shape_sphere_limit = 4096;    // a larger count is taken for a broken file
constexpr double shape_radius_limit = 64;    // ft: no part of a bike or a statue is larger
constexpr double shape_reach_limit = 1024;   // ft of a sphere's centre from its body

struct shape_sphere {
    double centre[3]; // body coordinates
    double radius;
    double friction;
    double spring, damping; // never both 0: the contact's softness divides by their sum
};

struct shape {
    shape_sphere* spheres = nullptr;
    int count = 0;
    double bounding_radius = 0; // the largest |centre| + radius
};

// Reads a shape file. False, with a warning naming the file and what is wrong,
// for a missing file, a short or malformed one, a negative radius, spring or
// damping, a sphere whose spring and damping are both 0, or one beyond the
// size limits.
[[nodiscard]] bool shape_read(const char* name, shape& out);
void shape_free(shape& s);

// The cached shape of a file name, read on first use; null when it cannot be
// read (that too is remembered, so the warning shows once).
const shape* shape_load(const char* name);
void shape_cache_free();
