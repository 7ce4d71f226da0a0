// The rider's control laws checked one step at a time against their
// formulas: steering torque, dab forces, the rider springs' directions,
// arcade steering, slip law 2 and how bikes meet each other.
#include "bike/bike_internal.h"
#include "bike/rider.h"
#include "bike_fixture.h"

namespace {

constexpr double pi = M_PI;

struct laws : bike_world {
    bike* b = nullptr;
    void SetUp() override
    {
        bike_world::SetUp();
        b = yz250f();
        ASSERT_TRUE(b);
        stand();
    }
    void stand()
    {
        bike_reset(*b);
        ASSERT_TRUE(bike_place_at_gate(*b, 128, 128, 0, rider_role::local));
        run(0.25);
    }
    // The forces the last update left for the next step, gone: what a law
    // adds next is all the accumulators hold.
    void clear_forces()
    {
        dJointGroupEmpty(w->contacts);
        for (dBodyID body : b->body) {
            dBodySetForce(body, 0, 0, 0);
            dBodySetTorque(body, 0, 0, 0);
        }
    }
    vec3 steering_axis() const
    {
        const bike_model& m = *b->m;
        return rotate(body_rotation(b->body[int(bike_part::frame)]),
                      unit_or(rest(m.fork_upper_position) - rest(m.fork_lower_position), {0, 1, 0}));
    }
    double applied_steer_torque() const
    {
        return dot(load(dBodyGetTorque(b->body[int(bike_part::front_wheel)])), steering_axis());
    }
    // The front wheel spinning as when rolling forwards at a good pace.
    void spin_front_wheel()
    {
        dBodySetAngularVel(b->body[int(bike_part::front_wheel)], -20, 0, 0);
        ASSERT_GT(dJointGetHingeAngleRate(b->joint[int(bike_joint::front_axle)]), pi / 4);
    }
};

TEST_F(laws, normal_steering_torque)
{
    struct row {
        const char* what;
        bool front_touch;
        double lean, roll_rate, steering, steer;
        float direct, collision;
        double torque; // lbf ft about the steering axis, worked from the formulas by hand
    };
    // New-bike parameters: roll damping 60, leveling 20, roll limit pi/4 with
    // factor 10, steering strength 75, at most 400.
    const row rows[] = {
        {"leveling and roll damping plus the bar", true, 0.1, 0.2, 0, 0.5, 1, 0, 1.5 * (60 * 0.2 + 20 * 0.1 + 37.5)},
        {"rolling further beyond the roll limit", true, 1.0, 0.2, 0, 0, 1, 0,
         1.5 * (60 * 0.2 * (10 * (1 - pi / 4) + 1) + 20)},
        {"rolling back up is not multiplied", true, 1.0, -0.2, 0, 0, 1, 0, 1.5 * (-60 * 0.2 + 20)},
        {"limited to the most the rider can give", true, 0, 10, 0, 0, 1, 0, 400},
        {"staggering after a hit", true, 0, 5, 0, 0, 1, 32, 1.5 * 200 * 0.5},
        {"in the air the steering centres", false, 0.3, 2, 0.2, 0.5, 1, 0, 1.5 * (-50 * 0.2 + 37.5)},
        // Lean target -(0 + 0.1) x 2.5 = -0.25 towards upright; the roll rate
        // error 0.25 less its dead band is 0.125; 75 x clamp(4 x 0.125) = 37.5, half of it.
        {"half direct steering blends in the lean target", true, 0.1, 0, 0, 0, 0.5, 0, 1.5 * (20 * 0.1 + 18.75)},
    };
    for (const row& r : rows) {
        stand();
        b->params.direct_steering = r.direct;
        b->collision_timer = r.collision;
        b->controls.steer = float(r.steer);
        b->landing_damping = 1; // standing still, it rose towards the landing factor
        spin_front_wheel();
        ride_view v;
        v.front_touch = r.front_touch;
        v.lean = r.lean;
        v.roll_rate = r.roll_rate;
        v.steering = r.steering;
        clear_forces();
        normal_steering(*b, v);
        // The parameters are floats.
        EXPECT_NEAR(applied_steer_torque(), r.torque, 1e-4) << r.what;
        EXPECT_NEAR(dot(load(dBodyGetTorque(b->body[int(bike_part::frame)])), steering_axis()), -r.torque, 1e-4)
            << r.what;
    }
}

TEST_F(laws, dab_forces_push_the_bike_upright)
{
    struct row {
        const char* what;
        double speed, lean, steer;
        float indicator;
        double tilt; // radians the frame lies over about its long axis
        double push; // e, lbf sideways in the frame's axes; 0 none
        bool applied;
    };
    // Roll limit pi/4, dab speed limit 30 ft/s.
    double a_at_10 = pi / 4 * 1.25 * (1 - std::pow(1 - 100.0 / 900, 32)); // the lean 10 ft/s allows
    const row rows[] = {
        {"standing, leaning left: pushed back right", 0, 0.3, 0, 0, 0, 400, true},
        {"standing, leaning right", 0, -0.3, 0, 0, 0, -400, true},
        // Below pi/32 the push fades with the lean; nothing allowed at a standstill, so z = 4 x 0.02.
        {"nearly upright", 0, 0.02, 0, 0, 0, 400 * (0.02 * 32 / pi) * (4 * 0.02), true},
        // Within what 10 ft/s allows (z = 0), the steer into the push (a = 1) and the indicator scale it.
        {"rolling, steering into it", 10, 0.3, 1, 0.5, 0, 400 * 0.5, true},
        {"rolling within the allowed lean, steering away", 10, 0.3, -1, 0.5, 0, 0, true},
        {"lying over: lifted straight up", 0, 0.3, 0, 0, pi / 3, 400, true},
        {"too fast to dab", 40, 0.3, 0, 1, 0, 0, false},
    };
    ASSERT_GT(a_at_10, 0.3);
    for (const row& r : rows) {
        stand();
        b->params.arcade = false;
        b->params.auto_dab = false;
        b->controls.dab = 1;
        b->controls.steer = float(r.steer);
        b->lean_indicator = r.indicator;
        dBodyID frame = b->body[int(bike_part::frame)];
        if (r.tilt != 0) {
            dQuaternion q;
            dQFromAxisAndAngle(q, 0, 0, 1, r.tilt);
            dBodySetQuaternion(frame, q);
        }
        ride_view v;
        v.speed = r.speed;
        v.lean = r.lean;
        v.front_touch = v.rear_touch = true;
        v.dab_limit = b->params.max_dab_speed;
        clear_forces();
        EXPECT_EQ(dab_forces(*b, v), r.applied) << r.what;
        vec3 force = load(dBodyGetForce(frame));
        vec3 expected;
        if (r.tilt != 0)
            expected = {0, std::fabs(r.push), 0};
        else
            expected = vec3{0, std::fabs(r.push) / 8, 0} + body_axis(frame, 0) * r.push;
        EXPECT_NEAR(length(force - expected), 0, 1e-6) << r.what << ": " << force.x << " " << force.y;
    }
}

// Lean +1 moves the rider's weight back, -1 forward; sit lowers the rider.
TEST_F(laws, the_rider_springs_move_the_rider_the_way_the_controls_say)
{
    auto settle = [&](float lean, float dab) {
        stand();
        b->params.auto_dab = false;
        float controls[bike_input_count] = {};
        controls[int(bike_input::lean)] = lean;
        controls[int(bike_input::dab)] = dab;
        for (int i = 0; i < tic_rate / 2; i++) {
            bike_set_controls(*b, controls);
            bikes_tic(*w);
        }
        EXPECT_FALSE(bike_crashed(*b));
        dBodyID frame = b->body[int(bike_part::frame)];
        vec3 delta = part_position(*b, bike_part::rider) - seat_point(*b);
        return vec3{0, dot(delta, body_axis(frame, 1)), dot(delta, body_axis(frame, 2))};
    };
    vec3 neutral = settle(0, 0), back = settle(1, 0), forward = settle(-1, 0), sitting = settle(0, 1);
    EXPECT_GT(back.z, neutral.z + 0.2);    // the frame's +z is backwards
    EXPECT_LT(forward.z, neutral.z - 0.2);
    EXPECT_LT(sitting.y, neutral.y - 0.2); // half a foot lower
}

TEST_F(laws, arcade_steering_holds_a_lean_unless_high_in_the_air)
{
    struct row {
        double height, vy; // of the frame above flat ground, ft and ft/s
        bool high;
    };
    // High when the frame's rest height (1.98) is at most y + vy - 16 - ground.
    const row rows[] = {{20, 0, true}, {17.5, 0, false}, {10, 10, true}, {30, -20, false}};
    dBodyID frame = b->body[int(bike_part::frame)];
    for (const row& r : rows) {
        stand();
        b->params.arcade = true;
        b->controls.steer = 0.5f;
        vec3 at = body_position(frame);
        bike_translate(*b, 0, r.height - at.y, 0);
        dBodySetLinearVel(frame, 0, r.vy, 0);
        ride_view v = ride_view_of(*b);
        v.front_touch = v.rear_touch = false;
        clear_forces();
        int joints = dBodyGetNumJoints(frame);
        arcade_steering(*b, v);
        // Low down a motor rolls the frame towards the lean; high up only the bar turns.
        EXPECT_EQ(dBodyGetNumJoints(frame) == joints, r.high) << r.height << " " << r.vy;
        if (r.high) {
            EXPECT_NEAR(applied_steer_torque(), 1.5 * (-50 * v.steering + 0.5 * 75 * b->params.direct_steering), 1e-6);
        }
    }
}

TEST_F(laws, an_arcade_crash_runs_its_course_and_the_rider_gets_back_on)
{
    b->params.arcade = true;
    // Dropped upside down from a few feet: the rider lands head first.
    bike_reset(*b);
    bike_rotate(*b, 0, 0, 1, pi);
    vec3 at = part_position(*b, bike_part::frame);
    bike_translate(*b, 128 - at.x, 6 - at.y, 128 - at.z);
    int crashed_at = -1, tics = 0;
    for (; tics < 40 * tic_rate; tics++) {
        bikes_tic(*w);
        if (bike_crashed(*b) && crashed_at < 0)
            crashed_at = tics;
        if (crashed_at >= 0 && !bike_crashed(*b))
            break;
    }
    ASSERT_GE(crashed_at, 0) << "no crash";
    EXPECT_FALSE(bike_crashed(*b)) << "still down after 40 s";
    EXPECT_GE(tics - crashed_at, 512);
    EXPECT_EQ(dJointGetBody(b->joint[int(bike_joint::rider_mount)], 0), b->body[int(bike_part::rider)]);
}

TEST_F(laws, slip_law_2_reads_the_curve_at_the_slide_without_the_spin)
{
    struct row {
        const char* what;
        vec3 velocity; // of the wheel's centre
        double tread;  // ft/s the tread moves backwards against the centre (spin)
        double law_1, law_2;
    };
    const row rows[] = {
        {"spinning in place", {0, 0, 0}, 10, 10, 0},
        {"sliding sideways", {5, 0, 0}, 0, 5, 5},
        {"locked, skidding forwards", {0, 0, -10}, 0, 10, 10},
        {"spinning up while rolling back", {0, 0, 3}, 10, 13, 3},
        {"spinning faster than it goes", {0, 0, -3}, 10, 7, -3},
        {"rolling without slip", {0, 0, -10}, 10, 0, 0},
    };
    wheel_contact& c = b->wheels[0];
    dBodyID wheel = c.wheel;
    double radius = c.tyre_radius + c.tube_radius;
    for (const row& r : rows) {
        vec3 centre = body_position(wheel);
        vec3 contact = centre - vec3{0, radius, 0};
        store(contact, c.position);
        const dQuaternion upright = {1, 0, 0, 0};
        dBodySetQuaternion(wheel, upright);
        dBodySetLinearVel(wheel, r.velocity.x, r.velocity.y, r.velocity.z);
        // Spin about the axle (x): the tread's point at the bottom moves +z by tread.
        dBodySetAngularVel(wheel, -r.tread / radius, 0, 0);
        vec3 slip = body_point_velocity(wheel, contact);
        EXPECT_NEAR(tyre_sliding_speed(c, 1, slip), r.law_1, 1e-9) << r.what;
        EXPECT_NEAR(tyre_sliding_speed(c, 2, slip), r.law_2, 1e-9) << r.what;
        EXPECT_NEAR(tyre_sliding_speed(c, 0, slip), r.law_1, 1e-9) << r.what;
    }
}

// Counts the contact joints on a bike's bodies.
int contact_joints(const bike& x)
{
    int n = 0;
    for (dBodyID body : x.body)
        for (int i = 0; i < dBodyGetNumJoints(body); i++)
            n += dJointGetType(dBodyGetJoint(body, i)) == dJointTypeContact;
    return n;
}

TEST_F(laws, bikes_meet_by_joints_first_then_by_forces_with_the_spring_capped)
{
    // Three bikes whose frames are each one sphere of a spring far too stiff.
    shape_sphere stiff = {{0, 0, 0}, 1, 0.5f, 1e9f, 0};
    shape one = {&stiff, 1, 1};
    bike* a = b;
    bike* m = yz250f(1);
    bike* c = yz250f(2);
    ASSERT_TRUE(m && c);
    double xs[] = {100, 101, 102}; // each frame 1 ft into the next
    bike* bikes[] = {a, m, c};
    for (int k = 0; k < 3; k++) {
        bike& x = *bikes[k];
        bike_reset(x);
        bike_translate(x, xs[k], 50, 100);
        for (const shape*& s : x.shapes)
            s = nullptr;
        x.shapes[int(bike_part::frame)] = &one;
    }
    dJointGroupEmpty(w->contacts);
    for (bike* x : bikes)
        for (dBodyID body : x->body)
            dBodySetForce(body, 0, 0, 0);
    ASSERT_EQ(contact_joints(*a) + contact_joints(*m), 0);
    EXPECT_EQ(bike_collide(*a, *m, false), unsigned(part_bit_frame));
    EXPECT_EQ(contact_joints(*a), 1); // the first meeting of the tic: one joint
    EXPECT_EQ(contact_joints(*m), 1);
    // The joint's spring is capped at 2500 lbf for the 1 ft of depth: one
    // step moves the frames apart at a few ft/s, not at the 128 ft/s of a
    // contact stiff enough to undo the whole foot in one step.
    physics_world_step(*w);
    double apart = body_velocity(m->body[int(bike_part::frame)]).x - body_velocity(a->body[int(bike_part::frame)]).x;
    EXPECT_GT(apart, 0.5);
    EXPECT_LT(apart, 10);
    // Later in the same tic the middle bike, which has met one already,
    // meets the third by forces, no joint; the penalty force is at most 1000 lbf.
    EXPECT_EQ(bike_collide(*c, *m, false), unsigned(part_bit_frame));
    EXPECT_EQ(contact_joints(*c), 0);
    vec3 push = load(dBodyGetForce(c->body[int(bike_part::frame)]));
    EXPECT_NEAR(push.x, 1000, 1e-6); // away from m, along +x
    EXPECT_NEAR(load(dBodyGetForce(m->body[int(bike_part::frame)])).x, -1000, 1e-6);
    for (bike* x : bikes)
        for (const shape*& s : x->shapes)
            s = nullptr; // the stack shape goes before the bikes do
}

} // namespace
