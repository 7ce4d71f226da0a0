// Demos in the game on the stock practice ground: a ride recorded and played
// back pose for pose, seeking that lands where straight playback is, Race
// Against, and time trial with its ghost.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/demos.h"
#include "frame/game_fixture.h"
#include "frame/time_trial.h"
#include "frame/track_start.h"
#include "platform/messages.h"
#include "support/process.h"

namespace {

using snapshot_bytes = std::vector<uint8_t>;

// home_file resolves names under the home's Kessrun folder, where recordings such as
// demos/default.ksdemo land.
struct demo_game : game_fixture {
    std::string home_file(const std::string& name) { return home / ("Kessrun/" + name); }

    // The riders' controls until the tic: held until the gate drops, then
    // half throttle and a lean to the right round the practice gates.
    void ride_until(int32_t until, int slot = 0)
    {
        // Controls are written into the slot before each tic_step so that tic reads them. Throttle
        // is 0 before drop_tic, 0.6 straight ahead for three seconds after it, then 0.35 with
        // steer 0.3.
        while (g->race_tic < until) {
            float* c = g->slots[slot].controls;
            bool going = g->race_tic >= g->drop_tic;
            bool turning = g->race_tic >= g->drop_tic + 3 * tic_rate;
            c[int(control::throttle)] = !going ? 0 : turning ? 0.35f : 0.6f;
            c[int(control::steer)] = turning ? 0.3f : 0;
            g->tic_step(*g);
        }
    }
    // A race of the player and a robot (which sits still), recorded.
    void record_race(int32_t seconds_after_drop)
    {
        // With record index 1 set before the load, game_begin_recording is expected to open
        // recorder.out. Slot 0 is the local rider on a setup built from the setup settings, slot 1
        // a robot with none. Unloading ends the ride, after which demos/default.ksdemo must exist.
        g->config.record.index = 1;
        const setup_settings& s = g->config.setup;
        bike_setup setup = setup_bike_values(s);
        rider_plan riders[2] = {{0, rider_role::local, "yz250f(2017)", "7", &setup},
                                {1, rider_role::robot, "cr125", "12", nullptr}};
        track_load_request request;
        request.practice = false;
        request.extra_laps = 2;
        ASSERT_TRUE(game_load_race(*g, "tracks/practice", request, riders, 2));
        game_begin_recording(*g);
        ASSERT_NE(g->recorder.out, nullptr);
        ride_until(g->drop_tic + seconds_after_drop * tic_rate);
        game_unload_track(*g);
    }
    // Every replayed rider's packed pose at this tic, as the tic poses it.
    std::vector<snapshot_bytes> poses()
    {
        // The replayed riders are posed for this tic first. Each bike is then packed into
        // snapshot_size bytes in player.slot order, so poses from two runs compare byte for byte.
        game_pose_replayed(*g);
        std::vector<snapshot_bytes> out;
        for (int i = 0; i < g->player.riders; i++) {
            snapshot_bytes s(snapshot_size);
            state_pack(*g->slots[g->player.slot[i]].bike, s.data());
            out.push_back(s);
        }
        return out;
    }
};

TEST_F(demo_game, a_recorded_race_plays_back_pose_for_pose)
{
    record_race(8);
    ASSERT_TRUE(std::filesystem::exists(home_file("demos/default.ksdemo")));
    ASSERT_TRUE(game_play_demo(*g, "@demos/default.ksdemo", playback_mode::playback_only));
    EXPECT_EQ(g->player.riders, 2);
    EXPECT_EQ(g->slots[1].mode, slot_mode::replayed);
    EXPECT_EQ(g->recorder.out, nullptr) << "playback only records nothing";
    EXPECT_STREQ(g->player.rider[1].bike, "cr125");
    EXPECT_STREQ(g->player.rider[0].name, g->config.setup.name.text);
    int exact = 0;
    double moved = 0, start = 0;
    while (g->race_tic < g->drop_tic + 8 * tic_rate) {
        std::vector<snapshot_bytes> now = poses();
        for (int i = 0; i < 2; i++) {
            const state_history& ring = g->history->slot[g->player.slot[i]];
            // history_find gives a negative index for tics the ring does not hold. Those tics are
            // skipped, and only held tics count towards exact.
            int at = history_find(ring, g->race_tic);
            if (at < 0)
                continue;
            EXPECT_EQ(now[size_t(i)], snapshot_bytes(ring.state[at], ring.state[at] + snapshot_size))
                << "rider " << i << " tic " << g->race_tic;
            exact++;
        }
        double at[3];
        bike_part_position(*g->slots[0].bike, bike_part::frame, at);
        // A start of 0 marks the first reading. moved keeps the farthest the frame has got from it
        // along z.
        if (start == 0)
            start = at[2];
        moved = std::max(moved, std::fabs(at[2] - start));
        g->tic_step(*g);
    }
    EXPECT_GT(exact, 2 * (6 * tic_rate / 4)) << "every fourth tic of both riders";
    EXPECT_GT(moved, 50) << "the replayed player rode off";
    // The riders go by the names their records carry.
    EXPECT_STREQ(game_rider_name(*g, g->player.slot[0]), g->config.setup.name.text);
    EXPECT_STREQ(game_rider_name(*g, g->player.slot[1]), g->player.rider[1].name);
    EXPECT_STRNE(g->player.rider[1].name, "");
    // Past the last record and its run-on the player stands where it stopped.
    while (g->race_tic < g->drop_tic + 10 * tic_rate)
        g->tic_step(*g);
    // The recording ends eight seconds after the drop; two seconds later the player's bike must
    // stand still.
    EXPECT_EQ(bike_speed(*g->slots[g->player.slot[0]].bike), 0);
}

TEST_F(demo_game, after_any_seeks_the_poses_and_gates_are_those_of_straight_playback)
{
    // Straight playback stores each tic's poses and the player's gate position. The last tic must
    // be past gate 2, so backward seeks have gates to take back.
    record_race(30);
    ASSERT_TRUE(game_play_demo(*g, "@demos/default.ksdemo", playback_mode::playback_only));
    std::map<int32_t, std::vector<snapshot_bytes>> straight;
    std::map<int32_t, int> position;
    int32_t last = g->drop_tic + 30 * tic_rate;
    while (g->race_tic < last) {
        straight[g->race_tic] = poses();
        position[g->race_tic] = g->race->riders[0].position;
        g->tic_step(*g);
    }
    ASSERT_GT(position[last - 1], 2) << "the recorded ride passed gates";

    ASSERT_TRUE(game_play_demo(*g, "@demos/default.ksdemo", playback_mode::playback_only));
    // The seeks go forward 25 s, back 1 s twice, forward 3 s, back 10 s and 15 s, forward 12 s and
    // back 2.5 s. Each must land on a tic that straight playback visited and match its poses and
    // gate position exactly.
    for (double seconds : {25.0, -1.0, -1.0, 3.0, -10.0, -15.0, 12.0, -2.5}) {
        ASSERT_TRUE(game_demo_seek(*g, seconds)) << seconds;
        int32_t now = g->race_tic;
        ASSERT_TRUE(straight.count(now)) << now;
        EXPECT_EQ(poses(), straight[now]) << "after seeking " << seconds << " to tic " << now;
        EXPECT_EQ(g->race->riders[0].position, position[now]) << "gates taken back at " << now;
    }
}

TEST_F(demo_game, race_against_puts_the_player_on_the_human_gate_and_records_apart)
{
    record_race(2);
    ASSERT_TRUE(std::filesystem::copy_file(home_file("demos/default.ksdemo"), home_file("demos/heat.ksdemo")));
    // Record index 1 and a human on slot 2 make slot 2 the local, watched rider, while the two
    // recorded riders keep slots 0 and 1. A recording runs, so seeking is refused.
    g->config.record.index = 1;
    g->config.slots[2].index = 1; // Human on gate 3
    ASSERT_TRUE(game_play_demo(*g, "@demos/heat.ksdemo", playback_mode::race_against));
    EXPECT_EQ(g->slots[2].mode, slot_mode::local);
    EXPECT_EQ(g->watched_slot, 2);
    EXPECT_EQ(g->player.slot[0], 0);
    EXPECT_EQ(g->player.slot[1], 1);
    EXPECT_NE(g->recorder.out, nullptr);
    EXPECT_FALSE(game_demo_seek(*g, -1)) << "no seeking while a rider rides and a recording runs";
    game_unload_track(*g);

    // This configuration records to default.ksdemo, so playing that same file leaves recording off
    // and posts a message.
    ASSERT_TRUE(game_play_demo(*g, "@demos/default.ksdemo", playback_mode::race_against));
    EXPECT_EQ(g->recorder.out, nullptr);
    EXPECT_STREQ(message_line(0), "Can't record and play from same file - recording disabled");
}

TEST_F(demo_game, the_ghost_appears_after_a_lap_that_beat_it)
{
    g->config.time_trial_abort.index = 1;
    ASSERT_TRUE(game_start_time_trial(*g, "tracks/practice"));
    std::string fast = home_file("tracks/practice/fastlap.ksdemo");
    const rider_timing& rider = g->race->riders[0];
    // n is the count of first-lap entries; a position of n - 1 puts a rider at the line.
    int n = int(t->timing.first_lap.count);
    // Riding one tic at a time stops on the tic the line is crossed, with a limit of 60 s after
    // the drop.
    while (!g->trial.line_crossed && g->race_tic < g->drop_tic + 60 * tic_rate)
        ride_until(g->race_tic + 1);
    ASSERT_TRUE(g->trial.line_crossed);
    ASSERT_TRUE(std::filesystem::exists(fast)) << "the first lap is kept when there is none";
    EXPECT_EQ(g->trial.ghost_count, 1);
    ASSERT_NE(g->slots[1].bike, nullptr);
    EXPECT_EQ(g->slots[1].mode, slot_mode::replayed);
    EXPECT_EQ(g->race->riders[1].position, n - 1) << "the ghost starts its lap at the line";
    std::string standing = read_file_text(fast);

    // The first practice lap starts at speed and is expected to beat the standing lap, overwrite
    // fastlap.ksdemo, and leave one ghost being raced.
    while (rider.practice_laps == 0 && g->race_tic < g->drop_tic + 120 * tic_rate)
        ride_until(g->race_tic + 1);
    ASSERT_EQ(rider.practice_laps, 1);
    EXPECT_TRUE(rider.last_practice_whole);
    EXPECT_NE(read_file_text(fast), standing) << "the flying lap beat the standing one";
    EXPECT_EQ(g->trial.ghost_count, 1);
    EXPECT_NE(g->slots[1].bike, nullptr) << "racing the new ghost";

    // Backing up aborts: back two gates before the line, the lap starts anew.
    g->control_vector[int(control::back_up)] = 1;
    time_trial_controls(*g);
    EXPECT_EQ(g->trial.ghost_count, 0);
    EXPECT_EQ(g->slots[1].bike, nullptr);
    EXPECT_EQ(rider.position, n - 1);
    EXPECT_EQ(g->trial.run_up, 3);
    const timing_gates& timing = t->timing;
    const timing_gate& gate = timing.gates[size_t(timing_entry_gate(timing, n + int(timing.normal_lap.count) - 2))];
    double at[3];
    bike_part_position(*g->slots[0].bike, bike_part::frame, at);
    EXPECT_LT(std::hypot(at[0] - gate.centre[0], at[2] - gate.centre[2]), 5);
    // back_up is still held, so this call must not abort a second time: run_up stays 3 and the
    // recording keeps running.
    time_trial_controls(*g);
    EXPECT_EQ(g->trial.run_up, 3) << "back up held: no second abort";
    EXPECT_NE(g->recorder.out, nullptr) << "the new attempt is recorded";
}

} // namespace
