// The console on its own interface: commands with their replies and clamps,
// chat and its spam rule, the input line and its history, the message list's
// filter and limit, and the camera keyframes with their files and path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "content/file_index.h"
#include "platform/messages.h"
#include "records/config.h"
#include "records/console.h"
#include "support/content_roots.h"
#include "support/process.h"

namespace {

// Fixture that wires a console to its links. The links are this test's settings record, a run
// clock and race tic the tests move by hand, an eight-bin frame histogram, and a free camera.
// console_free in TearDown runs while all of these are still alive.
struct console_test : content_roots_test {
    config_settings config;
    console c;
    double clock = 0;
    int32_t tic = 0;
    // The first /fpshist reply pairs these counts with the bins 128 down to 1, and then zeroes
    // them.
    int histogram[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float camera[3] = {1, 2, 3};

    void SetUp() override
    {
        content_roots_test::SetUp();
        config_startup_defaults(config);
        // The message list is global state. It is cleared and spam hiding is turned off so that
        // lines and toggles from earlier tests don't leak in; TearDown puts the visible limit back
        // to 5.
        messages_clear();
        messages().hide_spam = false;
        c.links.config = &config;
        c.links.run_clock = &clock;
        c.links.race_tic = &tic;
        c.links.frame_histogram = histogram;
        c.links.user = this;
        // A lambda without captures reaches the fixture through user. It reports `camera` with an
        // identity rotation and returns true, so /addkey has a pose to store.
        c.links.free_camera = [](void* user, float p[3], float q[4]) {
            auto& t = *static_cast<console_test*>(user);
            for (int k = 0; k < 3; k++)
                p[k] = t.camera[k];
            q[0] = q[1] = q[2] = 0;
            q[3] = 1;
            return true;
        };
    }
    void TearDown() override
    {
        console_free(c);
        messages().hide_spam = false;
        (void)messages_set_limit(5);
        content_roots_test::TearDown();
    }
    // What the line showed, each message followed by '|', and whether it was accepted.
    std::string run(const char* line, bool* accepted = nullptr)
    {
        // Cleared first so the result holds only the replies to this line.
        messages_seen.clear();
        bool a = console_execute(c, line);
        if (accepted)
            *accepted = a;
        return joined();
    }
};

TEST_F(console_test, commands_reply_as_written_and_keep_values_in_range)
{
    struct row {
        const char* line;
        const char* shown;
        bool accepted;
    };
    // The rows run in order on one console and one settings record, so toggles flip across rows
    // and the checks after the loop see their sum. Command names match exactly: a trailing blank
    // or extra letters make a name unknown, and an unknown line is refused and shows nothing.
    // Prefix commands such as bbopt take their argument straight after the name. Clamps seen here
    // are map scale 0.125..8, fov at least 10 and messagelines 0..1000.
    const row rows[] = {
        {"/togglefps", "FPS display ON|", true},
        {"/togglefps", "FPS display OFF|", true},
        {"\\togglespeed", "Speed display ON|", true},
        {"/mapscale 20", "Map scale set to 8.000000|", true},
        {"/mapscale", "Map scale set to 8.000000|", true}, // no number: unchanged, still replies
        {"/mapscale 0.01", "Map scale set to 0.125000|", true},
        {"/fov 5", "fov set|", true},
        {"/fov", "Usage: fov <degrees>|", true},
        {"/messagelines 5000", "Maximum showing messages is now 1000|", true},
        {"/messagelines -3", "Maximum showing messages is now 0|", true},
        {"/ messagelines 7", "Maximum showing messages is now 7|", true}, // a word: blanks before it
        {"/messagelinesx 7", "", false},
        {"/unknowncommand", "", false},
        {"/togglefps ", "", false}, // exact: nothing after the name
        {"/bbopt12", "Billboard optimization window is now 12|", true}, // a prefix: arguments straight after
        {"/demobackups 3", "Now keeping 3 demo backups|", true},
        {"/log e 5", "Logging 0x1, spacing 5.000000|", true},
        {"/log", "Logging 0x0, spacing 10.000000|", true},
        {"/fpshist", "128=1 64=2 32=3 16=4 8=5 4=6 2=7 1=8 |", true},
        {"/fpshist", "128=0 64=0 32=0 16=0 8=0 4=0 2=0 1=0 |", true}, // shown once, then reset
        {"/forcereload", "Track will be reloaded on next restart|", true},
        {"/camangle 10", "Usage: camangle <yaw> <pitch>|", true},
        {"/camangle 10 20", "", false}, // no watched bike
        {"/pipe 3", "", false},         // no watched bike
        {"/sendfile notes.txt", "Not connected to server|", true},
        {"/namedemo mine", "Not currently recording a demo|", true},
        {"/randdump", "", true},
        {"/hfvol", "", true}, // no track: nothing to sum
        {"/togglekeycam", "Keycam mode ON|", true},
        {"/toggledecals", "Hide decals ON|", true},
    };
    for (const row& r : rows) {
        bool accepted;
        EXPECT_EQ(run(r.line, &accepted), r.shown) << r.line;
        EXPECT_EQ(accepted, r.accepted) << r.line;
    }
    // message_lines ended at 7 from the "/ messagelines 7" row and carries through to the list's
    // visible_limit. Log flags are 0 because the bare /log row came after "/log e 5" and reset
    // both flags and spacing.
    EXPECT_EQ(config.draw_fps, 0);
    EXPECT_EQ(config.draw_speed, 1);
    EXPECT_EQ(config.map_scale, 0.125f);
    EXPECT_EQ(config.fov.value, 10);
    EXPECT_EQ(config.message_lines, 7);
    EXPECT_EQ(messages().visible_limit, 7);
    EXPECT_EQ(config.billboard_optimize_lookahead, 12);
    EXPECT_TRUE(c.force_reload);
    EXPECT_EQ(c.log_flags, 0);
}

TEST_F(console_test, chat_waits_two_seconds_from_the_start_of_the_run_on)
{
    bool accepted;
    // Not connected, the line is still accepted, with a reply.
    EXPECT_EQ(run("hello", &accepted), "Not connected to server|");
    EXPECT_TRUE(accepted) << "the first line of a run is no spam";
    clock = 1.5;
    // At 1.5 s the refused line does not restart the window. 2.25 passes because it is measured
    // from 0, whereas 2.25 - 1.5 = 0.75 would have failed.
    EXPECT_EQ(run("hello", &accepted), "No one likes a spammer|");
    EXPECT_FALSE(accepted);
    clock = 2.25;
    EXPECT_EQ(run("hello again", &accepted), "Not connected to server|");
    EXPECT_TRUE(accepted);

    // Connected, the line goes to the server and nothing is shown.
    static std::string sent;
    c.links.connected = [](void*) { return true; };
    c.links.chat_send = [](void*, const char* line) { sent = line; };
    // Well past the two-second window.
    clock = 10;
    // The '%' goes through as plain text, not as a format.
    EXPECT_EQ(run("100% fun"), "");
    EXPECT_EQ(sent, "100% fun");
}

TEST_F(console_test, the_input_line_keeps_refused_lines_and_remembers_accepted_ones)
{
    // console_show opens the line, console_type appends one character and console_enter executes.
    // An accepted line clears the input and closes the console; a refused one stays in the line
    // with the console open.
    for (const char* text : {"/togglefps", "/nothing"}) {
        console_show(c);
        for (const char* p = text; *p; p++)
            console_type(c, *p);
        console_enter(c);
    }
    EXPECT_STREQ(c.input.text, "/nothing") << "an unknown command stays to be mended";
    EXPECT_TRUE(c.open);
    console_erase(c);
    EXPECT_STREQ(c.input.text, "/nothin");
    // Typing beyond console_line_limit characters is dropped.
    for (int i = 0; i < 200; i++)
        console_type(c, 'x');
    EXPECT_EQ(strlen(c.input.text), size_t(console_line_limit));

    c.input.text[0] = 0;
    // text_set places a whole line without typing. History holds only accepted lines, oldest
    // first: togglefps, toggletime, toggleping. A walk of 1 goes older and -1 goes newer, so -1
    // from togglefps gives toggletime, which shows the refused /nothing was not kept.
    for (const char* line : {"/toggletime", "/toggleping"}) {
        text_set(c.input, line);
        console_enter(c);
    }
    EXPECT_STREQ(c.input.text, "");
    EXPECT_FALSE(c.open);
    console_history_walk(c, 1);
    EXPECT_STREQ(c.input.text, "/toggleping");
    console_history_walk(c, 1);
    console_history_walk(c, 1);
    console_history_walk(c, 1);
    EXPECT_STREQ(c.input.text, "/togglefps") << "the walk stops at the oldest line";
    console_history_walk(c, -1);
    EXPECT_STREQ(c.input.text, "/toggletime");
}

TEST_F(console_test, the_message_list_filters_spam_and_limits_what_shows)
{
    // With hide spam on, a [SPAM] line is dropped on arrival rather than hidden later.
    message_show("%s", "Setup change [SPAM] abc");
    EXPECT_STREQ(message_line(0), "Setup change [SPAM] abc");
    EXPECT_EQ(run("/togglespam"), "Hide spam ON|");
    messages_clear();
    message_show("%s", "Setup change [SPAM] abc");
    EXPECT_STREQ(message_line(0), "") << "dropped while hide spam is on";

    // Visible lines follow message_lines; the oldest hides 2 s after the
    // newest message, then one more every 5 s.
    messages_clear();
    (void)messages_set_limit(3);
    // All five lines arrive at 100, so visible starts at the limit of 3. The first hides at 102,
    // which is why 101.9 still shows 3 and 102.1 shows 2. The next hides at 107, so 106.9 still
    // shows 2 and 107.2 shows 1.
    messages_tick(100);
    for (int i = 0; i < 5; i++)
        message_show("line %d", i);
    EXPECT_EQ(messages().visible, 3);
    messages_tick(101.9);
    EXPECT_EQ(messages().visible, 3);
    messages_tick(102.1);
    EXPECT_EQ(messages().visible, 2);
    messages_tick(106.9);
    EXPECT_EQ(messages().visible, 2);
    messages_tick(107.2);
    EXPECT_EQ(messages().visible, 1);

    // Scrolling clamps at message_scroll_limit and at 0 whatever the step.
    for (int i = 0; i < 1000; i++)
        messages_scroll(1);
    EXPECT_EQ(messages().scroll, message_scroll_limit);
    messages_scroll(-2000);
    EXPECT_EQ(messages().scroll, 0);
}

TEST_F(console_test, listfiles_shows_the_index_entries_that_hold_the_filter_in_any_case)
{
    write_file_text(game / "tracks/mx/desc", "x");
    write_file_text(game / "Other/TRACK.txt", "x");
    write_file_text(game / "bikes/b.shp", "x");
    (void)file_index_build();
    std::string shown = run("/listfiles TRACK");
    EXPECT_NE(shown.find("tracks/mx/desc -> "), std::string::npos) << shown;
    EXPECT_NE(shown.find("Other/TRACK.txt -> "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("bikes/b.shp"), std::string::npos) << shown;
    EXPECT_NE(run("/listfiles").find("bikes/b.shp -> "), std::string::npos);
}

TEST_F(console_test, keyframes_stay_in_tic_order_and_delete_only_at_or_before_now)
{
    // Added at 50, 10, 30, and stored in tic order anyway. Each key takes the camera's position,
    // the identity rotation and the current fov.
    for (int32_t at : {50, 10, 30}) {
        tic = at;
        camera[0] = float(at);
        EXPECT_EQ(run("/addkey"), "Keyframe added|");
    }
    ASSERT_EQ(c.keys.count, 3u);
    EXPECT_EQ(c.keys[0].tic, 10);
    EXPECT_EQ(c.keys[2].tic, 50);
    EXPECT_EQ(c.keys[1].fov, float(config.fov.value));
    messages_seen.clear();
    // The time column is the tic over 128, rounded to two places: 10 gives 0.08, 30 gives 0.23 and
    // 50 gives 0.39.
    EXPECT_EQ(run("/listkeys"), "pos = { 10.00, 2.00, 3.00 }, rot = { 0.00, 0.00, 0.00, 1.00 }, time = 0.08|"
                                "pos = { 30.00, 2.00, 3.00 }, rot = { 0.00, 0.00, 0.00, 1.00 }, time = 0.23|"
                                "pos = { 50.00, 2.00, 3.00 }, rot = { 0.00, 0.00, 0.00, 1.00 }, time = 0.39|");

    // /deletekey (and /rmkey) removes the latest key at or before the current tic. At 5 none
    // qualifies and nothing is shown; at 40 the key at 30 goes. An empty list still gets the
    // deleted reply.
    tic = 5; // every key lies ahead
    EXPECT_EQ(run("/deletekey"), "");
    EXPECT_EQ(c.keys.count, 3u);
    tic = 40;
    EXPECT_EQ(run("/rmkey"), "Keyframe deleted|");
    ASSERT_EQ(c.keys.count, 2u);
    EXPECT_EQ(c.keys[1].tic, 50) << "the key at 30 went";
    EXPECT_EQ(run("/clearkeys"), "Keyframes cleared|");
    EXPECT_EQ(c.keys.count, 0u);
    EXPECT_EQ(run("/deletekey"), "Keyframe deleted|");
}

TEST_F(console_test, keycam_files_are_checked_sorted_and_kept_in_their_folder)
{
    // A keycam file line holds position x y z, the quaternion with w last, then fov and tic. w=2
    // is normalised to 1, and the lines are sorted by tic on reading.
    write_file_text(home_file("keycam/path"), "0 0 0 0 0 0 2 90 20\n"
                                              "1 0 0 0 0 0 1 60 10\n");
    EXPECT_EQ(run("/readkeys path"), "Camera keys updated|");
    ASSERT_EQ(c.keys.count, 2u);
    EXPECT_EQ(c.keys[0].tic, 10) << "sorted on reading";
    EXPECT_EQ(c.keys[1].rotation[3], 1.0f) << "normalised";

    struct row {
        const char* text;
        const char* why;
    };
    // A file with any bad line is refused whole and leaves the loaded list as it was: a zero
    // quaternion cannot be normalised, a line may lack its tic, or a value may lie outside float
    // range.
    const row broken[] = {
        {"0 0 0 0 0 0 0 90 10\n", "a zero quaternion"},
        {"0 0 0 0 0 0 1 90\n", "a line cut short"},
        {"0 0 0 0 0 0 1e39 90 10\n", "a number out of range"},
    };
    for (const row& r : broken) {
        write_file_text(home_file("keycam/broken"), r.text);
        EXPECT_EQ(run("/readkeys broken"), "Error reading camera keys|") << r.why;
        EXPECT_EQ(c.keys.count, 2u) << r.why << ": the list stays";
    }
    EXPECT_EQ(run("/readkeys missing"), "Error reading camera keys|");

    // Written in tic order, with four decimals for pose and two for fov.
    EXPECT_EQ(run("/writekeys copy"), "Camera keys saved|");
    EXPECT_EQ(read_file_text(home_file("keycam/copy")),
              "1.0000 0.0000 0.0000 0.0000 0.0000 0.0000 1.0000 60.00 10\n"
              "0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 1.0000 90.00 20\n");
    // A known file outside keycam/ is written first, so the check afterwards can see that no
    // refused name reached it. Parent steps with either slash, a subfolder or an empty name are
    // all refused for writing, and for reading as well.
    write_file_text(home_file("config"), "fov=75\n");
    for (const char* line : {"/writekeys ../config", "/writekeys a/b", "/writekeys ..\\config", "/writekeys "})
        EXPECT_EQ(run(line), "Error saving camera keys|") << line;
    EXPECT_EQ(read_file_text(home_file("config")), "fov=75\n");
    EXPECT_EQ(run("/readkeys ../config"), "Error reading camera keys|");
}

// Aggregate order as in the file: position, rotation with w last, fov, tic.
camera_key key_at(float x, float fov, int32_t tic, float w = 1)
{
    return {{x, 0, 0}, {0, 0, 0, w}, fov, tic};
}

TEST(keycam, the_path_eases_at_its_ends_and_runs_smoothly_through_uneven_keys)
{
    // Keys at tics 0, 10 and 40. Before the first and after the last the path holds the end key.
    // fov is linear, so at 25, halfway from 10 to 40, it is 90 + (30 - 90) / 2 = 60. Position is
    // not checked at 25 because the curve there is not linear.
    table<camera_key> keys = {};
    for (const camera_key& k : {key_at(0, 60, 0), key_at(1, 90, 10), key_at(5, 30, 40)})
        ASSERT_TRUE(table_push(keys, k));
    camera_key out;
    struct row {
        double tic;
        float x, fov;
    };
    const row rows[] = {
        {-5, 0, 60}, {0, 0, 60}, {10, 1, 90}, {40, 5, 30}, {100, 5, 30}, // the keys and beyond the ends
        {25, 0, 60},                                                      // fov linear between the keys
    };
    for (const row& r : rows) {
        ASSERT_TRUE(keycam_at(keys, r.tic, out));
        EXPECT_EQ(out.fov, r.fov) << r.tic;
        if (r.tic != 25) {
            EXPECT_FLOAT_EQ(out.position[0], r.x) << r.tic;
        }
    }
    // The ends start and stop at rest: the first step away from a path end
    // moves far less than an even share of its segment.
    ASSERT_TRUE(keycam_at(keys, 0.5, out));
    // The first segment moves 1 over 10 tics, so an even pace gives 0.1 × 0.5 = 0.05 at tic 0.5,
    // which is this bound. The last segment moves 4 over 30 tics, so an even pace lags 0.5 × 4/30
    // ≈ 0.067 from 5 at tic 39.5.
    EXPECT_LT(out.position[0], 0.05f * 0.1f * 10);
    ASSERT_TRUE(keycam_at(keys, 39.5, out));
    EXPECT_GT(out.position[0], 5 - 0.05f * (4.0f / 30) * 10);
    // Through the middle key the speed per tic is the same on both sides,
    // although its segments are 10 and 30 tics long.
    camera_key before, after, at;
    ASSERT_TRUE(keycam_at(keys, 9.99, before));
    ASSERT_TRUE(keycam_at(keys, 10, at));
    ASSERT_TRUE(keycam_at(keys, 10.01, after));
    // Difference quotients over 0.01 tics on each side of the key. in > 0.1 shows the key is not
    // passed at rest.
    float in = (at.position[0] - before.position[0]) / 0.01f, out_speed = (after.position[0] - at.position[0]) / 0.01f;
    EXPECT_NEAR(in, out_speed, 0.01f);
    EXPECT_GT(in, 0.1f);
    table_free(keys);
}

TEST(keycam, quaternions_of_either_sign_turn_the_short_way_and_stay_unit)
{
    table<camera_key> keys = {};
    float s = std::sqrt(0.5f);
    // b = (0, -s, 0, -s) is the same turn as (0, s, 0, s), but its dot product with a is -s.
    // Turning without flipping the sign would take the long way, and |w| would drop below s = cos
    // 45°.
    camera_key a = key_at(0, 90, 0), b = key_at(0, 90, 10, -s), d = key_at(0, 90, 20, 1);
    b.rotation[1] = -s; // a quarter turn about y, written with the far sign
    for (const camera_key& k : {a, b, d})
        ASSERT_TRUE(table_push(keys, k));
    camera_key out;
    for (double t : {2.5, 5.0, 7.5, 12.5, 17.5}) {
        ASSERT_TRUE(keycam_at(keys, t, out));
        const float* q = out.rotation;
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f) << t;
        // Along the short way the turn stays within the quarter turn.
        float w = std::fabs(q[3]);
        EXPECT_GE(w, s - 1e-3f) << t;
    }
    table_free(keys);
}

} // namespace
