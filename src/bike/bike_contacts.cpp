// The bike meets the ground: each tyre as a torus against the ground's
// triangles, with the friction of the surface under it and a rolling
// resistance that grows as the tyre sinks; each part shape as spheres.
#include <cmath>

#include "bike/bike_internal.h"
#include "bike/ground_contact.h"
#include "bike/rider.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double part_spring = 2500, part_damping = 250; // part shapes against the ground
constexpr double least_direction = 1.0 / 1024;           // squared length of a usable friction direction
constexpr double still_slip = 1.0 / 16;                  // ft/s below which slip law 2 takes the plain slip
constexpr double head_first_speed = 5;                   // ft/s
constexpr double clear_margin = 1.0 / 1024;              // ft added to a part's bounding radius

const bike_part shape_order[] = {bike_part::frame, bike_part::fork_upper, bike_part::fork_lower, bike_part::swingarm,
                                 bike_part::rider};

tyre_shape tyre_of(const wheel_contact& c)
{
    tyre_shape t;
    store(body_position(c.wheel), t.centre);
    store(body_axis(c.wheel, 0), t.axle);
    t.tyre_radius = c.tyre_radius;
    t.tube_radius = c.tube_radius;
    return t;
}

} // namespace

double tyre_sliding_speed(const wheel_contact& c, int slip_function, vec3 slip)
{
    double slip_length = length(slip);
    if (slip_function != 2 || slip_length < still_slip)
        return slip_length;
    // The contact's velocity without the wheel's spin, along the slip.
    vec3 axle = body_axis(c.wheel, 0), w = body_angular(c.wheel);
    vec3 not_spin = w - axle * dot(w, axle);
    vec3 v = body_velocity(c.wheel) + cross(not_spin, load(c.position) - body_position(c.wheel));
    double d = dot(v, slip * (1 / slip_length));
    return d < -slip_length ? -slip_length : d > slip_length ? slip_length : d;
}

namespace {

void rolling_resistance(const wheel_contact& c, const surface& s, vec3 normal, double q)
{
    vec3 v = body_velocity(c.wheel);
    vec3 along = v - normal * dot(v, normal);
    double w = length(along);
    float g, f;
    surface_roll_resist(s, float(w), g, f);
    // Below 1 ft/s the direction is not normalised: the resistance fades out.
    vec3 u = w > 1 ? along * (1 / w) : along;
    vec3 force = u * -(g + q * (f - g));
    dBodyAddForce(c.wheel, force.x, force.y, force.z);
}

bool tyre_contact(bike& b, wheel_contact& c, double grip_factor, bool probe)
{
    const terrain& ground = *b.world->ground;
    ground_touch g = tyre_ground_collide(ground, tyre_of(c));
    if (!g.touching) {
        // No joint this step: the force of the last one would otherwise be
        // read again at the landing, as if the take-off pushed there.
        if (!probe) {
            c.depth = 0;
            c.feedback = {};
        }
        return false;
    }
    if (probe)
        return true;
    for (int k = 0; k < 3; k++) {
        c.position[k] = g.position[k];
        c.normal[k] = g.normal[k];
    }
    c.depth = g.depth;
    vec3 position = load(g.position), normal = load(g.normal);
    vec3 slip = body_point_velocity(c.wheel, position);
    store(slip, c.slip);

    const surface& s = ground_surface_at(ground, position.x, position.z);
    double mu = surface_friction(s, float(tyre_sliding_speed(c, s.slip_function, slip)), s.slip_function);
    // A tube of no thickness has no give: the contact takes its stiffest law.
    double q = c.tube_radius > 0 ? std::fmin(g.depth / c.tube_radius, 1) : 1;
    double q3 = q * q * q;
    contact_request request;
    request.position = position;
    request.normal = normal;
    request.depth = g.depth;
    request.friction = mu * grip_factor;
    request.soft = soft_contact(24000 * q3 + 1000, 2300 * q3 + 200);
    vec3 direction = cross(normal, slip);
    if (length_squared(direction) < least_direction)
        direction = cross(normal, body_axis(c.wheel, 0));
    if (length_squared(direction) > 1e-24) {
        direction = direction * (1 / length(direction));
        request.first_direction = &direction;
    }
    dJointID j = contact_joint(*b.world, c.wheel, nullptr, request);
    dJointSetFeedback(j, &c.feedback);
    rolling_resistance(c, s, normal, q);
    return true;
}

// The part shapes against the ground. Returns whether any sphere touched,
// and whether the rider's did.
bool shape_contacts(bike& b, bool probe, bool& rider_touched)
{
    const terrain& ground = *b.world->ground;
    bool any = false;
    rider_touched = false;
    for (bike_part p : shape_order) {
        const shape* s = b.shapes[int(p)];
        if (!s)
            continue;
        dBodyID body = part_body(b, p);
        // A part whose every sphere is clear of the ground is passed over
        // whole; the margin, far above the rounding of the sphere centres,
        // makes sure no sphere of it could have touched.
        double origin[3];
        store(body_position(body), origin);
        if (sphere_above_ground(ground, origin, s->bounding_radius + clear_margin))
            continue;
        for (int i = 0; i < s->count; i++) {
            const shape_sphere& sphere = s->spheres[i];
            double centre[3];
            store(body_point(body, load(sphere.centre)), centre);
            ground_touch g = sphere_ground_collide(ground, centre, sphere.radius);
            if (!g.touching)
                continue;
            any = true;
            rider_touched = rider_touched || p == bike_part::rider;
            if (probe)
                return true;
            contact_request request;
            request.position = load(g.position);
            request.normal = load(g.normal);
            request.depth = g.depth;
            request.friction = sphere.friction;
            request.soft = soft_contact(part_spring, part_damping);
            contact_joint(*b.world, body, nullptr, request);
        }
    }
    return any;
}

} // namespace

softness soft_contact(double spring, double damping)
{
    double hk = tic_length * spring;
    return {hk / (hk + damping), 1 / (hk + damping)};
}

dJointID contact_joint(physics_world& w, dBodyID body1, dBodyID body2, const contact_request& c)
{
    dContact k = {};
    k.surface.mode = dContactSoftERP | dContactSoftCFM;
    if (c.friction > 0) {
        k.surface.mode |= dContactApprox1;
        k.surface.mu = c.friction;
    }
    if (c.first_direction) {
        k.surface.mode |= dContactFDir1;
        store(*c.first_direction, k.fdir1);
    }
    k.surface.soft_erp = c.soft.erp;
    k.surface.soft_cfm = c.soft.cfm;
    store(c.position, k.geom.pos);
    store(c.normal, k.geom.normal);
    k.geom.depth = c.depth;
    dJointID j = dJointCreateContact(w.world, w.contacts, &k);
    // A posed (disabled) body would be woken by a joint: it stands as the static world.
    dJointAttach(j, body1 && dBodyIsEnabled(body1) ? body1 : nullptr,
                 body2 && dBodyIsEnabled(body2) ? body2 : nullptr);
    return j;
}

double frame_lean_angle(dBodyID frame)
{
    rotation r = body_rotation(frame);
    vec3 forward = -axis_of(r, 2), up = axis_of(r, 1);
    vec3 h = unit_or({forward.x, 0, forward.z}, {0, 0, -1});
    double c = up.z * h.x - h.z * up.x;
    return std::acos(c < -1 ? -1 : c > 1 ? 1 : c) - pi / 2;
}

bool bike_ground_contacts_run(bike& b, bool probe)
{
    if (!b.world->ground)
        return false;
    double grip = 1;
    if (b.params.arcade) {
        double lean = std::fabs(frame_lean_angle(part_body(b, bike_part::frame)));
        grip = 1 - 0.375 * std::fmin(4 * lean / pi, 1);
    }
    bool tyres = false;
    for (wheel_contact& c : b.wheels) {
        tyres = tyre_contact(b, c, grip, probe) || tyres;
        if (probe && tyres)
            return true;
    }
    bool rider_touched;
    bool parts = shape_contacts(b, probe, rider_touched);
    if (probe)
        return parts;
    if (rider_touched && body_axis(part_body(b, bike_part::rider), 1).y < 0 &&
        length(part_velocity(b, bike_part::rider)) > head_first_speed && !bike_crashed(b) && b.collision_timer >= 0)
        bike_crash(b);
    b.ground_touched = parts;
    if (parts && b.spoiled == 0)
        b.spoiled = 1;
    return parts || tyres;
}

bool bike_ground_contacts(bike& b) { return bike_ground_contacts_run(b, false); }

void bike_wheel_query(bike& b)
{
    if (!b.world->ground || b.query_tic == b.world->race_tic)
        return;
    b.query_tic = b.world->race_tic;
    for (wheel_contact& c : b.wheels) {
        ground_touch g = tyre_ground_query(*b.world->ground, tyre_of(c));
        c.depth = g.touching ? g.depth : 0;
        if (!g.touching)
            continue;
        for (int k = 0; k < 3; k++) {
            c.position[k] = g.position[k];
            c.normal[k] = g.normal[k];
        }
        store(body_point_velocity(c.wheel, load(g.position)), c.slip);
    }
}

namespace {

double ground_under(const bike& b, vec3 p)
{
    const terrain* ground = b.world->ground;
    return ground ? terrain_height(*ground, float(p.x), float(p.z)) : 0.0;
}

} // namespace

double bike_shape_clearance(const bike& b)
{
    double lowest = INFINITY;
    for (bike_part p : shape_order) {
        const shape* s = b.shapes[int(p)];
        for (int i = 0; s && i < s->count; i++) {
            vec3 c = body_point(part_body(b, p), load(s->spheres[i].centre));
            lowest = std::fmin(lowest, c.y - s->spheres[i].radius - ground_under(b, c));
        }
    }
    return lowest;
}

double bike_tyre_clearance(const bike& b)
{
    double lowest = INFINITY;
    for (const wheel_contact& c : b.wheels) {
        // Down the wheel's plane by the tyre radius, then the tube.
        vec3 centre = body_position(c.wheel), axle = body_axis(c.wheel, 0);
        vec3 down = unit_or(cross(axle, cross(axle, {0, -1, 0})), {0, -1, 0});
        if (down.y > 0)
            down = -down;
        vec3 p = centre + down * c.tyre_radius;
        lowest = std::fmin(lowest, p.y - c.tube_radius - ground_under(b, p));
    }
    return lowest;
}
