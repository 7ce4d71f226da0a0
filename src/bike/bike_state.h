// A bike's pose as a recorded state gives it: what a snapshot holds, decoded
// into physical values. Replayed riders and ghosts are posed from these.
#pragma once

#include "bike/bike.h"

struct bike_state {
    double frame_position[3] = {};
    double frame_orientation[4] = {1, 0, 0, 0}; // unit quaternion w, x, y, z
    double steering = 0;            // steering head angle, -pi/4..pi/4
    double swingarm = 0;            // swingarm hinge angle, -swingarm_max_angle..0
    double fork = 0;                // fork slider position, -fork_travel..0
    double rider_offset[3] = {};    // rider body position minus frame position, world
    double rider_orientation[4] = {1, 0, 0, 0};
    double wheel_angle[2] = {};     // front and rear axle hinge angles, -pi..pi
    int gear = 0;                   // 0 = first
    bool dab = false;               // the foot is reaching for the ground
    float throttle = 0;             // 0..1
    int fall_counter = 0;           // 0 rider up; above 0 the crash timer of a fall in progress
    double rpm = 0;                 // engine speed
};

// The bike's present pose as a state.
void bike_to_state(const bike& b, bike_state& out);

// A posed bike (presence 0.25 or below): its bodies take the velocities that
// lead from the earlier to the later state over `tics` tics (at least 1), then
// the pose of the current state, lifted when the rear wheel would be under the
// ground. A simulated bike is instead pulled towards the current state by
// forces whose gains grow as its presence level falls.
void bike_from_state(bike& b, const bike_state& earlier, const bike_state& later, const bike_state& current,
                     int tics);
