// Races of robots on the stock tracks, run headless by `kstool race`: the
// field finishes, nothing leaves the numbers, lap times are near what the
// track's design predicts, and a rerun with the same seed prints the same
// results. `kstool lines` shows the stock lanes and `kstool learn` credits
// them with runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "stock/stock_lines.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

struct result_line {
    std::string number;
    int laps = 0, best_lap = 0;
    double total = 0, best = 0; // seconds
};

// The finished riders' table of the results text.
std::vector<result_line> results_of(const std::string& out)
{
    std::vector<result_line> rows;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line); // Time=...
    std::getline(lines, line); // the column heads
    while (std::getline(lines, line) && !line.empty()) {
        char number[8], bike[32];
        result_line r;
        int tm, ts, tms, bm, bs, bms;
        if (sscanf(line.c_str(), " %7s | %31s | %d | %d:%d.%d | %d | %d:%d.%d", number, bike, &r.laps, &tm, &ts, &tms,
                   &r.best_lap, &bm, &bs, &bms) != 10) {
            ADD_FAILURE() << "not a results row: " << line;
            break;
        }
        r.number = number;
        r.total = tm * 60 + ts + tms / 1000.0;
        r.best = bm * 60 + bs + bms / 1000.0;
        rows.push_back(r);
    }
    return rows;
}

struct race_tool : ::testing::Test {
    temp_folder home;
    process_result kstool(std::vector<std::string> args)
    {
        args.insert(args.begin(), game_program("kstool"));
        return run_process(args, {"XDG_DATA_HOME=" + home / "xdg", "KS_HOME=" KS_GAME_DIR, "KS_SEED=1",
                                  "SOURCE_DATE_EPOCH=1700000000"});
    }
    // A race of robots on a stock track, checked as a player would judge it.
    std::string race(const char* track, const course& c, int robots, int laps)
    {
        process_result r = kstool({"race", track, "--robots", std::to_string(robots), "--laps", std::to_string(laps),
                                   "--seconds", "1500", "--stats"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("before the results were final"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Time=0.00|Laps=" + std::to_string(laps) + "|Track=" + track + "|Date=1700000000\n"),
                  0u)
            << r.out;
        std::vector<result_line> rows = results_of(r.out.substr(0, r.out.find("\nstats ") + 1));
        EXPECT_GE(rows.size(), size_t(robots * 12 / 13)) << r.out;
        // The best lap; in a race of one lap, which counts no best lap, the
        // winner's lap from the gate.
        double best = laps == 1 && !rows.empty() ? rows[0].total : 0;
        for (const result_line& row : rows)
            if (row.best_lap > 0 && (best == 0 || row.best < best))
                best = row.best;
        double designed = stock_course_lap(c, robot_skill::expert);
        EXPECT_GT(best, 0) << r.out;
        EXPECT_LE(best, 1.5 * designed) << track << ": designed lap " << designed << " s\n" << r.out;
        EXPECT_GE(best, 0.6 * designed) << track << ": designed lap " << designed << " s\n" << r.out;
        // After the results, a stats line a rider: the seconds off the lanes,
        // stuck, touching and the wrong way within the race, and no robot
        // stuck for long (lock-ups are broken, a robot going nowhere is
        // walked to its line).
        size_t at = r.out.find("\nstats ");
        EXPECT_NE(at, std::string::npos) << r.out;
        std::string results = at == std::string::npos ? r.out : r.out.substr(0, at + 1);
        std::istringstream stats(at == std::string::npos ? "" : r.out.substr(at + 1));
        std::string line;
        int riders = 0;
        while (std::getline(stats, line)) {
            char number[8];
            double offtrack, stuck, contact, wrongway;
            int crashes;
            if (sscanf(line.c_str(), "stats %7s offtrack %lf stuck %lf contact %lf wrongway %lf crashes %d", number,
                       &offtrack, &stuck, &contact, &wrongway, &crashes) != 6) {
                ADD_FAILURE() << "not a stats line: " << line;
                break;
            }
            for (double seconds : {offtrack, stuck, contact, wrongway}) {
                EXPECT_GE(seconds, 0) << line;
                EXPECT_LE(seconds, 1500) << line;
            }
            EXPECT_LE(stuck, 30) << track << ": " << line;
            riders++;
        }
        EXPECT_EQ(riders, robots) << r.out;
        // The file the game keeps has the results' text with CRLF line ends.
        std::string file = read_file_text(home / "xdg/Kessrun/results.txt"), crlf;
        for (char ch : results) {
            if (ch == '\n')
                crlf += '\r';
            crlf += ch;
        }
        EXPECT_EQ(file, crlf);
        return r.out;
    }
};

TEST_F(race_tool, practice_ground_races_finish_and_repeat)
{
    std::string first = race("tracks/practice", stock_practice_course(), 39, 3);
    EXPECT_EQ(race("tracks/practice", stock_practice_course(), 39, 3), first) << "the same seed, the same race";
}

// Three laps of a full field on the two longer tracks take minutes of
// machine time even in a release build: the full field rides the first lap
// from the gate, where the crowding is, and a small one rides on.
TEST_F(race_tool, copper_ridge_race_finishes)
{
    race("tracks/copper_ridge", stock_ridge_course(), 39, 1);
    race("tracks/copper_ridge", stock_ridge_course(), 4, 2);
}

TEST_F(race_tool, harbor_arena_race_finishes)
{
    race("tracks/harbor_arena", stock_arena_course(), 39, 1);
    race("tracks/harbor_arena", stock_arena_course(), 4, 2);
}

TEST_F(race_tool, stock_lines_have_lanes_everywhere_and_learning_credits_them)
{
    for (const char* track : {"tracks/practice", "tracks/copper_ridge", "tracks/harbor_arena"})
        for (const char* skill : {"novice", "amateur", "expert"}) {
            process_result r = kstool({"lines", track, "--skill", skill});
            ASSERT_EQ(r.exit_code, 0) << r.err;
            int positions = 0, first = 0, normal = 0;
            ASSERT_EQ(sscanf(r.out.c_str(), "positions %d (first lap %d, normal lap %d)", &positions, &first, &normal),
                      3)
                << r.out;
            EXPECT_EQ(positions, first + normal);
            std::istringstream lines(r.out);
            std::string line;
            int seen = 0;
            while (std::getline(lines, line)) {
                int q, lanes;
                if (sscanf(line.c_str(), "%d: lanes %d", &q, &lanes) == 2) {
                    EXPECT_GE(lanes, 3) << track << " " << skill << " " << line;
                    seen++;
                }
            }
            EXPECT_EQ(seen, positions) << r.out;
        }

    // The build's own races have credited the stock lanes; more races add
    // to what they learnt.
    auto runs_of = [&](const char* track) {
        process_result r = kstool({"lines", track});
        long runs = 0;
        std::istringstream lines(r.out);
        std::string line;
        while (std::getline(lines, line)) {
            int q, lanes;
            long n;
            if (sscanf(line.c_str(), "%d: lanes %d runs %ld", &q, &lanes, &n) == 3)
                runs += n;
        }
        return runs;
    };
    for (const char* track : {"tracks/copper_ridge", "tracks/harbor_arena"})
        EXPECT_GT(runs_of(track), 0) << track;
    long before = runs_of("tracks/practice");
    EXPECT_GT(before, 0);
    process_result learnt = kstool({"learn", "tracks/practice", "--robots", "9", "--laps", "2", "--races", "1"});
    ASSERT_EQ(learnt.exit_code, 0) << learnt.err;
    EXPECT_NE(learnt.out.find("race 1: "), std::string::npos) << learnt.out;
    EXPECT_GT(runs_of("tracks/practice"), before);

    process_result bad = kstool({"race", "tracks/practice", "--skill", "pro"});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("kstool race: "), std::string::npos) << bad.err;
}

// --episodes prints, after the results, every spell a rider was stuck or
// rode the wrong way: when, where, and what the robot was doing.
TEST_F(race_tool, episodes_tell_when_where_and_what_the_robot_did)
{
    // The start and the first corner are enough: the race stops 25 s after
    // the drop, with the results as they stand.
    process_result r =
        kstool({"race", "tracks/practice", "--robots", "20", "--laps", "1", "--seconds", "40", "--episodes"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("\nstats "), std::string::npos) << "no stats without --stats";
    size_t at = r.out.find("\nepisode ");
    ASSERT_NE(at, std::string::npos) << "twenty robots into the first corner queue\n" << r.out;
    std::istringstream lines(r.out.substr(at + 1));
    std::string line;
    double last_start = 0;
    while (std::getline(lines, line)) {
        char number[8], kind[16], doing[64];
        double seconds, from, to, x, z, off;
        int position, target, count;
        ASSERT_EQ(sscanf(line.c_str(),
                         "episode %7s %15s %lf from %lf to %lf position %d at %lf %lf off %lf target %d of %d "
                         "doing %63s",
                         number, kind, &seconds, &from, &to, &position, &x, &z, &off, &target, &count, doing),
                  12)
            << line;
        EXPECT_TRUE(std::string(kind) == "stuck" || std::string(kind) == "wrongway") << line;
        EXPECT_GE(seconds, std::string(kind) == "stuck" ? 1 : 0.5) << line;
        EXPECT_LE(seconds, to - from + 1.01) << line;
        EXPECT_GE(from, last_start) << "in order of their start";
        last_start = from;
        EXPECT_GE(position, 0);
        EXPECT_LT(target, count) << line;
        EXPECT_NE(std::string(doing), "-") << "a robot says what it was doing: " << line;
    }
}

// Harbor Arena jumps on every leg. A robot that lands a jump as the lane
// means it to is credited with a run; only a fall, a part of the bike on
// the ground or straying from the line counts as a failure.
TEST_F(race_tool, robots_riding_the_arena_s_jumps_are_credited_more_often_than_failed)
{
    process_result learnt = kstool({"learn", "tracks/harbor_arena", "--robots", "9", "--laps", "2"});
    ASSERT_EQ(learnt.exit_code, 0) << learnt.err;
    std::istringstream file(read_file_text(home / "xdg/Kessrun/tracks/harbor_arena/lines_expert"));
    std::string line;
    long runs = 0, failures = 0;
    while (std::getline(file, line)) {
        long v[9];
        if (sscanf(line.c_str(), "%ld %ld %ld %ld %ld %ld %ld %ld %ld", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                   &v[6], &v[7], &v[8]) == 9) {
            runs += v[3];
            failures += v[8];
        }
    }
    EXPECT_GE(runs, 10);
    EXPECT_GT(runs, failures);
}

} // namespace
