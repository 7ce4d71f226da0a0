#include "bike/bike_internal.h"
#include "bike/rider.h"
#include "bike_fixture.h"

namespace {

struct rider_world : bike_world {
    bike* b = nullptr;
    void SetUp() override
    {
        bike_world::SetUp();
        b = yz250f();
        ASSERT_TRUE(b);
        ASSERT_TRUE(bike_place_at_gate(*b, 128, 128, 0, rider_role::local));
        run(1); // settled, the velocity ring filled
    }
    void rider_moves(double vz)
    {
        dBodySetLinearVel(b->body[int(bike_part::rider)], 0, 0, vz);
    }
};

TEST_F(rider_world, a_rider_thrown_against_the_bike_crashes_unless_protected)
{
    struct row {
        double relative;  // ft/s of the rider body against the frame
        float collision;  // the collision timer
        bool arcade;
        bool long_jump;   // landed this tic after 0.7 s in the air
        bool crashes;
    };
    const row rows[] = {
        {47, 0, false, false, true},   // above 31 x 1.5
        {40, 0, false, false, false},
        {47, -10, false, false, false}, // crash protection
        {40, 0, false, true, true},    // right after a long jump the limit is 31
        {100, 0, true, false, false},  // arcade physics has no impact crashes
    };
    for (const row& r : rows) {
        bike_reset(*b);
        ASSERT_TRUE(bike_place_at_gate(*b, 128, 128, 0, rider_role::local));
        run(0.25);
        b->collision_timer = r.collision;
        b->params.arcade = r.arcade;
        if (r.long_jump) {
            b->takeoff_tic = w->race_tic - 90;
            b->landing_tic = w->race_tic;
        }
        rider_moves(-r.relative);
        // The same velocity the tics before, so that only the speed counts, not the jolt.
        for (auto& v : b->rider_velocity)
            v[2] = -r.relative;
        bike_update(*b);
        EXPECT_EQ(bike_crashed(*b), r.crashes) << r.relative << " " << r.collision;
    }
}

TEST_F(rider_world, a_crashed_rider_lies_still_four_seconds_then_gets_back_on)
{
    b->params.arcade = false;
    bike_crash(*b);
    EXPECT_EQ(b->crash_timer, 512);
    EXPECT_EQ(b->crash_count, 1);
    EXPECT_EQ(dJointGetBody(b->joint[int(bike_joint::rider_mount)], 0), nullptr);
    float throttle[bike_input_count] = {0, 1, 0, 0, 0, 0, 1, 1, 1};
    bike_set_controls(*b, throttle);
    EXPECT_EQ(b->input.throttle, 0);
    EXPECT_EQ(b->input.dab, 0);
    int tics = 0;
    while (bike_crashed(*b) && tics < 30 * tic_rate) {
        bikes_tic(*w);
        tics++;
    }
    EXPECT_FALSE(bike_crashed(*b));
    EXPECT_GE(tics, 512);
    EXPECT_EQ(dJointGetBody(b->joint[int(bike_joint::rider_mount)], 0), b->body[int(bike_part::rider)]);
    EXPECT_LT(length(part_position(*b, bike_part::rider) - seat_point(*b)), 0.5);
    run(1);
    EXPECT_FALSE(bike_crashed(*b));
    EXPECT_TRUE(bike_state_finite(*b));
}

TEST_F(rider_world, controls_are_clamped_and_the_clutch_eases_in)
{
    float v[bike_input_count] = {3, 2, -1, 0.5f, 0, 1, 0, 0, -4};
    bike_set_controls(*b, v);
    EXPECT_EQ(b->input.steer, 1);
    EXPECT_EQ(b->input.throttle, 1);
    EXPECT_EQ(b->input.front_brake, 0);
    EXPECT_EQ(b->input.lean, -1);
    EXPECT_EQ(b->input.clutch, 0); // the lever pulled disengages at once
    v[int(bike_input::clutch)] = 0;
    for (int i = 1; i <= 4; i++) {
        bike_set_controls(*b, v);
        EXPECT_FLOAT_EQ(b->input.clutch, i / 32.0f);
    }
    v[int(bike_input::clutch)] = 0.4375f; // half engaged as a target
    for (int i = 0; i < 40; i++)
        bike_set_controls(*b, v);
    EXPECT_FLOAT_EQ(b->input.clutch, 0.5f);

    v[int(bike_input::throttle)] = NAN;
    bike_set_controls(*b, v);
    EXPECT_EQ(b->input.throttle, 0);
    EXPECT_TRUE(b->bad_control_logged);
    run(0.25);
    EXPECT_TRUE(bike_state_finite(*b));
}

TEST_F(rider_world, the_lock_narrows_with_speed_and_grip)
{
    b->params.restricted_lock = float(M_PI / 180);
    ground.surfaces[0].friction_coef[0] = 0.5f;
    EXPECT_NEAR(steering_lock(*b, 100), 2 * M_PI / 180, 1e-6);
    EXPECT_NEAR(steering_lock(*b, 5), M_PI / 4, 1e-9);
    EXPECT_NEAR(steering_lock(*b, -20), M_PI / 4, 1e-9); // rolling back counts as slow
    ground.surfaces[0].friction_coef[0] = 0;             // no grip at all: never beyond 1/8's lock
    EXPECT_NEAR(steering_lock(*b, 100), 8 * M_PI / 180, 1e-6);
}

TEST_F(rider_world, holding_back_up_walks_the_bike_backwards_in_pulses)
{
    b->params.auto_dab = true;
    w->drop_tic = -1000; // the race is on
    float back[bike_input_count] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
    double start = body_position(b->body[0]).z;
    double fastest = 0, slowest = 1e9;
    for (int i = 0; i < 3 * tic_rate; i++) {
        bike_set_controls(*b, back);
        bikes_tic(*w);
        if (i > tic_rate) {
            double vz = body_velocity(b->body[0]).z;
            fastest = std::fmax(fastest, vz);
            slowest = std::fmin(slowest, vz);
        }
    }
    EXPECT_GT(body_position(b->body[0]).z, start + 2); // facing -z, backwards is +z
    EXPECT_GT(fastest, 2);
    EXPECT_LT(slowest, 1); // a pulse a second, not a steady push
    EXPECT_FALSE(bike_crashed(*b));
}

TEST_F(rider_world, a_slow_bike_turns_towards_the_race_target)
{
    b->params.auto_dab = true;
    b->params.auto_align = true;
    static double target[3];
    target[0] = 200;
    target[1] = 0;
    target[2] = 128;
    w->race.realign_target = [](const bike&, void*, double out[3]) {
        for (int k = 0; k < 3; k++)
            out[k] = target[k];
        return true;
    };
    run(2);
    // The bike faced -z; the target lies to its right (+x): it turned that way.
    vec3 forward = -body_axis(b->body[0], 2);
    EXPECT_GT(forward.x, 0.5);
    EXPECT_FALSE(bike_crashed(*b));

    w->race.realign_target = nullptr; // no target: nothing turns the bike
    vec3 before = -body_axis(b->body[0], 2);
    run(1);
    EXPECT_NEAR(dot(before, -body_axis(b->body[0], 2)), 1, 0.05);
}

} // namespace
