// Bikes against bikes and against statues: the spheres of one side's shapes
// against the other bike's part shapes and tyre tori.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

#include "bike/bike_internal.h"
#include "bike/rider.h"

namespace {

constexpr double contact_force_limit = 2500; // lbf: k x depth never exceeds it
constexpr double penalty_limit = 1000;       // lbf of a penalty force
constexpr double statue_reach = 6;           // ft around the frame where statues are looked for
constexpr double statue_crash_speed2 = 400;  // (ft/s)^2 of the rider body

enum class pair_mode : uint8_t { joint, force, test };

constexpr unsigned front_end = part_bit_front_wheel | part_bit_fork_lower;

unsigned part_bit(bike_part p)
{
    switch (p) {
    case bike_part::frame:
        return part_bit_frame;
    case bike_part::front_wheel:
        return part_bit_front_wheel;
    case bike_part::rear_wheel:
        return part_bit_rear_wheel;
    case bike_part::fork_upper:
        return part_bit_fork_upper;
    case bike_part::fork_lower:
        return part_bit_fork_lower;
    case bike_part::swingarm:
        return part_bit_swingarm;
    case bike_part::rider:
    case bike_part::count:
        break;
    }
    return part_bit_rider;
}

// One sphere in the world, with the body it belongs to (null: the static world).
struct world_sphere {
    vec3 centre;
    const shape_sphere* s;
    dBodyID body;
};

// The other side of a test: a bike, whose part shapes and tyre tori are hit.
struct pair_state {
    physics_world* w;
    pair_mode (*mode_for)(unsigned source_bit, unsigned target_bit, void* user);
    void* user;
    unsigned source_bits = 0; // the source's parts that touched
    unsigned target_bits = 0; // the target bike's parts that touched
};

void resolve(pair_state& ps, pair_mode mode, const world_sphere& a, vec3 b_centre, double b_radius, dBodyID b_body,
             double friction, double spring, double damping)
{
    vec3 between = b_centre - a.centre;
    double distance = length(between);
    double depth = a.s->radius + b_radius - distance;
    if (mode == pair_mode::test || distance < std::fmin(a.s->radius, b_radius) / 16)
        return; // counts as a touch, gives no push: the direction is unknown
    vec3 n = between * (1 / distance);
    vec3 at = a.centre + n * (a.s->radius - depth / 2);
    double k = std::fmin(spring, contact_force_limit / depth);
    double c = damping;
    if (mode == pair_mode::joint) {
        // A spring and a damper of nothing push nothing; their softness would divide by zero.
        if (tic_length * k + c <= 0)
            return;
        contact_request request;
        request.position = at;
        request.normal = n;
        request.depth = depth;
        request.friction = friction;
        request.soft = soft_contact(k, c);
        contact_joint(*ps.w, b_body, a.body, request);
        return;
    }
    vec3 va = a.body ? body_point_velocity(a.body, at) : vec3{};
    vec3 vb = b_body ? body_point_velocity(b_body, at) : vec3{};
    double f = k * depth + c * dot(va - vb, n);
    f = f < -penalty_limit ? -penalty_limit : f > penalty_limit ? penalty_limit : f;
    if (b_body && dBodyIsEnabled(b_body))
        dBodyAddForceAtPos(b_body, n.x * f, n.y * f, n.z * f, at.x, at.y, at.z);
    if (a.body && dBodyIsEnabled(a.body))
        dBodyAddForceAtPos(a.body, -n.x * f, -n.y * f, -n.z * f, at.x, at.y, at.z);
}

// A bike's pose as the sphere tests read it: tyre tori, part origins and
// the world centres of every part shape's spheres, worked out once per bike
// and tic rather than once per sphere test. The frame position and the reach
// around it bound everything of the bike that can touch.
struct bike_pose {
    const bike* b;
    vec3 frame;
    double reach;
    vec3 wheel_centre[2], wheel_axle[2];
    vec3 origin[bike_part_count];
    size_t first[bike_part_count]; // of each part's sphere centres in the world's scratch
    const table<double>* centres;  // x, y, z per sphere; null: not kept
};

// Added to every reach before a sphere is passed over: far more than the
// rounding of the distances, so that a skipped sphere could never have touched.
constexpr double reach_margin = 1.0 / 1024;

// How far from the frame's position any part of the bike can touch.
double bike_reach(const bike& b)
{
    vec3 frame = part_position(b, bike_part::frame);
    double reach = 0;
    for (int p = 0; p < bike_part_count; p++) {
        double r = b.shapes[p] ? b.shapes[p]->bounding_radius : 0;
        if (p == int(bike_part::front_wheel) || p == int(bike_part::rear_wheel)) {
            const wheel_contact& c = b.wheels[p == int(bike_part::front_wheel) ? 0 : 1];
            r = std::fmax(r, c.tyre_radius + c.tube_radius);
        }
        reach = std::fmax(reach, length(body_position(b.body[p]) - frame) + r);
    }
    return reach;
}

// Poses b, whose reach the caller has worked out, with its sphere centres
// appended to scratch (which the caller empties once per batch of poses).
void bike_pose_of(const bike& b, double reach, table<double>& scratch, bike_pose& out)
{
    out.b = &b;
    out.frame = part_position(b, bike_part::frame);
    out.reach = reach;
    for (int k = 0; k < 2; k++) {
        out.wheel_centre[k] = body_position(b.wheels[k].wheel);
        out.wheel_axle[k] = body_axis(b.wheels[k].wheel, 0);
    }
    out.centres = &scratch;
    for (int p = 0; p < bike_part_count; p++) {
        dBodyID body = b.body[p];
        out.origin[p] = body_position(body);
        out.first[p] = scratch.count;
        const shape* s = b.shapes[p];
        for (int k = 0; s && k < s->count; k++) {
            vec3 c = body_point(body, load(s->spheres[k].centre));
            if (!table_push(scratch, c.x) || !table_push(scratch, c.y) || !table_push(scratch, c.z))
                out.centres = nullptr; // out of memory: the centres are worked out where they are needed
        }
    }
}

// The world centre of sphere k of part p.
vec3 posed_centre(const bike_pose& pose, bike_part p, int k)
{
    if (!pose.centres)
        return body_point(part_body(*pose.b, p), load(pose.b->shapes[int(p)]->spheres[k].centre));
    const double* c = pose.centres->items + pose.first[int(p)] + 3 * size_t(k);
    return {c[0], c[1], c[2]};
}

// True when a sphere lies so far from the bike that none of its tests can
// touch: every tyre ring and part shape is within the reach of the frame.
// Not finite numbers are never passed over.
bool beyond_reach(const bike_pose& pose, vec3 centre, double radius)
{
    double limit = radius + pose.reach + reach_margin;
    return length_squared(centre - pose.frame) >= limit * limit;
}

constexpr bike_part target_parts[] = {bike_part::frame, bike_part::fork_upper, bike_part::fork_lower,
                                      bike_part::swingarm, bike_part::rider};

// One source sphere against the target bike: its tyres, then its part shapes.
void sphere_against_bike(pair_state& ps, unsigned source_bit, const world_sphere& a, const bike_pose& pose)
{
    if (beyond_reach(pose, a.centre, a.s->radius))
        return;
    const bike& target = *pose.b;
    for (int k = 0; k < 2; k++) {
        const wheel_contact& c = target.wheels[k];
        unsigned bit = k == 0 ? part_bit_front_wheel : part_bit_rear_wheel;
        vec3 centre = pose.wheel_centre[k], axle = pose.wheel_axle[k];
        vec3 off = a.centre - centre;
        // The ring lies within the tyre radius of the wheel's centre.
        double wheel_limit = a.s->radius + c.tyre_radius + c.tube_radius + reach_margin;
        if (length_squared(off) >= wheel_limit * wheel_limit)
            continue;
        vec3 in_plane = off - axle * dot(off, axle);
        vec3 ring = centre + unit_or(in_plane, unit_or(cross(axle, {0, 1, 0}), {0, 0, 1})) * c.tyre_radius;
        if (length(a.centre - ring) >= a.s->radius + c.tube_radius)
            continue;
        ps.source_bits |= source_bit;
        ps.target_bits |= bit;
        // The tyre has no spring of its own: the sphere's softness holds.
        resolve(ps, ps.mode_for(source_bit, bit, ps.user), a, ring, c.tube_radius, c.wheel, a.s->friction,
                a.s->spring, a.s->damping);
    }
    for (bike_part p : target_parts) {
        const shape* s = target.shapes[int(p)];
        if (!s)
            continue;
        dBodyID body = part_body(target, p);
        if (length(a.centre - pose.origin[int(p)]) >= a.s->radius + s->bounding_radius)
            continue;
        for (int k = 0; k < s->count; k++) {
            const shape_sphere& t = s->spheres[k];
            vec3 centre = posed_centre(pose, p, k);
            if (length(centre - a.centre) >= a.s->radius + t.radius)
                continue;
            ps.source_bits |= source_bit;
            ps.target_bits |= part_bit(p);
            resolve(ps, ps.mode_for(source_bit, part_bit(p), ps.user), a, centre, t.radius, body,
                    std::fmin(a.s->friction, t.friction), std::fmin(a.s->spring, t.spring),
                    std::fmin(a.s->damping, t.damping));
        }
    }
}

struct bike_pair_modes {
    pair_mode base;
    bool online;
};

pair_mode bike_pair_mode(unsigned source_bit, unsigned target_bit, void* user)
{
    const bike_pair_modes& m = *static_cast<const bike_pair_modes*>(user);
    // Online, the local rider's back half against a remote bike's front end only counts.
    constexpr unsigned back_half = part_bit_rear_wheel | part_bit_frame | part_bit_swingarm | part_bit_rider;
    constexpr unsigned front = part_bit_front_wheel | part_bit_fork_upper | part_bit_fork_lower;
    if (m.online && (source_bit & back_half) && (target_bit & front))
        return pair_mode::test;
    return m.base;
}

// After a hit between A and B: who staggers, who is protected.
void set_collision_timers(bike& a, bike& b, unsigned a_bits, unsigned b_bits)
{
    double sa = bike_speed(a), sb = bike_speed(b);
    bool a_front = a_bits & front_end, b_front = b_bits & front_end;
    if (a_front && b_front) {
        for (bike* x : {&a, &b})
            if (bike_speed(*x) >= 10)
                x->collision_timer = std::fmax(x->collision_timer, 64.0f);
        return;
    }
    auto hit = [](bike& hitter, double s_hitter, bike& hit_one, double s_hit) {
        if (bike_crashed(hit_one) || s_hit < 5)
            return;
        if (s_hitter >= 10)
            hitter.collision_timer = std::fmax(hitter.collision_timer, 128.0f);
        if (hit_one.collision_timer < 0)
            hit_one.collision_timer = std::fmin(hit_one.collision_timer, -640.0f);
    };
    if (a_front)
        hit(a, sa, b, sb);
    else if (b_front)
        hit(b, sb, a, sa);
}

// The pair (a, b) from their poses: a's spheres in part order against b.
unsigned posed_pair_collide(bike& a, const bike_pose& pose_a, bike& b, const bike_pose& pose_b, bool online)
{
    physics_world& w = *a.world;
    bool touched_before = a.bike_contact_tic == w.race_tic || b.bike_contact_tic == w.race_tic;
    bike_pair_modes modes = {touched_before ? pair_mode::force : pair_mode::joint, online};
    pair_state ps = {&w, bike_pair_mode, &modes};
    for (bike_part p : {bike_part::front_wheel, bike_part::rear_wheel, bike_part::frame, bike_part::fork_upper,
                        bike_part::fork_lower, bike_part::swingarm, bike_part::rider}) {
        const shape* s = a.shapes[int(p)];
        if (!s)
            continue;
        dBodyID body = part_body(a, p);
        for (int i = 0; i < s->count; i++) {
            world_sphere ws = {posed_centre(pose_a, p, i), &s->spheres[i], body};
            sphere_against_bike(ps, part_bit(p), ws, pose_b);
        }
    }
    if (ps.target_bits) {
        a.bike_contact_tic = b.bike_contact_tic = w.race_tic;
        set_collision_timers(a, b, ps.source_bits, ps.target_bits);
    }
    return ps.target_bits;
}

// A bike told to pass through another while the two part.
bool parted(const physics_world& w, const bike& a, const bike& b)
{
    return a.parted_slot == b.slot && w.race_tic < a.parted_until;
}

} // namespace

unsigned bike_collide(bike& a, bike& b, bool online)
{
    physics_world& w = *a.world;
    bike_pose pose_a, pose_b;
    w.sphere_scratch.count = 0;
    bike_pose_of(a, bike_reach(a), w.sphere_scratch, pose_a);
    bike_pose_of(b, bike_reach(b), w.sphere_scratch, pose_b);
    return posed_pair_collide(a, pose_a, b, pose_b, online);
}

void bike_pairs_collide(physics_world& w)
{
    bike* order[bike_slot_count];
    int n = 0;
    for (bike& b : w.bikes)
        if (b.world && (w.online || bike_simulated(b)))
            order[n++] = &b;
    if (w.online) {
        // Only the local rider meets the others; a remote bike it touches is simulated for a while.
        bike* local = nullptr;
        for (int i = 0; i < n && !local; i++)
            if (bike_simulated(*order[i]) && order[i]->simulated_contacts)
                local = order[i];
        if (!local)
            return;
        for (int i = 0; i < n; i++) {
            bike* other = order[i];
            if (other == local || other->ghost || !bike_collide(*local, *other, true))
                continue;
            if (other->presence == 0)
                bike_set_presence(*other, 1);
            else if (other->presence <= 0.25f)
                bike_set_presence(*other, 0.25f);
        }
        return;
    }
    // Slowest first; equal speeds in slot order, so that the result never
    // depends on how the sort breaks ties.
    std::sort(order, order + n, [](const bike* x, const bike* y) {
        double sx = bike_speed(*x), sy = bike_speed(*y);
        return sx != sy ? sx < sy : x->slot < y->slot;
    });
    // Bikes farther apart than both their reaches cannot touch. A bike is
    // posed the first time it comes near another, and only once a tic: the
    // contacts of a pair push through joints and forces that act in the
    // step, so no body moves between the tests.
    vec3 centre[bike_slot_count];
    double reach[bike_slot_count];
    int posed[bike_slot_count];
    for (int i = 0; i < n; i++) {
        centre[i] = part_position(*order[i], bike_part::frame);
        reach[i] = bike_reach(*order[i]);
        posed[i] = -1;
    }
    bike_pose poses[bike_slot_count];
    int pose_count = 0;
    w.sphere_scratch.count = 0;
    auto pose_of = [&](int i) -> const bike_pose& {
        if (posed[i] < 0) {
            posed[i] = pose_count++;
            bike_pose_of(*order[i], reach[i], w.sphere_scratch, poses[posed[i]]);
        }
        return poses[posed[i]];
    };
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if (length_squared(centre[j] - centre[i]) < (reach[i] + reach[j]) * (reach[i] + reach[j]) &&
                !parted(w, *order[i], *order[j]) && !parted(w, *order[j], *order[i])) {
                const bike_pose& a = pose_of(i);
                const bike_pose& b = pose_of(j);
                (void)posed_pair_collide(*order[i], a, *order[j], b, false);
            }
}

void rider_against_own_bike(bike& b)
{
    const shape* rider = b.shapes[int(bike_part::rider)];
    if (!rider)
        return;
    auto joint_mode = [](unsigned, unsigned, void*) { return pair_mode::joint; };
    pair_state ps = {b.world, joint_mode, nullptr};
    dBodyID body = part_body(b, bike_part::rider);
    for (bike_part p : {bike_part::frame, bike_part::fork_upper}) {
        const shape* s = b.shapes[int(p)];
        if (!s)
            continue;
        dBodyID other = part_body(b, p);
        for (int i = 0; i < rider->count; i++) {
            const shape_sphere& a = rider->spheres[i];
            world_sphere ws = {body_point(body, load(a.centre)), &a, body};
            for (int k = 0; k < s->count; k++) {
                const shape_sphere& t = s->spheres[k];
                vec3 centre = body_point(other, load(t.centre));
                if (length(centre - ws.centre) < a.radius + t.radius)
                    resolve(ps, pair_mode::joint, ws, centre, t.radius, other, std::fmin(a.friction, t.friction),
                            std::fmin(a.spring, t.spring), std::fmin(a.damping, t.damping));
            }
        }
    }
}

unsigned bike_statue_contacts(bike& b)
{
    physics_world& w = *b.world;
    if (!w.statues || !w.statues->items.count)
        return 0;
    statue_set& statues = *w.statues;
    bool simulated = bike_simulated(b);
    vec3 frame = part_position(b, bike_part::frame);
    table<int>& candidates = w.statue_scratch;
    if (!statue_candidates(statues, frame.x - statue_reach, frame.x + statue_reach, frame.z - statue_reach,
                           frame.z + statue_reach, candidates))
        return 0;
    pair_mode mode = simulated ? pair_mode::joint : pair_mode::test;
    auto same_mode = [](unsigned, unsigned, void* user) { return *static_cast<pair_mode*>(user); };
    unsigned bits = 0;
    bike_pose pose;
    bool posed = false;
    double reach = candidates.count ? bike_reach(b) : 0;
    for (int index : candidates) {
        statue& st = statues.items[size_t(index)];
        if (!st.collision || (!simulated && !st.starting_gate))
            continue;
        rotation r;
        if (st.angle < statue_upright_angle)
            for (int i = 0; i < 12; i++)
                r.m[i] = st.orientation[i];
        // No sphere of a statue lies farther from its position than its
        // bounding radius times the orientation's Frobenius norm (sqrt(3) for
        // a rotation), which bounds how far the matrix can carry a point.
        double size = 0;
        for (int row = 0; row < 3; row++)
            for (int col = 0; col < 3; col++)
                size += r.m[4 * row + col] * r.m[4 * row + col];
        double limit = std::fmax(std::sqrt(size), 1) * st.collision->bounding_radius + reach + reach_margin;
        if (std::isfinite(size) && length_squared(load(st.position) - frame) >= limit * limit)
            continue;
        if (!posed) {
            w.sphere_scratch.count = 0;
            bike_pose_of(b, reach, w.sphere_scratch, pose);
        }
        posed = true;
        pair_state ps = {&w, same_mode, &mode};
        for (int i = 0; i < st.collision->count; i++) {
            const shape_sphere& s = st.collision->spheres[i];
            world_sphere ws = {load(st.position) + rotate(r, load(s.centre)), &s, nullptr};
            sphere_against_bike(ps, 0, ws, pose);
        }
        if (ps.target_bits)
            st.last_contact_tic = w.race_tic;
        bits |= ps.target_bits;
    }
    if (simulated && (bits & part_bit_rider) && !bike_crashed(b) && b.collision_timer >= 0 &&
        length_squared(part_velocity(b, bike_part::rider)) > statue_crash_speed2)
        bike_crash(b);
    return bits;
}
