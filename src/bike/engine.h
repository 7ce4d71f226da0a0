// The engine, clutch, gearbox and brakes. The engine is one rotating mass
// driven by its torque curves and tied to the rear wheel by a torsional
// spring (the driveline); the clutch limits how far that spring may wind up
// and how much torque it passes; the brakes are the axle hinges' motors.
#pragma once

#include "bike/bike.h"

constexpr double rad_per_s_to_rpm = 9.549296585513721;

// The shift input of a tic: -1, 0 or +1. A held request shifts once; 0
// re-arms it. Refused while crashed.
void bike_shift(bike& b, int request);
// Torque of the curves at the present rpm and throttle, after the wheelie aid, lbf ft.
double engine_torque(const bike& b);
double bike_rpm(const bike& b);
// Crank radians per rear wheel radian in the present gear.
double bike_total_ratio(const bike& b);

// The tic's automatic shifting, engine and driveline, and brakes, in that order.
void engine_update(bike& b);

// The highest gear at or below wanted (0..5) that the model has.
int bike_gear_at_most(const bike_model& m, int wanted);
