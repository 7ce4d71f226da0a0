// The script host on a small ground of its own: loading and the budget, the
// memory cap, the natives' argument counts and failure values, the prelude,
// pose sequences, custom frames and sounds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/image.h"
#include "platform/alloc.h"
#include "platform/messages.h"
#include "race/track.h"
#include "script/script.h"

#include <duktape.h>
#include "support/temp_folder.h"

namespace {

// Holds every text the messages listener passes on, in order. It is kept at file scope so the free
// function collect can append to it.
std::vector<std::string> shown;
void collect(const char* text) { shown.push_back(text); }

struct script_fixture : ::testing::Test {
    temp_folder dir;
    std::unique_ptr<track> t = std::make_unique<track>();
    std::unique_ptr<race_state> race = std::make_unique<race_state>();
    int file_count = 0;

    void SetUp() override
    {
        shown.clear();
        // Messages go to shown for the whole test; TearDown sets the listener back to null.
        messages().listener = collect;
        // 17 x 17 samples 4 ft apart; the height is x / 4 ft.
        ASSERT_TRUE(terrain_create(t->ground, 3, 4.0f));
        // Each height is its column index, so with samples 4 ft apart the ground at x is x / 4 ft
        // high: 2 ft at x 8 and 16 ft at the far edge, x 64.
        int n = t->ground.samples_per_side;
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++)
                t->ground.heights[r * n + c] = float(c);
        // Each tile's number is its own index, row by row, so get_tile_number shows which row and
        // column a point fell in. With 8 tiles a side, row 1 column 0 is 8.
        for (int k = 0; k < t->ground.tiles_per_side * t->ground.tiles_per_side; k++)
            t->ground.tilemap[k] = uint8_t(k);
        ASSERT_TRUE(billboards_make_pool(t->billboards));
        // Billboards the script adds come after those already in the pool, and the script counts
        // its own from 0 at this index.
        t->first_billboard = int(t->billboards.count);
        t->loaded = true;
        // The script's world is reset and pointed at this fixture's track and race. Drop tic 1792
        // is what ks.seed is derived from.
        script_world& w = script_world_state();
        w = script_world{};
        w.t = t.get();
        w.race = race.get();
        w.drop_tic = 1792;
    }
    void TearDown() override
    {
        // The script is unloaded first, while the world still points at the track and race; those
        // two are freed last.
        script_unload();
        script_world_state() = script_world{};
        messages().listener = nullptr;
        track_unload(*t);
        race_free(*race);
    }
    // Loads the text as the track's script.
    bool load(const std::string& text)
    {
        // Each load writes a new file (script0.js, script1.js and so on), so no load reads an
        // earlier one's text.
        std::string name = dir / ("script" + std::to_string(file_count++) + ".js");
        write_file_text(name, text);
        return script_load(name.c_str());
    }
    std::string eval(const std::string& text)
    {
        // On success out holds the result as text. On failure the error text comes back prefixed
        // by error:, so both can be compared as strings.
        char out[4096];
        bool ok = script_eval(text.c_str(), out, sizeof out);
        return ok ? out : std::string("error: ") + out;
    }
};

TEST_F(script_fixture, without_a_file_nothing_loads_and_the_hooks_do_nothing)
{
    // With no file nothing loads, and each hook does nothing, script_call included: no tic is
    // counted and the call returns 0.
    EXPECT_FALSE(script_load((dir / "missing.js").c_str()));
    EXPECT_FALSE(script_loaded());
    script_frame();
    script_tic();
    script_message("hello");
    EXPECT_EQ(script_statistics().tic_calls, 0);
    const char* args[1] = {"1"};
    EXPECT_EQ(script_call("ks.tic_handler_", args, 1), 0);
}

TEST_F(script_fixture, seed_is_the_fold_of_the_digest_of_the_drop_text)
{
    // SHA-1 of "Gone in 1792 tics!", even bytes XORed low, odd high.
    EXPECT_EQ(script_seed_of(1792), 4799);
    EXPECT_EQ(script_seed_of(0), 45577);
    EXPECT_EQ(script_seed_of(-5), 14273);
    // Even an empty script sees the seed derived from the world's drop tic, both as a property and
    // through get_seed.
    ASSERT_TRUE(load(""));
    EXPECT_EQ(eval("ks.seed"), "4799");
    EXPECT_EQ(eval("ks.get_seed()"), "4799");
}

TEST_F(script_fixture, every_native_has_its_fixed_argument_count)
{
    ASSERT_TRUE(load(""));
    const std::pair<const char*, int> natives[] = {
        {"get_max_slots", 0}, {"get_running_count", 0}, {"get_running_order_slot", 1},
        {"get_running_order_position", 1}, {"get_running_order_time", 1}, {"get_seconds_per_tic", 0},
        {"get_first_lap_length", 0}, {"get_normal_lap_length", 0}, {"get_timing_position", 1}, {"get_timing", 2},
        {"gate_from_timing_position", 1}, {"get_finish_laps", 0}, {"get_finish_time", 0},
        {"get_gate_drop_time", 0}, {"get_seed", 0}, {"get_player_slot", 0}, {"get_rider_number", 1},
        {"get_rider_name", 1}, {"get_bike_model", 1}, {"get_rider_down", 1}, {"get_position_", 2},
        {"get_velocity_", 2}, {"get_front_contact_depth", 1}, {"get_rear_contact_depth", 1},
        {"get_front_contact_position", 2}, {"get_rear_contact_position", 2}, {"get_front_contact_slip", 2},
        {"get_rear_contact_slip", 2}, {"get_front_contact_velocity", 2}, {"get_rear_contact_velocity", 2},
        {"get_elevation", 2}, {"get_tile_number", 2}, {"get_camera_location", 2}, {"message", 1},
        {"broadcast_script_message", 1}, {"add_statue", 7}, {"find_statue", 3}, {"move_statue", 5},
        {"move_statue_absolute", 5}, {"pose_statue", 5}, {"create_pose_sequence", 2},
        {"set_pose_sequence_rest", 3}, {"set_pose_sequence_frame", 5}, {"pose_statue_from_sequence", 3},
        {"add_billboard", 6}, {"find_billboard", 2}, {"move_billboard", 4}, {"move_billboard_absolute", 4},
        {"size_billboard", 2}, {"color_billboard", 5}, {"read_texture", 1}, {"begin_custom_frame", 1},
        {"paste_custom_frame", 8}, {"end_custom_frame", 1}, {"add_sound", 1}, {"start_sound", 1},
        {"stop_sound", 1}, {"set_sound_loop", 2}, {"set_sound_freq", 2}, {"set_sound_vol", 2},
        {"set_sound_pos", 4}, {"set_sound_vel", 4},
    };
    // A function's length is the number of parameters it declares, so each native's count is
    // checked from script. The assert keeps the table at 62 entries, which with the prelude's 18
    // makes the 80 keys.
    static_assert(std::size(natives) == 62);
    for (const auto& [name, count] : natives)
        EXPECT_EQ(eval(std::string("ks.") + name + ".length"), std::to_string(count)) << name;
    // The natives and the prelude's 18 members, nothing else.
    EXPECT_EQ(eval("Object.keys(ks).length"), "80");
}

TEST_F(script_fixture, prelude_members)
{
    race->extra_laps = 3;
    // The first lap gets five timing positions and a normal lap four; these lengths drive the lap
    // and index conversions below.
    t->timing.first_lap.count = 0;
    for (int g : {0, 1, 2, 3, 4})
        ASSERT_TRUE(table_push(t->timing.first_lap, g));
    for (int g : {1, 2, 3, 4})
        ASSERT_TRUE(table_push(t->timing.normal_lap, g));
    ASSERT_TRUE(load("var seen = []; ks.frame_handler = function (s) { seen.push(s); };"
                     "ks.tic_handler = function (s) { seen.push('tic ' + s); };"
                     "ks.script_message_handler = function (m) { seen.push('msg ' + m); };"));
    // A tic is 1/128 s. lap_to_index counts normal laps of 4, so lap 3 is index 12. index_to_lap
    // maps 4 to lap 0, 5 to lap 1, 9 to lap 2 and 13 to lap 3. With no rider present, the position
    // and velocity helpers give null.
    const std::pair<const char*, const char*> rows[] = {
        {"ks.max_slots", "160"},
        {"ks.first_lap_length + ' ' + ks.normal_lap_length", "5 4"},
        {"ks.seconds_per_tic", "0.0078125"},
        {"ks.tics_per_second", "128"},
        {"[ks.lap_to_index(0), ks.lap_to_index(1), ks.lap_to_index(3)].join()", "0,4,12"},
        {"[ks.index_to_lap(4), ks.index_to_lap(5), ks.index_to_lap(9), ks.index_to_lap(13)].join()", "0,1,2,3"},
        {"ks.get_position(0)", "null"},
        {"ks.get_velocity(200)", "null"},
        {"JSON.stringify(ks.get_running_order())", "[]"},
    };
    for (const auto& [expression, value] : rows)
        EXPECT_EQ(eval(expression), value) << expression;
    // The handlers get seconds: the prelude converts the host's tics.
    script_world_state().race_tic = 256;
    // Handlers receive (race tic - replay delay) / 128 seconds, so (256 - 64) / 128 = 1.5 for both
    // the frame and the tic handler.
    script_world_state().replay_delay = 64;
    script_frame();
    script_tic();
    script_message("hello");
    script_world_state().replay_delay = 1000; // never below 0
    script_tic();
    // The last tic, with a delay larger than the race tic, gives 0, and ks.seconds keeps that last
    // value.
    EXPECT_EQ(eval("seen.join('|')"), "1.5|tic 1.5|msg hello|tic 0");
    EXPECT_EQ(eval("ks.seconds"), "0");
}

TEST_F(script_fixture, race_natives_with_missing_and_bad_arguments)
{
    // The first lap holds gates 0 to 3 and a stored 100004, the normal lap gates 5 to 8. Rider 3
    // crossed positions 0 and 1 at tics 128 and 256 and stands second in a one-entry running
    // order.
    for (int g : {0, 1, 2, 3, 100004})
        ASSERT_TRUE(table_push(t->timing.first_lap, g));
    for (int g : {5, 6, 7, 8})
        ASSERT_TRUE(table_push(t->timing.normal_lap, g));
    race->riders[3].present = true;
    race->riders[3].position = 2;
    for (int32_t tic : {128, 256})
        ASSERT_TRUE(table_push(race->riders[3].crossing_tics, tic));
    ASSERT_TRUE(table_push(race->order, running_order_entry{3, 2, 256}));
    ASSERT_TRUE(load(""));
    // Position 11 is 6 past the first lap's 5 entries, index 2 of the normal lap, which is gate 7.
    // get_timing gives the crossing tic in seconds: 256 / 128 = 2 for position 1.
    const std::pair<const char*, const char*> rows[] = {
        {"ks.get_running_count()", "1"},
        {"ks.get_running_order_slot(0)", "3"},
        {"ks.get_running_order_slot()", "3"},    // missing reads 0
        {"ks.get_running_order_slot(1)", "0"},   // past the order
        {"ks.get_running_order_slot(-1)", "0"},
        {"ks.get_running_order_slot(NaN)", "3"}, // NaN reads 0
        {"ks.get_running_order_time(1e300)", "0"},
        {"ks.get_running_order_position(0)", "2"},
        {"ks.get_timing_position(3)", "2"},
        {"ks.get_timing_position(4)", "-1"},
        {"ks.get_timing_position(Infinity)", "-1"},
        {"ks.get_timing_position('3')", "-1"}, // not a number reads 0: an empty slot
        {"ks.get_timing(3, 1)", "2"},
        {"ks.get_timing(3, 2)", "-0.0078125"}, // not reached: -1 tic
        {"ks.get_timing(3, -7)", "-0.0078125"},
        {"ks.get_timing(9, 0)", "-1"},
        {"ks.gate_from_timing_position(11)", "7"},  // the gate of position 7
        {"ks.gate_from_timing_position(-3)", "0"},
        {"ks.gate_from_timing_position(4)", "4"},   // stored 100004
        {"ks.gate_from_timing_position(NaN)", "0"},
        {"ks.gate_from_timing_position(-Infinity)", "0"},
        {"ks.gate_from_timing_position(1e300)", "8"}, // bounded, then folded
        {"ks.get_gate_drop_time()", "-1"},
        {"ks.get_player_slot()", "-1"},
    };
    for (const auto& [expression, value] : rows)
        EXPECT_EQ(eval(expression), value) << expression;
    // At race tic 1792 the gate drop time is 1792 / 128 = 14 s; with race tic 0 it read -1.
    script_world_state().race_tic = 1792;
    EXPECT_EQ(eval("ks.get_gate_drop_time()"), "14");
}

TEST_F(script_fixture, gate_from_position_without_entries_or_later_laps)
{
    ASSERT_TRUE(load(""));
    // With empty timing tables no gate is found, so -1 comes back.
    EXPECT_EQ(eval("ks.gate_from_timing_position(3)"), "-1");
    script_unload();
    for (int g : {4, 5, 6})
        ASSERT_TRUE(table_push(t->timing.first_lap, g));
    // First lap gates 4, 5, 6: position 1 is gate 5, and every position from 2 on, 40 included,
    // stays at gate 6.
    ASSERT_TRUE(load(""));
    // No normal lap: every later position is the first lap's finish.
    EXPECT_EQ(eval("[1, 2, 3, 40].map(ks.gate_from_timing_position).join()"), "5,6,6,6");
}

TEST_F(script_fixture, world_natives)
{
    script_world& w = script_world_state();
    // The camera at (1, 2, 3) with rotation entries 0 to 8 is what get_camera_location copies into
    // its two arrays.
    w.camera_position[0] = 1;
    w.camera_position[1] = 2;
    w.camera_position[2] = 3;
    for (int k = 0; k < 9; k++)
        w.camera_rotation[k] = float(k);
    ASSERT_TRUE(load(""));
    // get_elevation(8, 30) is 8 / 4 = 2 ft whatever the second coordinate. Missing or NaN
    // coordinates read 0, and far points clamp to the edge at 64 ft. Tile lookups clamp the same
    // way, so Infinity, -Infinity lands in column 7 of row 0.
    const std::pair<const char*, const char*> rows[] = {
        {"ks.get_elevation(8, 30)", "2"},
        {"ks.get_elevation()", "0"},
        {"ks.get_elevation(NaN, 0)", "0"},
        {"ks.get_elevation(1e300, 0) == ks.get_elevation(64, 0)", "true"},
        {"ks.get_tile_number(0, 0)", "0"},
        {"ks.get_tile_number(9, 0)", "1"},  // tiles are 8 ft
        {"ks.get_tile_number(-100, 9)", "8"},  // clamped: row 1, column 0
        {"ks.get_tile_number(Infinity, -Infinity)", "7"},
        {"var p = [], r = []; ks.get_camera_location(p, r) + ' ' + p + ' ' + r", "1 1,2,3 0,1,2,3,4,5,6,7,8"},
        {"ks.get_camera_location(1, 'x')", "1"},
    };
    for (const auto& [expression, value] : rows)
        EXPECT_EQ(eval(expression), value) << expression;
    EXPECT_EQ(eval("ks.message('hi there'); ks.message(); ks.broadcast_script_message('x')"), "undefined");
    // Three calls make two messages, the first being the text given; the statement's value is
    // undefined.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "hi there");
}

TEST_F(script_fixture, statues_are_added_only_while_loading_and_posed_from_sequences)
{
    // The statue is added while the script loads. The frame handler's attempt comes later and gets
    // -1.
    ASSERT_TRUE(load("var s = ks.add_statue(8, 1, 8, 4, 'marshal.jm', '', 'some.shp');"
                     "ks.frame_handler = function () { late = ks.add_statue(1, 1, 1, 0, 'a.jm', '', ''); };"
                     "var late = 0;"));
    EXPECT_EQ(eval("s"), "0");
    script_frame();
    EXPECT_EQ(eval("late"), "-1");
    ASSERT_EQ(t->statues.items.count, 1u);
    const statue& st = t->statues.items[0];
    EXPECT_EQ(st.collision, nullptr); // script statues have no shape
    // Height is given above the ground: 1 ft over x 8, where the ground is 2 ft, puts the statue
    // at 3.
    EXPECT_FLOAT_EQ(float(st.position[1]), 3.0f);
    EXPECT_STREQ(t->statue_files[0].model, "marshal.jm");
    EXPECT_EQ(script_statistics().statues_added, 1);

    // move_statue also takes a height above ground, while move_statue_absolute sets the position
    // and the 3 x 3 orientation as given. create_pose_sequence takes a frame count then a bone
    // count and refuses 0 or 65537 frames and 0 or 33 bones. Sequence 0 has 4 frames and 2 bones,
    // so bone 2 and frame 4 are out of range.
    const std::pair<const char*, const char*> rows[] = {
        {"ks.move_statue(0, 12, 2, 8, 4)", "1"},
        {"ks.move_statue(1, 12, 2, 8, 4)", "0"},
        {"ks.move_statue(-1)", "0"},
        {"ks.move_statue_absolute(0, 1, 2, 3, [0, 0, 1, 0, 1, 0, -1, 0, 0])", "1"},
        {"ks.find_statue('', '', 0)", "0"},
        {"ks.find_statue('', '', 1)", "-1"},
        {"ks.find_statue('', '', -5)", "0"},
        {"ks.find_statue('', 'not/loaded.png', 0)", "-1"},
        // Counts are bounded before anything is sized.
        {"ks.create_pose_sequence(0, 1)", "-1"},
        {"ks.create_pose_sequence(65537, 1)", "-1"},
        {"ks.create_pose_sequence(1, 33)", "-1"},
        {"ks.create_pose_sequence(1, 0)", "-1"},
        {"ks.create_pose_sequence(NaN, 1)", "-1"},
        {"ks.create_pose_sequence(1e300, 1e300)", "-1"},
        {"ks.create_pose_sequence(4, 2)", "0"},
        {"ks.set_pose_sequence_rest(0, 1, [1, 2, 3])", "1"},
        {"ks.set_pose_sequence_rest(0, 2, [1, 2, 3])", "0"},
        {"ks.set_pose_sequence_rest(1, 0, [1, 2, 3])", "0"},
        {"ks.set_pose_sequence_frame(0, 4, 0, [0, 0, 0], [])", "0"},
        {"ks.pose_statue_from_sequence(0, 1, 0)", "0"},
        {"ks.pose_statue_from_sequence(1, 0, 0)", "0"},
    };
    for (const auto& [expression, value] : rows)
        EXPECT_EQ(eval(expression), value) << expression;
    // The absolute move left y at 2, and the orientation array was copied entry by entry.
    EXPECT_DOUBLE_EQ(st.position[1], 2.0);
    EXPECT_DOUBLE_EQ(st.orientation[2], 1.0);
    EXPECT_DOUBLE_EQ(st.orientation[8], -1.0);

    // Bone 1's centre x is 10 times the frame number; its rotation's first
    // entry the frame number.
    ASSERT_EQ(eval("for (var f = 0; f < 4; f++) ks.set_pose_sequence_frame(0, f, 1, [10 * f, 0, 0],"
                   " [f, 0, 0, 0, 1, 0, 0, 0, 1]); 1"),
              "1");
    const float* centres = nullptr;
    // Each call poses statue 0 from sequence 0 at a time given in frames. It returns bone 1's
    // centre x, the fourth float, since each bone's centre is three floats.
    auto pose = [&](const char* time) {
        EXPECT_EQ(eval(std::string("ks.pose_statue_from_sequence(0, 0, ") + time + ")"), "1") << time;
        centres = statue_bone_centres(st);
        return centres[3];
    };
    EXPECT_FLOAT_EQ(pose("2.25"), 22.5f); // frames 2 and 3 mixed 3:1
    // Rotations are nine floats a bone, so index 9 is bone 1's first entry, mixed the same way: 2
    // * 0.75 + 3 * 0.25 = 2.25.
    EXPECT_FLOAT_EQ(statue_bone_rotations(st)[9], 2.25f);
    // Times are clamped to the frames: -1 and NaN give frame 0, while 1000 and Infinity give the
    // last frame, 3, whose centre x is 30.
    EXPECT_FLOAT_EQ(pose("-1"), 0.0f);
    EXPECT_FLOAT_EQ(pose("1000"), 30.0f);
    EXPECT_FLOAT_EQ(pose("NaN"), 0.0f);
    EXPECT_FLOAT_EQ(pose("Infinity"), 30.0f);
    EXPECT_FLOAT_EQ(pose("1"), 10.0f);
    // Bone 1's rest from the sequence, 1, 2, 3, is copied to the statue along with the pose.
    EXPECT_FLOAT_EQ(statue_bone_rest(st)[3], 1.0f);
    // The bone count is fixed by the first posing.
    EXPECT_EQ(eval("ks.pose_statue(0, 3, [], [], [])"), "0");
    // With the count fixed at 2 bones, shorter arrays are still accepted.
    EXPECT_EQ(eval("ks.pose_statue(0, 2, [1, 1, 1], [2, 2, 2], [5])"), "1");
    EXPECT_FLOAT_EQ(statue_bone_rotations(st)[0], 5.0f);
    EXPECT_EQ(eval("ks.pose_statue(0, 33, [], [], [])"), "0");
}

TEST_F(script_fixture, cache_pose_sequence_builds_the_whole_animation)
{
    ASSERT_TRUE(load("var s = ks.add_statue(8, 0, 8, 0, '', '', '');"
                     "var q = ks.cache_pose_sequence({frame_count: 2, bone_count: 1, rest_centers: [1, 2, 3],"
                     " poses: [{centers: [0, 0, 0], rotations: [1, 0, 0, 0, 1, 0, 0, 0, 1]},"
                     "         {centers: [4, 4, 4], rotations: [3, 0, 0, 0, 1, 0, 0, 0, 1]}]});"));
    // cache_pose_sequence fills a whole sequence from one object. At time 0.5 the two poses mix
    // equally: centre x (0 + 4) / 2 = 2 and first rotation entry (1 + 3) / 2 = 2.
    EXPECT_EQ(eval("q"), "0");
    EXPECT_EQ(eval("ks.pose_statue_from_sequence(s, q, 0.5)"), "1");
    const statue& st = t->statues.items[0];
    EXPECT_FLOAT_EQ(statue_bone_rest(st)[2], 3.0f);
    EXPECT_FLOAT_EQ(statue_bone_centres(st)[0], 2.0f);
    EXPECT_FLOAT_EQ(statue_bone_rotations(st)[0], 2.0f);
    EXPECT_EQ(script_statistics().sequences, 1);
}

TEST_F(script_fixture, billboards_count_from_the_track_list)
{
    // A texture name of the form #rrggbb#file sets the colour and keeps only the file name. The
    // billboard sits 2 ft above ground that is 2 ft high at x 8, so at 4.
    ASSERT_TRUE(load("var a = ks.add_billboard(8, 2, 8, 3, 0.5, '#ff8000#flag.png');"
                     "var b = ks.add_billboard(4, 0, 4, 1, 1, '');"));
    EXPECT_EQ(eval("a + ' ' + b"), "0 1");
    const billboard& a = t->billboards[size_t(t->first_billboard)];
    EXPECT_STREQ(a.texture, "flag.png");
    EXPECT_EQ(a.colour[1], 0x80);
    EXPECT_FLOAT_EQ(a.position[1], 4.0f);
    // Indexes count from 0 at the script's first billboard. Colour values are clamped to 0 to 1
    // before scaling to 255, and NaN reads 0, so 2, -1, 0.5, NaN become 255, 0, 128, 0.
    const std::pair<const char*, const char*> rows[] = {
        {"ks.add_billboard(0, 0, 0, 1, 1, '')", "-1"}, // after loading
        {"ks.find_billboard('', 0)", "1"},
        {"ks.find_billboard('', 2)", "-1"},
        {"ks.find_billboard('', -100)", "1"},
        {"ks.find_billboard('flag.png', 0)", "-1"}, // not loaded
        {"ks.move_billboard(0, 12, 1, 8)", "1"},
        {"ks.move_billboard(2, 12, 1, 8)", "0"},
        {"ks.move_billboard(-1, 12, 1, 8)", "0"},
        {"ks.move_billboard_absolute(1, 5, 6, 7)", "1"},
        {"ks.size_billboard(0, 9)", "1"},
        {"ks.color_billboard(0, 2, -1, 0.5, NaN)", "1"},
        {"ks.color_billboard(7, 1, 1, 1, 1)", "0"},
    };
    for (const auto& [expression, value] : rows)
        EXPECT_EQ(eval(expression), value) << expression;
    EXPECT_FLOAT_EQ(a.position[1], 4.0f); // 1 above the ground at x 12
    EXPECT_FLOAT_EQ(a.size, 9.0f);
    EXPECT_EQ(a.colour[0], 255);
    EXPECT_EQ(a.colour[1], 0);
    EXPECT_EQ(a.colour[2], 128);
    EXPECT_EQ(a.colour[3], 0);
    // The second billboard was put at y 6 exactly by the absolute move.
    EXPECT_FLOAT_EQ(t->billboards[size_t(t->first_billboard) + 1].position[1], 6.0f);
}

// Two animations as the renderer keeps them: handle 5 with two RGB frames of
// 10 x 4, handle 6 with one RGBA frame of 20 x 8.
struct animation {
    uint32_t handle;
    std::vector<image_pixels> frames;
};
// The animations that fake_frame serves; the custom_frames fixture fills them in.
std::vector<animation> animations;
std::vector<uint8_t> shown_base; // the base level of the last custom frame shown
int32_t shown_width = 0, shown_channels = 0;

// Finds the animation by handle and sets frames to its frame count, or to 0 for an unknown handle.
// It returns null for any frame outside 0 to count - 1.
const image_pixels* fake_frame(uint32_t handle, int32_t frame, int32_t& frames)
{
    for (const animation& a : animations)
        if (a.handle == handle) {
            frames = int32_t(a.frames.size());
            return frame >= 0 && frame < frames ? &a.frames[size_t(frame)] : nullptr;
        }
    frames = 0;
    return nullptr;
}

// Copies the shown image's base level so tests can read its pixels after end_custom_frame returns,
// and reports success each time.
bool fake_show(uint32_t, const image_pixels& chain)
{
    shown_base.assign(chain.pixels, chain.pixels + size_t(chain.width) * chain.height * chain.channels);
    shown_width = chain.width;
    shown_channels = chain.channels;
    return true;
}

struct custom_frames : script_fixture {
    void SetUp() override
    {
        script_fixture::SetUp();
        // In animation 5, frame f has channel c at (x, y) equal to f * 100 + x * 10 + y + c, so
        // each value tells where it came from. Animation 6 is 200 in colour, with alpha 0 on its
        // left half and 128 on its right.
        animations = {{5, {}}, {6, {}}};
        for (int f = 0; f < 2; f++)
            animations[0].frames.push_back(make(10, 4, 3, [f](int x, int y, int c) { return uint8_t(f * 100 + x * 10 + y + c); }));
        animations[1].frames.push_back(make(20, 8, 4, [](int x, int, int c) { return uint8_t(c == 3 ? (x < 10 ? 0 : 128) : 200); }));
        script_services& s = script_world_state().services;
        s.animation_frame = fake_frame;
        s.animation_show = fake_show;
    }
    void TearDown() override
    {
        // The base fixture tears down first, unloading the script, before the frames it could read
        // are freed.
        script_fixture::TearDown();
        for (animation& a : animations)
            for (image_pixels& p : a.frames)
                image_free(p);
        animations.clear();
    }
    template <typename Value> static image_pixels make(int w, int h, int channels, Value value)
    {
        image_pixels p;
        EXPECT_TRUE(image_allocate(p, w, h, channels));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < channels; c++)
                    p.pixels[(y * w + x) * channels + c] = value(x, y, c);
        return p;
    }
    // Reads channel c of pixel (x, y) in the last shown base level.
    uint8_t at(int x, int y, int c) const { return shown_base[size_t((y * shown_width + x) * shown_channels + c)]; }
};

TEST_F(custom_frames, paste_clips_a_negative_corner_and_shifts_the_source)
{
    ASSERT_TRUE(load(""));
    EXPECT_EQ(eval("ks.end_custom_frame(5)"), "0"); // no begin
    EXPECT_EQ(eval("ks.begin_custom_frame(5)"), "1");
    // Destination x at -0.1 of the width: one pixel cut, the source starts one later.
    EXPECT_EQ(eval("ks.paste_custom_frame(5, 1, 0, 0, -0.1, 0, 0.5, 0.5)"), "1");
    EXPECT_EQ(eval("ks.end_custom_frame(5)"), "1");
    // Sizes are fractions of the frame, so 0.5 x 0.5 of 10 x 4 is 5 x 2 pixels. The corner at -1
    // cuts one column, so 4 columns from source column 1 land at 0 to 3 of a buffer that started
    // zeroed.
    ASSERT_EQ(shown_width, 10);
    EXPECT_EQ(at(0, 0, 0), 100 + 10);    // source column 1
    EXPECT_EQ(at(3, 1, 0), 100 + 40 + 1);
    EXPECT_EQ(at(4, 0, 0), 0);           // 5 - 1 columns copied
    EXPECT_EQ(at(0, 2, 0), 0);           // 2 rows
    EXPECT_EQ(script_statistics().custom_frames, 1);
    // The second begin starts a fresh frame, so pixels from the first paste are gone before the
    // new pastes land.
    const std::pair<const char*, const char*> rows[] = {
        {"ks.paste_custom_frame(5, 0, 0, 0, 0, 0, 1, 1)", "0"}, // not begun
        {"ks.begin_custom_frame(5)", "1"},
        {"ks.paste_custom_frame(5, 2, 0, 0, 0, 0, 1, 1)", "0"}, // no frame 2
        {"ks.paste_custom_frame(5, -1, 0, 0, 0, 0, 1, 1)", "0"},
        {"ks.paste_custom_frame(5, 0, 0, 0, 1, 0, 1, 1)", "0"}, // corner past the edge
        {"ks.paste_custom_frame(5, 0, 0, 0, 0, 0, 0, 1)", "0"}, // empty
        {"ks.paste_custom_frame(5, 0, NaN, 1e300, -1e300, Infinity, 1e300, 1e300)", "0"},
        {"ks.paste_custom_frame(5, 0, -0.5, 0, 0, 0, 1e300, 1e300)", "1"},
        {"ks.begin_custom_frame(7)", "0"}, // no animation
        {"ks.begin_custom_frame()", "0"},
        {"ks.end_custom_frame(5)", "1"},
    };
    for (const auto& [expression, value] : rows)
        EXPECT_EQ(eval(expression), value) << expression;
    EXPECT_EQ(at(0, 0, 0), 0);    // a source start at -5 moves the destination by 5
    // Column 5 holds source column 0 of frame 0, whose row 0 channel 0 is 0. Column 6 holds source
    // column 1: at row 3 channel 1 that is 10 + 3 + 1.
    EXPECT_EQ(at(5, 0, 0), 0 + 0);
    EXPECT_EQ(at(6, 3, 1), 10 + 3 + 1);
}

TEST_F(custom_frames, a_larger_rgba_animation_after_an_rgb_one_gets_its_own_buffer)
{
    ASSERT_TRUE(load(""));
    // Each handle has its own buffer, sized from its own frame, so both begins succeed.
    EXPECT_EQ(eval("ks.begin_custom_frame(5) + ks.begin_custom_frame(6)"), "2");
    // Over transparent black the source is copied; over itself it blends.
    EXPECT_EQ(eval("ks.paste_custom_frame(6, 0, 0, 0, 0, 0, 1, 1)"), "1");
    EXPECT_EQ(eval("ks.paste_custom_frame(6, 0, 0, 0, 0, 0, 1, 1)"), "1");
    EXPECT_EQ(eval("ks.paste_custom_frame(5, 0, 0, 0, 0, 0, 1, 1)"), "1");
    EXPECT_EQ(eval("ks.end_custom_frame(6)"), "1");
    ASSERT_EQ(shown_width, 20);
    ASSERT_EQ(shown_channels, 4);
    EXPECT_EQ(at(0, 0, 3), 0);
    EXPECT_EQ(at(0, 0, 0), 200); // alpha 0 over alpha 0: copied
    EXPECT_EQ(at(15, 7, 0), 200);
    // At x 15 both pastes have alpha 128; the second blends over the first, giving alpha 128 + 128
    // * 127 / 255 = 191, while the colour stays 200.
    EXPECT_EQ(at(15, 7, 3), 128 + 128 * 127 / 255);
    EXPECT_EQ(eval("ks.end_custom_frame(5)"), "1");
    ASSERT_EQ(shown_width, 10);
    // Animation 5's buffer kept its own 10 x 4 RGB frame, where pixel (9, 3) channel 2 of frame 0
    // is 90 + 3 + 2.
    EXPECT_EQ(at(9, 3, 2), 90 + 3 + 2);
}

TEST_F(script_fixture, sounds_load_once_and_refuse_bad_rates)
{
    // Four 16-bit samples: the high byte plus 128 becomes the 8-bit sample.
    const uint8_t samples[] = {0x00, 0x00, 0xff, 0x7f, 0x00, 0x80, 0x34, 0x12};
    std::string name = dir / "crowd.raw";
    FILE* f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(samples, 1, sizeof samples, f);
    fclose(f);
    write_file_text(dir / "empty.raw", "");
    // The same file added twice gets two indexes, 0 and 1.
    ASSERT_TRUE(load("var a = ks.add_sound('" + name + "'), b = ks.add_sound('" + name + "');"));
    // Missing, empty and unnamed files give -1. A rate that is negative, NaN, infinite or 1e300 is
    // refused, as is an unknown index, while positions accept NaN and huge values.
    const std::pair<std::string, const char*> rows[] = {
        {"a + ' ' + b", "0 1"},
        {"ks.add_sound('" + dir / "missing.raw" + "')", "-1"},
        {"ks.add_sound('" + dir / "empty.raw" + "')", "-1"},
        {"ks.add_sound()", "-1"},
        {"ks.start_sound(0) + ks.stop_sound(1)", "2"},
        {"ks.start_sound(2)", "0"},
        {"ks.set_sound_loop(0, 1)", "1"},
        {"ks.set_sound_freq(0, 22050)", "1"},
        {"ks.set_sound_freq(0, -1)", "0"},
        {"ks.set_sound_freq(0, NaN)", "0"},
        {"ks.set_sound_freq(0, Infinity)", "0"},
        {"ks.set_sound_freq(0, 1e300)", "0"},
        {"ks.set_sound_freq(5, 100)", "0"},
        {"ks.set_sound_vol(1, 0.5)", "1"},
        {"ks.set_sound_pos(1, NaN, 1e300, 3)", "1"},
        {"ks.set_sound_vel(-1, 1, 2, 3)", "0"},
    };
    for (const auto& [expression, value] : rows)
        EXPECT_EQ(eval(expression), value) << expression;
    // Only the two good adds are counted.
    EXPECT_EQ(script_statistics().sounds, 2);
    script_sounds_frame(); // no output: nothing to steer, nothing breaks
}

TEST_F(script_fixture, call_by_path_reports_what_it_could_not_do)
{
    ASSERT_TRUE(load("var box = {n: 5, f: function (a, b) { return Number(a) * 10 + Number(b); }, g: function () { return 'x'; },"
                     " t: function () { throw 'bad'; }, u: function () { throw {toString: function () {"
                     " for (;;) {} }}; }, r: function () { return 1e300; } };"
                     "Object.defineProperty(box, 'trap', {get: function () { throw new Error('trap'); }});"));
    // The arguments arrive as strings, so f converts them: 4 * 10 + 2 = 42.
    const char* args[2] = {"4", "2"};
    struct row {
        const char* path;
        int result;
        const char* error;
    };
    // A numeric result past int range comes back as 2147483647. Each failure returns
    // DUK_EXEC_ERROR and leaves its text in script_error, which is empty after a success.
    const row rows[] = {
        {"box.f", 42, ""},
        {"box.g", 0, ""}, // a result that is no number reads 0
        {"box.r", 2147483647, ""},
        {"box.n", DUK_EXEC_ERROR, "n is not a function"},
        {"box.nothing.f", DUK_EXEC_ERROR, "can't find f"},
        {"nothing.f", DUK_EXEC_ERROR, "can't find f"},
        {"box.t", DUK_EXEC_ERROR, "bad"},
        {"box.trap.f", DUK_EXEC_ERROR, "Error: trap"},
        {"box.u", DUK_EXEC_ERROR, "RangeError: execution timeout"}, // its text loops: stopped by the budget
    };
    for (const row& r : rows) {
        EXPECT_EQ(script_call(r.path, args, 2), r.result) << r.path;
        EXPECT_STREQ(script_error(), r.error) << r.path;
    }
}

TEST_F(script_fixture, a_handler_that_loops_is_stopped_once_and_never_called_again)
{
    struct row {
        const char* name;
        const char* handler;
    };
    // The catch and finally rows show that the timeout cannot be caught or outlasted from script.
    const row rows[] = {
        {"loop", "for (;;) {}"},
        {"catch", "for (;;) { try { for (;;) {} } catch (e) { caught++; } }"},
        {"finally", "try { for (;;) {} } finally { for (;;) {} }"},
    };
    // Each row loads a fresh script and unloads it at the end. The counters read 1 in every row,
    // so they start over with each load.
    for (const row& r : rows) {
        shown.clear();
        ASSERT_TRUE(load(std::string("var calls = 0, caught = 0; ks.tic_handler = function () { calls++; ") +
                         r.handler + " };"));
        auto start = std::chrono::steady_clock::now();
        // There are five tics, but calls stays 1: after the first timeout the handler is not
        // called again, and the five tics take under 2 s together.
        for (int k = 0; k < 5; k++)
            script_tic();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 2.0) << r.name;
        EXPECT_EQ(eval("calls"), "1") << r.name;
        EXPECT_EQ(script_statistics().timeouts, 1) << r.name;
        EXPECT_EQ(script_statistics().errors, 1) << r.name;
        ASSERT_EQ(shown.size(), 1u) << r.name;
        EXPECT_EQ(shown[0], "javascript error: RangeError: execution timeout") << r.name;
        script_unload();
    }
}

TEST_F(script_fixture, a_top_level_loop_is_stopped_and_the_load_goes_on)
{
    ASSERT_TRUE(load("var x = 1; add = ks.add_statue(0, 0, 0, 0, '', '', ''); while (1) {}"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "javascript error: RangeError: execution timeout");
    // Statements before the loop took effect: x is 1, and the statue was added as index 0.
    EXPECT_EQ(eval("x + ' ' + add"), "1 0");
    EXPECT_EQ(script_statistics().timeouts, 1);
    // The handlers still run with a budget of their own.
    script_tic();
    EXPECT_EQ(script_statistics().tic_calls, 1);
    // The tic is counted, and the error count stays at the load's 1.
    EXPECT_EQ(script_statistics().errors, 1);
}

TEST_F(script_fixture, the_heap_is_capped_and_the_game_goes_on)
{
    // Each push allocates about a million characters until an allocation fails. The load reports
    // one message yet still succeeds, and the recorded peak lies between half the limit and the
    // limit.
    ASSERT_TRUE(load("var a = []; for (;;) a.push('x'.repeat(1e6) + a.length);"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "javascript error: Error: alloc failed");
    EXPECT_LE(script_heap_peak(), script_heap_limit);
    EXPECT_GT(script_heap_peak(), script_heap_limit / 2);
    // Once the big array goes, the heap is usable again.
    EXPECT_EQ(eval("a = null; 'x'.repeat(1000).length"), "1000");
}

} // namespace
