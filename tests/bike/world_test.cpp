/*
 * Runs whole bikes through the simulated world of the bike_world fixture and checks landings,
 * sliding, bike-on-bike and statue contacts, repeatability and recovery from a non-finite body.
 * Each test places its bikes with bike_place_at_gate before moving or turning them, steps the
 * world with bikes_tic or run, and then reads body motion, clearances and contact tics. The
 * helpers reduce a bike to its fastest body speed, flatten its body state into numbers for bitwise
 * comparison, and measure how deep one bike's frame spheres reach into another's.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "bike/bike_internal.h"
#include "bike/bike_state.h"
#include "bike/ground_effects.h"
#include "bike_fixture.h"

namespace {

// Largest linear speed over the bike's bodies; starting from 0 keeps the result non-negative.
double fastest_body(const bike& b)
{
    double fastest = 0;
    for (dBodyID body : b.body)
        fastest = std::fmax(fastest, length(body_velocity(body)));
    return fastest;
}

// Per body: position, velocity and angular velocity, three numbers each, then the four quaternion
// components. The order is fixed so two runs line up number for number.
std::vector<double> every_number(const bike& b)
{
    std::vector<double> out;
    for (dBodyID body : b.body) {
        for (vec3 v : {body_position(body), body_velocity(body), body_angular(body)})
            out.insert(out.end(), {v.x, v.y, v.z});
        const dReal* q = dBodyGetQuaternion(body);
        out.insert(out.end(), q, q + 4);
    }
    return out;
}

// How deep a frame sphere of a reaches into a part sphere of b, ft; 0 when
// none touches.
double frame_overlap(const bike& a, const bike& b)
{
    const shape* frame = a.shapes[int(bike_part::frame)];
    // Starting at 0 means pairs that are apart, whose reach is negative, never show.
    double deepest = 0;
    for (int i = 0; i < frame->count; i++) {
        vec3 c = body_point(a.body[int(bike_part::frame)], load(frame->spheres[i].centre));
        for (int p = 0; p < bike_part_count; p++)
            for (int j = 0; b.shapes[p] && j < b.shapes[p]->count; j++) {
                const shape_sphere& s = b.shapes[p]->spheres[j];
                // The sum of the radii minus the distance between centres. Radii 0.5 and 0.5 with
                // centres 0.8 ft apart give a reach of 0.2 ft.
                double reach = frame->spheres[i].radius + s.radius - length(body_point(b.body[p], load(s.centre)) - c);
                deepest = std::fmax(deepest, reach);
            }
    }
    return deepest;
}

TEST_F(bike_world, a_dropped_bike_comes_to_rest_on_flat_ground)
{
    bike* b = yz250f();
    ASSERT_TRUE(bike_place_at_gate(*b, 128, 128, 0, rider_role::local));
    // Lifted 3 ft after placing, so the bike falls onto the ground.
    bike_translate(*b, 0, 3, 0);
    double worst = 1e9, worst_tyre = 1e9;
    // Five seconds of tics; the lowest clearance of any collision sphere and of any tyre is kept
    // over the whole fall.
    for (int i = 0; i < 5 * tic_rate; i++) {
        bikes_tic(*w);
        worst = std::fmin(worst, bike_shape_clearance(*b));
        worst_tyre = std::fmin(worst_tyre, bike_tyre_clearance(*b));
    }
    ASSERT_TRUE(bike_state_finite(*b));
    // Soft contacts give a little; nothing passes through.
    EXPECT_GT(worst, -0.2);
    EXPECT_GT(bike_shape_clearance(*b), -0.1);
    // A tyre may press in, but by less than its tube's radius.
    EXPECT_GT(worst_tyre, -b->wheels[0].tube_radius);
    EXPECT_LT(fastest_body(*b), 0.05);
    // At rest at least one wheel is still pressed into the ground.
    EXPECT_TRUE(b->wheels[0].depth > 0 || b->wheels[1].depth > 0);
}

TEST_F(bike_world, a_wheel_in_the_air_reads_no_force_so_the_landing_pushes_with_its_own)
{
    bike* b = yz250f();
    ASSERT_TRUE(bike_place_at_gate(*b, 128, 128, 0, rider_role::local));
    run(2);
    // The rear wheel's force at rest, after two seconds of settling, to compare with the
    // landing's.
    wheel_sample rest = bike_wheel_sample(*b, 1);
    ASSERT_TRUE(rest.touching);
    ASSERT_GT(std::fabs(rest.force[1]), 10) << "the rear wheel carries the bike";
    bike_translate(*b, 0, 3, 0);
    int in_air = 0;
    bool landed = false;
    // Steps until the rear wheel touches again or two seconds pass, counting the tics in the air.
    for (int i = 0; i < 2 * tic_rate && !landed; i++) {
        bikes_tic(*w);
        wheel_sample s = bike_wheel_sample(*b, 1);
        landed = s.touching;
        if (landed) {
            EXPECT_NE(s.force[1], rest.force[1]) << "measured in the landing's step";
        } else {
            in_air++;
            // In the air every component of the force must be exactly zero.
            EXPECT_EQ(s.force[0], 0);
            EXPECT_EQ(s.force[1], 0) << "no joint, no force: not the take-off's";
            EXPECT_EQ(s.force[2], 0);
        }
    }
    EXPECT_GT(in_air, 10);
    EXPECT_TRUE(landed);
}

TEST_F(bike_world, a_bike_on_a_twenty_degree_slope_goes_downhill_not_through)
{
    double slope = std::tan(20 * M_PI / 180);
    // Height falls by tan 20° for each foot towards +z, so the slope runs downhill in that
    // direction.
    shape_ground([&](double, double z) { return 100 - slope * z; }); // falling towards +z
    bike* b = yz250f();
    ASSERT_TRUE(bike_place_at_gate(*b, 128, 100, M_PI / 2, rider_role::local));
    double start_z = body_position(b->body[0]).z;
    double worst = 1e9;
    for (int i = 0; i < 3 * tic_rate; i++) {
        bikes_tic(*w);
        worst = std::fmin(worst, std::fmin(bike_shape_clearance(*b), bike_tyre_clearance(*b)));
    }
    ASSERT_TRUE(bike_state_finite(*b));
    // The frame must move more than 2 ft downhill in three seconds.
    EXPECT_GT(body_position(b->body[0]).z, start_z + 2);
    EXPECT_GT(worst, -0.3);
}

// Two bikes side by side on the flat, the second half a foot over and LIFT ft up.
void stack_two(bike_world& f, double lift, bike*& low, bike*& high)
{
    low = f.yz250f(0);
    high = f.yz250f(1);
    // Fatal assertions can only return from a void function, so the bikes come back through
    // reference parameters, and callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop on a
    // failed placement.
    ASSERT_TRUE(bike_place_at_gate(*low, 128, 128, 0, rider_role::local));
    ASSERT_TRUE(bike_place_at_gate(*high, 128.5, 128, 0.3, rider_role::local));
    bike_translate(*high, 0, lift, 0);
}

TEST_F(bike_world, two_bikes_dropped_onto_each_other_do_not_sink_into_each_other)
{
    bike *low, *high;
    ASSERT_NO_FATAL_FAILURE(stack_two(*this, 4, low, high));
    bool touched = false;
    for (int i = 0; i < 4 * tic_rate; i++) {
        bikes_tic(*w);
        // Latches once the lower bike has recorded any contact with another bike.
        touched = touched || low->bike_contact_tic >= 0;
    }
    ASSERT_TRUE(bike_state_finite(*low) && bike_state_finite(*high));
    EXPECT_TRUE(touched);
    // A contact is recorded on both bikes with the same tic.
    EXPECT_EQ(high->bike_contact_tic, low->bike_contact_tic);
    // They may come to rest against each other, but no frame sphere of one
    // bike is left deep inside the other.
    EXPECT_LT(frame_overlap(*low, *high), 0.15);
    EXPECT_LT(frame_overlap(*high, *low), 0.15);
    EXPECT_GT(bike_shape_clearance(*high), -0.2);
    EXPECT_GT(bike_tyre_clearance(*high), -0.3);
}

// Two robots caught in each other part by passing through each other for a
// while; after that they touch again like any two bikes.
TEST_F(bike_world, bikes_told_to_part_pass_through_each_other_until_the_tic_given)
{
    bike *low, *high;
    ASSERT_NO_FATAL_FAILURE(stack_two(*this, 3, low, high));
    // The upper bike is told to part from the lower one until one second of tics from now.
    high->parted_slot = low->slot;
    high->parted_until = w->race_tic + tic_rate;
    for (int i = 0; i < tic_rate; i++)
        bikes_tic(*w);
    // Inside that window neither bike records a contact, and the upper one sinks more than 0.15 ft
    // into the lower.
    EXPECT_EQ(low->bike_contact_tic, -1);
    EXPECT_EQ(high->bike_contact_tic, -1);
    EXPECT_GT(frame_overlap(*high, *low), 0.15) << "fallen into the other";
    // An eighth of a second after the window they touch again, and both record the same tic.
    for (int i = 0; i < tic_rate / 8; i++)
        bikes_tic(*w);
    EXPECT_GE(low->bike_contact_tic, 0);
    EXPECT_EQ(high->bike_contact_tic, low->bike_contact_tic);
    ASSERT_TRUE(bike_state_finite(*low) && bike_state_finite(*high));
}

TEST_F(bike_world, a_bike_rolling_into_a_statue_stops)
{
    // The shape and the set are static because w->statues is left pointing at the set when the
    // test ends.
    static shape post;
    static shape_sphere spheres[] = {{{0, 1, 0}, 1.5, 0.5, 2500, 250}, {{0, 3, 0}, 1.5, 0.5, 2500, 250}};
    post = {spheres, 2, 4.5};
    statue s;
    s.position[0] = 128;
    s.position[2] = 119;
    s.collision = &post;
    static statue_set statues;
    // Clears anything left in the set from an earlier run.
    statue_set_free(statues);
    ASSERT_TRUE(table_push(statues.items, s));
    // The grid is built after the statue is pushed, over the ground's extent.
    ASSERT_TRUE(statue_grid_build(statues, ground.extent));
    w->statues = &statues;

    bike* b = yz250f();
    ASSERT_TRUE(bike_place_at_gate(*b, 128, 128, 0, rider_role::local));
    // Every body moves at 15 ft/s towards -z, at the statue 9 ft ahead.
    for (dBodyID body : b->body)
        dBodySetLinearVel(body, 0, 0, -15);
    for (const wheel_contact& c : b->wheels)
        dBodySetAngularVel(c.wheel, -15 / (c.tyre_radius + c.tube_radius), 0, 0);
    run(3);
    ASSERT_TRUE(bike_state_finite(*b));
    EXPECT_GE(statues.items[0].last_contact_tic, 0);
    // The front wheel stays on the near side of the statue's position, and the frame is nearly
    // stopped.
    EXPECT_GT(body_position(b->body[int(bike_part::front_wheel)]).z, 119);
    EXPECT_LT(std::fabs(body_velocity(b->body[0]).z), 3);
}

TEST_F(bike_world, a_turned_statue_hits_where_its_orientation_carries_its_sphere)
{
    // One sphere 10 ft along the statue's own x axis. Turned a quarter about
    // y, that axis points along world +z, onto the frame 10 ft from the
    // statue's position; standing upright (unrotated) it lies 14 ft away.
    static shape_sphere arm[] = {{{10, 0, 0}, 1, 0.5, 2500, 250}};
    static shape boom = {arm, 1, 11};
    bike* b = yz250f();
    ASSERT_TRUE(bike_place_at_gate(*b, 128, 128, 0, rider_role::local));
    vec3 frame = body_position(b->body[int(bike_part::frame)]);
    struct {
        float angle;
        unsigned hits;
    } cases[] = {{0.5f, part_bit_frame}, {statue_upright_angle, 0}};
    for (const auto& c : cases) {
        static statue_set statues;
        statue_set_free(statues);
        statue s;
        store(frame - vec3{0, 0, 10}, s.position);
        s.angle = c.angle;
        // Read as three rows of four with the fourth column unused, as ODE lays out its rotation
        // matrices: the first column, (0, 0, 1), is where local x goes.
        const double quarter[12] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0}; // local x -> world +z
        std::copy(quarter, quarter + 12, s.orientation);
        s.collision = &boom;
        ASSERT_TRUE(table_push(statues.items, s));
        ASSERT_TRUE(statue_grid_build(statues, ground.extent));
        w->statues = &statues;
        EXPECT_EQ(bike_statue_contacts(*b) & part_bit_frame, c.hits) << "angle " << c.angle;
        // A hit stamps the current race tic on the statue; a miss leaves -1.
        EXPECT_EQ(statues.items[0].last_contact_tic, c.hits ? w->race_tic : -1);
        // The contact joints from this case are dropped, and the world's pointer is cleared before
        // the set is freed.
        dJointGroupEmpty(w->contacts);
        w->statues = nullptr;
        statue_set_free(statues);
    }
}

TEST_F(bike_world, the_same_drop_twice_gives_the_same_bits)
{
    auto drop = [&] {
        bike* b = yz250f(7);
        EXPECT_TRUE(bike_place_at_gate(*b, 60, 70, 0.4, rider_role::local));
        // Turned 0.3 rad about the axis (1, 0, 1) and moved off the gate, so the drop lands
        // tilted.
        bike_rotate(*b, 1, 0, 1, 0.3);
        bike_translate(*b, 60, 4, 70);
        run(2);
        std::vector<double> out = every_number(*b);
        // Destroyed so the second drop does not meet the first bike.
        bike_destroy(*b);
        return out;
    };
    std::vector<double> first = drop(), second = drop();
    ASSERT_EQ(first.size(), second.size());
    // memcmp compares every bit, so even differences == would miss, such as signed zeros, must not
    // appear.
    EXPECT_EQ(memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
}

TEST_F(bike_world, a_body_gone_to_nan_resets_that_bike_only)
{
    bike* bad = yz250f(0);
    bike* good = yz250f(1);
    ASSERT_TRUE(bike_place_at_gate(*bad, 60, 60, 0, rider_role::local));
    ASSERT_TRUE(bike_place_at_gate(*good, 160, 160, 0, rider_role::local));
    run(0.25);
    // Poisons one body of one bike.
    dBodySetLinearVel(bad->body[int(bike_part::swingarm)], NAN, 0, 0);
    run(0.5);
    EXPECT_TRUE(bike_state_finite(*bad));
    EXPECT_TRUE(bad->bad_state_logged);
    EXPECT_TRUE(bike_state_finite(*good));
    // The reset puts the bike back near where it was placed.
    EXPECT_NEAR(body_position(bad->body[0]).x, 60, 1);
}

TEST_F(bike_world, a_tyre_without_a_tube_still_gives_finite_contacts)
{
    bike* b = yz250f();
    ASSERT_TRUE(bike_place_at_gate(*b, 128, 128, 0, rider_role::local));
    for (wheel_contact& c : b->wheels)
        c.tube_radius = 0;
    run(1);
    EXPECT_TRUE(bike_state_finite(*b));
    EXPECT_FALSE(b->bad_state_logged);
}

TEST_F(bike_world, posing_from_states_sets_the_joints_and_the_motion)
{
    bike* b = yz250f();
    bike_set_presence(*b, 0);
    bike_state earlier, later;
    for (bike_state* s : {&earlier, &later}) {
        s->frame_position[0] = 100;
        s->frame_position[1] = 5;
        s->frame_position[2] = 90;
        s->rider_offset[1] = 2.5;
    }
    // From the earlier to the later state the frame moves 4 ft in 8 tics, which is 1/16 s at the
    // rate the expectations below assume, giving 64 ft/s.
    later.frame_position[2] = 86; // 4 ft in 8 tics: 64 ft/s towards -z
    later.frame_orientation[0] = std::cos(0.1);
    // Quaternion (cos 0.1, 0, sin 0.1, 0) is a turn of 0.2 rad about y; over 1/16 s that is 3.2
    // rad/s.
    later.frame_orientation[2] = std::sin(0.1); // 0.2 rad about y in 8 tics
    later.steering = -M_PI / 4;
    later.fork = -0.25;
    later.swingarm = -0.2;
    later.wheel_angle[0] = 2;
    later.fall_counter = 300;
    // The later state sets the pose, and the difference from the earlier state over 8 tics sets
    // the motion.
    bike_from_state(*b, earlier, later, later, 8);

    bike_state read;
    bike_to_state(*b, read);
    EXPECT_NEAR(read.steering, -M_PI / 4, 1e-9);
    EXPECT_NEAR(read.fork, -0.25, 1e-9);
    EXPECT_NEAR(read.swingarm, -0.2, 1e-9);
    EXPECT_NEAR(read.wheel_angle[0], 2, 1e-9);
    EXPECT_NEAR(read.frame_position[2], 86, 1e-9);
    EXPECT_NEAR(body_velocity(b->body[0]).z, -64, 1e-6);
    EXPECT_NEAR(body_angular(b->body[0]).y, 0.2 * 16, 1e-6);
    EXPECT_EQ(b->crash_timer, 300);

    // A state under the ground is lifted until the rear wheel stands on it.
    shape_ground([](double, double) { return 10; });
    // Ground at height 10 puts the state's frame at height 5 below it; the rear wheel's centre
    // must end one tyre radius above the ground.
    bike_from_state(*b, later, later, later, 1);
    vec3 rear = body_position(b->body[int(bike_part::rear_wheel)]);
    EXPECT_NEAR(rear.y - b->m->rear_wheel.tyre_radius, 10, 1e-4);
}

} // namespace
