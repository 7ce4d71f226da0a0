#include "bike/bike_internal.h"
#include "bike/engine.h"
#include "bike/rider.h"
#include "bike_fixture.h"

namespace {

constexpr double to_rad_s = 1 / rad_per_s_to_rpm;

struct engine_world : bike_world {
    bike* b = nullptr;
    void SetUp() override
    {
        bike_world::SetUp();
        b = yz250f();
        ASSERT_TRUE(b);
        ASSERT_TRUE(bike_place_at_gate(*b, 128, 128, 0, rider_role::local));
    }
    double rear_wheel_torque_x()
    {
        dBodyID wheel = b->body[int(bike_part::rear_wheel)];
        return unrotate(body_rotation(wheel), load(dBodyGetTorque(wheel))).x;
    }
    void clear_torques()
    {
        for (dBodyID body : b->body)
            dBodySetTorque(body, 0, 0, 0);
    }
};

TEST_F(engine_world, torque_curves_blend_by_throttle_and_end_at_the_last_point)
{
    b->engine_speed = 9000 * to_rad_s;
    b->controls.throttle = 1;
    EXPECT_NEAR(engine_torque(*b), 19.35, 1e-4);
    b->controls.throttle = 0.5f;
    EXPECT_NEAR(engine_torque(*b), -8 + 0.5 * (19.35 + 8), 1e-4);
    b->engine_speed = 30000 * to_rad_s;
    b->controls.throttle = 1;
    EXPECT_NEAR(engine_torque(*b), b->m->torque_open[torque_points - 1], 1e-6);
    b->engine_speed = NAN;
    EXPECT_TRUE(std::isfinite(engine_torque(*b)));
}

TEST_F(engine_world, a_held_shift_shifts_once_and_the_ends_hold)
{
    struct step {
        int request;
        int gear_after;
    };
    // yz250f(2017) has five gears (0..4).
    const step steps[] = {{1, 1}, {1, 1}, {0, 1}, {1, 2}, {0, 2}, {1, 3}, {0, 3}, {1, 4}, {0, 4},
                          {1, 4}, {0, 4}, {-1, 3}, {-1, 3}, {0, 3}, {-1, 2}, {0, 2}, {-1, 1}, {0, 1},
                          {-1, 0}, {0, 0}, {-1, 0}, {7, 0}};
    for (const step& s : steps) {
        bike_shift(*b, s.request);
        EXPECT_EQ(b->gear, s.gear_after) << "request " << s.request;
    }
    bike_crash(*b);
    bike_shift(*b, 1);
    EXPECT_EQ(b->gear, 0);
}

TEST_F(engine_world, a_pulled_clutch_passes_nothing_and_the_automatic_clutch_ramps_in)
{
    b->params.auto_shift = false;
    struct row {
        double rpm;
        float engagement;
        double share; // of the driveline torque that reaches the wheel: c^2
    };
    // From 5000 rpm the automatic clutch closes over 2000 rpm.
    const row rows[] = {{9000, 0, 0}, {6000, 1, 0.25}, {7000, 1, 1}, {4000, 1, 0}};
    for (const row& r : rows) {
        // The wheel stands still and the spring is slack: the driveline's
        // damping alone, at most 500 lbf ft.
        double td = std::fmin(r.rpm * to_rad_s * b->m->driveline_damping, 500);
        clear_torques();
        b->engine_speed = r.rpm * to_rad_s;
        b->crank_angle = dJointGetHingeAngle(b->joint[int(bike_joint::rear_axle)]);
        b->controls.clutch = r.engagement;
        engine_update(*b);
        EXPECT_NEAR(rear_wheel_torque_x(), -td * r.share, 1e-6) << r.rpm;
    }
}

TEST_F(engine_world, antilock_and_the_stoppie_rule_release_the_front_brake)
{
    dJointID front = b->joint[int(bike_joint::front_axle)];
    b->controls.front_brake = 1;
    wheel_contact& fw = b->wheels[0];
    wheel_contact& rw = b->wheels[1];
    struct row {
        double front_depth, rear_depth, slip;
        double torque;
    };
    const row rows[] = {
        {0.1, 0.1, 1, 250},  // gripping
        {0.1, 0.1, 2.5, 0},  // sliding: antilock lets go
        {0, 0.1, 2.5, 250},  // in the air the slip means nothing
        {0.1, 0, 0, 0},      // rear wheel up: no stoppies
    };
    for (const row& r : rows) {
        fw.depth = r.front_depth;
        rw.depth = r.rear_depth;
        fw.slip[0] = r.slip;
        engine_update(*b);
        EXPECT_DOUBLE_EQ(dJointGetHingeParam(front, dParamFMax), r.torque);
    }
}

TEST_F(engine_world, the_wheelie_aid_cuts_drive_while_the_front_is_up)
{
    b->params.stop_wheelies = stop_wheelies_mode::yes;
    b->engine_speed = 9000 * to_rad_s;
    b->controls.throttle = 1;
    b->wheels[0].depth = 0;
    b->wheels[1].depth = 0.1;
    EXPECT_LE(engine_torque(*b), 0);
    dBodySetAngularVel(b->body[0], -1, 0, 0); // the nose already drops
    EXPECT_NEAR(engine_torque(*b), 19.35, 1e-4);
}

TEST_F(engine_world, automatic_shifting_follows_the_rear_wheel)
{
    b->params.auto_shift = true;
    dJointID swingarm = b->joint[int(bike_joint::swingarm_joint)];
    run(0.5); // settle: the swingarm carries load
    ASSERT_LT(dJointGetHingeAngle(swingarm), -0.01);
    b->gear = 1;
    // A rear wheel spinning for 14 000 rpm in second gear: up at the next
    // multiple of 32 tics.
    double rate = 14000 / (bike_total_ratio(*b) * rad_per_s_to_rpm);
    dBodySetAngularVel(b->body[int(bike_part::rear_wheel)], -rate, 0, 0);
    w->race_tic = 64;
    b->controls.clutch = 0;
    engine_update(*b);
    EXPECT_EQ(b->gear, 2);
    dBodySetAngularVel(b->body[int(bike_part::rear_wheel)], 0, 0, 0);
    w->race_tic = 65; // not a shifting tic
    engine_update(*b);
    EXPECT_EQ(b->gear, 2);
    w->race_tic = 96;
    engine_update(*b);
    EXPECT_EQ(b->gear, 1);
    engine_update(*b);
    EXPECT_EQ(b->gear, 0); // from second straight to first
}

} // namespace
