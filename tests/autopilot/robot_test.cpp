// The robot riders' arithmetic where it can divide by nothing, and the
// catalogue draw.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "autopilot/robot_drive.h"
#include "autopilot/robots.h"
#include "platform/log.h"
#include "support/process.h"
#include "support/temp_folder.h"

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

} // namespace
