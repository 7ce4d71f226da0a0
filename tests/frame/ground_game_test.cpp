// The ground in the game on the stock practice ground: a ride off the gate
// throws roost, lays treadmarks behind both wheels and, with --erode, ruts the
// ground through the frame's erode queue; without it the heights never change.
// A demo of such a ride digs the same ground however often it is played.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "frame/demos.h"
#include "frame/game_fixture.h"
#include "frame/ground_frame.h"
#include "frame/view_camera.h"
#include "render/cameras.h"
#include "render/labels.h"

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
    // Samples that differ: whole vectors would fill the failure message.
    static size_t differences(const std::vector<float>& a, const std::vector<float>& b)
    {
        size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
        for (size_t i = 0; i < a.size() && i < b.size(); i++)
            n += a[i] != b[i];
        return n;
    }
    std::vector<float> heights() const
    {
        const terrain& ground = g->loaded->ground;
        return std::vector<float>(ground.heights,
                                  ground.heights + size_t(ground.samples_per_side) * size_t(ground.samples_per_side));
    }
    // The demo played to the tic, a frame after every tic, and its queue emptied.
    std::vector<float> play(int32_t until)
    {
        EXPECT_TRUE(game_play_demo(*g, "@demos/default.ksdemo", playback_mode::playback_only));
        while (g->race_tic < until) {
            g->tic_step(*g);
            game_erosion_frame(*g);
        }
        while (g->erode.count > 0 && erosion_apply(g->erode, g->loaded->ground, nullptr, g->race_tic) > 0) {
        }
        return heights();
    }
};

TEST_F(ground_game, a_ride_throws_roost_lays_marks_and_ruts_the_ground)
{
    g->settings.erode = 1024;
    labels_clear();
    ASSERT_TRUE(console_execute(g->con, "/log e 20")); // contact labels every 20 ft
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

    // The contact labels: one where the rider began eroding, more along the
    // straight, each with both wheels' values; clearlog takes them away.
    EXPECT_GE(label_count(), 2);
    double at[3];
    bike_part_position(*g->slots[0].bike, bike_part::frame, at);
    EXPECT_LE(label_distance(float(at[0]), float(at[1]), float(at[2])), 20.5f);
    ASSERT_TRUE(console_execute(g->con, "/clearlog"));
    EXPECT_EQ(label_count(), 0);
}

TEST_F(ground_game, without_erode_the_ground_never_changes)
{
    ride(4);
    EXPECT_EQ(g->erode.setting, 0);
    EXPECT_EQ(g->erode.count, 0);
    EXPECT_EQ(g->loaded->ground.change_count, 0u);
    EXPECT_GT(g->loaded->ground.treadmarks_laid, 0) << "marks are laid all the same";
}

TEST_F(ground_game, keycam_mode_takes_the_track_cameras_view_along_the_keyframes)
{
    ASSERT_TRUE(game_load_track(*g, "tracks/practice"));
    g->view = view_mode::track_cameras;
    g->track_camera = -1;
    track_camera& free = g->free_camera;
    const float from[2][3] = {{100, 50, 100}, {140, 60, 80}};
    for (int k = 0; k < 2; k++) {
        g->race_tic = k * 64;
        memcpy(free.position, from[k], sizeof from[k]);
        free.yaw = 0.5f * float(k);
        free.pitch = -0.2f;
        ASSERT_TRUE(console_execute(g->con, "/addkey"));
    }
    scene_camera plain, keyed, expected;
    g->race_tic = 64;
    ASSERT_TRUE(view_camera(*g, plain));
    ASSERT_TRUE(console_execute(g->con, "/togglekeycam"));
    g->race_tic = 0;
    ASSERT_TRUE(view_camera(*g, keyed));
    // At a keyframe the view is the free camera's as it was laid down.
    track_camera then = free;
    memcpy(then.position, from[0], sizeof from[0]);
    then.yaw = 0;
    track_camera_view(then, expected);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(keyed.position[k], expected.position[k], 1e-4f);
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(keyed.rotation[k], expected.rotation[k], 1e-4f) << k;
    // Halfway the path is between the keys; without keycam the free camera shows.
    g->race_tic = 32;
    ASSERT_TRUE(view_camera(*g, keyed));
    EXPECT_NEAR(keyed.position[0], 120, 1e-3f);
    EXPECT_NEAR(plain.position[0], 140, 1e-3f);
}

TEST_F(ground_game, a_demo_digs_the_same_ground_however_often_it_is_played)
{
    g->settings.erode = 8 * 1024;
    g->config.record.index = 1;
    ride(4);
    int32_t end = g->race_tic;
    const terrain& ground = g->loaded->ground;
    std::vector<float> loaded(ground.loaded_heights,
                              ground.loaded_heights + size_t(ground.samples_per_side) * size_t(ground.samples_per_side));
    // The ridden ground is still loaded: playback starts from the loaded heights.
    std::vector<float> once = play(end);
    EXPECT_GT(differences(once, loaded), 0u) << "the demo's ruts";
    EXPECT_EQ(differences(play(end), once), 0u) << "played again on the same track";
    game_unload_track(*g);
    EXPECT_EQ(differences(play(end), once), 0u) << "played on a fresh load";
}

TEST_F(ground_game, a_restart_clears_the_marks_and_a_recorded_one_the_ruts_too)
{
    g->settings.erode = 8 * 1024;
    ride(4);
    const terrain& ground = g->loaded->ground;
    ASSERT_GT(ground.treadmarks_laid, 0);
    ASSERT_TRUE(game_restart_race(*g));
    EXPECT_EQ(ground.treadmarks_laid, 0);
    EXPECT_EQ(ground.treadmark_count, 0);
    std::vector<float> loaded(ground.loaded_heights, ground.loaded_heights + heights().size());
    EXPECT_GT(differences(heights(), loaded), 0u) << "an unrecorded restart rides on the ruts";
    g->config.record.index = 1;
    ASSERT_TRUE(game_restart_race(*g));
    EXPECT_EQ(differences(heights(), loaded), 0u) << "a recorded one starts from the loaded ground";
}

} // namespace
