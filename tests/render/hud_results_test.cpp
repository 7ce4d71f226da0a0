// The HUD's figures of the race: the results list from the running order,
// with gaps and best laps, and the riders about to lap the watched one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bike/world.h"
#include "race/timing.h"
#include "render/hud_results.h"

namespace {

// Three gates, laps of three entries each (the first lap too): positions
// 2, 5, 8 ... end laps. Riders are placed by their crossing tics alone.
struct race_fixture : ::testing::Test {
    std::unique_ptr<race_state> race{new race_state{}};
    std::unique_ptr<physics_world> world{new physics_world};
    timing_gates t;
    void SetUp() override
    {
        for (int i = 0; i < 3; i++) {
            (void)table_push(t.first_lap, i);
            (void)table_push(t.normal_lap, i);
        }
        race->drop_tic = 100;
    }
    void TearDown() override
    {
        race_free(*race);
        timing_gates_free(t);
    }
    // A rider who passed positions 0.. with these tics, and its number.
    void rider(int slot, const char* number, const std::vector<int32_t>& tics)
    {
        for (size_t p = 0; p < tics.size(); p++)
            timing_set_crossing(*race, slot, int(p), tics[p]);
        race->riders[slot].position = int(tics.size());
        race->riders[slot].present = true;
        world->bikes[slot].world = world.get();
        snprintf(world->bikes[slot].number, sizeof world->bikes[slot].number, "%s", number);
        int32_t last = tics.empty() ? 0 : tics.back();
        (void)table_push(race->order, running_order_entry{slot, int(tics.size()), last});
    }
    std::string lapping(int slot)
    {
        char text[lapping_text_size];
        bool any = results_lapping_text(*race, t, *world, slot, text, sizeof text);
        EXPECT_EQ(any, text[0] != 0);
        return text;
    }
};

TEST_F(race_fixture, rows_follow_the_running_order_with_gaps_and_best_laps)
{
    // Laps from the drop at 100: the leader's 900, 800, 700 tics; the second
    // passes each line 128 tics later, the third has done one lap.
    rider(4, "12", {400, 700, 1000, 1300, 1500, 1800, 2100, 2300, 2500});
    rider(7, "3", {500, 800, 1128, 1400, 1600, 1928, 2200, 2400, 2628});
    rider(9, "77", {600, 900, 1300});
    race->riders[4].finished = true;
    results_board board;
    results_board_from_order(*race, t, *world, board);
    ASSERT_EQ(board.count, 3);
    EXPECT_EQ(board.rows[0].slot, 4);
    EXPECT_STREQ(board.rows[0].number, "12");
    EXPECT_EQ(board.rows[0].laps, 3);
    EXPECT_EQ(board.rows[0].gap, 0);
    EXPECT_DOUBLE_EQ(board.rows[0].best_lap_time, 700.0 / 128);
    EXPECT_EQ(board.rows[0].best_lap, 3);
    EXPECT_TRUE(board.rows[0].finished);
    EXPECT_DOUBLE_EQ(board.rows[1].gap, 1.0) << "128 tics behind at the last position both passed";
    EXPECT_DOUBLE_EQ(board.rows[1].best_lap_time, 700.0 / 128);
    EXPECT_EQ(board.rows[2].laps, 1);
    EXPECT_EQ(board.rows[2].best_lap, 0) << "the first lap never counts";
    EXPECT_DOUBLE_EQ(board.rows[2].gap, (1300.0 - 1128) / 128) << "at position 2, the last the third has passed";
    EXPECT_FALSE(board.final);
}

TEST_F(race_fixture, riders_close_behind_a_lap_ahead_are_named)
{
    // The watched rider (slot 1) has passed position 4 at tic 1000; the leader
    // passed the same place a lap on 200 tics later, the second leader 600
    // tics later, and a third rider is on the same lap.
    rider(0, "7", {100, 200, 300, 400, 500, 600, 700, 1200});
    rider(2, "55", {100, 200, 300, 400, 500, 600, 900, 1600});
    rider(3, "9", {150, 250, 350, 450, 550, 990});
    rider(1, "21", {160, 260, 360, 460, 1000});
    EXPECT_EQ(lapping(1), " 7 (1.6) ") << "the second leader is 4.7 s back, the third on the same lap";
    EXPECT_EQ(lapping(0), "") << "the leader is never lapped";
    // Not before the watched rider has completed its first lap.
    race->riders[1].position = 2;
    EXPECT_EQ(lapping(1), "");
    race->riders[1].position = 5;
    // A pass of the place too long before the watched rider's last crossing.
    timing_set_crossing(*race, 1, 4, 1000 + 16 * 128);
    timing_set_crossing(*race, 0, 7, 1200 + 16 * 128);
    EXPECT_EQ(lapping(1), " 7 (1.6) ") << "x moves with the last crossing: still within 15 s";
    race->riders[1].position = 6;
    timing_set_crossing(*race, 1, 5, 1000 + 16 * 128 + 16 * 128);
    EXPECT_EQ(lapping(1), "");
}

} // namespace

TEST(results_gap_text, keeps_a_gap_apart_from_a_tie)
{
    const struct {
        double gap;
        const char* text;
    } rows[] = {{1.25, "+1.2 "}, {-0.031, "-0.03 "}, {0.0078125, "+0.01 "}, {0.004, "+0.004 "}, {-0.0, "+0.0 "}, {0, "+0.0 "},
                {0.06, "+0.1 "}, {-12.5, "-12.5 "}};
    for (const auto& r : rows) {
        char out[32];
        results_gap_text(r.gap, out, sizeof out);
        EXPECT_STREQ(out, r.text) << r.gap;
    }
}
