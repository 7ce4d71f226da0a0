// The bike update: once a tic for every bike, after its controls are set and
// before the next world step, in a fixed order.
#include <cmath>

#include "bike/bike_internal.h"
#include "bike/engine.h"
#include "bike/rider.h"
#include "bike/suspension.h"
#include "platform/log.h"

namespace {

constexpr float foot_blend_fall = 4.0f / tic_rate; // per tic while the foot is not reaching down
constexpr double spoil_speed = 5;                  // ft/s: standing almost still after the start

// The collision timer moves by 1 towards 0 every tic.
void collision_timer_tic(bike& b)
{
    float& t = b.collision_timer;
    t = std::fabs(t) <= 1 ? 0 : t > 0 ? t - 1 : t + 1;
}

void airborne_bookkeeping(bike& b, const ride_view& v, int32_t now)
{
    bool touching = v.front_touch || v.rear_touch;
    if (!touching && part_velocity(b, bike_part::frame).y < 0 && b.landing_tic >= b.takeoff_tic)
        b.takeoff_tic = now;
    else if (touching && b.landing_tic < b.takeoff_tic)
        b.landing_tic = now;
}

// The forces and torques the last step's joints put on their bodies, summed
// about the frame and taken off it again. Nothing while the rider is off.
void net_joint_force_correction(bike& b)
{
    for (dJointID j : b.joint)
        if (!dJointGetBody(j, 0) || !dJointGetBody(j, 1))
            return;
    vec3 origin = part_position(b, bike_part::frame);
    vec3 force, moment;
    for (int k = 0; k < bike_joint_count; k++) {
        const dJointFeedback& f = b.feedback[k];
        for (int side = 0; side < 2; side++) {
            vec3 f_side = load(side ? f.f2 : f.f1), t_side = load(side ? f.t2 : f.t1);
            vec3 arm = body_position(dJointGetBody(b.joint[k], side)) - origin;
            force = force + f_side;
            moment = moment + t_side + cross(arm, f_side);
        }
    }
    if (!finite(force) || !finite(moment))
        return;
    dBodyID frame = part_body(b, bike_part::frame);
    dBodyAddForce(frame, -force.x, -force.y, -force.z);
    dBodyAddTorque(frame, -moment.x, -moment.y, -moment.z);
}

// A control that went bad inside the bike (a state, not the rider's input)
// is caught before it reaches the bodies.
void guard_controls(bike& b)
{
    float* values[] = {&b.controls.throttle, &b.controls.clutch,   &b.controls.front_brake,
                       &b.controls.rear_brake, &b.controls.steer, &b.controls.dab,
                       &b.controls.back_up,  &b.controls.lean,     &b.controls.dab_blend};
    bool bad = !std::isfinite(b.engine_speed) || !std::isfinite(b.crank_angle);
    for (float* v : values)
        if (!std::isfinite(*v)) {
            *v = 0;
            bad = true;
        }
    if (!bad)
        return;
    if (!std::isfinite(b.engine_speed) || !std::isfinite(b.crank_angle))
        b.engine_speed = b.crank_angle = 0;
    if (!b.bad_control_logged)
        log_printf("Bike %d: a control or the engine state was not a number, taken as 0\n", b.slot);
    b.bad_control_logged = true;
}

} // namespace

void bike_update(bike& b)
{
    physics_world& w = *b.world;
    int32_t now = w.race_tic;
    if (b.spoiled == 0 && now > w.drop_tic + 2 * tic_rate && bike_speed(b) < spoil_speed)
        b.spoiled = 1;
    if (!bike_simulated(b)) {
        b.controls.dab_blend = std::fmax(0.0f, b.controls.dab_blend - foot_blend_fall);
        rider_drawing(b);
        return;
    }
    guard_controls(b);
    ride_view v = ride_view_of(b);
    collision_timer_tic(b);
    airborne_bookkeeping(b, v, now);
    // Arcade physics detects no crashes of its own, but a head-first landing
    // or a statue still crash the rider: whatever the mode, a crash runs its
    // course and the rider gets back on.
    if (bike_crashed(b))
        crash_sequence(b);
    else if (!b.params.arcade)
        crash_detection(b, v);
    automatic_dab(b, v);
    rider_springs(b);
    fork_update(b);
    shock_update(b);
    if (b.params.arcade)
        arcade_steering(b, v);
    else
        normal_steering(b, v);
    engine_update(b);
    steering_damping(b);
    if (b.update_count > 0 && !bike_crashed(b))
        net_joint_force_correction(b);
    if (!dab_forces(b, v)) // the foot comes back up
        b.controls.dab_blend = std::fmax(0.0f, b.controls.dab_blend - foot_blend_fall);

    bool crashed = bike_crashed(b);
    b.controls.dab = crashed ? 0 : b.input.dab;
    b.controls.front_brake = b.input.front_brake;
    b.controls.rear_brake = b.input.rear_brake;
    rider_drawing(b);
    b.update_count++;
}

void bikes_update(physics_world& w)
{
    for (bike& b : w.bikes)
        if (b.world)
            bike_update(b);
}
