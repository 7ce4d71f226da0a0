// The rider's body on its springs, the foot that dabs when the bike is slow
// or leaning hard, walking the bike backwards, and turning a fallen bike
// back towards where the race goes.
#include <cmath>

#include "bike/bike_internal.h"
#include "bike/rider.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double standard_rider = 4.6875;   // slugs: the rider the spring rates are for
constexpr double hard_limit = 2500;         // lbf/ft (and lbf s/ft) per standard rider at the ends
constexpr double walk_speed = 5;            // ft/s: below, the bike can be walked and held
constexpr double walk_pace = 4;             // ft/s of a walking step backwards
constexpr double walk_strength = 2000;      // lbf and lbf ft of the walk
constexpr double hold_strength = 1000;      // lbf holding a stopped bike
constexpr double dab_push = 400;            // lbf of the foot against the ground
constexpr double realign_torque = 320;      // lbf ft per slug of the bike turning it in place

double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// A soft contact of the rider body against the frame along a unit direction
// (pointing to where the rider is pushed), skipped without spring and damper.
void rider_spring(bike& b, vec3 direction, double depth, double spring, double damping)
{
    if (spring <= 0 && damping <= 0)
        return;
    contact_request request;
    request.position = part_position(b, bike_part::rider);
    request.normal = direction;
    request.depth = depth;
    request.friction = 0;
    request.soft = soft_contact(spring, damping);
    contact_joint(*b.world, part_body(b, bike_part::rider), part_body(b, bike_part::frame), request);
}

// The horizontal part of the frame's z axis (backwards), or false when the
// bike stands on its nose or tail.
bool backwards_direction(const bike& b, vec3& out)
{
    vec3 z = body_axis(part_body(b, bike_part::frame), 2);
    out = {z.x, 0, z.z};
    if (length_squared(out) <= 1.0 / 1024)
        return false;
    out = out * (1 / length(out));
    return true;
}

void back_up_walk(bike& b, const ride_view& v)
{
    physics_world& w = *b.world;
    b.controls.dab = bike_crashed(b) ? 0 : 1;
    double pulse = (1 - std::cos((w.race_tic % tic_rate) * 2 * pi / 127)) / 2;
    // Before the start the walk may not carry a bike through the gate.
    int32_t start = (w.drop_tic + tic_rate) / tic_rate * tic_rate;
    if (w.race_tic < start && w.race_tic % 512 >= 128)
        pulse = 0;
    vec3 back;
    dBodyID frame = part_body(b, bike_part::frame);
    if (backwards_direction(b, back))
        velocity_damper(frame, back * (pulse * walk_pace), walk_strength);
    temporary_motor(b, frame, {0, 1, 0}, pulse * (-b.controls.steer * pi / 2), walk_strength);
    (void)v;
}

// Turns a fallen, slow bike towards the race's next point. True when the dab
// force is still to be applied.
bool realign(bike& b, const ride_view& v)
{
    physics_world& w = *b.world;
    double lean = std::fabs(v.lean);
    if (lean > pi / 8 && lean < 0.35 * pi && w.race.rider_finished && w.race.rider_finished(b, w.race.user)) {
        b.finished = true;
        return true;
    }
    double target[3];
    if (!b.params.auto_align || b.controls.back_up > 0.125 || !w.race.realign_target ||
        !w.race.realign_target(b, w.race.user, target))
        return true;
    vec3 back;
    if (!backwards_direction(b, back))
        return true;
    dBodyID frame = part_body(b, bike_part::frame);
    vec3 offset = load(target) - body_position(frame);
    double behind = dot(offset, back);
    double side = dot(offset, vec3{back.z, 0, -back.x});
    double speed = b.collision_timer < 0 ? pi : pi / 2;
    double most = realign_torque * b.total_mass;
    bool ahead = behind < 0 && std::fabs(side) < -behind / 4;
    if (ahead)
        most *= std::fabs(4 * side / behind);
    temporary_motor(b, frame, {0, 1, 0}, side >= 0 ? -speed : speed, most);
    if (ahead)
        return true;
    // Turned round in the air: both wheels that touch are lifted.
    for (const wheel_contact& c : b.wheels)
        if (c.depth > 0)
            dBodyAddForce(c.wheel, 0, b.total_mass * gravity, 0);
    return false;
}

// How much of the lean the speed allows before the foot pushes.
double allowed_lean(const bike& b, double s, double dab_limit)
{
    double limit = b.params.roll_limit_angle;
    if (s >= dab_limit)
        return 2.5 * pi;
    if (s > 15) {
        double q = clamp((s * s - 225) / (dab_limit * dab_limit - 225), 0, 1);
        return (q * (2 * pi - limit) + limit) * 1.25;
    }
    if (s > 0)
        return limit * 1.25 * (1 - std::pow(1 - clamp(s * s / (dab_limit * dab_limit), 0, 1), 32));
    return 0;
}

} // namespace

void velocity_damper(dBodyID body, vec3 target, double k)
{
    vec3 d = body_velocity(body) - target;
    double size = length(d);
    if (size < 0.25)
        return;
    double f = -k * clamp((size - 0.25) * 0.8, 0, 1) / size;
    dBodyAddForce(body, d.x * f, 0, d.z * f);
}

void bike_velocity_damper(bike& b, bike_part part, const double target[3], double k)
{
    velocity_damper(part_body(b, part), load(target), k);
}

void temporary_motor(bike& b, dBodyID body, vec3 axis, double speed, double fmax)
{
    if (!std::isfinite(speed) || !std::isfinite(fmax))
        return;
    dJointID j = dJointCreateAMotor(b.world->world, b.world->contacts);
    dJointAttach(j, body, nullptr);
    dJointSetAMotorMode(j, dAMotorUser);
    dJointSetAMotorNumAxes(j, 1);
    dJointSetAMotorAxis(j, 0, 0, axis.x, axis.y, axis.z);
    dJointSetAMotorParam(j, dParamVel, speed);
    dJointSetAMotorParam(j, dParamFMax, fmax);
}

void rider_springs(bike& b)
{
    const bike_params& p = b.params;
    double mr = b.m->rider_mass / standard_rider;
    dJointID mount = part_joint(b, bike_joint::rider_mount);
    dJointSetHinge2Param(mount, dParamSuspensionERP, 0);
    dJointSetHinge2Param(mount, dParamSuspensionCFM, 1 / (mr * (30 * p.rider_zdamping + 5)));
    if (bike_crashed(b))
        return;

    dBodyID frame = part_body(b, bike_part::frame);
    vec3 delta = part_position(b, bike_part::rider) - seat_point(b);
    if (length_squared(delta) < 1.0 / 1024)
        return;
    vec3 z = body_axis(frame, 2), y = body_axis(frame, 1);
    double dz = dot(delta, z), dy = dot(delta, y);
    double dab = b.controls.dab, lean = b.controls.lean;

    // Lean +1 (backwards) sets the rider's goal behind the seat, along the
    // frame's +z; lean -1 ahead of it.
    double n = clamp((1 + dab) / 2 * dy + lean, -0.75, 0.75);
    double e = dz - n;
    double k = (100 * std::fabs(e) + 600 * p.rider_zspring) * mr, c = 0.0;
    if (dz < -0.75 || dz > 0.75)
        k = c = hard_limit * mr;
    rider_spring(b, e > 0 ? -z : z, std::fabs(e), k, c);

    // Held, the sit/dab control sits the rider half a foot lower.
    double f = dy + 0.125 + 0.5 * dab;
    k = 400 * p.rider_yspring * mr;
    c = 100 * p.rider_ydamping * mr;
    if (dy > 0.5 || dy < -0.75)
        k = c = hard_limit * mr;
    rider_spring(b, f > 0 ? -y : y, std::fabs(f), k, c);
}

void automatic_dab(bike& b, const ride_view& v)
{
    bool crashed = bike_crashed(b);
    double s = v.speed;
    if (b.controls.back_up > 0 && s < walk_speed) {
        back_up_walk(b, v);
        return;
    }
    if (!b.params.auto_dab || s > v.dab_limit)
        return;
    double lean = std::fabs(v.lean);
    if (s > 15 && clamp((s - 15) / 15, 0, 1) * pi / 4 > lean)
        return; // fast and nearly upright
    bool off_power = b.controls.throttle == 0 || b.controls.clutch == 0;
    if (!(off_power || s < walk_speed || lean > pi / 16))
        return;
    double wanted = std::fmax(b.input.dab, (v.dab_limit - s) / v.dab_limit);
    b.controls.dab = crashed ? 0 : float(clamp(wanted, 0, 1));
    if (s < walk_speed && off_power && v.front_touch && v.rear_touch) {
        b.controls.front_brake = b.controls.rear_brake = 1;
        velocity_damper(part_body(b, bike_part::frame), {}, hold_strength);
    }
}

bool dab_forces(bike& b, const ride_view& v)
{
    if (bike_crashed(b) || b.controls.dab <= 0)
        return false;
    const bike_params& p = b.params;
    double s = v.speed, lean = std::fabs(v.lean);
    dBodyID frame = part_body(b, bike_part::frame);
    if (!v.front_touch && b.world->ground) {
        vec3 rider = part_position(b, bike_part::rider);
        double ground = terrain_height(*b.world->ground, float(rider.x), float(rider.z));
        if (rider.y - ground > 1 + b.m->rider_position[1])
            return false; // the foot cannot reach
    }
    if (s > v.dab_limit || (s > 15 && (!(v.front_touch && v.rear_touch) || lean < 3 * pi / 16)))
        return false;
    b.controls.dab_blend = float(std::fmin(1.0, b.controls.dab_blend + 8.0 / tic_rate));
    if (p.arcade)
        return true;

    if (s < walk_speed) {
        if (!realign(b, v))
            return true;
    } else if (b.collision_timer > 0) {
        return true;
    }
    double target = v.lean < 0 ? pi / 8 : -pi / 8;
    if (p.auto_dab && b.collision_timer < 0)
        target *= 3;
    if (lean < pi / 16)
        target *= lean * 16 / pi;
    double e = 0;
    if (target > 0 && v.roll_rate < target)
        e = -dab_push;
    else if (target < 0 && v.roll_rate > target)
        e = dab_push;
    if (lean < pi / 32)
        e *= lean * 32 / pi;
    if (b.controls.back_up < 0.125 || s > walk_speed) {
        double d = lean - allowed_lean(b, s, v.dab_limit);
        double z = clamp(4 * d, 0, 1);
        double q = target >= 0 ? -b.controls.steer : b.controls.steer;
        double a = clamp(2 * (q - 0.5), 0, 1);
        e *= a * (1 - z) + z;
        if (s > walk_speed)
            e *= b.lean_indicator;
    }
    if (e == 0)
        return true;
    if (body_axis(frame, 1).y < 0.707) {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(e), 0, 0, 4, 0);
        return true;
    }
    vec3 at = body_point(frame, {0, 4, 0});
    dBodyAddForceAtPos(frame, 0, std::fabs(e) / 8, 0, at.x, at.y, at.z);
    dBodyAddRelForceAtRelPos(frame, e, 0, 0, 0, 4, 0);
    return true;
}
