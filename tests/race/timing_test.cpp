#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/catalogue.h"
#include "bike/world.h"
#include "race/results.h"
#include "race/timing.h"

namespace {

// Six gates in a row along -z, 20 ft apart, each 5 ft across: gate g at
// z = 200 - 20 g. The first lap passes gates 0..4, the normal lap 1..4 (the
// rider is moved by hand, so the laps need not close).
struct race_fixture : ::testing::Test {
    timing_gates t;
    std::unique_ptr<race_state> r{new race_state{}};
    void SetUp() override
    {
        for (int g = 0; g < 6; g++)
            ASSERT_TRUE(table_push(t.gates, timing_gate{{0, 0, 200.0f - 20 * g}, {0, 0, -1}, 5, 0}));
        for (int e : {0, 1, 2, 3, 4})
            ASSERT_TRUE(table_push(t.first_lap, e));
        for (int e : {1, 2, 3, 4})
            ASSERT_TRUE(table_push(t.normal_lap, e));
        mt19937 random;
        mt19937_seed(random, 1);
        race_reset(*r, 0, 3, random);
        r->drop_tic = 1000;
        for (int slot : {0, 1, 2})
            rider_set_present(*r, slot, true);
    }
    void TearDown() override
    {
        race_free(*r);
        timing_gates_free(t);
    }
    // The rider in the middle of gate g (just past its line), at tic `tic`.
    void at_gate(int slot, int g, int32_t tic)
    {
        r->race_tic = tic;
        timing_pass(*r, t, slot, 0, 200.0f - 20 * g - 1);
    }
    int position(int slot) { return r->riders[slot].position; }
    int32_t crossed(int slot, int p)
    {
        const rider_timing& rider = r->riders[slot];
        return size_t(p) < rider.crossing_tics.count ? rider.crossing_tics[size_t(p)] : -1;
    }
};

TEST_F(race_fixture, passage_rules)
{
    struct row {
        const char* what;
        std::vector<int> gates; // passed one tic after another
        int position;
        std::vector<int> crossed; // positions with a crossing, the rest -1
    };
    const std::vector<row> rows = {
        {"in order", {0, 1, 2}, 3, {0, 1, 2}},
        {"skip two gates", {0, 3}, 4, {0, 3}},
        {"three ahead is out of reach", {0, 4}, 1, {0}},
        {"re-passing a crossed gate changes nothing", {0, 1, 2, 3, 1}, 4, {0, 1, 2, 3}},
        {"going back for a skipped gate", {0, 2, 1}, 2, {0, 1, 2}},
        {"before the gate's line", {}, 0, {}},
        {"an unpassed finish line stops the search", {0, 1, 2, 3}, 4, {0, 1, 2, 3}},
        {"finish then the normal lap", {0, 1, 2, 3, 4, 1, 2}, 7, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const row& w : rows) {
        SetUp();
        int32_t tic = 2000;
        for (int g : w.gates)
            at_gate(0, g, tic += 10);
        if (std::string(w.what) == "before the gate's line") {
            r->race_tic = 3000;
            timing_pass(*r, t, 0, 0, 201); // inside the radius but not past the line
        }
        if (std::string(w.what) == "an unpassed finish line stops the search") {
            // Position 4 is the finish line (gate 4); gate 1 (entry of position 5)
            // lies within reach but the line comes first.
            at_gate(0, 1, tic += 10);
        }
        EXPECT_EQ(position(0), w.position) << w.what;
        for (int p = 0; p < 8; p++) {
            bool expected = std::find(w.crossed.begin(), w.crossed.end(), p) != w.crossed.end();
            EXPECT_EQ(crossed(0, p) >= 0, expected) << w.what << " position " << p;
        }
        TearDown();
    }
}

TEST_F(race_fixture, pass_only_entries_count_like_their_gate)
{
    t.first_lap[1] = pass_only_entry + 5;
    at_gate(0, 0, 1100);
    at_gate(0, 5, 1110);
    EXPECT_EQ(position(0), 2);
    EXPECT_EQ(timing_line_entries(t.first_lap), 4);
}

TEST_F(race_fixture, laps_lap_times_order_and_finish)
{
    // Three laps (race of laps only). Rider 0 leads; rider 1 follows.
    int32_t tic = 1000;
    auto ride_lap = [&](int slot, std::vector<int> gates, int32_t step) {
        for (int g : gates)
            at_gate(slot, g, tic += step);
    };
    ride_lap(0, {0, 1, 2, 3, 4}, 256);     // lap 1 ends at tic 2280
    EXPECT_EQ(timing_laps(*r, t, 0), 1);
    EXPECT_DOUBLE_EQ(timing_lap_time(*r, t, 0, 1), 10.0);
    at_gate(1, 0, tic);
    at_gate(1, 1, tic);
    EXPECT_EQ(r->order[0].slot, 0);
    EXPECT_EQ(r->order[1].slot, 1);
    EXPECT_EQ(r->order[2].slot, 2); // never moved
    ride_lap(0, {1, 2, 3, 4}, 128);        // lap 2: 4 s
    EXPECT_DOUBLE_EQ(timing_lap_time(*r, t, 0, 2), 4.0);
    EXPECT_DOUBLE_EQ(timing_lap_time(*r, t, 0, -1), 4.0);
    EXPECT_DOUBLE_EQ(timing_best_lap(*r, t, 0), 4.0);
    EXPECT_FALSE(r->riders[0].finished);
    ride_lap(0, {1, 2, 3, 4}, 64);         // lap 3: the last
    EXPECT_TRUE(r->riders[0].finished);
    EXPECT_DOUBLE_EQ(timing_best_lap(*r, t, 0), 2.0);
    int before = position(0);
    at_gate(0, 1, tic += 10);
    EXPECT_EQ(position(0), before); // a finished rider passes no more gates
    // The follower finishes as soon as it crosses a lap end: the leader is past the last line.
    ride_lap(1, {2, 3, 4}, 10);
    EXPECT_TRUE(r->riders[1].finished);
}

TEST_F(race_fixture, race_length_of_a_timed_race)
{
    // 10 minutes + 2 laps; the leader completes lap 5 after the time limit.
    r->race_duration = 10 * 60 * 128;
    r->extra_laps = 2;
    r->total_laps = r->halfway_lap = laps_unknown;
    int32_t lap_tics = int32_t(128 * 60 * 2.2); // 2.2 minutes a lap: lap 5 ends at 11 minutes
    int32_t tic = r->drop_tic;
    at_gate(0, 0, tic += 100);
    for (int g : {1, 2, 3})
        at_gate(0, g, tic += 100);
    at_gate(0, 4, tic = r->drop_tic + lap_tics); // lap 1
    EXPECT_EQ(r->halfway_lap, laps_unknown);
    for (int lap = 2; lap <= 5; lap++) {
        for (int g : {1, 2, 3})
            at_gate(0, g, tic += 100);
        at_gate(0, 4, tic = r->drop_tic + lap * lap_tics);
        if (lap == 2) {
            EXPECT_EQ(r->halfway_lap, laps_unknown); // 5 minutes not yet past
        }
        if (lap == 3) {
            EXPECT_EQ(r->halfway_lap, 4);
        }
    }
    EXPECT_EQ(r->total_laps, 7);
}

TEST_F(race_fixture, finish_flagger_in_a_race_of_three_laps)
{
    // extra_laps 3, no time limit: t1, then t3 from the leader's approach to the
    // line ending lap 2, t4 from the line ending lap 3; never t2.
    std::vector<int> frames;
    int32_t tic = 1000;
    for (int g : {0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}) {
        at_gate(0, g, tic += 10);
        frames.push_back(finish_flagger_frame(*r, t));
    }
    // Positions after each gate: 1..13; the line ending lap 2 is position 8,
    // approached from position 8 (after the 8th gate).
    const std::vector<int> expected = {0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 3, 3};
    EXPECT_EQ(frames, expected);
}

TEST_F(race_fixture, cutting_penalty_and_final_standings)
{
    // Rider 1 takes positions 1..3 in 20 s; rider 0 skips positions 1 and 2
    // and gets from 0 to 3 in 8 s: 20 + 1 - 8 = 13 s.
    at_gate(1, 0, 2000);
    at_gate(1, 1, 2000 + 640);
    at_gate(1, 2, 2000 + 1920);
    at_gate(1, 3, 2000 + 2560);
    at_gate(0, 0, 2000);
    at_gate(0, 3, 2000 + 1024); // skipping positions 1 and 2
    EXPECT_EQ(position(0), 4);
    EXPECT_EQ(cutting_penalty(*r, t, 0), 13 * 128);
    EXPECT_EQ(cutting_penalty(*r, t, 1), 0);
    EXPECT_EQ(r->order[0].slot, 0); // equal positions: rider 0 got there first
    table<result_entry> standings;
    final_standings(*r, t, standings);
    EXPECT_EQ(standings[0].slot, 1); // the penalty puts it behind
    EXPECT_EQ(standings[1].slot, 0);
    table_free(standings);
}

TEST_F(race_fixture, only_finished_riders_are_written_to_the_results)
{
    // Rider 1 finishes; rider 0 is still out on the course when the results
    // become final.
    at_gate(1, 0, 2000);
    at_gate(1, 1, 2000 + 640);
    at_gate(0, 0, 2100);
    r->riders[1].finished = true;
    r->riders[2].present = false;
    running_order_update(*r, t);
    final_standings(*r, t, r->results);
    r->results_final = true;
    std::unique_ptr<physics_world> w{new physics_world{}};
    table<char> text;
    ASSERT_TRUE(results_text(*r, t, *w, "tracks/x", "\n", text));
    std::string written(text.items, text.count);
    table_free(text);
    EXPECT_EQ(written.substr(written.find('\n') + 1),
              " No. |         Bike | Laps | Total Time | BLap |  Best Time\n"
              "     |              |    0 |   0:12.812 |    0 |   0:00.000\n"
              "\n2\n   7.812   12.812\n");

    // A bike name longer than the column widens it, heads and rows alike.
    w->bikes[1].world = w.get();
    w->bikes[1].m = &bike_catalogue()[bike_model_find_exact("yz250f_se(2006)")];
    table<char> wide;
    ASSERT_TRUE(results_text(*r, t, *w, "tracks/x", "\n", wide));
    std::string widened(wide.items, wide.count);
    table_free(wide);
    EXPECT_NE(widened.find(" No. |            Bike | Laps |"), std::string::npos) << widened;
    EXPECT_NE(widened.find("     | yz250f_se(2006) |    0 |   0:12.812 |"), std::string::npos) << widened;
}

TEST(race_text, formats_starts_and_the_drop)
{
    char text[64];
    race_format_text(0, 5, text, sizeof text);
    EXPECT_STREQ(text, "5 laps");
    race_format_text(10 * 60 * 128, 0, text, sizeof text);
    EXPECT_STREQ(text, "10 minutes");
    race_format_text(15 * 60 * 128 + 20, 2, text, sizeof text);
    EXPECT_STREQ(text, "15 minutes + 2 laps");

    timing_gates t;
    float x, z, angle;
    start_place(t, 3, 1000, x, z, angle);
    EXPECT_FLOAT_EQ(x, 515);
    EXPECT_FLOAT_EQ(z, 500);
    start_position s = {};
    s.position[0] = 100;
    s.position[2] = 200;
    s.angle = 0;
    ASSERT_TRUE(table_push(t.starts, s));
    ASSERT_TRUE(table_push(t.starts, s));
    start_place(t, 3, 1000, x, z, angle); // second row behind the first
    EXPECT_FLOAT_EQ(z, 200 + 1.0625f * 10);
    timing_gates_free(t);

    mt19937 random;
    for (uint32_t seed : {1u, 2u, 3u, 77u}) {
        mt19937_seed(random, seed);
        int32_t drop = race_choose_drop_tic(random);
        EXPECT_GE(drop, 13 * 128);
        EXPECT_LT(drop, 15 * 128);
    }
}

TEST_F(race_fixture, false_start_only_online_and_only_before_the_drop)
{
    r->riders[0].local = true;
    r->race_tic = 500;
    EXPECT_FALSE(false_start_check(*r, 0, 0, 10)); // offline: never
    r->online = true;
    EXPECT_FALSE(false_start_check(*r, 0, 0, 2.9f));
    EXPECT_TRUE(false_start_check(*r, 0, 0, 3));
    EXPECT_EQ(r->riders[0].false_start_penalty, (1000 - 500) + 15 * 128);
    EXPECT_FALSE(false_start_check(*r, 0, 0, 30)); // once
}

} // namespace

namespace {

TEST(penalty_charge, whole_best_laps_then_time)
{
    constexpr int32_t s = 128; // tics per second
    struct row {
        const char* what;
        int position;
        int32_t penalty, best;
        int position_after, lost_laps;
        int32_t added;
    };
    // A first lap of 5 positions, normal laps of 4.
    const row rows[] = {
        {"70 s against a 60 s best lap: one lap and 10 s", 13, 70 * s, 60 * s, 9, 1, 10 * s},
        {"130 s: two laps and 10 s", 13, 130 * s, 60 * s, 5, 2, 10 * s},
        {"no lap taken once the first lap is all that is left", 5, 130 * s, 60 * s, 5, 0, 130 * s},
        {"one lap past the first: one taken", 6, 130 * s, 60 * s, 2, 1, 70 * s},
        {"shorter than the best lap: time", 13, 59 * s, 60 * s, 13, 0, 59 * s},
        {"equal to the best lap: time", 13, 60 * s, 60 * s, 13, 0, 60 * s},
        {"no timed lap: time", 13, 70 * s, 0, 13, 0, 70 * s},
        {"no penalty", 13, 0, 60 * s, 13, 0, 0},
    };
    for (const row& r : rows) {
        result_entry e = {3, r.position, 5000, 0, 0};
        penalty_charge(e, r.penalty, r.best, 5, 4);
        EXPECT_EQ(e.position, r.position_after) << r.what;
        EXPECT_EQ(e.lost_laps, r.lost_laps) << r.what;
        EXPECT_EQ(e.penalty, r.added) << r.what;
        EXPECT_EQ(e.finish_tic, 5000 + r.added) << r.what;
    }
}

} // namespace
