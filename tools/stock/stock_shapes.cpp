// The seven collision shapes every bike model shares, fitted to the
// catalogue's chassis: spheres in each part's body coordinates (feet, the
// body's rest position as origin), each with its friction, spring (lbf/ft)
// and damping (lbf s/ft). Their digest is built into the program, so any
// change here must come with a new accepted digest.
#include <cmath>
#include <cstdio>

#include "stock/stock_internal.h"

namespace {

struct sphere {
    double x, y, z, radius, friction, spring, damping;
};

constexpr double metal = 0.6, rubber = 1.0, rider_grip = 0.8; // friction against anything
constexpr double spring = 2500, damping = 250;

// Six decimals as the reader takes them, and never a "-0.000000".
double clean(double v)
{
    double r = std::round(v * 1e6) / 1e6;
    return r == 0 ? 0 : r;
}

bool write_shape(const char* path, const sphere* spheres, int count)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fprintf(f, "%d\n", count) > 0;
    for (int i = 0; ok && i < count; i++) {
        const sphere& s = spheres[i];
        ok = fprintf(f, "%f %f %f %f %f %f %f\n", clean(s.x), clean(s.y), clean(s.z), clean(s.radius),
                     clean(s.friction), clean(s.spring), clean(s.damping)) > 0;
    }
    return (fclose(f) == 0) && ok;
}

template <int n> bool write_shape(const char* path, const sphere (&spheres)[n]) { return write_shape(path, spheres, n); }

// A tyre seen by other bikes: eight tube-sized spheres around the rim.
bool write_wheel(const char* path, double tyre_radius, double tube_radius)
{
    sphere ring[8];
    for (int k = 0; k < 8; k++) {
        double a = k * 3.14159265358979323846 / 4;
        ring[k] = {0, tyre_radius * std::sin(a), tyre_radius * std::cos(a), tube_radius, rubber, spring, damping};
    }
    return write_shape(path, ring);
}

} // namespace

// Frame at (0, 1.98, 3.6): engine, tank, seat, rear fender, shrouds and pegs.
// At rest the engine cases clear the ground by 14.5 in and the pegs by 17 in.
// Any part on the ground spoils a lap for the line learner, so a bike that
// uses its whole suspension on a landing, or leans hard into a turn, must not
// drag them; with 4 in less under the engine the robots spoiled nearly every
// lap that had a jump in it.
bool stock_make_frame_shape(const char* path)
{
    constexpr sphere spheres[] = {
        {0, -0.35, -0.25, 0.42, metal, spring, damping},  {0, 0.75, -0.7, 0.45, metal, spring, damping},
        {0, 0.95, 0.3, 0.4, metal, spring, damping},      {0, 1.05, 1.1, 0.35, metal, spring, damping},
        {0, 1.05, 1.9, 0.3, metal, spring, damping},      {-0.45, 0.55, -0.9, 0.3, metal, spring, damping},
        {0.45, 0.55, -0.9, 0.3, metal, spring, damping},  {-0.55, -0.45, 0.58, 0.12, metal, spring, damping},
        {0.55, -0.45, 0.58, 0.12, metal, spring, damping},
    };
    return write_shape(path, spheres);
}

// Upper fork at the steering head (0, 2.9, 2.16): bar ends, bar, number plate, tubes.
bool stock_make_fork_upper_shape(const char* path)
{
    constexpr sphere spheres[] = {
        {-1.0, 1.1, 0.7, 0.2, metal, spring, damping},    {1.0, 1.1, 0.7, 0.2, metal, spring, damping},
        {0, 1.05, 0.55, 0.25, metal, spring, damping},    {0, 0.3, -0.45, 0.3, metal, spring, damping},
        {-0.42, -0.4, -0.2, 0.15, metal, spring, damping}, {0.42, -0.4, -0.2, 0.15, metal, spring, damping},
    };
    return write_shape(path, spheres);
}

// Lower fork at (0, 1.77, 1.59): the two legs down to the axle.
bool stock_make_fork_lower_shape(const char* path)
{
    constexpr sphere spheres[] = {
        {-0.42, -0.2, -0.1, 0.13, metal, spring, damping},  {0.42, -0.2, -0.1, 0.13, metal, spring, damping},
        {-0.42, -0.6, -0.42, 0.12, metal, spring, damping}, {0.42, -0.6, -0.42, 0.12, metal, spring, damping},
    };
    return write_shape(path, spheres);
}

// Swingarm at (0, 1.34, 4.99): both arms from the pivot to the rear axle.
bool stock_make_swingarm_shape(const char* path)
{
    constexpr sphere spheres[] = {
        {-0.35, 0.148, -0.526, 0.15, metal, spring, damping}, {0.35, 0.148, -0.526, 0.15, metal, spring, damping},
        {-0.35, -0.02, 0.05, 0.15, metal, spring, damping},   {0.35, -0.02, 0.05, 0.15, metal, spring, damping},
        {-0.35, -0.188, 0.626, 0.15, metal, spring, damping}, {0.35, -0.188, 0.626, 0.15, metal, spring, damping},
    };
    return write_shape(path, spheres);
}

bool stock_make_front_wheel_shape(const char* path) { return write_wheel(path, 0.833333, 0.333333); }
bool stock_make_rear_wheel_shape(const char* path) { return write_wheel(path, 0.75, 0.333333); }

// Rider at (0, 4.5, 4.12): head, chest, hips and knees.
bool stock_make_rider_shape(const char* path)
{
    constexpr sphere spheres[] = {
        {0, 1.45, -0.2, 0.42, rider_grip, spring, damping},    {0, 0.35, -0.1, 0.5, rider_grip, spring, damping},
        {0, -0.55, 0.2, 0.5, rider_grip, spring, damping},     {-0.55, -1.1, -0.55, 0.28, rider_grip, spring, damping},
        {0.55, -1.1, -0.55, 0.28, rider_grip, spring, damping},
    };
    return write_shape(path, spheres);
}
