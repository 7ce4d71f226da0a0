// Building, placing and destroying a bike: the seven bodies with their
// masses, the six joints, the rest pose and the start gate.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "bike/bike_internal.h"
#include "platform/log.h"
#include "platform/messages.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double steering_lock = pi / 4;
constexpr double place_step = 0.25;          // ft the bike is raised per try at the gate
constexpr int place_tries = 400;             // 100 ft: a gate buried deeper is a broken track
constexpr double rider_mount_reach = 50;     // ft ahead of the bike: its hinge moves the rider up and down
constexpr int wheel_ring_spheres = 16;       // the tyre's mass as a ring of spheres

// The rider's mount: axis 1 diagonally up and back, axis 2 across the bike.
constexpr double mount_axis1[3] = {0, 0.70710678118654752, 0.70710678118654752};
constexpr double mount_axis2[3] = {1, 0, 0};

// Indexed by bike_part, so its order must follow that enum: bike_create loads the shape of part p
// from the model's file at shape_files[p].
const bike_file shape_files[bike_part_count] = {bike_file::frame_shape,      bike_file::front_wheel_shape,
                                               bike_file::rear_wheel_shape, bike_file::fork_upper_shape,
                                               bike_file::fork_lower_shape, bike_file::swingarm_shape,
                                               bike_file::rider_shape};

// ODE keeps a body's centre of mass at its position: a mass built off centre
// is moved so that its centre is the origin.
void set_centred_mass(dBodyID body, dMass& m)
{
    // Moves the mass so its centre lands on the body's origin: a mass with its centre at (0, 0.5,
    // 0) is shifted by (0, -0.5, 0) before it is set.
    dMassTranslate(&m, -m.c[0], -m.c[1], -m.c[2]);
    dBodySetMass(body, &m);
}

void rotation_about_x(double angle, dMatrix3 out)
{
    dRFromAxisAndAngle(out, 1, 0, 0, angle);
}

// A box of the model's frame dimensions weighing the parameters' frame_body_mass; bike_apply_setup
// calls it again after the setup changes that mass.
void set_frame_mass(bike& b)
{
    dMass m;
    dMassSetBoxTotal(&m, b.params.frame_body_mass, b.m->frame_box[0], b.m->frame_box[1], b.m->frame_box[2]);
    set_centred_mass(part_body(b, bike_part::frame), m);
}

// The rider body is a sphere of radius 1 ft with the parameters' rider_body_mass, also reset by
// bike_apply_setup.
void set_rider_mass(bike& b)
{
    dMass m;
    dMassSetSphereTotal(&m, b.params.rider_body_mass, 1);
    set_centred_mass(part_body(b, bike_part::rider), m);
}

// A hub sphere plus wheel_ring_spheres spheres, each of tyre_mass / 16, set on a circle of
// tyre_radius in the y-z plane, so the axle is x as in the axle hinges.
void set_wheel_mass(dBodyID body, const wheel_record& w)
{
    dMass m;
    dMassSetSphereTotal(&m, w.hub_mass, w.hub_radius);
    for (int k = 0; k < wheel_ring_spheres; k++) {
        // With 16 spheres a step of pi/8 spaces them 22.5 degrees apart, from 0 to 337.5 degrees,
        // closing the ring.
        double a = k * pi / 8;
        dMass s;
        dMassSetSphereTotal(&s, w.tyre_mass / wheel_ring_spheres, w.tube_radius);
        dMassTranslate(&s, 0, w.tyre_radius * std::sin(a), w.tyre_radius * std::cos(a));
        dMassAdd(&m, &s);
    }
    set_centred_mass(body, m);
}

// Two fork tubes side by side, tilted back by the rake.
void set_fork_mass(dBodyID body, const bike_model& md)
{
    dMass pair;
    // The pair starts empty so that dMassAdd sums only the two tubes.
    dMassSetZero(&pair);
    for (int side = -1; side <= 1; side += 2) {
        dMass tube;
        // Each tube carries half the fork mass: a cylinder along y, as thick as an eighth of the
        // tube spacing and two thirds of the tube length, set half the spacing to either side of x
        // = 0.
        dMassSetCylinderTotal(&tube, md.fork_mass / 2, 2, md.fork_tube_spacing / 8, md.fork_tube_length * 2 / 3);
        dMassTranslate(&tube, side * md.fork_tube_spacing / 2, 0, 0);
        dMassAdd(&pair, &tube);
    }
    // The fork's tilt from the y axis: if lower z - upper z = 0.5 and lower y - upper y = -2, rake
    // = atan(-0.25), about -0.245 rad, and the rotation about x lays the cylinders along the line
    // between the two fork positions.
    double rake = std::atan((md.fork_lower_position[2] - md.fork_upper_position[2]) /
                            (md.fork_lower_position[1] - md.fork_upper_position[1]));
    dMatrix3 r;
    rotation_about_x(rake, r);
    dMassRotate(&pair, r);
    set_centred_mass(body, pair);
}

// Two arms from the pivot to the rear axle.
void set_swingarm_mass(dBodyID body, const bike_model& md)
{
    // The arms are boxes a quarter of the frame width square and as long as the pivot-to-axle
    // distance, each weighing swingarm_arm_mass, set half the frame width to either side of x = 0.
    vec3 pivot = rest(md.swingarm_pivot), axle = rest(md.rear_wheel.centre);
    double arm_length = length(axle - pivot);
    double width = md.frame_box[0];
    dMass pair;
    dMassSetZero(&pair);
    for (int side = -1; side <= 1; side += 2) {
        dMass arm;
        dMassSetBoxTotal(&arm, md.swingarm_arm_mass, width / 4, width / 4, arm_length);
        dMassTranslate(&arm, side * width / 2, 0, 0);
        dMassAdd(&pair, &arm);
    }
    dMatrix3 r;
    // Rotating about x by -atan(dy / dz) tilts the boxes' long z side onto the slope from the
    // pivot to the rear axle.
    rotation_about_x(-std::atan((axle.y - pivot.y) / (axle.z - pivot.z)), r);
    dMassRotate(&pair, r);
    set_centred_mass(body, pair);
}

double body_mass(dBodyID body)
{
    dMass m;
    dBodyGetMass(body, &m);
    return m.mass;
}

// Sums all seven bodies, so it must run again after any body's mass changes, as it does in
// bike_apply_setup.
void sum_total_mass(bike& b)
{
    b.total_mass = 0;
    for (dBodyID body : b.body)
        b.total_mass += body_mass(body);
}

// Unit vector from the lower to the upper fork position, or straight up when the two coincide; the
// steering hinge and the fork slider share it.
vec3 fork_axis(const bike_model& m) { return unit_or(rest(m.fork_upper_position) - rest(m.fork_lower_position), {0, 1, 0}); }

// ODE takes the anchor and axis in world coordinates, so the rest-pose values passed here only fit
// while the bodies still sit in their rest pose.
dJointID make_hinge(physics_world& w, dBodyID b1, dBodyID b2, vec3 anchor, vec3 axis)
{
    dJointID j = dJointCreateHinge(w.world, nullptr);
    dJointAttach(j, b1, b2);
    dJointSetHingeAnchor(j, anchor.x, anchor.y, anchor.z);
    dJointSetHingeAxis(j, axis.x, axis.y, axis.z);
    return j;
}

// Runs from bike_create right after the bodies are placed at their rest positions with identity
// rotation, which is what makes the rest-pose anchors and axes valid.
void make_joints(bike& b)
{
    physics_world& w = *b.world;
    const bike_model& m = *b.m;
    auto body = [&](bike_part p) { return part_body(b, p); };
    dJointID* j = b.joint;
    j[int(bike_joint::front_axle)] = make_hinge(w, body(bike_part::fork_lower), body(bike_part::front_wheel),
                                                rest(m.front_wheel.centre), {1, 0, 0});
    j[int(bike_joint::rear_axle)] = make_hinge(w, body(bike_part::swingarm), body(bike_part::rear_wheel),
                                               rest(m.rear_wheel.centre), {1, 0, 0});

    dJointID steering = make_hinge(w, body(bike_part::fork_upper), body(bike_part::frame),
                                   rest(m.fork_upper_position), fork_axis(m));
    // The steering hinge stops at plus and minus steering_lock, 45 degrees either way.
    dJointSetHingeParam(steering, dParamLoStop, -steering_lock);
    dJointSetHingeParam(steering, dParamHiStop, steering_lock);
    j[int(bike_joint::steering_head)] = steering;

    dJointID slider = dJointCreateSlider(w.world, nullptr);
    dJointAttach(slider, body(bike_part::fork_upper), body(bike_part::fork_lower));
    vec3 axis = fork_axis(m);
    dJointSetSliderAxis(slider, axis.x, axis.y, axis.z);
    dJointSetSliderParam(slider, dParamBounce, 0);
    // The lower fork moves only between -fork_travel and 0 along the fork axis, with no bounce at
    // the stops.
    dJointSetSliderParam(slider, dParamLoStop, -m.fork_travel);
    dJointSetSliderParam(slider, dParamHiStop, 0);
    j[int(bike_joint::fork_slider)] = slider;

    dJointID swingarm =
        make_hinge(w, body(bike_part::swingarm), body(bike_part::frame), rest(m.swingarm_pivot), {1, 0, 0});
    // The swingarm swings between -swingarm_max_angle and 0 about the pivot, again without bounce.
    dJointSetHingeParam(swingarm, dParamBounce, 0);
    dJointSetHingeParam(swingarm, dParamLoStop, -m.swingarm_max_angle);
    dJointSetHingeParam(swingarm, dParamHiStop, 0);
    j[int(bike_joint::swingarm_joint)] = swingarm;

    // The mount is created empty; rider_mount_attach attaches and orients it, and bike_reset calls
    // that again once the frame is back in its rest pose.
    j[int(bike_joint::rider_mount)] = dJointCreateHinge2(w.world, nullptr);
    rider_mount_attach(b);

    // ODE writes each joint's forces into b.feedback during every step.
    for (int k = 0; k < bike_joint_count; k++)
        dJointSetFeedback(j[k], &b.feedback[k]);
}

void clear_state(bike& b)
{
    b.input = bike_controls{};
    // A reset bike starts with the clutch lever pulled, 0, not at the struct default of 1, and
    // controls start as a copy of input.
    b.input.clutch = 0;
    b.controls = b.input;
    b.gear = 0;
    b.last_shift = 0;
    b.crank_angle = 0;
    b.engine_speed = 0;
    // Only the count is cleared, so the gate list keeps its memory for the next race.
    b.gate_tics.count = 0;
    b.takeoff_tic = b.landing_tic = 0;
    b.crash_timer = 0;
    b.crash_count = 0;
    b.collision_timer = 0;
    b.bike_contact_tic = -1;
    b.parted_slot = -1;
    b.parted_until = 0;
    b.landing_damping = 1;
    b.lean_indicator = 0;
    b.spoiled = 0;
    b.finished = false;
    b.ground_touched = false;
    b.query_tic = -1;
    b.update_count = 0;
    memset(b.rider_velocity, 0, sizeof b.rider_velocity);
    b.ring_head = 0;
    memset(b.feedback, 0, sizeof b.feedback);
    // Only the contact state is cleared; the wheel body and the radii set by bike_create stay.
    for (wheel_contact& c : b.wheels) {
        c.depth = 0;
        c.feedback = {};
    }
}

// Presence, place and drop share this: every body disabled at 0.25 or below.
void enable_bodies(bike& b, bool on)
{
    for (dBodyID body : b.body)
        on ? dBodyEnable(body) : dBodyDisable(body);
}

void raise(bike& b, double dy) { bike_translate(b, 0, dy, 0); }

// Raises the bike in steps until no part touches the ground; false after the
// last step.
bool lift_clear(bike& b)
{
    // Returns true at the first check that finds no ground contact. After 400 raises, 100 ft in
    // all, one last check decides the result, and the bike is left at that height.
    for (int i = 0; i < place_tries; i++) {
        if (!bike_ground_contacts_run(b, true))
            return true;
        raise(b, place_step);
    }
    return !bike_ground_contacts_run(b, true);
}

} // namespace

// The rider and the out-of-range count both fall through to the rider's rest position, so every
// input gets a position.
vec3 part_rest_position(const bike_model& m, bike_part p)
{
    switch (p) {
    case bike_part::frame:
        return rest(m.frame_position);
    case bike_part::front_wheel:
        return rest(m.front_wheel.centre);
    case bike_part::rear_wheel:
        return rest(m.rear_wheel.centre);
    case bike_part::fork_upper:
        return rest(m.fork_upper_position);
    case bike_part::fork_lower:
        return rest(m.fork_lower_position);
    case bike_part::swingarm:
        return rest(m.swingarm_position);
    case bike_part::rider:
    case bike_part::count:
        break;
    }
    return rest(m.rider_position);
}

vec3 seat_point(const bike& b)
{
    // The rider's rest offset from the frame, carried through the frame's current pose, gives
    // where the seat is now.
    return body_point(part_body(b, bike_part::frame), rest(b.m->rider_position) - rest(b.m->frame_position));
}

void rider_mount_attach(bike& b)
{
    dBodyID frame = part_body(b, bike_part::frame);
    dJointID mount = part_joint(b, bike_joint::rider_mount);
    dJointAttach(mount, part_body(b, bike_part::rider), frame);
    // The anchor is given relative to the frame's rest position, so body_point places it 50 ft
    // ahead of the frame (-z) at the rider's rest height, wherever the frame now is.
    vec3 anchor = body_point(frame, vec3{0, b.m->rider_position[1], -rider_mount_reach} - rest(b.m->frame_position));
    rotation r = body_rotation(frame);
    // The axes turn with the frame, so the mount fits a bike in any pose.
    vec3 axis1 = rotate(r, load(mount_axis1)), axis2 = rotate(r, load(mount_axis2));
    dJointSetHinge2Anchor(mount, anchor.x, anchor.y, anchor.z);
    dReal a1[4] = {axis1.x, axis1.y, axis1.z, 0}, a2[4] = {axis2.x, axis2.y, axis2.z, 0};
    dJointSetHinge2Axes(mount, a1, a2);
    // Only axis 1 gets stops, both 0, so it is held. The rider can turn only about axis 2, across
    // the bike, and with the anchor 50 ft away that moves it nearly straight up and down.
    dJointSetHinge2Param(mount, dParamLoStop, 0);
    dJointSetHinge2Param(mount, dParamHiStop, 0);
}

// The check on b.world refuses a record already in use. A number longer than 7 characters is cut,
// so "12345678" is stored as "1234567", and a null number becomes "".
bike* bike_create(physics_world& w, int slot, int model, const char* number)
{
    if (slot < 0 || slot >= bike_slot_count || model < 0 || model >= bike_model_count || !w.world)
        return nullptr;
    bike& b = w.bikes[slot];
    if (b.world)
        return nullptr;
    b = bike{};
    b.world = &w;
    b.slot = slot;
    b.model = model;
    b.m = &bike_catalogue()[model];
    snprintf(b.number, sizeof b.number, "%s", number ? number : "");
    bike_params_default(b.params, *b.m);

    for (int p = 0; p < bike_part_count; p++) {
        dBodyID body = dBodyCreate(w.world);
        vec3 at = part_rest_position(*b.m, bike_part(p));
        dBodySetPosition(body, at.x, at.y, at.z);
        b.body[p] = body;
        b.shapes[p] = shape_load(b.m->files[int(shape_files[p])]);
    }
    set_frame_mass(b);
    set_wheel_mass(part_body(b, bike_part::front_wheel), b.m->front_wheel);
    set_wheel_mass(part_body(b, bike_part::rear_wheel), b.m->rear_wheel);
    set_fork_mass(part_body(b, bike_part::fork_upper), *b.m);
    set_fork_mass(part_body(b, bike_part::fork_lower), *b.m);
    set_swingarm_mass(part_body(b, bike_part::swingarm), *b.m);
    set_rider_mass(b);
    sum_total_mass(b);
    // Both wheels use ODE's finite rotation mode, which keeps fast-spinning bodies stable.
    for (bike_part p : {bike_part::front_wheel, bike_part::rear_wheel})
        dBodySetFiniteRotationMode(part_body(b, p), 1);

    const wheel_record* records[2] = {&b.m->front_wheel, &b.m->rear_wheel};
    for (int k = 0; k < 2; k++) {
        wheel_contact& c = b.wheels[k];
        c.wheel = part_body(b, k == 0 ? bike_part::front_wheel : bike_part::rear_wheel);
        c.tyre_radius = records[k]->tyre_radius;
        c.tube_radius = records[k]->tube_radius;
    }
    make_joints(b);
    // A failed reserve is only logged; the bike is still returned.
    if (!table_reserve_one(b.gate_tics))
        log_printf("bike_create: no memory for the gate list of slot %d\n", slot);
    return &b;
}

bike* bike_find_and_create(physics_world& w, const char* model_name, int slot, const char* number)
{
    // The slot is checked first, so a bad slot never reaches the model lookup or its message.
    // bike_reset follows because bike_create leaves the bike at the struct defaults.
    if (slot < 0 || slot >= bike_slot_count)
        return nullptr;
    bike* b = bike_create(w, slot, bike_model_find(model_name), number);
    if (b)
        bike_reset(*b);
    return b;
}

void bike_destroy(bike& b)
{
    // A record that is not in use is left alone. Resetting the record afterwards clears world,
    // which frees the slot for bike_create.
    if (!b.world)
        return;
    for (dJointID j : b.joint)
        if (j)
            dJointDestroy(j);
    for (dBodyID body : b.body)
        if (body)
            dBodyDestroy(body);
    table_free(b.gate_tics);
    b = bike{};
}

void bike_reset(bike& b)
{
    // Force and torque are zeroed as well as motion, so nothing built up before the reset acts in
    // the next step.
    for (int p = 0; p < bike_part_count; p++) {
        dBodyID body = b.body[p];
        vec3 at = part_rest_position(*b.m, bike_part(p));
        dMatrix3 identity;
        dRSetIdentity(identity);
        dBodySetPosition(body, at.x, at.y, at.z);
        dBodySetRotation(body, identity);
        dBodySetLinearVel(body, 0, 0, 0);
        dBodySetAngularVel(body, 0, 0, 0);
        dBodySetForce(body, 0, 0, 0);
        dBodySetTorque(body, 0, 0, 0);
    }
    clear_state(b);
    // The mount anchor depends on the frame's pose, so it is set again after the bodies move.
    rider_mount_attach(b);
    b.presence = 0; // so that the bodies' forces are cleared on the way up
    bike_set_presence(b, 1);
}

void bike_hold_still(bike& b)
{
    for (dBodyID body : b.body) {
        dBodySetLinearVel(body, 0, 0, 0);
        dBodySetAngularVel(body, 0, 0, 0);
    }
}

void bike_translate(bike& b, double dx, double dy, double dz)
{
    for (dBodyID body : b.body) {
        const dReal* p = dBodyGetPosition(body);
        dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

// Every body gets the same absolute orientation rather than turning from its current one, so this
// fits a bike at identity rotation, as bike_place provides.
void bike_rotate(bike& b, double ax, double ay, double az, double angle)
{
    rotation r = axis_angle(unit_or({ax, ay, az}, {0, 1, 0}), angle);
    dMatrix3 m;
    for (int i = 0; i < 12; i++)
        m[i] = r.m[i];
    for (dBodyID body : b.body) {
        vec3 p = rotate(r, body_position(body));
        dBodySetPosition(body, p.x, p.y, p.z);
        dBodySetRotation(body, m);
    }
}

void bike_set_presence(bike& b, float level)
{
    // Forces built up while the bodies were disabled are dropped before they can be enabled again.
    if (b.presence <= 0.25f)
        for (dBodyID body : b.body) {
            dBodySetForce(body, 0, 0, 0);
            dBodySetTorque(body, 0, 0, 0);
        }
    // Clamped to 0..1, with anything not finite taken as 0: 1.7 gives 1 and -0.2 gives 0. The
    // bodies are enabled only above 0.25.
    b.presence = std::isfinite(level) ? (level < 0 ? 0 : level > 1 ? 1 : level) : 0;
    enable_bodies(b, bike_simulated(b));
}

bool bike_simulated(const bike& b) { return b.presence > 0.25f; }

bool bike_place(bike& b, double x, double z, double heading)
{
    // The order matters: the reset puts the bike near the origin, the rotation turns it about that
    // origin, and only then is it moved to the gate and the ground height, which is 0 without
    // terrain.
    bike_reset(b);
    bike_rotate(b, 0, 1, 0, heading);
    double ground = b.world->ground ? terrain_height(*b.world->ground, float(x), float(z)) : 0;
    bike_translate(b, x, ground, z);
    return lift_clear(b);
}

bool bike_place_at_gate(bike& b, double x, double z, double heading, rider_role role)
{
    bool placed = bike_place(b, x, z, heading);
    if (!placed)
        message_show("Can't place bike %d at the gate (%.1f, %.1f): the ground is in the way", b.slot, x, z);
    // The start position is stored even when placing failed.
    store(part_position(b, bike_part::frame), b.start_position);
    b.simulated_contacts = role != rider_role::replayed;
    // Replayed riders are posed from recorded states: the bodies are disabled, contacts come from
    // ground queries, and the steering parameters are replaced. The restricted lock is 2.5
    // degrees, about 0.0436 rad.
    if (role == rider_role::replayed) {
        bike_set_presence(b, 0);
        b.params.roll_damping = 100;
        b.params.full_lock_speed = 5;
        b.params.restricted_lock_speed = 50;
        b.params.restricted_lock = float(2.5 * pi / 180);
    } else {
        bike_set_presence(b, 1);
    }
    return placed;
}

bool bike_drop_to_ground(bike& b)
{
    // If the bike is clear 1/8 ft up, it ends where it began. If it first clears at 3/8 ft, it
    // ends at 1/4 ft, 1/8 below the height where it first cleared. On failure it stays raised.
    raise(b, 0.125);
    bool clear = lift_clear(b);
    if (!clear)
        message_show("Can't drop bike %d to the ground: the ground is in the way", b.slot);
    else
        raise(b, -0.125);
    return clear;
}

void bike_apply_setup(bike& b, const bike_setup& s)
{
    // The parameters are set first because the frame and rider masses are read from them.
    bike_apply_setup(b.params, *b.m, s);
    set_frame_mass(b);
    set_rider_mass(b);
    sum_total_mass(b);
}

void bike_part_position(const bike& b, bike_part p, double out[3]) { store(part_position(b, p), out); }
void bike_part_velocity(const bike& b, bike_part p, double out[3]) { store(part_velocity(b, p), out); }
void bike_part_axis(const bike& b, bike_part p, int k, double out[3])
{
    store(body_axis(part_body(b, p), k), out);
}
double bike_speed(const bike& b) { return length(part_velocity(b, bike_part::frame)); }
bool bike_crashed(const bike& b) { return b.crash_timer > 0; }

// Checks every body's position, velocity, angular velocity, force, torque and quaternion, and
// gives false at the first value that is not finite.
bool bike_state_finite(const bike& b)
{
    for (dBodyID body : b.body) {
        const dReal* q = dBodyGetQuaternion(body);
        if (!finite(body_position(body)) || !finite(body_velocity(body)) || !finite(body_angular(body)) ||
            !finite(load(dBodyGetForce(body))) || !finite(load(dBodyGetTorque(body))) || !std::isfinite(q[0]) ||
            !std::isfinite(q[1]) || !std::isfinite(q[2]) || !std::isfinite(q[3]))
            return false;
    }
    return true;
}
