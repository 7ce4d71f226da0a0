// Ruts from `kstool ride --erode` on the stock practice ground: wheelspin on
// loam digs under the rear wheel and heaps the dirt behind it, a ride without
// --erode leaves every height as it was, and the ride's demo, played back,
// digs the same ground.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

struct profile_point {
    double d, before, after;
};

std::vector<profile_point> profile_of(const std::string& out)
{
    std::vector<profile_point> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        profile_point p;
        char rest;
        if (sscanf(line.c_str(), "%lf %lf %lf%c", &p.d, &p.before, &p.after, &rest) == 3)
            found.push_back(p);
    }
    return found;
}

struct ruts : ::testing::Test {
    temp_folder home;
    process_result kstool(std::vector<std::string> args)
    {
        std::string line = "cd '" + home.path + "' && exec \"$0\" \"$@\"";
        args.insert(args.begin(), {"/bin/sh", "-c", line, game_program("kstool")});
        return run_process(args, {"XDG_DATA_HOME=" + home / "xdg", "KS_HOME=" KS_GAME_DIR, "KS_SEED=3"});
    }
    // Five seconds of full throttle against the front brake on the loam of
    // the plateau, the bike facing -z from z = 503.6: the rear wheel spins
    // at about z = 506.
    process_result spin(std::vector<std::string> more)
    {
        write_file_text(home / "C", "0 0 1 1 0 0 0 0 0 0\n");
        std::vector<std::string> args = {"ride", "tracks/practice", "--x", "850", "--z", "500", "--seconds", "5",
                                         "--controls", "C", "--every", "10000", "--profile",
                                         "850,495,850,515,40"};
        args.insert(args.end(), more.begin(), more.end());
        return kstool(args);
    }
};

TEST_F(ruts, wheelspin_on_loam_digs_under_the_rear_wheel_and_heaps_behind_it)
{
    process_result r = spin({"--erode", "1", "--marks"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<profile_point> p = profile_of(r.out);
    ASSERT_EQ(p.size(), 41u) << r.out;
    double deepest = 0, deepest_d = 0, highest_behind = 0;
    for (const profile_point& q : p)
        if (q.after - q.before < deepest) {
            deepest = q.after - q.before;
            deepest_d = q.d;
        }
    for (const profile_point& q : p)
        if (q.d > deepest_d)
            highest_behind = std::max(highest_behind, q.after - q.before);
    EXPECT_LE(deepest, -0.1) << r.out;
    EXPECT_NEAR(deepest_d, 11, 2) << "under the rear wheel, about z = 506";
    EXPECT_GE(highest_behind, 0.05) << "the dirt lands behind the wheel\n" << r.out;
    EXPECT_NE(r.out.find("treadmarks 0 roost_emitted "), std::string::npos) << "spinning on the spot lays no marks";
}

TEST_F(ruts, without_erode_the_ground_stays_and_a_demo_digs_the_same_ruts)
{
    process_result still = spin({});
    ASSERT_EQ(still.exit_code, 0) << still.err;
    std::vector<profile_point> p = profile_of(still.out);
    ASSERT_EQ(p.size(), 41u);
    for (const profile_point& q : p)
        EXPECT_EQ(q.before, q.after) << "at " << q.d;

    process_result ride = spin({"--erode", "1", "--record", "D"});
    ASSERT_EQ(ride.exit_code, 0) << ride.err;
    process_result summary = kstool({"demo", "D"});
    ASSERT_EQ(summary.exit_code, 0) << summary.err;
    EXPECT_NE(summary.out.find(" erode 1 erosion "), std::string::npos) << summary.out;
    process_result replay = kstool({"demo", "D", "--profile", "850,495,850,515,40"});
    ASSERT_EQ(replay.exit_code, 0) << replay.err;
    std::vector<profile_point> ridden = profile_of(ride.out), replayed = profile_of(replay.out);
    ASSERT_EQ(replayed.size(), ridden.size());
    for (size_t i = 0; i < ridden.size(); i++)
        EXPECT_EQ(replayed[i].after, ridden[i].after) << "at " << ridden[i].d;
}

} // namespace
