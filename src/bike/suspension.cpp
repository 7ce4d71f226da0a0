/*
 * Turns the fork slider's position and rate, and the swingarm hinge's angle and rate, into joint
 * motor settings each tic. fork_update and shock_update read their joint, compute a force or
 * torque from spring, preload, damper and (for the fork) trapped air, and hand it to drive. The
 * shock's spring and damper act through linkage, whose slope converts between the swingarm's
 * travel fraction and the shock's stroke.
 */
#include "bike/suspension.h"

#include <cmath>

#include "bike/bike_internal.h"

namespace {

constexpr double air_force = 82.4616928100586; // lbf of the air spring's scale
constexpr double air_exponent = 1.4;           // adiabatic compression
constexpr double least_air = 1.0 / 1024;       // ft: a fork with no air gap left stays finite
constexpr double top_out = 32;                 // the force fades over the last 1/32 of travel
constexpr double extend_speed = 100;           // ft/s or rad/s the motors push towards

double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// One cubic Hermite piece on t in 0..1.
void hermite(double y0, double y1, double m0, double m1, double t, double& value, double& slope)
{
    double t2 = t * t, t3 = t2 * t;
    value = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * m1;
    slope = (6 * t2 - 6 * t) * y0 + (3 * t2 - 4 * t + 1) * m0 + (-6 * t2 + 6 * t) * y1 + (3 * t2 - 2 * t) * m1;
}

// Pushes the motor towards extension with the force when it is positive,
// brakes the extension with it when negative.
void drive(dJointID j, bool slider, double force)
{
    // Aiming at 100 ft/s with that force as the limit pushes with the full force; aiming at 0, the
    // motor only resists motion, up to the force.
    double vel = force >= 0 ? extend_speed : 0;
    // A non-finite force leaves the motor without force for the tic.
    double most = std::isfinite(force) ? std::fabs(force) : 0;
    if (slider) {
        dJointSetSliderParam(j, dParamVel, vel);
        dJointSetSliderParam(j, dParamFMax, most);
    } else {
        dJointSetHingeParam(j, dParamVel, vel);
        dJointSetHingeParam(j, dParamFMax, most);
    }
}

} // namespace

double damper_force(double w, const suspension_params& p)
{
    bool compressing = w < 0;
    double v = std::fabs(w) * (compressing ? p.hs_compression : p.hs_rebound);
    // Compressing at w = -2 with high-speed 10 and low-speed 5: v = 20, clamp(25, 2.5, 160) = 25.
    // At w = 0 the range is [0, 0], so the result is 0 whatever the offset.
    double magnitude = clamp(v + (compressing ? p.ls_compression : p.ls_rebound), v / 8, 8 * v);
    return compressing ? magnitude : -magnitude;
}

void linkage(const bike_model& m, double x, double& stroke, double& slope)
{
    // Both pieces keep a nonzero width, as each divides by it.
    double b = clamp(m.linkage_break, 1e-6, 1 - 1e-6);
    x = std::isfinite(x) ? clamp(x, 0, 1) : 0;
    double dt_dx;
    if (x <= b) {
        // Hermite tangents are per unit t, so x slopes are scaled by the piece's width and the
        // resulting slope back by dt/dx.
        hermite(0, m.linkage_mid_stroke, m.linkage_slope_start * b, m.linkage_slope_break * b, x / b, stroke, slope);
        dt_dx = 1 / b;
    } else {
        double span = 1 - b;
        hermite(m.linkage_mid_stroke, m.linkage_full_stroke, m.linkage_slope_break * span, m.linkage_slope_end * span,
                (x - b) / span, stroke, slope);
        dt_dx = 1 / span;
    }
    slope *= dt_dx;
}

double fork_force(const bike_model& m, const bike_params& p, double u, double rate)
{
    double travel = m.fork_travel;
    double f = (p.fork.preload - u) * p.fork.spring;
    f += damper_force(rate, p.fork);
    if (u <= 0) {
        double c = std::fmin(-u, travel);
        double gap = p.fork_air_gap + travel;
        // With air gap 0.5, travel 0.5, fully in: 82.46 x (2^1.4 - 1) is about 135 lbf; zero at
        // full extension.
        f += air_force * (std::pow(gap / std::fmax(gap - c, least_air), air_exponent) - 1);
    }
    // The factor is 0 at u = 0 and beyond, and 1 from 1/32 of the travel in.
    return f * clamp(-top_out * u / travel, 0, 1);
}

double shock_torque(const bike_model& m, const bike_params& p, double theta, double rate)
{
    double most = m.swingarm_max_angle;
    double stroke, slope;
    linkage(m, -theta / most, stroke, slope);
    // Hinge rate times slope is the stroke rate; the force times the slope again is the torque on
    // the hinge.
    double f = (p.shock.preload + stroke) * p.shock.spring + damper_force(rate * slope, p.shock);
    return clamp(-top_out * theta / most, 0, 1) * slope * f;
}

void fork_update(bike& b)
{
    dJointID j = part_joint(b, bike_joint::fork_slider);
    drive(j, true, fork_force(*b.m, b.params, dJointGetSliderPosition(j), dJointGetSliderPositionRate(j)));
}

void shock_update(bike& b)
{
    dJointID j = part_joint(b, bike_joint::swingarm_joint);
    drive(j, false, shock_torque(*b.m, b.params, dJointGetHingeAngle(j), dJointGetHingeAngleRate(j)));
}
