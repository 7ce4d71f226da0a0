// The track script in the game on the stock Harbor Arena: loaded with the
// track, its handlers called by the tic, and a recorded race whose demo
// replays the same script state, script messages included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "frame/demos.h"
#include "frame/game_fixture.h"
#include "frame/track_start.h"
#include "platform/messages.h"
#include "records/demo.h"
#include "script/script.h"

namespace {

// Every message text that reaches the listener, in order; SetUp clears it so each test sees only
// its own messages.
std::vector<std::string> shown;
void collect(const char* text) { shown.push_back(text); }

struct script_game : game_fixture {
    void SetUp() override
    {
        game_fixture::SetUp();
        (void)file_index_build(); // the arena is packed in an archive
        shown.clear();
        messages().listener = collect;
    }
    void TearDown() override
    {
        // The listener is removed before the base teardown, so no message sent while the game is
        // torn down reaches collect.
        messages().listener = nullptr;
        game_fixture::TearDown();
    }
    std::string eval(const char* text)
    {
        char out[4096];
        // On failure out holds the error text; the prefix keeps a failed evaluation from ever
        // comparing equal to an expected result such as "1".
        return script_eval(text, out, sizeof out) ? out : std::string("error: ") + out;
    }
    bool load_arena()
    {
        const setup_settings& s = g->config.setup;
        // The local rider's plan points at this setup while the robot's passes nullptr; static
        // storage keeps the pointed-to setup valid after load_arena returns.
        static bike_setup setup;
        setup = setup_bike_values(s);
        rider_plan riders[2] = {{0, rider_role::local, "yz250f(2017)", "7", &setup},
                                {1, rider_role::robot, "cr125", "12", nullptr}};
        track_load_request request;
        request.practice = false;
        request.extra_laps = 2;
        return game_load_race(*g, "tracks/harbor_arena", request, riders, 2);
    }
    // What the script made that a replay must make the same: the seed, the
    // flags' colours and the leader marker's place.
    std::string state()
    {
        // The seed is followed by four colour numbers for each billboard from first_billboard on,
        // so any difference in what the script made shows as a different string.
        std::string out = eval("ks.seed");
        const track& t = *g->loaded;
        for (size_t k = size_t(t.first_billboard); k < t.billboards.count; k++)
            for (int c = 0; c < 4; c++)
                out += " " + std::to_string(t.billboards[k].colour[c]);
        return out;
    }
    const billboard& marker() const
    {
        const track& t = *g->loaded;
        return t.billboards[size_t(t.first_billboard) + 24]; // after the 24 flags
    }
};

TEST_F(script_game, the_arena_script_loads_with_the_track_and_runs_every_tic)
{
    ASSERT_TRUE(load_arena());
    ASSERT_TRUE(script_loaded());
    EXPECT_STREQ(script_loaded_name(), "@tracks/harbor_arena/frills.js");
    const script_stats& s = script_statistics();
    EXPECT_EQ(s.errors, 0) << script_error();
    EXPECT_EQ(s.billboards_added, 26);
    EXPECT_EQ(s.statues_added, 1);
    EXPECT_EQ(s.sequences, 1);
    EXPECT_EQ(s.sounds, 2);
    bool welcomed = false;
    for (const std::string& m : shown)
        welcomed = welcomed || m == "Welcome to Harbor Arena!";
    EXPECT_TRUE(welcomed);
    EXPECT_EQ(eval("ks.seed"), std::to_string(script_seed_of(g->drop_tic)));
    // Steps five seconds of tics past the drop, tic_rate tics to a second.
    while (g->race_tic < g->drop_tic + 5 * tic_rate)
        g->tic_step(*g);
    // The script's tic calls equal race_tic, one call for each tic that race_tic has counted.
    EXPECT_EQ(s.tic_calls, g->race_tic);
    EXPECT_EQ(s.errors, 0) << script_error();
    game_unload_track(*g);
    // Unloading the track unloads its script too.
    EXPECT_FALSE(script_loaded());
}

TEST_F(script_game, a_demo_replays_the_same_script_state_and_its_messages)
{
    g->config.record.index = 1;
    ASSERT_TRUE(load_arena());
    game_begin_recording(*g);
    ASSERT_NE(g->recorder.out, nullptr);
    std::string recorded = state();
    // A script record is written into the demo when race_tic reaches 200; the replay must hand it
    // to the script's message handler.
    int32_t message_tic = 200;
    std::map<int32_t, float> marker_x;
    while (g->race_tic < g->drop_tic + 3 * tic_rate) {
        if (g->race_tic == message_tic) {
            // The length 6 covers the five letters and the terminating null.
            ASSERT_TRUE(demo_write_record(g->recorder, uint8_t(demo_record::script), "hello", 6, g->race_tic));
        }
        g->tic_step(*g);
        // Samples the marker's x every 32 tics, at 1, 33, 65 and so on, keyed by tic so the replay
        // can look up the same ones.
        if (g->race_tic % 32 == 1)
            marker_x[g->race_tic] = marker().position[0];
    }
    game_unload_track(*g);

    ASSERT_TRUE(game_play_demo(*g, "@demos/default.ksdemo", playback_mode::playback_only));
    ASSERT_TRUE(script_loaded());
    EXPECT_EQ(state(), recorded) << "the seed and everything made from it";
    // The handler is set after the demo loads, and the trailing 1 makes the evaluation's result
    // "1"; each message it receives is stored followed by a space and ks.seconds.
    ASSERT_EQ(eval("var got = []; ks.script_message_handler = function (m) { got.push(m + ' ' + ks.seconds); }; 1"),
              "1");
    int compared = 0;
    while (g->race_tic < g->drop_tic + 3 * tic_rate) {
        g->tic_step(*g);
        // Only tics sampled while recording are compared, with 0.5 of slack in x.
        if (g->race_tic % 32 == 1 && marker_x.count(g->race_tic)) {
            EXPECT_NEAR(marker().position[0], marker_x[g->race_tic], 0.5) << g->race_tic;
            compared++;
        }
    }
    // Exactly one message arrives on replay, and its first word is the "hello" recorded.
    EXPECT_EQ(eval("got.length"), "1");
    EXPECT_EQ(eval("got[0].split(' ')[0]"), "hello");
    // Requiring more than 50 matches shows the comparison ran over many sampled tics, so the loop
    // cannot pass with none compared.
    EXPECT_GT(compared, 50);
    EXPECT_EQ(script_statistics().errors, 0) << script_error();
}

} // namespace
