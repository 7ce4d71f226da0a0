// What the auto pilot's own files share: a small vector type, reading the
// bike's pose, and setting a robot's controls. Internal to autopilot/.
#pragma once

#include <cmath>

#include "autopilot/pilots.h"
#include "bike/bike.h"
#include "bike/world.h"

constexpr double pi = 3.14159265358979323846;
constexpr double gravity_ft = 32;

struct v3 {
    double x = 0, y = 0, z = 0;
};
inline v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline v3 operator*(v3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double length(v3 a) { return std::sqrt(dot(a, a)); }
inline double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
inline v3 point_of(const line_point& p) { return {p.x, p.y, p.z}; }

inline v3 part_at(const bike& b, bike_part part)
{
    double a[3];
    bike_part_position(b, part, a);
    return {a[0], a[1], a[2]};
}
inline v3 part_velocity_of(const bike& b, bike_part part)
{
    double a[3];
    bike_part_velocity(b, part, a);
    return {a[0], a[1], a[2]};
}
// Axis k (0 right, 1 up, 2 back) of a part in world coordinates.
inline v3 part_axis(const bike& b, bike_part part, int k)
{
    double a[3];
    bike_part_axis(b, part, k, a);
    return {a[0], a[1], a[2]};
}
// The frame's angular velocity in its own coordinates.
v3 frame_spin(const bike& b);

// A point of the robot's line, the index limited to the line.
inline const line_point& line_at(const robot_state& r, long k)
{
    long last = long(r.line.count) - 1;
    return r.line[size_t(k < 0 ? 0 : k > last ? last : k)];
}

// The controls a robot sets, with the rider's own rules: no throttle or foot
// while crashed. Lean stays 0; back up only when asked for.
struct robot_controls {
    float throttle = 0, clutch = 1, front_brake = 0, rear_brake = 0, steer = 0, dab = 0, back_up = 0;
};
robot_controls robot_controls_of(const bike& b);
void robot_controls_set(bike& b, const robot_controls& c);

// Uniform in [0, 1) from 31 random bits.
double robot_random(pilots& p);

// Brakes on, foot down, engine out: a robot whose line is used up.
void robot_stand(bike& b);

// A lock-up with another bike recognised and broken (robot_ride.cpp): true
// while the robot backs off and the tic's controls are set.
bool robot_unlock(pilots& p, bike& b, robot_state& r);

// Normal driving and recovery riding for one tic (robot_ride.cpp).
void robot_ride(pilots& p, bike& b, robot_state& r);
void robot_recover(pilots& p, bike& b, robot_state& r);

// The failure of the lane ridden at a line position: its id taken off the
// ring, the lane's failures counted (line_learner.cpp).
void robot_lane_failed(pilots& p, robot_state& r, int position);
