// The rider: controls, the per-tic bike update with its stability aids, and
// the crash sequence in which the rider leaves the bike and is pulled back on.
#pragma once

#include "bike/bike.h"

// The nine entries of the control vector, in their order.
enum class bike_input : int { steer, throttle, front_brake, rear_brake, shift, clutch, dab, back_up, lean, count };
constexpr int bike_input_count = int(bike_input::count);

// Hands the rider's control vector to the bike for this tic: each entry
// clamped to its range (a value that is not a number counts as 0 and is
// logged once), the clutch lever turned into an engagement target that the
// clutch drops to at once and rises to at most 1/32 a tic, the shift entry
// turned into a request (+1 above 0.5, -1 below -0.5).
void bike_set_controls(bike& b, const float vector[bike_input_count]);

// The whole update of one bike for the next world step, in its fixed order.
void bike_update(bike& b);

// Starts the crash sequence: the rider leaves the bike.
void bike_crash(bike& b);
// The rider back on the seat with the frame's orientation, the mount attached.
void bike_remount(bike& b);

// Adds torque about the steering axis to the front wheel and its opposite to the frame.
void steer_torque(bike& b, double torque);
// The lean angle of a body's pose: its up axis out of the vertical plane of
// its heading, positive leaning left.
double bike_lean_angle(const bike& b);

// What the update's steps (and a robot rider) read of the bike, measured once
// at the start of a tic.
struct ride_view {
    double speed = 0;        // of the frame, ft/s
    double lean = 0;         // radians, positive leaning left
    double roll_rate = 0;    // the frame's angular velocity about its own z axis
    double steering = 0;     // steering head angle, positive turned left
    double steering_rate = 0;
    double alignment = 0;    // the front tyre's direction of travel against the fork
    double wheel_speed = 0;  // of the front tyre's tread, ft/s
    double dab_limit = 0;    // the highest speed of automatic dabbing, ft/s
    bool front_touch = false, rear_touch = false;
};
ride_view ride_view_of(const bike& b);

// The velocity damper of the rider aids on one part's body: its horizontal
// velocity driven towards target (ft/s) with strength k (lbf), nothing
// within 1/4 ft/s.
void bike_velocity_damper(bike& b, bike_part part, const double target[3], double k);
