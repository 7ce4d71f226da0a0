// Steering: the torque about the steering axis that turns the rider's steer
// input into a turn and keeps the bike upright (normal steering), or the
// player's default, arcade steering, which holds the bike at a lean for the
// input and lets the fork follow the tyre.
#include <cmath>

#include "bike/bike_internal.h"
#include "bike/ground_contact.h"
#include "bike/rider.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double full_lock = pi / 4;
constexpr double least_grip = 0.125;          // the restricted lock never grows beyond grip 1/8's
constexpr double centring = 50;               // lbf ft per radian of steering, off the ground
constexpr double slow_wheel = pi / 4;         // rad/s of the front wheel: too slow to balance on
constexpr double upright_rate_limit = 9.8174772; // 25 pi / 8: lean-target roll rate back towards upright
constexpr double leaning_rate_limit = 3.926991;  // 5 pi / 4: and further into the lean
constexpr double roll_dead_band = 0.125;
constexpr double stagger_torque = 200;        // lbf ft of stability left right after a hit
constexpr double arcade_lean_torque = 1000;   // lbf ft of the lean motor
constexpr double tail_damping = 0.25;         // lbf per ft/s at the point 20 ft behind the frame

double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// v less its part within +-band.
double dead_band(double v, double band) { return v - clamp(v, -band, band); }

} // namespace

double steering_lock(const bike& b, double wheel_speed)
{
    const bike_params& p = b.params;
    double grip = 1;
    if (b.world->ground) {
        vec3 wheel = part_position(b, bike_part::front_wheel);
        grip = ground_surface_at(*b.world->ground, wheel.x, wheel.z).friction_coef[0];
    }
    double restricted = std::fmin(p.restricted_lock / std::fmax(least_grip, grip), full_lock);
    double o = 1 / std::fmax(1 + p.full_lock_speed, p.restricted_lock_speed);
    double q = clamp((1 / std::fmax(1.0, wheel_speed) - o) / (1 / p.full_lock_speed - o), 0, 1);
    return restricted + q * (full_lock - restricted);
}

namespace {

// When the tyre runs beyond the lock near the ground, the steering is pushed
// back towards its direction of travel.
void torque_bounds(const bike& b, const ride_view& v, double lock, double& lo, double& hi)
{
    double most = b.params.max_steering_force;
    lo = -most;
    hi = most;
    if (v.wheel_speed <= 1 || !b.world->ground)
        return;
    const wheel_record& w = b.m->front_wheel;
    vec3 centre = part_position(b, bike_part::front_wheel);
    double clearance = centre.y - terrain_height(*b.world->ground, float(centre.x), float(centre.z)) -
                       (w.tyre_radius + w.tube_radius);
    if (clearance >= 0.5)
        return;
    double p = lock + clamp(2 * clearance, 0, 1) * (full_lock - lock);
    double s = 1.125 * p + 0.015;
    if (v.alignment > p)
        lo = (0.25 - 1.25 * clamp((v.alignment - s) / (p - s), 0, 1)) * most;
    if (v.alignment < -p)
        hi = (1.25 * clamp((v.alignment + s) / (s - p), 0, 1) - 0.25) * most;
}

// The landing damping multiplier moves towards its goal by (factor - 1) per
// `ramp` seconds, at once for a ramp of 0.
void landing_damping_towards(bike& b, double goal, double ramp)
{
    double factor = b.params.land_damping_factor;
    double step = ramp > 0 ? (factor - 1) * tic_length / ramp : 1e9;
    double m = b.landing_damping;
    m = m < goal ? std::fmin(goal, m + step) : std::fmax(goal, m - step);
    b.landing_damping = float(m);
}

// The share of the lock the steering has used, for the HUD.
float lean_indicator(const ride_view& v, double lock)
{
    double q = clamp((v.wheel_speed - 5) / (15 - 5), 0, 1);
    double x = 0.25 * q * lock;
    double y = (0.625 * q + 0.125) * lock - x;
    // With no lock at all the ratio has no size, only a sign.
    auto ratio = [&](double num) { return y > 1e-12 ? num / y : num > 0 ? 1 : 0; };
    double i;
    if (v.lean < 0)
        i = std::fmax(std::fmin(ratio(v.alignment - x), 1), clamp(-(v.steering + pi / 12) * 12 / pi, 0, 1));
    else
        i = std::fmax(std::fmin(ratio(-(v.alignment + x)), 1), clamp((v.steering - pi / 12) * 12 / pi, 0, 1));
    return float(i);
}

} // namespace

void normal_steering(bike& b, const ride_view& v)
{
    b.lean_indicator = 0;
    if (bike_crashed(b))
        return;
    const bike_params& p = b.params;
    double lock = steering_lock(b, v.wheel_speed);
    double lo, hi;
    torque_bounds(b, v, lock, lo, hi);
    double steer = b.controls.steer;
    double direct = steer * p.steering_strength * p.direct_steering;
    double c;
    double front_rate = dJointGetHingeAngleRate(part_joint(b, bike_joint::front_axle));
    if (!v.front_touch || front_rate < slow_wheel) {
        landing_damping_towards(b, p.land_damping_factor, p.land_damping_rampup);
        c = -centring * v.steering;
    } else {
        landing_damping_towards(b, 1, p.land_damping_falloff);
        c = p.roll_damping * b.landing_damping * v.roll_rate;
        double g = p.leveling * v.lean;
        if (v.speed < p.slow_damping_speed) {
            double f = p.slow_damping_factor + (v.speed / p.slow_damping_speed) * (1 - p.slow_damping_factor);
            c *= f;
            g *= f;
        }
        if (v.lean * v.roll_rate > 0 && std::fabs(v.lean) > p.roll_limit_angle)
            c *= p.roll_limit_factor * (std::fabs(v.lean) - p.roll_limit_angle) + 1;
        c += g;
        if (p.direct_steering < 1) {
            double target = -(steer * p.roll_limit_angle + v.lean) * 2.5;
            double limit = target * v.lean < 0 ? upright_rate_limit : leaning_rate_limit;
            target = clamp(target, -limit, limit);
            double e = dead_band(v.roll_rate - target, roll_dead_band);
            double lean_torque = p.steering_strength * clamp(4 * e, -1, 1);
            direct = direct * p.direct_steering + lean_torque * (1 - p.direct_steering);
        }
    }
    if (b.collision_timer > 0) {
        double left = stagger_torque * clamp((64 - b.collision_timer) / 64, 0, 1);
        c = clamp(c, -left, left);
    }
    b.lean_indicator = lean_indicator(v, lock);
    steer_torque(b, clamp(1.5 * (c + direct), lo, hi));
}

void arcade_steering(bike& b, const ride_view& v)
{
    if (bike_crashed(b))
        return;
    const bike_params& p = b.params;
    double steer = b.controls.steer;
    dBodyID frame = part_body(b, bike_part::frame);
    vec3 at = body_position(frame), vel = body_velocity(frame);
    // In the air and high: one second on, gravity's 16 ft included, the frame
    // is still more than its own height at rest above the ground there.
    bool high = false;
    if (!v.front_touch && b.world->ground)
        high = b.m->frame_position[1] <=
               at.y + vel.y - 16 - terrain_height(*b.world->ground, float(at.x + vel.x), float(at.z + vel.z));
    if (high) {
        steer_torque(b, 1.5 * (-centring * v.steering + p.direct_steering * steer * p.steering_strength));
        return;
    }
    // The frame rolled about its long axis towards a lean of -steer x pi/4.
    double target = -steer * pi / 4;
    double e = std::fabs(v.lean - target);
    double k = clamp((p.roll_damping - 40) * 0.025, 0, 1);
    double speed = std::fmin(e, 1.0 / 16) * (1.5 - 0.5 * k) * 16;
    if (v.lean >= target)
        speed = -speed;
    temporary_motor(b, frame, body_axis(frame, 2), speed, arcade_lean_torque);

    // The fork follows the tyre's direction of travel, offset by the input.
    double e2 = dead_band(clamp(v.alignment - steer / 2 - v.steering, -0.25, 0.25), 1.0 / 32);
    double e3 = dead_band(8 * e2 - v.steering_rate, 1.0 / 2400);
    double torque = std::fabs(e3) > 4.0 / 3 ? (e3 > 0 ? 2.0 / 3 : -2.0 / 3) : 0.5 * e3;
    steer_torque(b, p.steering_strength * torque);

    // The tail's sideways motion damped.
    vec3 tail = {0, 0, 20};
    dVector3 tail_velocity;
    dBodyGetRelPointVel(frame, tail.x, tail.y, tail.z, tail_velocity);
    vec3 f = load(tail_velocity) * -tail_damping;
    dBodyAddForceAtRelPos(frame, f.x, f.y, f.z, tail.x, tail.y, tail.z);
}

void steering_damping(bike& b)
{
    dBodyID wheel = part_body(b, bike_part::front_wheel);
    vec3 w = body_angular(wheel), axle = body_axis(wheel, 0);
    vec3 t = (w - axle * dot(w, axle)) * -b.params.steering_damping;
    dBodyAddTorque(wheel, t.x, t.y, t.z);
    dBodyAddTorque(part_body(b, bike_part::frame), -t.x, -t.y, -t.z);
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
