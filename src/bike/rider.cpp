// The rider's controls, crashing, the crash sequence in which the rider is
// tied to the bike by ropes and pulled back onto the seat, and the hand and
// foot points the drawing follows.
#include "bike/rider.h"

#include <cmath>
#include <initializer_list>

#include "bike/bike_internal.h"
#include "bike/engine.h"
#include "platform/log.h"

namespace {

constexpr int crash_tics = 512;                 // a rider lies still for 4 s before remounting
constexpr int crash_dragged = 511;              // at or below: the seat ropes pull the rider back
constexpr int crash_reaching = 320;             // below: hands and feet reach for grips and pegs
constexpr float lever_to_engagement = 8.0f / 7; // a lever pulled 7/8 of the way disengages fully
constexpr float clutch_rise = 1.0f / 32;        // engagement per tic when the lever is let out
constexpr double still_rider = 2;               // ft/s: below, the crash timer runs down
constexpr double rope_spring = 5000, rope_damping = 500;
constexpr double arm_slack = 0.875;             // share of the arm's length a hand rope gives
constexpr double drag_slack = 8, drag_reach = 10; // ft: the rope that drags the rider behind the bike
constexpr double seat_slack = 5;                // ft of the seat ropes at the start of the pull
constexpr double relative_speed_limit = 31;     // ft/s of the rider against the frame
constexpr double impact_limit = 1376;           // ft/s^2 of the rider's average acceleration
constexpr int impact_tics = 4;

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// A rope between a point of the rider and a point of another body: a contact
// that exists only while the points are farther apart than the slack.
void rope(bike& b, vec3 rider_point, dBodyID other, vec3 other_point, double slack)
{
    vec3 between = other_point - rider_point;
    double distance = length(between);
    if (distance <= slack || distance < 1e-9)
        return;
    contact_request request;
    request.position = rider_point;
    request.normal = between * (1 / distance);
    request.depth = distance - slack;
    request.friction = 0;
    request.soft = soft_contact(rope_spring, rope_damping);
    contact_joint(*b.world, part_body(b, bike_part::rider), other, request);
}

// How much a landing lowers the crash limits: 1.5 normally, two thirds of
// that right after landing a long jump.
double landing_factor(const bike& b, int32_t now)
{
    if (b.landing_tic < b.takeoff_tic)
        return 1.5;
    double air = clamp((double(b.landing_tic - b.takeoff_tic) / tic_rate - 0.559) * 7.9365087, 0, 1);
    double since = clamp((double(now - b.landing_tic) / tic_rate - 0.25) * -8, 0, 1);
    return 1.5 - 0.5 * air * since;
}

} // namespace

void bike_set_controls(bike& b, const float vector[bike_input_count])
{
    float v[bike_input_count];
    for (int k = 0; k < bike_input_count; k++) {
        v[k] = vector[k];
        if (std::isfinite(v[k]))
            continue;
        if (!b.bad_control_logged)
            log_printf("Bike %d: control %d is not a number, taken as 0\n", b.slot, k);
        b.bad_control_logged = true;
        v[k] = 0;
    }
    bool crashed = bike_crashed(b);
    bike_controls& in = b.input;
    in.steer = clampf(v[int(bike_input::steer)], -1, 1);
    in.throttle = crashed ? 0 : clampf(v[int(bike_input::throttle)], 0, 1);
    in.front_brake = clampf(v[int(bike_input::front_brake)], 0, 1);
    in.rear_brake = clampf(v[int(bike_input::rear_brake)], 0, 1);
    in.dab = crashed ? 0 : clampf(v[int(bike_input::dab)], 0, 1);
    in.back_up = crashed ? 0 : clampf(v[int(bike_input::back_up)], 0, 1);
    in.lean = crashed ? 0 : clampf(v[int(bike_input::lean)], -1, 1);
    float target = clampf(1 - lever_to_engagement * v[int(bike_input::clutch)], 0, 1);
    in.clutch = target < in.clutch ? target : std::fmin(target, in.clutch + clutch_rise);
    float shift = v[int(bike_input::shift)];
    bike_shift(b, shift > 0.5f ? 1 : shift < -0.5f ? -1 : 0);
    float dab_blend = b.controls.dab_blend;
    b.controls = in;
    b.controls.dab_blend = dab_blend;
}

void bike_crash(bike& b)
{
    dJointAttach(part_joint(b, bike_joint::rider_mount), nullptr, nullptr);
    dBodyID rider = part_body(b, bike_part::rider);
    for (int k = 0; k < 2; k++) {
        vec3 hand = body_point(rider, load(b.m->pose.hands[k]));
        store(hand, b.hands[k]);
        store(body_point_velocity(rider, hand), b.hand_velocity[k]);
    }
    int index = b.crash_count < 0 ? 0 : b.crash_count > knockout_entries - 1 ? knockout_entries - 1 : b.crash_count;
    b.crash_timer = crash_tics + int32_t(b.world->knockout[index]);
    b.crash_count++;
    b.input.throttle = b.input.dab = b.input.back_up = b.input.lean = 0;
    b.controls.throttle = b.controls.dab = b.controls.back_up = b.controls.lean = 0;
}

void bike_remount(bike& b)
{
    dBodyID frame = part_body(b, bike_part::frame), rider = part_body(b, bike_part::rider);
    vec3 seat = seat_point(b);
    vec3 v = body_point_velocity(frame, seat), w = body_angular(frame);
    dBodySetPosition(rider, seat.x, seat.y, seat.z);
    dBodySetQuaternion(rider, dBodyGetQuaternion(frame));
    dBodySetLinearVel(rider, v.x, v.y, v.z);
    dBodySetAngularVel(rider, w.x, w.y, w.z);
    rider_mount_attach(b);
    b.crash_timer = 0;
}

void crash_detection(bike& b, const ride_view&)
{
    // The velocity ring must span its four tics before it says anything.
    if (bike_crashed(b) || b.collision_timer < 0 || b.update_count < impact_tics)
        return;
    double t = landing_factor(b, b.world->race_tic);
    dBodyID rider = part_body(b, bike_part::rider);
    vec3 at = body_position(rider), v = body_velocity(rider);
    vec3 frame_there = body_point_velocity(part_body(b, bike_part::frame), at);
    vec3 before = load(b.rider_velocity[(b.ring_head + 1) % impact_tics]);
    vec3 acceleration = (v - before) * (double(tic_rate) / impact_tics) + vec3{0, gravity, 0};
    if (length(v - frame_there) > relative_speed_limit * t || length(acceleration) > impact_limit * t)
        bike_crash(b);
}

void crash_sequence(bike& b)
{
    dBodyID rider = part_body(b, bike_part::rider), fork = part_body(b, bike_part::fork_upper);
    dBodyID frame = part_body(b, bike_part::frame);
    const rider_pose& pose = b.m->pose;
    if (length(body_velocity(rider)) < still_rider) {
        b.crash_timer--;
    } else {
        double slack = arm_slack * (pose.upper_arm + pose.forearm);
        for (int k = 0; k < 2; k++)
            rope(b, body_point(rider, load(pose.hands[k])), fork, body_point(fork, load(pose.grips[k])), slack);
        if (b.crash_timer > crash_dragged) {
            vec3 behind = (load(pose.grips[0]) + load(pose.grips[1])) * 0.5 + vec3{0, 0, drag_reach};
            rope(b, body_position(rider), fork, body_point(fork, behind), drag_slack);
        }
    }
    if (b.crash_timer <= crash_dragged) {
        double slack = clamp((b.crash_timer - 128) / 384.0, 0, 1) * seat_slack;
        vec3 seat = rest(b.m->rider_position) - rest(b.m->frame_position);
        rope(b, body_position(rider), frame, body_point(frame, seat), slack);
        for (double side : {-5.0, 5.0}) {
            vec3 lift = {side, 10, 0};
            rope(b, body_point(rider, lift), frame, body_point(frame, seat + lift), slack);
        }
    }
    rider_against_own_bike(b);
    if (b.crash_timer <= 0)
        bike_remount(b);
}

void rider_drawing(bike& b)
{
    dBodyID rider = part_body(b, bike_part::rider), fork = part_body(b, bike_part::fork_upper);
    dBodyID frame = part_body(b, bike_part::frame);
    const rider_pose& pose = b.m->pose;
    // Riding, the hands hold the grips; crashed, they go with the body until
    // the rider is nearly back on.
    double reach = bike_crashed(b) ? clamp((crash_reaching - b.crash_timer) / double(crash_reaching), 0, 1) : 1;
    for (int k = 0; k < 2; k++) {
        vec3 held = body_point(fork, load(pose.grips[k])), loose = body_point(rider, load(pose.hands[k]));
        vec3 hand = loose + (held - loose) * reach;
        store((hand - load(b.hands[k])) * double(tic_rate), b.hand_velocity[k]);
        store(hand, b.hands[k]);
        vec3 peg = body_point(frame, load(pose.pegs[k])), foot = body_point(rider, load(pose.feet[k]));
        vec3 placed = foot + (peg - foot) * reach;
        // The foot on the low side reaches down for the ground as the dab blends in.
        bool low_side = (k == 0) == (bike_lean_angle(b) > 0);
        if (low_side)
            placed.y -= b.controls.dab_blend * pose.shin;
        store(placed, b.feet[k]);
    }
    if (bike_simulated(b)) {
        b.ring_head = (b.ring_head + 1) % impact_tics;
        store(body_velocity(rider), b.rider_velocity[b.ring_head]);
    }
}

ride_view ride_view_of(const bike& b)
{
    ride_view v;
    dBodyID frame = part_body(b, bike_part::frame);
    v.speed = length(body_velocity(frame));
    v.lean = frame_lean_angle(frame);
    v.roll_rate = unrotate(body_rotation(frame), body_angular(frame)).z;
    dJointID steering = part_joint(b, bike_joint::steering_head);
    v.steering = dJointGetHingeAngle(steering);
    v.steering_rate = dJointGetHingeAngleRate(steering);
    v.front_touch = b.wheels[0].depth > 0;
    v.rear_touch = b.wheels[1].depth > 0;
    const wheel_record& front = b.m->front_wheel;
    v.wheel_speed = (front.tyre_radius + front.tube_radius) * dJointGetHingeAngleRate(part_joint(b, bike_joint::front_axle));

    // The front tyre's travel in the upper fork's axes against the fork's forward direction.
    vec3 k = unit_or(rest(b.m->fork_upper_position) - rest(b.m->fork_lower_position), {0, 1, 0});
    vec3 forward = {0, k.z, -k.y};
    dBodyID fork = part_body(b, bike_part::fork_upper);
    vec3 travel = unrotate(body_rotation(fork), part_velocity(b, bike_part::front_wheel));
    double along = dot(travel, forward);
    v.alignment = travel.x * travel.x + along * along > 1 ? -std::atan2(travel.x, along) : 0;

    v.dab_limit = b.params.max_dab_speed;
    if (b.collision_timer <= -512)
        v.dab_limit = std::fmax(v.dab_limit, 75.0);
    return v;
}
