// The robot riders' arithmetic where it can divide by nothing, the
// catalogue draw, and a robot riding back to its line at a crawl.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "autopilot/autopilot_internal.h"
#include "autopilot/pilots.h"
#include "autopilot/robot_drive.h"
#include "autopilot/robots.h"
#include "bike/bike_internal.h"
#include "bike/rider.h"
#include "bike/world.h"
#include "content/content_file.h"
#include "content/data_roots.h"
#include "content/file_index.h"
#include "platform/log.h"
#include "race/riders.h"
#include "race/track.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "robot_fixture.h"

namespace {

TEST(steering, the_turn_centre_of_an_upright_or_stopped_bike_is_finite)
{
    struct row {
        const char* what;
        double speed, lean, grip;
    };
    const row rows[] = {
        {"upright", 40, 0, 1},    {"upright and stopped", 0, 0, 1}, {"stopped and leaning", 0, 0.4, 1},
        {"no grip", 40, 0.4, 0},  {"leaning right", 40, -0.4, 1},   {"a hair of lean", 80, 1e-12, 1},
        {"a speed that is not a number", NAN, 0.3, 1},
    };
    for (const row& r : rows) {
        double m = turn_centre(r.speed, r.lean, r.grip);
        EXPECT_TRUE(std::isfinite(m)) << r.what;
    }
    // Leaning left turns about a centre on the left (negative), and the
    // radius is s^2 / (32 g tan lean).
    EXPECT_NEAR(turn_centre(40, 0.4, 1), -1600 / (32 * std::tan(0.4)), 1e-9);
    EXPECT_GT(turn_centre(40, -0.4, 1), 0);
    EXPECT_GT(std::fabs(turn_centre(40, 0, 1)), 1e5) << "upright: a very large radius";
}

TEST(steering, the_steering_circle_is_finite_for_every_aim)
{
    const double upright = turn_centre(40, 0, 1);
    struct row {
        const char* what;
        double lateral, longitudinal, m;
    };
    const row rows[] = {
        {"straight ahead, upright", 0, -30, upright},
        {"ahead and right", 5, -30, upright},
        {"on the bike itself", 0, 0, upright},
        {"straight above: no offset at all", 0, 0, 0},
        {"behind", 3, 10, 50},
        {"on the present turn centre", 50, 0, 50},
        {"ahead, turning", -5, -30, -80},
    };
    for (const row& r : rows)
        EXPECT_TRUE(std::isfinite(steering_circle(r.lateral, r.longitudinal, r.m))) << r.what;
    EXPECT_GT(steering_circle(5, -30, upright), 0) << "an aim to the right turns right";
    EXPECT_LT(steering_circle(-5, -30, upright), 0);
}

TEST(robot_catalogue, numbers_personalities_and_the_draw)
{
    const robot_entry* c = robot_catalogue();
    for (int i = 0; i < robot_count; i++)
        EXPECT_EQ(std::string(c[i].number), std::to_string(20 + i));

    temp_folder logs;
    setenv("VELT_LOGFILE", (logs / "log.txt").c_str(), 1);
    log_reset();
    EXPECT_EQ(personality_by_name("tester"), personality::tester);
    EXPECT_EQ(personality_by_name("dentry"), personality::dentry);
    EXPECT_EQ(personality_by_name("speedy"), personality::varo);
    log_close();
    unsetenv("VELT_LOGFILE");
    log_reset();
    std::string seen = read_file_text(logs / "log.txt");
    EXPECT_NE(seen.find("auto pilot personality 'speedy' not found\n"), std::string::npos) << seen;

    mt19937 random;
    mt19937_seed(random, 5);
    int order[robot_count];
    robot_order_draw(random, order);
    std::set<int> robots(order, order + robot_count);
    EXPECT_EQ(robots.size(), size_t(robot_count)) << "a permutation of the catalogue";
    // More robot gates than robots: the draw starts over instead of running off.
    for (int k = 0; k < 2 * robot_count + 3; k++) {
        int robot = robot_choose(order, k, int(gate_setup::robot));
        ASSERT_GE(robot, 0);
        ASSERT_LT(robot, robot_count);
    }
    // A named robot is swapped into place.
    int named = robot_choose(order, 4, gate_setup_named_robot + 57);
    EXPECT_STREQ(c[named].number, "57");
}

// A gate of 39 robots, as a New Race fills it, reads as a field of
// different riders: at least ten different bikes (model and graphics) and
// eight rider colour schemes (gear and helmet), every skin in the stock
// content.
TEST(robot_catalogue, a_full_gate_is_a_field_of_different_riders)
{
    setenv("KS_HOME", KS_GAME_DIR, 1);
    setenv("XDG_DATA_HOME", "/nonexistent", 1);
    data_roots_free();
    ASSERT_NE(file_index_build(), nullptr) << "the archives are listed";
    for (uint32_t seed : {1u, 7u, 12345u}) {
        pilots p;
        pilots_begin_load(p, seed, false, 0);
        std::set<std::string> bikes, riders;
        for (int gate = 0; gate < 39; gate++) {
            rider_plan plan = pilots_plan_robot(p, gate, int(gate_setup::robot));
            char skins[robot_skin_count][robot_skin_name_size];
            pilots_robot_skins(p, gate, skins);
            EXPECT_STREQ(plan.model, robot_catalogue()[p.robots[gate].robot].model);
            bikes.insert(std::string(plan.model) + "|" + skins[2]);
            riders.insert(std::string(skins[0]) + "|" + skins[1]);
            for (const char* skin : skins) {
                if (!skin[0])
                    continue;
                content_file* f = content_open(skin, "rb");
                EXPECT_NE(f, nullptr) << skin << " is in the stock content";
                if (f)
                    content_close(f);
            }
        }
        EXPECT_GE(bikes.size(), 10u) << "seed " << seed;
        EXPECT_GE(riders.size(), 8u) << "seed " << seed;
        pilots_free(p);
    }
    data_roots_free();
}

// Every robot has its own pace: a 450 faster than a 125 for the same rider,
// oskel's robots faster than dentry's on average, and the field spread
// within a few per cent of the line's speeds.
TEST(robot_catalogue, each_robot_has_its_own_pace)
{
    std::set<float> paces;
    double sums[int(personality::count)] = {}, counts[int(personality::count)] = {};
    for (int k = 0; k < robot_count; k++) {
        EXPECT_GT(robot_pace(k, "450f"), robot_pace(k, "250f"));
        EXPECT_GT(robot_pace(k, "250f"), robot_pace(k, "125"));
        float pace = robot_pace(k, "250f");
        EXPECT_GT(pace, 0.95f);
        EXPECT_LT(pace, 1.05f);
        paces.insert(pace);
        int style = int(robot_catalogue()[k].style);
        sums[style] += pace;
        counts[style]++;
    }
    EXPECT_GE(paces.size(), 9u);
    EXPECT_GT(sums[int(personality::oskel)] / counts[int(personality::oskel)],
              sums[int(personality::dentry)] / counts[int(personality::dentry)]);
    EXPECT_EQ(robot_pace(-1, "450f"), 1.0f) << "no robot, no pace of its own";
}

// Recovering, a robot stopped beside its line with the line's next point off
// to its side turns the bars towards it: leaning alone at a crawl, it would
// ride straight on, away across the infield.
TEST_F(lone_robot, a_crawling_robot_turns_towards_the_line_it_recovers_to)
{
    while (w->race_tic < race->drop_tic + 8 * tic_rate)
        tic();
    bike* b = world_bike(*w, 0);
    ASSERT_NE(b, nullptr);
    robot_state& r = p->robots[0];
    line_way way;
    ASSERT_TRUE(line_way_at(r, r.target, way));
    const line_point q = way.at;
    double ax = way.x, az = way.z;
    // 45 ft to the side of the target towards the loop's middle, facing the
    // way the line runs: the target lies square to the bike's left or right.
    double sx = -az, sz = ax;
    if (sx * (512 - q.x) + sz * (512 - q.z) < 0) {
        sx = -sx;
        sz = -sz;
    }
    double x = q.x + 45 * sx, z = q.z + 45 * sz;
    ASSERT_TRUE(bike_place(*b, x, z, way.heading));
    v3 forward = part_axis(*b, bike_part::frame, 2) * -1;
    ASSERT_NEAR(forward.x * ax + forward.z * az, 1, 0.05) << "the bike faces along the line";
    r.recovery = 3;
    r.last_advance_tic = w->race_tic;

    auto distance = [&] {
        v3 at = part_at(*b, bike_part::frame);
        return std::hypot(at.x - q.x, at.z - q.z);
    };
    // The bars at a quarter radian of fork turn the bike about a circle
    // of some 20 ft: a quarter turn takes about 7 s at a crawl. Within 30 ft
    // of its target a recovering robot moves on along the line. Leaning
    // alone, the bike crawls on nearly straight and comes no nearer than
    // about 35 ft.
    double nearest = distance();
    for (int k = 0; k < 9 * tic_rate; k++) {
        tic();
        nearest = std::fmin(nearest, distance());
    }
    EXPECT_LT(nearest, 30) << "the robot rode back to its line";
    EXPECT_FALSE(bike_crashed(*b));
}

// A robot that has finished and stops getting anywhere stands where it is,
// as at the end of its line, instead of going into recovery.
TEST_F(lone_robot, a_finished_robot_that_gets_stuck_stands)
{
    while (w->race_tic < race->drop_tic + 8 * tic_rate)
        tic();
    bike* b = world_bike(*w, 0);
    ASSERT_NE(b, nullptr);
    robot_state& r = p->robots[0];
    ASSERT_GT(r.line.count, 0u);
    race->riders[0].finished = true;
    r.last_advance_tic = w->race_tic - 4 * tic_rate;
    tic();
    EXPECT_EQ(r.line.count, 0u);
    EXPECT_EQ(r.recovery, 0);
    for (int k = 0; k < 4 * tic_rate; k++)
        tic();
    EXPECT_EQ(r.line.count, 0u) << "no lane is picked for a finished robot";
    EXPECT_LT(bike_speed(*b), 1) << "braked to a stop";
    robot_controls c = robot_controls_of(*b);
    EXPECT_EQ(c.throttle, 0);
    EXPECT_EQ(c.front_brake, 1);
}


// Two robots standing crossed and touching, neither getting anywhere: within
// 3 s the lock-up is seen, exactly one of them (the one behind) backs off
// and waits on its brakes, the other rides round it, and the two pass
// through each other while they part.
TEST_F(two_robots, a_lock_up_is_broken_by_one_backing_off)
{
    while (w->race_tic < race->drop_tic + 8 * tic_rate)
        tic();
    bike *a = world_bike(*w, 0), *b = world_bike(*w, 1);
    ASSERT_TRUE(a && b);
    robot_state &ra = p->robots[0], &rb = p->robots[1];
    line_way way;
    ASSERT_TRUE(line_way_at(ra, ra.target, way));
    const line_point q = way.at;
    double ax = way.x, az = way.z;
    // The first on its line, the second square across its path just in
    // front of it: the second is the one ahead.
    double x = q.x - 30 * ax, z = q.z - 30 * az, heading = way.heading;
    ASSERT_TRUE(bike_place(*a, x, z, heading));
    ASSERT_TRUE(bike_place(*b, x + 4.5 * ax, z + 4.5 * az, heading + pi / 2));
    race->riders[0].position = race->riders[1].position = 1;

    // Touching and standing, tic after tic (the bikes held where they are).
    int32_t start = w->race_tic;
    bool yielding[2] = {}, passing[2] = {};
    for (int k = 0; k < 3 * tic_rate && !(yielding[0] || yielding[1]); k++) {
        w->race_tic++;
        a->bike_contact_tic = b->bike_contact_tic = w->race_tic;
        yielding[0] = robot_unlock(*p, *a, ra);
        yielding[1] = robot_unlock(*p, *b, rb);
    }
    passing[0] = ra.pass_until > w->race_tic && ra.pass_slot == 1;
    passing[1] = rb.pass_until > w->race_tic && rb.pass_slot == 0;
    EXPECT_LE(w->race_tic - start, 2 * tic_rate) << "the lock-up is seen within 3 s";
    EXPECT_TRUE(yielding[0]) << "the one behind backs off";
    EXPECT_FALSE(yielding[1]);
    EXPECT_TRUE(passing[1]) << "the one ahead rides round";
    EXPECT_FALSE(passing[0]);
    EXPECT_EQ(robot_controls_of(*a).throttle, 0);
    EXPECT_EQ(robot_controls_of(*a).front_brake, 1);
    EXPECT_TRUE(a->parted_slot == 1 || b->parted_slot == 0) << "the two pass through each other";

    // The second rides on, away from the first.
    double before = length(part_at(*a, bike_part::frame) - part_at(*b, bike_part::frame));
    for (int k = 0; k < 3 * tic_rate; k++)
        tic();
    EXPECT_GT(length(part_at(*a, bike_part::frame) - part_at(*b, bike_part::frame)), before + 2) << "they came apart";
}

} // namespace
