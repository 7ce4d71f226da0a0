// Posing a bike from recorded states, and reading its state back. The seven
// bodies follow from the frame's pose through the joints' rest geometry: the
// fork turned about the steering axis, slid along the fork axis; the swingarm
// turned about its pivot; the wheels turned on their axles.
#include <cmath>

#include "bike/bike_internal.h"
#include "bike/bike_state.h"
#include "bike/rider.h"

namespace {

constexpr double pi = 3.14159265358979323846;
// Caps the length of both the force and the torque that pull_towards_state applies to the frame,
// through limited.
constexpr double pull_limit = 2500; // lbf and lbf ft of the pull towards a state

struct quat {
    double w = 1, x = 0, y = 0, z = 0;
};

quat load_quat(const double q[4]) { return {q[0], q[1], q[2], q[3]}; }
// A zero-length or non-finite quaternion becomes the identity, so the conversions and comparisons
// that follow always get a unit rotation.
quat normalised(quat q)
{
    double l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return l > 1e-12 && std::isfinite(l) ? quat{q.w / l, q.x / l, q.y / l, q.z / l} : quat{};
}
// Hamilton product with w first. Order matters: multiply(a, b) applies b first, then a.
quat multiply(quat a, quat b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
quat conjugate(quat q) { return {q.w, -q.x, -q.y, -q.z}; }

rotation rotation_of(quat q)
{
    // ODE keeps quaternions in w, x, y, z order. Its dMatrix3 is 3×4 row-major with a padding
    // column, which is why 12 entries are copied.
    dQuaternion dq = {q.w, q.x, q.y, q.z};
    dMatrix3 m;
    dRfromQ(m, dq);
    rotation r;
    for (int i = 0; i < 12; i++)
        r.m[i] = m[i];
    return r;
}

quat quat_of(const rotation& r)
{
    dMatrix3 m;
    for (int i = 0; i < 12; i++)
        m[i] = r.m[i];
    dQuaternion q;
    dQfromR(q, m);
    return normalised({q[0], q[1], q[2], q[3]});
}

// The rotation vector (axis times angle, world) that turns `from` into `to`.
vec3 rotation_between(quat from, quat to)
{
    // to * conjugate(from) is the turn in world axes. Flipping the sign so that w ≥ 0 picks the
    // shorter way round, so the angle is at most pi. Example: 90° about y gives d = (0.707, 0,
    // 0.707, 0), s = 0.707, angle = 2·atan2(0.707, 0.707) = pi/2, so the result is (0, pi/2, 0).
    quat d = normalised(multiply(to, conjugate(from)));
    if (d.w < 0)
        d = {-d.w, -d.x, -d.y, -d.z};
    vec3 v = {d.x, d.y, d.z};
    double s = length(v);
    // A turn this small returns zero rather than dividing by s.
    if (s < 1e-12)
        return {};
    double angle = 2 * std::atan2(s, d.w);
    return v * (angle / s);
}

double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

struct pose {
    vec3 position[bike_part_count];
    quat orientation[bike_part_count];
};

// Builds every body's pose from the frame's pose through two chains of rest offsets. The first
// runs frame → upper fork → lower fork → front wheel. The second runs frame → swingarm pivot →
// swingarm → rear wheel. Each offset is rotated by its parent's rotation.
pose pose_of(const bike& b, const bike_state& s)
{
    const bike_model& m = *b.m;
    auto rest_of = [&](bike_part p) { return part_rest_position(m, p); };
    pose out;
    auto set = [&](bike_part p, vec3 at, const rotation& r) {
        out.position[int(p)] = at;
        out.orientation[int(p)] = quat_of(r);
    };
    quat qf = normalised(load_quat(s.frame_orientation));
    rotation frame = rotation_of(qf);
    vec3 pf = load(s.frame_position);
    out.position[int(bike_part::frame)] = pf;
    out.orientation[int(bike_part::frame)] = qf;

    // The fork axis runs from the lower fork's rest position to the upper one's. If the two
    // coincide, it falls back to straight up.
    vec3 fork_axis = unit_or(rest_of(bike_part::fork_upper) - rest_of(bike_part::fork_lower), {0, 1, 0});
    rotation upper = multiply(frame, axis_angle(fork_axis, clamp(s.steering, -pi / 4, pi / 4)));
    vec3 pu = pf + rotate(frame, rest_of(bike_part::fork_upper) - rest_of(bike_part::frame));
    set(bike_part::fork_upper, pu, upper);
    // Travel only compresses. With travel = -0.1, the upper-to-lower offset shrinks by 0.1 ft
    // along the axis, so the lower fork sits 0.1 ft closer to the upper.
    double travel = clamp(s.fork, -m.fork_travel, 0);
    vec3 pl = pu - rotate(upper, rest_of(bike_part::fork_upper) - rest_of(bike_part::fork_lower) + fork_axis * travel);
    set(bike_part::fork_lower, pl, upper);
    vec3 pw = pl + rotate(upper, rest_of(bike_part::front_wheel) - rest_of(bike_part::fork_lower));
    set(bike_part::front_wheel, pw, multiply(upper, axis_angle({1, 0, 0}, -s.wheel_angle[0])));

    // The swingarm turns about its pivot, not its centre. The pivot is placed first, then the
    // swingarm's offset from it is rotated.
    rotation swing = multiply(frame, axis_angle({1, 0, 0}, clamp(s.swingarm, -m.swingarm_max_angle, 0)));
    vec3 pivot = pf + rotate(frame, rest(m.swingarm_pivot) - rest_of(bike_part::frame));
    vec3 ps = pivot + rotate(swing, rest_of(bike_part::swingarm) - rest(m.swingarm_pivot));
    set(bike_part::swingarm, ps, swing);
    vec3 pr = ps + rotate(swing, rest_of(bike_part::rear_wheel) - rest_of(bike_part::swingarm));
    set(bike_part::rear_wheel, pr, multiply(swing, axis_angle({1, 0, 0}, -s.wheel_angle[1])));

    // The rider is not tied to the joints. Its position and orientation come straight from the
    // state.
    out.position[int(bike_part::rider)] = pf + load(s.rider_offset);
    out.orientation[int(bike_part::rider)] = normalised(load_quat(s.rider_orientation));
    return out;
}

// Sets only positions and orientations. Velocities are left as they are, so pose_from_state sets
// them first.
void apply_pose(bike& b, const pose& p)
{
    for (int k = 0; k < bike_part_count; k++) {
        dQuaternion q = {p.orientation[k].w, p.orientation[k].x, p.orientation[k].y, p.orientation[k].z};
        dBodySetPosition(b.body[k], p.position[k].x, p.position[k].y, p.position[k].z);
        dBodySetQuaternion(b.body[k], q);
    }
}

// Gear, throttle, dab and the rider's state from a state's status.
void take_status(bike& b, const bike_state& s)
{
    int gears = bike_model_gear_count(*b.m);
    // The gear is clamped into 0..gears-1, and is 0 when the model has none. With 5 gears, a
    // stored 7 becomes 4.
    b.gear = s.gear < 0 ? 0 : s.gear >= gears ? (gears > 0 ? gears - 1 : 0) : s.gear;
    // Converts rpm to rad/s: 3000 rpm gives 314.16 rad/s. A non-finite rpm stores 0.
    b.engine_speed = std::isfinite(s.rpm) ? s.rpm * pi / 30 : 0;
    // No throttle while the fall counter runs.
    b.controls.throttle = b.input.throttle = s.fall_counter > 0 ? 0 : float(clamp(s.throttle, 0, 1));
}

void pose_from_state(bike& b, const bike_state& earlier, const bike_state& later, const bike_state& current, int tics)
{
    // The gap is at least one tic, which keeps the division below finite when tics is zero or
    // negative.
    double gap = (tics < 1 ? 1 : tics) * tic_length;
    // Velocities are finite differences between the earlier and later poses. Positions come from
    // the current pose alone.
    pose before = pose_of(b, earlier), after = pose_of(b, later);
    for (int k = 0; k < bike_part_count; k++) {
        vec3 v = (after.position[k] - before.position[k]) * (1 / gap);
        vec3 w = rotation_between(before.orientation[k], after.orientation[k]) * (1 / gap);
        dBodySetLinearVel(b.body[k], v.x, v.y, v.z);
        dBodySetAngularVel(b.body[k], w.x, w.y, w.z);
    }
    apply_pose(b, pose_of(b, current));
    // The rear tyre's lowest point is the rear wheel centre moved down the frame's up axis by the
    // tyre radius. The bike is only ever raised, so that point does not sit below the terrain.
    if (b.world->ground) {
        vec3 lowest = part_position(b, bike_part::rear_wheel) -
                      body_axis(part_body(b, bike_part::frame), 1) * b.m->rear_wheel.tyre_radius;
        double ground = terrain_height(*b.world->ground, float(lowest.x), float(lowest.z));
        if (ground > lowest.y)
            bike_translate(b, 0, ground - lowest.y, 0);
    }
    take_status(b, current);
    b.crash_timer = current.fall_counter > 0 ? current.fall_counter : 0;
    // The foot follows the state alone, so that packing a posed bike gives the
    // state it was posed from whatever was posed before.
    b.controls.dab_blend = current.dab ? 1.0f : 0.0f;
}

// Gains of the pull towards the state: none for the first quarter second after
// the bike became simulated, then growing until it is posed again.
void pull_gains(float presence, double& kp, double& kv)
{
    // The gains depend on presence. At presence 0.625, c = 0.5, giving kp = 2500 and kv = -250. At
    // 0.25, kp = 5000 + 45000·0.5 = 27500. At 0 and below, kp reaches 50000.
    if (presence > 0.75f) {
        kp = kv = 0;
    } else if (presence > 0.5f) {
        double c = clamp(4 * (0.75 - presence), 0, 1);
        kp = 5000 * c;
        kv = -500 * c;
    } else {
        kp = 5000 + 45000 * clamp(2 * (0.5 - presence), 0, 1);
        kv = -500;
    }
}

vec3 limited(vec3 v, double limit)
{
    // Scales v down to the limit, keeping its direction. Vectors already within the limit pass
    // unchanged.
    double l = length(v);
    return l > limit ? v * (limit / l) : v;
}

void pull_towards_state(bike& b, const bike_state& earlier, const bike_state& later, const bike_state& current,
                        int tics)
{
    double gap = (tics < 1 ? 1 : tics) * tic_length;
    double kp, kv;
    pull_gains(b.presence, kp, kv);
    dBodyID frame = part_body(b, bike_part::frame);
    // The target velocity comes from the earlier and later frame positions, not from the current
    // one.
    vec3 wanted_velocity = (load(later.frame_position) - load(earlier.frame_position)) * (1 / gap);
    // kv is negative, so the velocity term opposes any excess over the target velocity.
    vec3 force = (load(current.frame_position) - body_position(frame)) * kp +
                 (body_velocity(frame) - wanted_velocity) * kv;
    force = limited(force, pull_limit);
    dBodyAddForce(frame, force.x, force.y, force.z);
    quat now = normalised({dBodyGetQuaternion(frame)[0], dBodyGetQuaternion(frame)[1], dBodyGetQuaternion(frame)[2],
                           dBodyGetQuaternion(frame)[3]});
    vec3 turn = rotation_between(now, normalised(load_quat(current.frame_orientation)));
    // No target angular velocity is used, so kv damps all of the frame's spin.
    vec3 torque = limited(turn * kp + body_angular(frame) * kv, pull_limit);
    dBodyAddTorque(frame, torque.x, torque.y, torque.z);

    dJointID steering = part_joint(b, bike_joint::steering_head);
    // The hinge angle plus one second of its rate serves as a predicted steering angle. The steer
    // input is 0.25 per radian of error, clamped to ±1.
    double steer_error = current.steering - (dJointGetHingeAngle(steering) + dJointGetHingeAngleRate(steering));
    b.input.steer = b.controls.steer = float(clamp(0.25 * steer_error, -1, 1));

    // The crash state follows the fall counter. The bike crashes when the counter is positive and
    // it is not yet crashed, and remounts when the counter is zero and it is crashed.
    if (current.fall_counter > 0) {
        if (!bike_crashed(b))
            bike_crash(b);
        b.crash_timer = current.fall_counter;
    } else if (bike_crashed(b)) {
        bike_remount(b);
        b.crash_timer = 0;
    }
    // Done after the crash or remount, so the status taken holds whatever those calls changed.
    take_status(b, current);
    bool crashed = bike_crashed(b);
    float dab = crashed ? 0 : current.dab ? 1.0f : 0.0f;
    b.input.dab = b.controls.dab = dab;
    // The lean that puts the rider where the state has it, in the state's frame axes.
    rotation r = rotation_of(normalised(load_quat(current.frame_orientation)));
    // The rider offset is brought into the frame's axes, to compare it with the model's rest
    // offset.
    vec3 offset = unrotate(r, load(current.rider_offset));
    vec3 rest_offset = rest(b.m->rider_position) - rest(b.m->frame_position);
    // A rider below rest counts half as lean, or fully while dabbing. Example: rest y 2.0, offset
    // y 1.8, equal z and no dab give a lean of 0.1.
    double lean = (rest_offset.y - offset.y) * (1 + dab) / 2 - (rest_offset.z - offset.z);
    b.input.lean = b.controls.lean = crashed ? 0 : float(clamp(lean, -1, 1));
}

} // namespace

void bike_to_state(const bike& b, bike_state& out)
{
    // Starts from a default state, so fields not read here keep their defaults.
    out = bike_state{};
    dBodyID frame = part_body(b, bike_part::frame);
    store(body_position(frame), out.frame_position);
    const dReal* q = dBodyGetQuaternion(frame);
    for (int k = 0; k < 4; k++)
        out.frame_orientation[k] = q[k];
    out.steering = dJointGetHingeAngle(part_joint(b, bike_joint::steering_head));
    out.swingarm = dJointGetHingeAngle(part_joint(b, bike_joint::swingarm_joint));
    out.fork = dJointGetSliderPosition(part_joint(b, bike_joint::fork_slider));
    store(part_position(b, bike_part::rider) - body_position(frame), out.rider_offset);
    const dReal* qr = dBodyGetQuaternion(part_body(b, bike_part::rider));
    for (int k = 0; k < 4; k++)
        out.rider_orientation[k] = qr[k];
    out.wheel_angle[0] = dJointGetHingeAngle(part_joint(b, bike_joint::front_axle));
    out.wheel_angle[1] = dJointGetHingeAngle(part_joint(b, bike_joint::rear_axle));
    out.gear = b.gear;
    // pose_from_state sets dab_blend to exactly 1 or 0, so packing a posed bike returns the dab it
    // was posed with.
    out.dab = b.controls.dab_blend > 0;
    out.throttle = b.controls.throttle;
    out.fall_counter = b.crash_timer > 0 ? b.crash_timer : 0;
    // The inverse of take_status's conversion from rpm to rad/s.
    out.rpm = b.engine_speed * 30 / pi;
}

void bike_from_state(bike& b, const bike_state& earlier, const bike_state& later, const bike_state& current,
                     int tics)
{
    // A simulated bike is steered towards the state by forces and inputs. Any other bike is posed
    // directly.
    if (bike_simulated(b))
        pull_towards_state(b, earlier, later, current, tics);
    else
        pose_from_state(b, earlier, later, current, tics);
}
