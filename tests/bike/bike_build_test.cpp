/*
 * Builds bikes in the bike_world fixture and checks what the build leaves in the physics world:
 * body masses and mass centres, joint kinds, bodies, axes and stops, slot handling, reset,
 * rotation, presence and ground placement. body_mass and hinge_axis read values back from the
 * physics bodies and joints, so each test compares the built bike against the bike_model fields it
 * came from. Each test gets a fresh world on flat ground from the fixture, and shape_ground
 * reshapes the heights before a bike is placed.
 */
#include <cstring>

#include "bike/bike_internal.h"
#include "bike/rider.h"
#include "bike_fixture.h"
#include "platform/messages.h"

namespace {

// Reads the mass the physics body for part p actually carries, so tests can compare it with the
// catalogue figures the build spread over the bodies.
double body_mass(const bike& b, bike_part p)
{
    dMass m;
    dBodyGetMass(b.body[int(p)], &m);
    return m.mass;
}

// Slider and hinge joints keep their axis behind different getters, so the joint's type picks the
// getter; any joint that is not a slider is read as a hinge.
void hinge_axis(const bike& b, bike_joint j, double out[3])
{
    dVector3 a;
    dJointGetType(b.joint[int(j)]) == dJointTypeSlider ? dJointGetSliderAxis(b.joint[int(j)], a)
                                                        : dJointGetHingeAxis(b.joint[int(j)], a);
    for (int k = 0; k < 3; k++)
        out[k] = a[k];
}

TEST_F(bike_world, a_yz250f_has_the_catalogue_bodies_masses_and_joints)
{
    bike* b = yz250f();
    ASSERT_TRUE(b);
    const bike_model& m = *b->m;
    EXPECT_STREQ(m.name, "yz250f(2017)");

    // Rest positions, and every mass centred on its body.
    double at[3];
    bike_part_position(*b, bike_part::frame, at);
    EXPECT_DOUBLE_EQ(at[1], m.frame_position[1]);
    bike_part_position(*b, bike_part::swingarm, at);
    EXPECT_DOUBLE_EQ(at[2], m.swingarm_position[2]);
    // Every body's mass centre sits at the body's own origin, so a build step that left an offset
    // would show here.
    for (dBodyID body : b->body) {
        dMass mass;
        dBodyGetMass(body, &mass);
        EXPECT_NEAR(mass.c[0], 0, 1e-12);
        EXPECT_NEAR(mass.c[1], 0, 1e-12);
        EXPECT_NEAR(mass.c[2], 0, 1e-12);
    }

    // Masses: the rider's third on the rider body, the rest on the frame.
    double rider = m.rider_mass;
    // The rider is split 67/33 between frame and rider body: with a rider_mass of 4.6875 the frame
    // gains 3.140625 and the rider body gets 1.546875.
    EXPECT_NEAR(body_mass(*b, bike_part::frame), m.frame_mass + rider * 0.67, 1e-6);
    EXPECT_NEAR(body_mass(*b, bike_part::rider), rider * 0.33, 1e-6);
    EXPECT_NEAR(body_mass(*b, bike_part::front_wheel), m.front_wheel.hub_mass + m.front_wheel.tyre_mass, 1e-6);
    EXPECT_NEAR(body_mass(*b, bike_part::fork_upper), m.fork_mass, 1e-6);
    // The swingarm body carries the mass of both arms.
    EXPECT_NEAR(body_mass(*b, bike_part::swingarm), 2 * m.swingarm_arm_mass, 1e-6);
    double sum = 0;
    for (int p = 0; p < bike_part_count; p++)
        sum += body_mass(*b, bike_part(p));
    // total_mass must equal the sum over every part, so a part whose mass is not counted into the
    // total fails here.
    EXPECT_NEAR(b->total_mass, sum, 1e-9);

    // Joint kinds, bodies and axes.
    EXPECT_EQ(dJointGetType(b->joint[int(bike_joint::front_axle)]), dJointTypeHinge);
    EXPECT_EQ(dJointGetType(b->joint[int(bike_joint::fork_slider)]), dJointTypeSlider);
    EXPECT_EQ(dJointGetType(b->joint[int(bike_joint::rider_mount)]), dJointTypeHinge2);
    EXPECT_EQ(dJointGetBody(b->joint[int(bike_joint::steering_head)], 0), b->body[int(bike_part::fork_upper)]);
    EXPECT_EQ(dJointGetBody(b->joint[int(bike_joint::steering_head)], 1), b->body[int(bike_part::frame)]);
    double axis[3];
    hinge_axis(*b, bike_joint::rear_axle, axis);
    EXPECT_DOUBLE_EQ(axis[0], 1);
    hinge_axis(*b, bike_joint::steering_head, axis);
    // The steering head axis is the unit vector from the lower to the upper fork position in the
    // y-z plane, normalised by hypot.
    double fy = m.fork_upper_position[1] - m.fork_lower_position[1], fz = m.fork_upper_position[2] - m.fork_lower_position[2];
    EXPECT_NEAR(axis[1], fy / std::hypot(fy, fz), 1e-6);
    EXPECT_NEAR(axis[2], fz / std::hypot(fy, fz), 1e-6);
    hinge_axis(*b, bike_joint::fork_slider, axis);
    // The fork slides along that same steering direction.
    EXPECT_NEAR(axis[2], fz / std::hypot(fy, fz), 1e-6);
    // Lower stops are the negated limits: minus the swingarm's max angle, minus the fork's travel.
    EXPECT_NEAR(dJointGetHingeParam(b->joint[int(bike_joint::swingarm_joint)], dParamLoStop), -m.swingarm_max_angle,
                1e-6);
    EXPECT_NEAR(dJointGetSliderParam(b->joint[int(bike_joint::fork_slider)], dParamLoStop), -m.fork_travel, 1e-6);
    // Every collision shape slot holds a loaded shape with at least one element.
    for (const shape* s : b->shapes)
        EXPECT_TRUE(s && s->count > 0);
}

TEST_F(bike_world, slots_and_models_out_of_range_are_refused)
{
    EXPECT_EQ(bike_find_and_create(*w, "yz250f(2017)", bike_slot_none, ""), nullptr);
    EXPECT_EQ(bike_create(*w, -1, 0, ""), nullptr);
    // A model index equal to bike_model_count is one past the catalogue and is refused.
    EXPECT_EQ(bike_create(*w, 3, bike_model_count, ""), nullptr);
    ASSERT_TRUE(yz250f(5));
    // While slot 5 holds a bike a second create there returns null; once it is destroyed the slot
    // can be filled again.
    EXPECT_EQ(yz250f(5), nullptr); // the slot is taken
    EXPECT_TRUE(world_bike(*w, 5));
    bike_destroy(*world_bike(*w, 5));
    EXPECT_EQ(world_bike(*w, 5), nullptr);
    EXPECT_TRUE(yz250f(5));
}

// Disturbs pose, velocity, gear, crash state and presence, then expects bike_reset to undo all of
// them.
TEST_F(bike_world, reset_puts_every_body_back_at_rest_with_the_rider_on)
{
    bike* b = yz250f();
    bike_rotate(*b, 0, 1, 0, 1.0);
    bike_translate(*b, 10, 3, 10);
    dBodySetLinearVel(b->body[int(bike_part::rear_wheel)], 3, 4, 5);
    b->gear = 3;
    b->crash_timer = 100;
    bike_crash(*b);
    bike_set_presence(*b, 0);
    bike_reset(*b);
    for (int p = 0; p < bike_part_count; p++) {
        double v[3];
        bike_part_velocity(*b, bike_part(p), v);
        EXPECT_EQ(v[0] + v[1] + v[2], 0);
        EXPECT_TRUE(dBodyIsEnabled(b->body[p]));
    }
    // The rider body back at its model rest height and attached as body 0 of the rider mount means
    // the rider is on again.
    EXPECT_EQ(part_y(*b, bike_part::rider), b->m->rider_position[1]);
    EXPECT_EQ(b->gear, 0);
    EXPECT_FALSE(bike_crashed(*b));
    EXPECT_EQ(dJointGetBody(b->joint[int(bike_joint::rider_mount)], 0), b->body[int(bike_part::rider)]);
    EXPECT_EQ(b->presence, 1);
}

TEST_F(bike_world, rotate_turns_positions_about_the_origin)
{
    bike* b = yz250f();
    bike_rotate(*b, 0, 1, 0, M_PI / 2);
    double at[3], x_axis[3];
    bike_part_position(*b, bike_part::rear_wheel, at);
    // (0, y, 6) turned a quarter about y lands at (6, y, 0).
    EXPECT_NEAR(at[0], b->m->rear_wheel.centre[2], 1e-9);
    EXPECT_NEAR(at[2], 0, 1e-9);
    bike_part_axis(*b, bike_part::frame, 0, x_axis);
    EXPECT_NEAR(x_axis[2], -1, 1e-9);
}

TEST_F(bike_world, presence_decides_whether_the_bodies_move)
{
    bike* b = yz250f();
    // A replayed rider is placed with presence 0 and disabled bodies, so half a second of stepping
    // leaves the frame's height exactly unchanged.
    ASSERT_TRUE(bike_place_at_gate(*b, 100, 100, 0, rider_role::replayed));
    EXPECT_EQ(b->presence, 0);
    EXPECT_FALSE(dBodyIsEnabled(b->body[0]));
    double before = part_y(*b, bike_part::frame);
    run(0.5);
    EXPECT_EQ(part_y(*b, bike_part::frame), before);
    // A presence of 7 reads back as 1 and re-enables the bodies.
    bike_set_presence(*b, 7);
    EXPECT_EQ(b->presence, 1);
    EXPECT_TRUE(dBodyIsEnabled(b->body[0]));
}

TEST_F(bike_world, placement_stands_the_bike_on_the_ground)
{
    shape_ground([](double x, double z) { return 0.05 * x + 0.02 * z + 3; });
    bike* b = yz250f();
    ASSERT_TRUE(bike_place_at_gate(*b, 100, 120, 0.7, rider_role::local));
    // Placed on the sloped ground, the bike starts with no ground contacts.
    EXPECT_FALSE(bike_ground_contacts_run(*b, true));
    // Sinking it 0.6 ft makes bike_drop_to_ground bring it back up to the surface.
    bike_translate(*b, 0, -0.6, 0);
    ASSERT_TRUE(bike_drop_to_ground(*b));
    // The lowest tyre point ends within 1/8 ft of the ground.
    double nearest = 1e9;
    for (const wheel_contact& c : b->wheels) {
        double centre[3];
        const dReal* p = dBodyGetPosition(c.wheel);
        for (int k = 0; k < 3; k++)
            centre[k] = p[k];
        // The gap is the wheel centre's height less tyre and tube radius less the terrain height
        // under the centre; the tolerance is 1/8 ft plus 0.01.
        double gap = centre[1] - (c.tyre_radius + c.tube_radius) -
                     terrain_height(ground, float(centre[0]), float(centre[2]));
        nearest = std::fmin(nearest, gap);
    }
    EXPECT_LE(std::fabs(nearest), 0.125 + 0.01);
    double heading[3];
    bike_part_axis(*b, bike_part::frame, 2, heading);
    // A gate heading of 0.7 rad puts sin 0.7 of the frame's forward axis on x.
    EXPECT_NEAR(heading[0], std::sin(0.7), 1e-9);
}

TEST_F(bike_world, placement_under_a_wall_gives_up_and_leaves_no_contacts)
{
    // Ground 1000 ft up everywhere but a 1 ft pit: the bike never clears it.
    shape_ground([](double x, double z) { return (std::fabs(x - 100) < 1 && std::fabs(z - 100) < 1) ? 0 : 1000; });
    messages_clear();
    bike* b = yz250f();
    EXPECT_FALSE(bike_place_at_gate(*b, 100, 100, 0, rider_role::local));
    EXPECT_NE(strstr(message_line(0), "Can't place bike 0"), nullptr);
    // Only the bike's own joints are attached: no contact joint of any try is left.
    EXPECT_EQ(dBodyGetNumJoints(b->body[int(bike_part::frame)]), 3);
    EXPECT_EQ(dBodyGetNumJoints(b->body[int(bike_part::front_wheel)]), 1);
}

} // namespace
