// The rider's controls, leaving the bike in a crash and getting back on.
#include "bike/rider.h"

#include <cmath>

#include "bike/bike_internal.h"

namespace {

constexpr int crash_tics = 512;          // a rider lies still for 4 s before remounting

} // namespace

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

void steer_torque(bike& b, double torque)
{
    dBodyID frame = part_body(b, bike_part::frame);
    const bike_model& m = *b.m;
    vec3 axis = rotate(body_rotation(frame),
                       unit_or(rest(m.fork_upper_position) - rest(m.fork_lower_position), {0, 1, 0}));
    vec3 t = axis * torque;
    dBodyAddTorque(part_body(b, bike_part::front_wheel), t.x, t.y, t.z);
    dBodyAddTorque(frame, -t.x, -t.y, -t.z);
}

double bike_lean_angle(const bike& b) { return frame_lean_angle(part_body(b, bike_part::frame)); }
