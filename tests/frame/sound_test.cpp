// The frame's sound rules: the mix factor of each state of the game, and who
// is silent.
#include <gtest/gtest.h>

#include <memory>

#include "frame/sound.h"
#include "platform/null/null_host.h"
#include "records/history.h"

namespace {

struct sound_rules : ::testing::Test {
    host h;
    null_host n;
    std::unique_ptr<game> g = std::make_unique<game>();
    void SetUp() override
    {
        null_host_init(h, n);
        game_init(*g, h);
    }
    void TearDown() override { game_free(*g); }
};

TEST_F(sound_rules, the_mix_factor_follows_pause_editor_and_menu)
{
    game& s = *g;
    s.watched_slot = 0;
    s.slots[0].mode = slot_mode::local;
    struct row {
        bool paused, menu;
        view_mode view;
        slot_mode watched;
        float factor;
    };
    const row rows[] = {
        {false, false, view_mode::rider, slot_mode::local, 1},
        {true, false, view_mode::rider, slot_mode::local, 0},
        {false, false, view_mode::editor, slot_mode::local, 0},
        {false, true, view_mode::rider, slot_mode::local, 0},
        {false, true, view_mode::track_cameras, slot_mode::replayed, 0.25f},
        {false, true, view_mode::orbit, slot_mode::auto_pilot, 0.25f},
    };
    for (const row& r : rows) {
        s.paused = r.paused;
        s.menu_open = r.menu;
        s.view = r.view;
        s.slots[0].mode = r.watched;
        EXPECT_FLOAT_EQ(game_sound_mix_factor(s), r.factor);
    }
    // The sound setting switched off silences every state.
    config_startup_defaults(s.config);
    s.menu_open = false;
    s.view = view_mode::rider;
    EXPECT_FLOAT_EQ(game_sound_mix_factor(s), 1);
    s.config.sound.index = 0;
    EXPECT_FLOAT_EQ(game_sound_mix_factor(s), 0);
}

TEST_F(sound_rules, replayed_riders_are_heard_only_near_their_recorded_states)
{
    game& s = *g;
    alignas(8) static unsigned char stand_in[64]; // any bike: only its presence counts here
    bike* some = reinterpret_cast<bike*>(stand_in);
    s.slots[1] = {some, slot_mode::replayed, {}};
    s.slots[2] = {some, slot_mode::local, {}};
    s.slots[3] = {some, slot_mode::auto_pilot, {}};
    EXPECT_TRUE(game_sound_silent(s, 0)); // no bike
    EXPECT_FALSE(game_sound_silent(s, 2));
    EXPECT_FALSE(game_sound_silent(s, 3));
    uint8_t state[snapshot_size] = {};
    s.race_tic = 500;
    EXPECT_TRUE(game_sound_silent(s, 1)); // no history at all
    history_add(*s.history, 1, state, 450);
    EXPECT_TRUE(game_sound_silent(s, 1)); // nothing after the tic
    history_add(*s.history, 1, state, 560);
    EXPECT_FALSE(game_sound_silent(s, 1));
    s.race_tic = 700; // the last state is more than a second behind
    EXPECT_TRUE(game_sound_silent(s, 1));
    s.slots[1] = {};
}

} // namespace
