// The fork and the rear shock. Neither is a spring of the physics engine:
// each tic a joint motor's force (the fork's slider) or torque (the
// swingarm's hinge) is set from a spring, a preload, a two-stage damper and,
// for the fork, the air trapped above the oil.
#pragma once

#include "bike/bike.h"

// The damping force for a velocity w along the suspension (negative while
// compressing) with the high-speed coefficient h and the low-speed offset l
// of the direction of motion: the high-speed value |w| h shifted by l, kept
// between an eighth and eight times the high-speed value; positive (towards
// extension) while compressing.
double damper_force(double w, const suspension_params& p);

// Shock stroke s (ft) and slope ds/dx at the fraction x (0..1) of the
// swingarm's travel: two cubic pieces through (0, 0), the break and (1, full).
void linkage(const bike_model& m, double x, double& stroke, double& slope);

// The fork's force at slider position u (0 fully out, -travel fully in) and rate.
double fork_force(const bike_model& m, const bike_params& p, double u, double rate);
// The shock's torque on the swingarm at hinge angle theta (0 out, -max in) and rate.
double shock_torque(const bike_model& m, const bike_params& p, double theta, double rate);

// The tic's motors of the fork slider and the swingarm hinge.
void fork_update(bike& b);
void shock_update(bike& b);
