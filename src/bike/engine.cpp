/*
 * Runs one tic of a bike's drivetrain and brakes. engine_update calls automatic_shift, then
 * driveline, then brakes. driveline takes its drive from engine_torque, which blends the model's
 * closed and open torque curves by throttle. The engine keeps its own speed and crank angle in the
 * bike record. It is tied to the rear axle's hinge angle by a spring-damper whose torque goes in
 * opposite directions onto the rear wheel and the frame. Gear changes from both bike_shift and
 * automatic_shift pass through bike_gear_at_most, so gears without a positive ratio are skipped.
 */
#include "bike/engine.h"

#include <cmath>

#include "bike/bike_internal.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double slip_limit2 = 4;            // (ft/s)^2: a tyre sliding faster has lost grip
constexpr int shift_interval = 32;           // tics between automatic shift decisions
constexpr double loaded_swingarm = -0.01;    // rad: the rear suspension carries load
constexpr double nose_dropping = -1.0 / 32;  // rad/s of frame pitch
constexpr double slip_torque_limit = 500;    // lbf ft of the driveline's damping
constexpr double driveline_limit = 1e6;      // lbf ft
constexpr double clutch_window = 2000;       // rpm from open to closed of the automatic clutch

double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// Brings any angle into [-pi, pi) so the crank-to-wheel windup stays small. A non-finite angle
// becomes 0 so it cannot spread. Example: 3pi/2 gives fmod(5pi/2, 2pi) = pi/2, then pi/2 - pi =
// -pi/2.
double wrap(double a)
{
    if (!std::isfinite(a))
        return 0;
    a = std::fmod(a + pi, 2 * pi);
    return (a < 0 ? a + 2 * pi : a) - pi;
}

bool touching(const bike& b, int wheel) { return b.wheels[wheel].depth > 0; }

// Compares the squared slip with 4, so a tyre sliding faster than 2 ft/s counts as sliding.
bool sliding(const bike& b, int wheel) { return length_squared(load(b.wheels[wheel].slip)) > slip_limit2; }

// Linear interpolation between points i and i+1. The caller must keep x within 0..torque_points-1;
// at the last point j stays at i. Example: x = 3.25 gives curve[3] + 0.25 * (curve[4] - curve[3]).
double curve_at(const float* curve, double x)
{
    int i = int(x);
    int j = i + 1 < torque_points ? i + 1 : torque_points - 1;
    double f = x - i;
    return curve[i] + f * (curve[j] - curve[i]);
}

void automatic_shift(bike& b)
{
    // Decides only on every 32nd race tic. It holds the gear while the rear suspension is unloaded
    // or the grounded rear tyre is sliding, so wheelspin cannot push it up through the gears.
    if (!b.params.auto_shift || b.world->race_tic % shift_interval != 0)
        return;
    if (dJointGetHingeAngle(part_joint(b, bike_joint::swingarm_joint)) >= loaded_swingarm)
        return;
    if (touching(b, 1) && sliding(b, 1))
        return;
    // This is the rpm the engine would turn if locked to the rear wheel in the present ratio, not
    // the engine's own speed.
    double rpm = bike_total_ratio(b) * dJointGetHingeAngleRate(part_joint(b, bike_joint::rear_axle)) *
                 rad_per_s_to_rpm;
    if (rpm > b.m->shift_up_rpm)
        b.gear = bike_gear_at_most(*b.m, b.gear + 1);
    else if (rpm < b.m->shift_down_rpm)
        b.gear = b.gear <= 1 ? 0 : bike_gear_at_most(*b.m, b.gear - 1);
}

void driveline(bike& b)
{
    const bike_model& m = *b.m;
    double ratio = bike_total_ratio(b);
    double te = engine_torque(b);
    dJointID axle = part_joint(b, bike_joint::rear_axle);
    double wheel_angle = dJointGetHingeAngle(axle), wheel_rate = dJointGetHingeAngleRate(axle);
    double windup = wrap(b.crank_angle - wheel_angle);

    double engagement = b.controls.clutch;
    double c = engagement;
    double rpm = bike_rpm(b);
    // Below auto_clutch_rpms + 2000 the automatic clutch caps engagement linearly. Example: with
    // 5000, 6000 rpm caps it at 0.5, and 5000 rpm or less caps it at 0.
    if (rpm <= b.params.auto_clutch_rpms + clutch_window)
        c = std::fmin(c, clamp((rpm - b.params.auto_clutch_rpms) / clutch_window, 0, 1));
    double slip = b.engine_speed - wheel_rate * ratio;
    // Damping is capped at ±500 lbf ft, then the spring term from the windup is added.
    double td = clamp(slip * m.driveline_damping, -slip_torque_limit, slip_torque_limit) +
                m.driveline_stiffness * windup;
    if (td < 0) // the wheel drives the engine: the automatic clutch stays closed
        c = engagement;
    // Windup may not exceed pi/4 times engagement; beyond that the crank angle is pulled back to
    // the limit. At c = 0 the crank follows the wheel angle exactly.
    double most = pi / 4 * c;
    if (windup > most)
        b.crank_angle = wheel_angle + most;
    else if (windup < -most)
        b.crank_angle = wheel_angle - most;
    // Torque is scaled by engagement squared, so half engagement passes a quarter of it.
    td = clamp(td, -driveline_limit, driveline_limit) * c * c;

    dBodyAddRelTorque(part_body(b, bike_part::rear_wheel), -td, 0, 0);
    dBodyAddRelTorque(part_body(b, bike_part::frame), td, 0, 0);
    // Explicit step: the engine's own torque minus the driveline torque reflected through the
    // ratio.
    b.engine_speed += (te - td / ratio) / m.engine_inertia * tic_length;
    // The crank angle is kept in wheel radians, hence the division by the ratio.
    b.crank_angle = wrap(b.crank_angle + b.engine_speed * tic_length / ratio);
}

// The brake is the hinge motor driving toward zero speed with at most this torque; a torque of 0
// releases it.
void set_brake(dJointID axle, double torque)
{
    dJointSetHingeParam(axle, dParamVel, 0);
    dJointSetHingeParam(axle, dParamFMax, torque);
}

void brakes(bike& b)
{
    const bike_params& p = b.params;
    double front = b.controls.front_brake * p.brake_torque;
    if (p.front_antilock && touching(b, 0) && sliding(b, 0))
        front = 0;
    // In modes yes and front_only, the front brake is released while only the front wheel touches,
    // so it cannot hold a stoppie.
    bool stoppie_rule = p.stop_wheelies == stop_wheelies_mode::yes || p.stop_wheelies == stop_wheelies_mode::front_only;
    if (stoppie_rule && touching(b, 0) && !touching(b, 1))
        front = 0;
    double rear = b.controls.rear_brake * p.rear_brake_torque;
    if (p.rear_antilock && touching(b, 1) && sliding(b, 1))
        rear = 0;
    set_brake(part_joint(b, bike_joint::front_axle), front);
    set_brake(part_joint(b, bike_joint::rear_axle), rear);
}

} // namespace

int bike_gear_at_most(const bike_model& m, int wanted)
{
    // Clamps to 0..gear_slots-1, then steps down while the ratio is not positive, which also skips
    // NaN. Gear 0 is returned even without a ratio. Example: wanted 6, gear_ratio[5] = -1,
    // gear_ratio[4] > 0 gives 4.
    int g = wanted < 0 ? 0 : wanted > gear_slots - 1 ? gear_slots - 1 : wanted;
    while (g > 0 && !(m.gear_ratio[g] > 0))
        g--;
    return g;
}

void bike_shift(bike& b, int request)
{
    // Edge-triggered: a repeated request is ignored until the input changes.
    if (bike_crashed(b) || request == b.last_shift || request < -1 || request > 1)
        return;
    b.last_shift = request;
    if (request == 0)
        return;
    int target = b.gear + request;
    b.gear = target <= 0 ? 0 : bike_gear_at_most(*b.m, target);
}

double bike_total_ratio(const bike& b)
{
    // Gear 0 always counts as existing; a model without a usable first
    // ratio still has a drive, never a division by zero.
    double g = b.m->gear_ratio[b.gear];
    return b.m->primary_ratio * (g > 0 ? g : 1) * b.params.final_drive;
}

double bike_rpm(const bike& b) { return b.engine_speed * rad_per_s_to_rpm; }

double engine_torque(const bike& b)
{
    // rpm measured in curve points. Non-finite speed reads point 0.
    double x = bike_rpm(b) * (1.0 / torque_rpm_step);
    x = std::isfinite(x) ? clamp(x, 0, torque_points - 1) : 0;
    double closed = curve_at(b.m->torque_closed, x), open = curve_at(b.m->torque_open, x);
    double torque = closed + b.controls.throttle * (open - closed);
    // In mode yes, while only the rear wheel touches and the frame's pitch rate about its local x
    // axis is above -1/32 rad/s, positive drive is removed and only engine braking is left.
    if (b.params.stop_wheelies == stop_wheelies_mode::yes && !touching(b, 0) && touching(b, 1)) {
        dBodyID frame = part_body(b, bike_part::frame);
        double pitch_rate = unrotate(body_rotation(frame), body_angular(frame)).x;
        if (pitch_rate > nose_dropping)
            torque = std::fmin(torque, 0);
    }
    return torque;
}

void engine_update(bike& b)
{
    automatic_shift(b);
    driveline(b);
    brakes(b);
}
