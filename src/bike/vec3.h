// Three-vectors and 3 x 3 rotations in double precision, as the physics works
// in them. Internal to bike/: other folders read positions through bike.h.
#pragma once

#include <cmath>

struct vec3 {
    double x = 0, y = 0, z = 0;
};

inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator-(vec3 a) { return {-a.x, -a.y, -a.z}; }
inline vec3 operator*(vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(vec3 a) { return std::sqrt(dot(a, a)); }
inline double length_squared(vec3 a) { return dot(a, a); }
inline bool finite(vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// The unit vector of a, or fallback when a is too short to have a direction.
inline vec3 unit_or(vec3 a, vec3 fallback)
{
    double l = length(a);
    return l > 1e-12 ? a * (1 / l) : fallback;
}

template <typename T> vec3 load(const T* v) { return {double(v[0]), double(v[1]), double(v[2])}; }
template <typename T> void store(vec3 v, T* out)
{
    out[0] = T(v.x);
    out[1] = T(v.y);
    out[2] = T(v.z);
}

// A rotation as ODE keeps it: three rows of four, the fourth entry unused.
// Column k is the body's k axis in world coordinates.
struct rotation {
    double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

inline vec3 rotate(const rotation& r, vec3 v) // body to world
{
    return {r.m[0] * v.x + r.m[1] * v.y + r.m[2] * v.z, r.m[4] * v.x + r.m[5] * v.y + r.m[6] * v.z,
            r.m[8] * v.x + r.m[9] * v.y + r.m[10] * v.z};
}
inline vec3 unrotate(const rotation& r, vec3 v) // world to body
{
    return {r.m[0] * v.x + r.m[4] * v.y + r.m[8] * v.z, r.m[1] * v.x + r.m[5] * v.y + r.m[9] * v.z,
            r.m[2] * v.x + r.m[6] * v.y + r.m[10] * v.z};
}
inline vec3 axis_of(const rotation& r, int k) { return {r.m[k], r.m[4 + k], r.m[8 + k]}; }

inline rotation multiply(const rotation& a, const rotation& b)
{
    rotation out;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out.m[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] + a.m[4 * i + 2] * b.m[8 + j];
    return out;
}

// The rotation by angle (radians, right-handed) about a unit axis.
inline rotation axis_angle(vec3 a, double angle)
{
    double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    rotation r;
    r.m[0] = t * a.x * a.x + c;
    r.m[1] = t * a.x * a.y - s * a.z;
    r.m[2] = t * a.x * a.z + s * a.y;
    r.m[4] = t * a.x * a.y + s * a.z;
    r.m[5] = t * a.y * a.y + c;
    r.m[6] = t * a.y * a.z - s * a.x;
    r.m[8] = t * a.x * a.z - s * a.y;
    r.m[9] = t * a.y * a.z + s * a.x;
    r.m[10] = t * a.z * a.z + c;
    return r;
}
