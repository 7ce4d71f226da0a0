// What the bike's own files share: body access in vec3 form, the contact
// joints they make, and the pieces of the update. Internal to bike/.
#pragma once

#include "bike/bike.h"
#include "bike/rider.h"
#include "bike/vec3.h"
#include "bike/world.h"

inline dBodyID part_body(const bike& b, bike_part p) { return b.body[int(p)]; }
inline dJointID part_joint(const bike& b, bike_joint j) { return b.joint[int(j)]; }

inline vec3 body_position(dBodyID body) { return load(dBodyGetPosition(body)); }
inline vec3 body_velocity(dBodyID body) { return load(dBodyGetLinearVel(body)); }
inline vec3 body_angular(dBodyID body) { return load(dBodyGetAngularVel(body)); }
inline rotation body_rotation(dBodyID body)
{
    rotation r;
    const dReal* m = dBodyGetRotation(body);
    for (int i = 0; i < 12; i++)
        r.m[i] = m[i];
    return r;
}
// The world position of a point given in the body's coordinates.
inline vec3 body_point(dBodyID body, vec3 local)
{
    dVector3 out;
    dBodyGetRelPointPos(body, local.x, local.y, local.z, out);
    return load(out);
}
inline vec3 body_point_velocity(dBodyID body, vec3 world_point)
{
    dVector3 out;
    dBodyGetPointVel(body, world_point.x, world_point.y, world_point.z, out);
    return load(out);
}
inline vec3 body_axis(dBodyID body, int k) { return axis_of(body_rotation(body), k); }

inline vec3 part_position(const bike& b, bike_part p) { return body_position(part_body(b, p)); }
inline vec3 part_velocity(const bike& b, bike_part p) { return body_velocity(part_body(b, p)); }
// A catalogue rest position of the bike's model.
inline vec3 rest(const float* p) { return load(p); }
vec3 part_rest_position(const bike_model& m, bike_part p);

// The seat: the frame's point for the rider's rest offset.
vec3 seat_point(const bike& b);

// Soft-contact coefficients from a spring (lbf/ft) and a damper (lbf s/ft)
// over one step h: ERP = h k / (h k + c), CFM = 1 / (h k + c). Callers make
// sure h k + c > 0.
struct softness {
    double erp, cfm;
};
softness soft_contact(double spring, double damping);

// A contact joint into the world's contact group between body1 and body2
// (body2 null: the static world). The normal points into body1: moving body1
// along it by depth undoes the touch. friction < 0: no friction at all.
struct contact_request {
    vec3 position, normal;
    double depth = 0;
    double friction = 0;
    softness soft = {0.2, 1e-10};
    const vec3* first_direction = nullptr; // the first friction direction, when there is one
};
dJointID contact_joint(physics_world& w, dBodyID body1, dBodyID body2, const contact_request& c);

// The mount of the rider on the frame, attached and aligned with the frame's
// present pose.
void rider_mount_attach(bike& b);

// The lean angle of a frame body: its up axis tilted out of the vertical
// plane of its heading, positive leaning left.
double frame_lean_angle(dBodyID frame);

// The sliding speed a tyre's friction curve is read at, for its slip
// velocity: the slip's length, or with slip law 2 the contact's velocity
// without the wheel's spin along the slip (within +-|slip|) once the slip is
// 1/16 ft/s or more.
double tyre_sliding_speed(const wheel_contact& c, int slip_function, vec3 slip);

// Contacts of one bike, for the world's tic.
bool bike_ground_contacts_run(bike& b, bool probe);
unsigned bike_statue_contacts(bike& b);
void bike_pairs_collide(physics_world& w);
// While crashed, the rider's shape against the frame's and the upper fork's.
void rider_against_own_bike(bike& b);

// Reset, turned to the heading and stood on the ground at (x, z). False when
// the ground is still in the way 100 ft up.
bool bike_place(bike& b, double x, double z, double heading);


// A velocity damper on a body: its horizontal velocity driven towards
// target with strength k (lbf), nothing within 1/4 ft/s.
void velocity_damper(dBodyID body, vec3 target, double k);
// An angular motor for the coming step only: the body turned about a world
// axis at speed (rad/s) with at most fmax (lbf ft).
void temporary_motor(bike& b, dBodyID body, vec3 axis, double speed, double fmax);

// The lock the steering may use at a front wheel speed: full at the full lock
// speed, restricted (more on slippery ground) from the restricted lock speed,
// by 1/speed between.
double steering_lock(const bike& b, double wheel_speed);

// The steps of the update (rider.cpp, steering.cpp, rider_aids.cpp).
void crash_detection(bike& b, const ride_view& v);
void crash_sequence(bike& b);
void rider_springs(bike& b);
void automatic_dab(bike& b, const ride_view& v);
void normal_steering(bike& b, const ride_view& v);
void arcade_steering(bike& b, const ride_view& v);
void steering_damping(bike& b);
// True when the foot reached for the ground this tic.
bool dab_forces(bike& b, const ride_view& v);
void rider_drawing(bike& b);

// Non-finite numbers: every body of the bike finite?
bool bike_state_finite(const bike& b);
