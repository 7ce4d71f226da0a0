// The ground in the game on the stock practice ground: a ride off the gate
// throws roost, lays treadmarks behind both wheels and, with --erode, ruts the
// ground through the frame's erode queue; without it the heights never change.
#include <gtest/gtest.h>

#include "frame/game_fixture.h"
#include "frame/ground_frame.h"

namespace {

struct ground_game : game_fixture {
    // Off the gate at full throttle, then along the start straight; a frame
    // after every tic.
    void ride(int32_t seconds_after_drop)
    {
        ASSERT_TRUE(game_load_track(*g, "tracks/practice"));
        while (g->race_tic < g->drop_tic + seconds_after_drop * tic_rate) {
            float* c = g->slots[0].controls;
            c[int(control::throttle)] = g->race_tic >= g->drop_tic ? 1 : 0;
            g->tic_step(*g);
            game_erosion_frame(*g);
        }
    }
};

TEST_F(ground_game, a_ride_throws_roost_lays_marks_and_ruts_the_ground)
{
    g->settings.erode = 1024;
    ride(4);
    const terrain& ground = g->loaded->ground;
    EXPECT_EQ(g->erode.setting, 1024);
    EXPECT_GT(g->roost->emitted, 0);
    EXPECT_GT(ground.treadmarks_laid, 0);
    EXPECT_GT(ground.change_count, 0u) << "the queue reached the ground";
    // The roost is drawn as the pool's billboards.
    game_roost_billboards(*g);
    int drawn = 0;
    for (int i = 0; i < roost_pool_size; i++)
        drawn += g->loaded->billboards[size_t(i)].texture[0] != 0;
    EXPECT_EQ(drawn, g->roost->flying);
}

TEST_F(ground_game, without_erode_the_ground_never_changes)
{
    ride(4);
    EXPECT_EQ(g->erode.setting, 0);
    EXPECT_EQ(g->erode.count, 0);
    EXPECT_EQ(g->loaded->ground.change_count, 0u);
    EXPECT_GT(g->loaded->ground.treadmarks_laid, 0) << "marks are laid all the same";
}

} // namespace
