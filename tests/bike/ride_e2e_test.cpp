// Rides on the stock practice ground through `kstool ride` and `kstool drop`,
// each checked against physics a rider knows rather than exact numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

struct row {
    double t, x, y, z, mph;
    int gear;
    double rpm, lean, pitch, fork, shock;
    int crashed;
};

struct ride_tool : ::testing::Test {
    temp_folder home;
    std::vector<std::string> env()
    {
        return {"XDG_DATA_HOME=" + home.path, "KS_HOME=" KS_GAME_DIR, "KS_SEED=7"};
    }
    process_result kstool(std::vector<std::string> args)
    {
        args.insert(args.begin(), game_program("kstool"));
        return run_process(args, env());
    }
    std::string file(const std::string& name, const std::string& text)
    {
        write_file_text(home / name, text);
        return home / name;
    }
    // kstool ride on the practice ground; every tic a row unless told. The
    // starting gate is up for the first 13 to 15 seconds: unless told where,
    // the bike starts on the open ground just past it, facing the course.
    std::vector<row> ride(std::vector<std::string> args)
    {
        if (std::find(args.begin(), args.end(), "--x") == args.end())
            args.insert(args.begin(), {"--x", "400", "--z", "720"});
        args.insert(args.begin(), {"ride", "tracks/practice", "--every", "1"});
        process_result r = kstool(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<row> rows;
        std::istringstream lines(r.out);
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, "t,x,y,z,speed_mph,gear,rpm,lean_deg,pitch_deg,fork_travel,shock_travel,crashed");
        while (std::getline(lines, line)) {
            row w;
            if (sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%d,%lf,%lf,%lf,%lf,%lf,%d", &w.t, &w.x, &w.y, &w.z, &w.mph,
                       &w.gear, &w.rpm, &w.lean, &w.pitch, &w.fork, &w.shock, &w.crashed) == 12)
                rows.push_back(w);
        }
        return rows;
    }
    // Seconds until the speed first reaches mph, or a large number.
    static double time_to(const std::vector<row>& rows, double mph)
    {
        for (const row& w : rows)
            if (w.mph >= mph)
                return w.t;
        return 1e9;
    }
    std::string full_throttle() { return file("full", "# wide open from the start\n0 0 1 0 0 0 0 0 0 0\n"); }
};

TEST_F(ride_tool, at_rest_the_suspension_sags_and_the_bike_stays_put)
{
    std::vector<row> rows = ride({"--seconds", "5"});
    ASSERT_EQ(rows.size(), 5u * 128 + 1);
    const row& settled = rows[2 * 128];
    for (size_t i = 2 * 128; i < rows.size(); i++) {
        const row& w = rows[i];
        EXPECT_GT(w.fork, 0.05) << w.t;           // into its travel
        EXPECT_LT(w.fork, 0.5) << w.t;            // not bottomed out
        EXPECT_GT(w.shock, 0.01) << w.t;
        EXPECT_LT(w.shock, 0.3) << w.t;
        EXPECT_LT(std::hypot(w.x - settled.x, w.z - settled.z), 0.05) << w.t;
        EXPECT_LT(std::fabs(w.lean), 1) << w.t;
        EXPECT_EQ(w.crashed, 0);
    }
}

TEST_F(ride_tool, full_throttle_climbs_the_gears_and_the_classes_differ)
{
    std::vector<row> rows = ride({"--controls", full_throttle(), "--seconds", "12"});
    int gear = 1;
    double top = 0, highest_rpm = 0;
    for (const row& w : rows) {
        EXPECT_GE(w.gear, gear) << w.t; // only ever up
        gear = w.gear;
        top = std::fmax(top, w.mph);
        highest_rpm = std::fmax(highest_rpm, w.rpm);
    }
    EXPECT_EQ(gear, 5); // yz250f(2017) has five
    EXPECT_LT(highest_rpm, 14000); // where its full-throttle torque is gone
    EXPECT_GT(top, 60);
    EXPECT_LT(top, 100);

    double yz = time_to(rows, 40);
    double rs50 = time_to(ride({"--bike", "rs50cr", "--controls", full_throttle(), "--seconds", "20"}), 40);
    double big = time_to(ride({"--bike", "crf450(2018)", "--controls", full_throttle(), "--seconds", "12"}), 40);
    EXPECT_LT(yz, 6);
    EXPECT_GT(rs50, 2 * yz);
    EXPECT_LE(big, yz + 0.25);
}

// Lean +1 puts the rider's weight back: wide open, the front comes up higher
// than with the weight forward.
TEST_F(ride_tool, leaning_back_lifts_the_front_higher_than_leaning_forward)
{
    auto highest_pitch = [&](const char* lean) {
        std::vector<row> rows =
            ride({"--controls", file("lean", std::string("0 0 1 0 0 0 0 0 0 ") + lean + "\n"), "--seconds", "4"});
        double most = -90;
        for (const row& w : rows)
            most = std::fmax(most, w.pitch);
        return most;
    };
    EXPECT_GT(highest_pitch("1"), highest_pitch("-1") + 0.25);
}

TEST_F(ride_tool, both_brakes_from_forty_stop_short_without_a_stoppie)
{
    double t40 = time_to(ride({"--controls", full_throttle(), "--seconds", "8"}), 40);
    ASSERT_LT(t40, 8);
    char text[128];
    snprintf(text, sizeof text, "0 0 1 0 0 0 0 0 0 0\n%.4f 0 0 1 1 0 0 0 0 0\n", t40);
    std::vector<row> rows = ride({"--controls", file("brake", text), "--seconds", "10"});
    const row* start = nullptr;
    const row* stop = nullptr;
    double lowest_pitch = 0;
    for (const row& w : rows) {
        if (w.t < t40)
            continue;
        if (!start)
            start = &w;
        lowest_pitch = std::fmin(lowest_pitch, w.pitch);
        if (w.mph < 0.5) {
            stop = &w;
            break;
        }
    }
    ASSERT_TRUE(start && stop);
    EXPECT_GE(start->mph, 39);
    double distance = std::hypot(stop->x - start->x, stop->z - start->z);
    EXPECT_GT(distance, 35);  // 40 mph stops in about 55 ft at 1 g
    EXPECT_LT(distance, 110);
    EXPECT_LT(stop->t - start->t, 4);
    EXPECT_GT(lowest_pitch, -15); // the nose dives, the tail stays down
    EXPECT_EQ(stop->crashed, 0);
}

// A steady steer from 20 mph: the bike leans into the turn and goes round a
// circle, in arcade physics by the lean arcade steering holds.
TEST_F(ride_tool, a_steady_steer_leans_the_bike_and_traces_a_circle)
{
    std::string controls = file("steer", "0 0 1 0 0 0 0 0 0 0\n1.9 0.5 0.3 0 0 0 0 0 0 0\n");
    // Without the realign aid, which would first turn the standing bike
    // towards the racing line.
    std::string plain = file("plain", "auto_align=No\n");
    std::string normal = file("normal", "arcade=No\nauto_align=No\n");
    for (bool arcade : {true, false}) {
        SCOPED_TRACE(arcade ? "arcade" : "normal");
        std::vector<row> rows = ride({"--controls", controls, "--setup", arcade ? plain : normal, "--seconds", "12"});
        std::vector<row> turn(rows.begin() + 5 * 128, rows.end());
        // The circle through three points of the turn, then every point on it.
        const row &a = turn.front(), &b = turn[turn.size() / 2], &c = turn.back();
        double d = 2 * (a.x * (b.z - c.z) + b.x * (c.z - a.z) + c.x * (a.z - b.z));
        ASSERT_NE(d, 0);
        double a2 = a.x * a.x + a.z * a.z, b2 = b.x * b.x + b.z * b.z, c2 = c.x * c.x + c.z * c.z;
        double cx = (a2 * (b.z - c.z) + b2 * (c.z - a.z) + c2 * (a.z - b.z)) / d;
        double cz = (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d;
        double radius = std::hypot(a.x - cx, a.z - cz);
        EXPECT_GT(radius, 20);
        EXPECT_LT(radius, 200);
        for (const row& w : turn) {
            // Without the arcade aid a steady steer is not a steady lean: the
            // bike bleeds speed and lean and the turn drifts.
            EXPECT_NEAR(std::hypot(w.x - cx, w.z - cz), radius, (arcade ? 0.1 : 0.25) * radius) << w.t;
            EXPECT_LT(w.lean, arcade ? -10 : -5) << w.t; // into the turn, to the right
            EXPECT_GT(w.mph, arcade ? 15 : 10) << w.t;
            if (arcade) {
                EXPECT_NEAR(w.lean, -22.5, 2) << w.t; // steer 0.5 holds a lean of 45 x 0.5 degrees
            }
        }
        EXPECT_GT(cx, a.x); // the centre lies to the right of a bike heading -z
    }
}

TEST_F(ride_tool, riding_into_the_steep_face_crashes_and_the_rider_gets_back_on)
{
    std::string start[] = {"--x", "600", "--z", "512", "--heading", "-90"}; // facing +x, 160 ft from the face
    // Without the realign aid, which would turn the standing bike towards the next gate.
    std::vector<std::string> args = {"--controls", full_throttle(), "--setup",
                                     file("normal", "arcade=No\nauto_align=No\n"),
                                     "--seconds", "25"};
    args.insert(args.end(), std::begin(start), std::end(start));
    std::vector<row> rows = ride(args);
    double crashed_at = -1, back_at = -1;
    for (const row& w : rows) {
        if (w.crashed && crashed_at < 0)
            crashed_at = w.t;
        if (!w.crashed && crashed_at >= 0 && back_at < 0)
            back_at = w.t;
    }
    ASSERT_GE(crashed_at, 0) << "no crash";
    EXPECT_GT(back_at, crashed_at + 4) << "back on before lying still for 4 s";
    for (const row& w : rows)
        EXPECT_TRUE(std::isfinite(w.x + w.y + w.z + w.rpm));
}

TEST_F(ride_tool, the_same_controls_twice_give_the_same_csv)
{
    std::string controls = file("mixed", "0 0 1 0 0 0 0 0 0 0\n1 0.4 0.6 0 0 0 0 0 0 0\n2.5 -0.6 1 0 0 0 0 0 0 0\n"
                                         "4 0 0 1 0.5 0 0 0 0 0\n");
    std::vector<std::string> args = {"ride", "tracks/practice", "--controls", controls, "--seconds", "6", "--every",
                                     "1"};
    process_result first = kstool(args), second = kstool(args);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_GT(first.out.size(), 6u * 128 * 40);
    EXPECT_EQ(first.out, second.out);
}

TEST_F(ride_tool, a_plot_and_a_setup_file_and_broken_input)
{
    std::string plot = home / "ride.png";
    process_result r = kstool({"ride", "tracks/practice", "--controls", full_throttle(), "--seconds", "3", "--plot",
                               plot});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_GT(read_file_text(plot).size(), 1000u);
    EXPECT_EQ(read_file_text(plot).substr(1, 3), "PNG");

    struct broken {
        std::vector<std::string> args;
        std::string error;
    };
    const broken rows[] = {
        {{"ride"}, "kstool ride: no track given\n"},
        {{"ride", "tracks/practice", "--every", "0"}, "kstool ride: --every takes a whole number of tics from 1\n"},
        {{"ride", "tracks/practice", "--controls", file("bad", "0 0 1\n")},
         "kstool ride: " + home / "bad" + ":1: a time and nine controls expected\n"},
        {{"ride", "tracks/practice", "--controls", file("back", "1 0 0 0 0 0 0 0 0 0\n0.5 0 0 0 0 0 0 0 0 0\n")},
         "kstool ride: " + home / "back" + ":2: the time goes backwards\n"},
        {{"ride", "tracks/nowhere"}, "kstool ride: can't load the track 'tracks/nowhere'\n"},
        {{"drop", "tracks/practice", "--x", "5"}, "kstool drop: --x and --z go together\n"},
    };
    for (const broken& b : rows) {
        process_result p = kstool(b.args);
        EXPECT_EQ(p.exit_code, 1) << b.error;
        EXPECT_NE(p.err.find(b.error), std::string::npos) << p.err;
    }
}

TEST_F(ride_tool, a_dropped_bike_comes_to_rest_on_the_practice_ground)
{
    process_result r = kstool({"drop", "tracks/practice", "--height", "4", "--seconds", "5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("nan"), std::string::npos);
    std::istringstream lines(r.out);
    std::string line;
    int samples = 0;
    while (std::getline(lines, line) && line[0] >= '0' && line[0] <= '9')
        samples++;
    EXPECT_EQ(samples, 5 * 8 + 1);
    double rest = 0, x, y, z;
    ASSERT_EQ(sscanf(line.c_str(), "at rest from %lf s at %lf %lf %lf", &rest, &x, &y, &z), 4) << r.out;
    EXPECT_LT(rest, 4.9); // a bike without its rider's aids topples, then lies still
    double part, deepest, squash, most;
    std::getline(lines, line);
    ASSERT_EQ(sscanf(line.c_str(), "lowest part %lf ft above the ground now, %lf", &part, &deepest), 2) << line;
    EXPECT_GT(deepest, -0.25); // the soft contacts give a little, nothing goes through
    std::getline(lines, line);
    ASSERT_EQ(sscanf(line.c_str(), "tyres %lf ft into the ground now, %lf", &squash, &most), 2) << line;
    EXPECT_GT(squash, 0);
    EXPECT_LT(most, 0.333); // never the whole tube
}

// Wide open through the gears with the engine recorded: kstool audio hears a
// pitch that follows the firing rate (rpm / 120 for a four-stroke, rpm / 60
// for a two-stroke) through every gear.
TEST_F(ride_tool, the_recorded_engine_s_pitch_follows_the_rpm_through_the_gears)
{
    std::string controls = file("open.ctl", "0 0 1 0 0 0 0 0 0 0\n");
    for (auto [model, factor] : {std::pair{"yz250f(2017)", 0.5}, std::pair{"cr125", 1.0}}) {
        std::string sound = home / "engine.raw";
        std::vector<row> rows = ride({"--bike", model, "--controls", controls, "--seconds", "8", "--record-audio", sound});
        ASSERT_EQ(read_file_text(sound).size(), 8u * 128 * 1380) << model;
        process_result heard = kstool({"audio", sound});
        ASSERT_EQ(heard.exit_code, 0) << heard.err;
        std::istringstream lines(heard.out);
        double t, rms, f0;
        int windows = 0, tracked = 0, gears_heard = 0, last_gear = 0;
        std::string line;
        while (std::getline(lines, line)) {
            ASSERT_EQ(sscanf(line.c_str(), "%lf %lf %lf", &t, &rms, &f0), 3) << line;
            // What was played then was made 0.1 s before.
            size_t tic = size_t(std::lround((t + 0.125 - 0.1) * 128));
            if (tic >= rows.size() || t < 0.5)
                continue;
            double expected = factor * rows[tic].rpm / 60;
            if (expected < 45)
                continue;
            windows++;
            EXPECT_GT(rms, 0.02) << model << " at " << t;
            if (std::fabs(f0 - expected) <= 0.1 * expected) {
                tracked++;
                if (rows[tic].gear != last_gear)
                    gears_heard++;
                last_gear = rows[tic].gear;
            }
        }
        EXPECT_GE(tracked, windows * 8 / 10) << model << ": " << tracked << " of " << windows;
        EXPECT_GE(gears_heard, 3) << model;
    }
    process_result missing = kstool({"audio", home / "none.raw"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("kstool audio: can't open"), std::string::npos) << missing.err;
    EXPECT_EQ(kstool({"audio", "--window", "0", home / "none.raw"}).exit_code, 1);
    // Another pipe, as the console's command sets one, changes the sound, not its pitch.
    std::string piped = home / "piped.raw";
    process_result r = kstool({"ride", "tracks/practice", "--x", "400", "--z", "720", "--controls", controls,
                               "--seconds", "2", "--record-audio", piped, "--pipe", "4 0.5 -0.7"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Pipe updated"), std::string::npos);
    EXPECT_NE(read_file_text(piped), read_file_text(home / "engine.raw").substr(0, 2 * 128 * 1380));
    EXPECT_EQ(kstool({"ride", "tracks/practice", "--pipe", "4"}).exit_code, 1); // nothing recorded to pipe
}

} // namespace
