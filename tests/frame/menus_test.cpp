// The menus in the game on the null host: keys through the input queue as the
// main loop takes them, New Race's Start with its line-up rotation, binding a
// key and an axis by capture, the mouse, and --keys scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "autopilot/pilots.h"
#include "autopilot/robots.h"
#include "bike/catalogue.h"
#include "frame/bindings.h"
#include "frame/game_fixture.h"
#include "frame/main_loop.h"
#include "frame/menus.h"
#include "frame/new_race.h"
#include "frame/series_play.h"
#include "frame/setup_report.h"
#include "frame/track_start.h"
#include "frame/version.h"
#include "platform/messages.h"
#include "render/menu_screen.h"
#include "render/standings_draw.h"
#include "support/temp_folder.h"

namespace {

// The base fixture supplies h, n, g and home. This one opens a window, builds the track list and
// sets a 640×480 size, which the mouse tests' pixel maths assumes, then binds the configured
// controls and starts the menus. TearDown undoes these steps in reverse, freeing the robots after
// the base teardown.
struct menus_in_game : game_fixture {
    void SetUp() override
    {
        game_fixture::SetUp();
        window_request r;
        ASSERT_TRUE(h.ops->window_open(h, r));
        ASSERT_TRUE(game_build_track_list(*g));
        g->window_width = 640;
        g->window_height = 480;
        bind_configured_controls(*g);
        game_menus_start(*g);
    }
    void TearDown() override
    {
        game_menus_stop(*g);
        controls_unbind_all(g->controls);
        game_fixture::TearDown();
        if (robots)
            pilots_free(*robots);
        h.ops->window_close(h);
    }
    // The robot riders, for a test that starts a race with them as the game does.
    std::unique_ptr<pilots> robots;
    void with_robots()
    {
        // The game only points at the pilots; the fixture owns them until TearDown frees them.
        robots = std::make_unique<pilots>();
        g->robots = robots.get();
    }
    // A key pressed and released, taken by the main loop's next tic.
    void press(const char* name)
    {
        // key_code gives a negative value for a name the host does not know.
        int64_t code = key_code(h, name);
        ASSERT_GE(code, 0) << name;
        // The press and release share the current time, so the next tic takes both.
        host_event_push(h, uint32_t(code), true, n.now_us);
        host_event_push(h, uint32_t(code), false, n.now_us);
        run_tic();
    }
    void type(char c)
    {
        // A character code pushed as a press with no release: the text entry reads it as a typed
        // character.
        host_event_push(h, uint32_t(c), true, n.now_us);
        run_tic();
    }
    void run_tic()
    {
        // 7813 µs is one 7812.5 µs tic rounded up, so each call moves the clock past the next
        // deadline and the events pushed before it fall inside the tic.
        n.now_us += 7813;
        main_loop_tics(*g, tic_seconds, n.now_us);
    }
    const char* selected_label()
    {
        // Static, so the pointer stays valid after return, but each call overwrites the text.
        static char label[menu_label_size];
        menu_item* item = menu_selected(g->menus.m);
        menu_item_label(g->menus.m, *item, label, sizeof label);
        return label;
    }
    void down_to(const char* label)
    {
        // Presses Down up to 100 times until the label matches, then asserts the match, so an item
        // that is absent fails the test instead of looping forever.
        for (int guard = 0; guard < 100 && std::string(selected_label()) != label; guard++)
            press("Down");
        ASSERT_STREQ(selected_label(), label);
    }
};

TEST_F(menus_in_game, esc_opens_the_menu_and_its_keys_walk_the_pages)
{
    EXPECT_FALSE(g->menu_open);
    press("Esc");
    ASSERT_TRUE(g->menu_open);
    EXPECT_EQ(menu_current(g->menus.m), int(menu_page_id::main));
    down_to("Bike Setup");
    press("Enter");
    EXPECT_EQ(menu_current(g->menus.m), int(menu_page_id::bike_setup));
    down_to("Name");
    press("Enter");
    // The character is appended to the name being edited, and the second Enter stores it.
    type('!');
    press("Enter");
    EXPECT_STREQ(g->config.setup.name.text, "Joe Motocross!");
    press("Esc");
    EXPECT_EQ(menu_current(g->menus.m), int(menu_page_id::main));
    press("Esc");
    // The second Esc closes the menu from the main page; the third opens it again.
    EXPECT_FALSE(g->menu_open) << "esc on the main page closes the menu";
    press("Esc");
    down_to("Quit");
    press("Enter");
    EXPECT_TRUE(g->close_seen);
}

TEST_F(menus_in_game, the_mouse_moves_the_cursor_and_clicks)
{
    game_menu_show(*g);
    // Row r of the items is (first row + r) lines down, 16 pixels a line at 480.
    auto row_y = [](int row) { return int((menu_screen_first_row + row + 0.5f) * 480 / menu_screen_lines); };
    // x 320 is the middle of the 640-pixel width.
    g->cursor[0] = 320;
    g->cursor[1] = row_y(6);
    // A menu frame moves the selection to the item under the cursor; row 6 is Bike Setup and row 9
    // is Quit.
    game_menu_frame(*g);
    EXPECT_STREQ(selected_label(), "Bike Setup");
    g->cursor[1] = row_y(9);
    game_menu_frame(*g);
    press("Mouse Left");
    EXPECT_TRUE(g->close_seen) << "a click on Quit";
}

// A cup of 25 robots and nine one-moto rounds, all raced: two pages of
// rounds and more riders than the screen shows.
void write_big_cup(const std::string& home)
{
    // The cup's name, then the rider count and class, then 25 robot numbers, 20 to 44.
    std::string text = "\"Big Cup\"\n25 Expert\n";
    for (int r = 0; r < 25; r++)
        text += std::to_string(20 + r) + " ";
    text += "\n9\n";
    std::string points;
    // Forty points values, 40 down to 1; for p below 40 the max never reaches 0.
    for (int p = 0; p < 40; p++)
        points += std::to_string(std::max(40 - p, 0)) + " ";
    for (int e = 0; e < 9; e++)
        text += "\"Round " + std::to_string(e + 1) + "\" tracks/practice 0 2\n" + points + "\n" + points + "\n";
    std::string standings;
    for (int e = 0; e < 9; e++) {
        // 26 entries a round, a rotation of 1 to 26 shifted by the round. For example, round 2 (e
        // = 1) reads 2, 3, …, 26, 1.
        for (int r = 0; r <= 25; r++)
            standings += std::to_string((r + e) % 26 + 1) + " ";
        standings += "\n";
    }
    write_file_text(home + "/Kessrun/series/big_cup.series", text);
    write_file_text(home + "/Kessrun/series/big_cup.series_standings", standings);
}

TEST_F(menus_in_game, the_standings_open_from_the_series_page_and_turn_and_scroll)
{
    write_big_cup(home.path);
    // The menus are stopped and started again around loading the series, so the pages pick up the
    // new cup.
    file_index_free(); // built again over the cup's files
    game_menus_stop(*g);
    game_series_load(*g);
    game_menus_start(*g);
    press("Esc");
    down_to("Points Series");
    press("Enter");
    down_to("Big Cup");
    press("Enter");
    down_to("Standings");
    press("Enter");
    ASSERT_EQ(menu_current(g->menus.m), int(menu_page_id::standings));
    const menu_pages& p = g->menus;
    // Nine rounds take two pages, and the page holding the latest round opens first.
    EXPECT_EQ(p.standings_page, 1) << "the page of the ninth round";
    press("Left");
    EXPECT_EQ(p.standings_page, 0);
    press("Down");
    press("Down");
    // Each Down scrolls the rows by one, so two presses leave the top at 2.
    EXPECT_EQ(p.standings_top, 2);
    press("End");
    // End scrolls to the last full screen, 26 rows less the number shown.
    EXPECT_EQ(p.standings_top, 26 - standings_screen_rows);
    // The mouse: the footer's right arrow, then the mark above the rows.
    standings_layout l = standings_layout_for(640, 480);
    // Converts a position in menu lines to pixels at the 480-pixel height.
    auto px = [](float lines) { return int(lines * 480 / menu_screen_lines); };
    // 0.7 of a line right of next_x lands inside the footer's right arrow.
    g->cursor[0] = px(l.next_x + 0.7f);
    g->cursor[1] = px(menu_look::footer_top + 0.5f);
    game_menu_frame(*g);
    press("Mouse Left");
    EXPECT_EQ(p.standings_page, 1);
    g->cursor[0] = px(l.marks_x);
    g->cursor[1] = px(l.rows_top + 0.5f);
    press("Mouse Left");
    EXPECT_EQ(p.standings_top, 0);
    press("Esc");
    EXPECT_EQ(menu_current(g->menus.m), int(menu_page_id::series_event)) << "esc goes back to the series";
    EXPECT_TRUE(g->menu_open);
    game_series_free(*g);
}

TEST_F(menus_in_game, start_loads_the_gates_riders_and_rotates_the_line_up)
{
    with_robots();
    // The line-up is rotated one gate after the race starts.
    g->settings.rotate_lineup = 1;
    g->config.laps.value = 3;
    ASSERT_TRUE(choice_choose(g->config.track, "tracks/practice"));
    game_menu_show(*g);
    // Down moves from Quick Race to New Race; the second Enter picks Start, the first item on that
    // page.
    press("Down");
    press("Enter"); // New Race
    press("Enter"); // Start
    ASSERT_TRUE(g->has_track);
    EXPECT_FALSE(g->menu_open);
    int local = 0, robots = 0;
    for (int s = 0; s < slot_count; s++) {
        if (!g->slots[s].bike)
            continue;
        local += g->slots[s].mode == slot_mode::local;
        robots += g->slots[s].mode == slot_mode::auto_pilot;
    }
    EXPECT_EQ(local, 1);
    EXPECT_EQ(robots, 5);
    // Each robot rides its own bike: the model and number of the robot the
    // draw gave its gate, no robot twice.
    std::vector<int> drawn;
    for (int s = 0; s < slot_count; s++) {
        if (!g->slots[s].bike || g->slots[s].mode != slot_mode::auto_pilot)
            continue;
        // The robot state the draw gave this gate; its robot index selects the catalogue entry
        // whose number and model the slot's bike must match.
        const robot_state* r = pilots_robot(*g->robots, s);
        ASSERT_NE(r, nullptr) << "gate " << s + 1;
        ASSERT_GE(r->robot, 0) << "gate " << s + 1;
        const robot_entry& e = robot_catalogue()[r->robot];
        EXPECT_STREQ(g->slots[s].bike->number, e.number) << "gate " << s + 1;
        EXPECT_EQ(g->slots[s].bike->m, &bike_catalogue()[bike_model_find(e.model)]) << "gate " << s + 1;
        // A robot index seen on an earlier gate fails the test.
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), r->robot), 0) << "robot " << e.number << " twice";
        drawn.push_back(r->robot);
    }
    EXPECT_EQ(g->slots[19].mode, slot_mode::local) << "the player on gate 20";
    // The Laps setting of 3 becomes the race's extra laps.
    EXPECT_EQ(g->rules.extra_laps, 3);
    EXPECT_FALSE(g->rules.practice);
    // The next race starts one gate on: the player on gate 21, robots 19 ... 24.
    EXPECT_EQ(g->config.slots[20].index, 1);
    // Each gate's entry moves up one slot: the player's 1 from slot 19 to slot 20, and the robots'
    // 2s from slots 18 to 22 to slots 19 to 23.
    EXPECT_EQ(g->config.slots[19].index, 2);
    EXPECT_EQ(g->config.slots[17].index, 0);
    EXPECT_EQ(g->config.slots[23].index, 2);
}

TEST_F(menus_in_game, quick_race_puts_the_player_in_gate_1_and_robots_in_the_rest)
{
    with_robots();
    ASSERT_TRUE(choice_choose(g->config.track, "tracks/practice"));
    // A snapshot of the New Race gates, to show Quick Race leaves them alone.
    int gates_before[start_gate_slots];
    for (int k = 0; k < start_gate_slots; k++)
        gates_before[k] = g->config.slots[k].index;
    game_menu_show(*g);
    press("Enter"); // Quick Race, the first item
    ASSERT_TRUE(g->has_track);
    EXPECT_FALSE(g->menu_open);
    for (int pass = 0; pass < 2; pass++) { // the race, then its restart
        int local = 0, robots = 0;
        for (int s = 0; s < slot_count; s++) {
            if (!g->slots[s].bike)
                continue;
            local += g->slots[s].mode == slot_mode::local;
            robots += g->slots[s].mode == slot_mode::auto_pilot;
        }
        EXPECT_EQ(local, 1);
        // One player and 39 robots fill 40 gates.
        EXPECT_EQ(robots, 39);
        EXPECT_EQ(g->slots[0].mode, slot_mode::local) << "the player in gate 1";
        for (int k = 0; k < start_gate_slots; k++)
            EXPECT_EQ(g->config.slots[k].index, gates_before[k]) << "the New Race gates stay";
        if (pass == 0) {
            // Only the first pass restarts; the second checks the restarted race.
            ASSERT_TRUE(game_restart_race(*g));
        }
    }
}

TEST(new_race, the_line_up_rotates_through_all_160_gates)
{
    int32_t in[race_setup_gates] = {}, out[race_setup_gates];
    in[0] = 1;
    in[39] = 2;
    in[159] = 3;
    // Rotating by 1 moves each entry up a gate: in[0] to out[1], in[39] to out[40], and the last
    // gate wraps to out[0].
    lineup_rotate(in, 1, out);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[40], 2) << "moved beyond gate 40: dropped from the settings";
    EXPECT_EQ(out[0], 3) << "from the last gate round to the first";
    config_settings c;
    config_reset(c);
    // Only the first 40 gates go into the settings, so the entry now at gate 41 is lost.
    race_setup_to_gates(out, c);
    EXPECT_EQ(c.slots[0].index, 3);
    EXPECT_EQ(c.slots[1].index, 1);
    EXPECT_EQ(c.slots[39].index, 0);
    int32_t back[race_setup_gates];
    race_setup_from_gates(c, back);
    EXPECT_EQ(back[1], 1);
    EXPECT_EQ(back[40], 0) << "the gates beyond 40 are empty";
}

TEST_F(menus_in_game, a_binding_captures_a_key_after_a_quarter_second)
{
    game_menu_show(*g);
    down_to("Customize Controls");
    press("Enter");
    ASSERT_STREQ(selected_label(), "Throttle");
    // Enter on the Throttle item starts capturing a key for it.
    press("Enter");
    ASSERT_TRUE(g->menus.m.capturing);
    press("Q"); // too soon: the key that started it may still be down
    EXPECT_STREQ(g->config.keys[0].key_name, "x");
    // 300 ms later is past the quarter second, so this Q is taken.
    n.now_us += 300000;
    press("Q");
    EXPECT_FALSE(g->menus.m.capturing);
    EXPECT_STREQ(g->config.keys[0].key_name, "Q");
    press("Esc");
    press("Esc");
    ASSERT_FALSE(g->menu_open);
    // The controls follow the new binding.
    host_event_push(h, uint32_t(key_code(h, "Q")), true, n.now_us);
    run_tic();
    EXPECT_EQ(g->control_vector[int(control::throttle)], 1);
}

// A fake device with two axes whose values the test sets in pad_axes; read_pad reads them back,
// and the ops table fills only that slot.
int pad_axes[2] = {0, 0};
int read_pad(input_device&, int axis) { return pad_axes[axis]; }
const input_device_ops pad_ops = {nullptr, nullptr, read_pad, nullptr, nullptr};

TEST_F(menus_in_game, a_binding_captures_an_axis_that_settles_past_half_its_range)
{
    // The device has 0 buttons and 2 axes, named in order by the two calls that follow.
    ASSERT_NE(input_device_add(h.input, "Pad", 0, 2, &pad_ops, nullptr), nullptr);
    input_axis_name_add(h.input, "Pad axis 0");
    input_axis_name_add(h.input, "Pad axis 1");
    pad_axes[0] = pad_axes[1] = 0;
    game_menu_show(*g);
    down_to("Customize Controls");
    press("Enter");
    down_to("Front Brake");
    press("Enter");
    ASSERT_TRUE(g->menus.m.capturing);
    // Held fully negative; capture needs the axis past half its range to stay there a while.
    pad_axes[1] = -32768; // pushed all the way one way
    game_menu_frame(*g);
    n.now_us += 200000;
    // 200 ms is not yet enough to settle.
    game_menu_frame(*g);
    EXPECT_TRUE(g->menus.m.capturing);
    n.now_us += 100000;
    // 300 ms in all: the axis is captured.
    game_menu_frame(*g);
    ASSERT_FALSE(g->menus.m.capturing);
    const key_binding& b = g->config.keys[int(binding::front_brake)];
    EXPECT_STREQ(b.axis_name, "Pad axis 1");
    EXPECT_EQ(b.key_name, nullptr);
    // lo and hi mark where the brake starts and where it is full, so the span between them is
    // 0.875.
    EXPECT_FLOAT_EQ(b.lo, -0.0625f);
    EXPECT_FLOAT_EQ(b.hi, -0.9375f);
    char shown[256];
    menu_binding_text(b, shown, sizeof shown);
    EXPECT_STREQ(shown, "Pad axis 1 (Negative)");
    // Rebound: halfway is half the front brake.
    game_menu_hide(*g);
    pad_axes[1] = -16384;
    run_tic();
    // -16384 reads as -0.5, which is 0.4375 past lo; divided by the 0.875 span that is half the
    // brake.
    EXPECT_NEAR(g->control_vector[int(control::front_brake)], (0.5 - 0.0625) / 0.875, 1e-3);
}

TEST(key_script, lines_are_read_or_refused_with_their_reason)
{
    temp_folder folder;
    struct row {
        const char* text;
        bool ok;
        // Checked as a prefix through rfind at position 0.
        const char* error; // the start of the message
        int presses;
    };
    const row rows[] = {
        {"1 Down\n0.5 Enter\n# a comment\n\n2.25   Left Ctrl  \n", true, "", 3},
        {"0 XInputGamepad0 button 12\n1 mouse left\n", true, "", 2},
        {"1Down\n", false, "Bad line 1", 0},
        {"-1 Down\n", false, "Bad line 1", 0},
        {"1\n", false, "Bad line 1", 0},
        {"1 Down\n2 Hyperspace\n", false, "Unknown key 'Hyperspace' on line 2", 0},
        {"1 type /mapscale 2\r\n", true, "", 11}, // a character each, blanks kept
        {"1 type caf\xe9\n", false, "Bad line 1", 0},
        {"1 Mouse Left down\n1.5 cursor 100 -20.5\n2 Mouse Left up\n3 X\n", true, "", 4},
        {"1 cursor 100\n", false, "Bad line 1 in the keys file", 0},
        {"1 cursor nan 2\n", false, "Bad line 1 in the keys file", 0},
        {"1 Hyperspace down\n", false, "Unknown key 'Hyperspace' on line 1", 0},
    };
    for (const row& r : rows) {
        std::string file = folder / "keys.txt";
        std::ofstream(file) << r.text;
        key_script s;
        char error[512] = "";
        EXPECT_EQ(key_script_read(s, file.c_str(), error, sizeof error), r.ok) << r.text;
        // rfind from position 0 checks that the message starts with the expected text; the empty
        // prefix matches any message.
        EXPECT_EQ(std::string(error).rfind(r.error, 0), 0u) << error;
        EXPECT_EQ(int(s.presses.count), r.presses) << r.text;
        // Only the first row has three presses.
        if (r.ok && r.presses == 3) {
            EXPECT_EQ(s.presses[0].seconds, 0.5);
            EXPECT_STREQ(s.presses[2].name, "Left Ctrl");
        }
        key_script_free(s);
    }
    key_script s;
    char error[512];
    // A file that cannot be opened is refused with its own message.
    EXPECT_FALSE(key_script_read(s, (folder / "missing").c_str(), error, sizeof error));
    EXPECT_EQ(std::string(error).rfind("Can't read the keys file", 0), 0u);
}

TEST(key_script, a_key_is_pressed_when_its_time_comes_and_released_a_frame_later)
{
    temp_folder folder;
    std::string file = folder / "keys.txt";
    std::ofstream(file) << "0.1 Down\n0.1 X\n0.2 Enter\n";
    host h;
    null_host n;
    null_host_init(h, n);
    window_request r;
    ASSERT_TRUE(h.ops->window_open(h, r));
    key_script s;
    char error[512];
    ASSERT_TRUE(key_script_read(s, file.c_str(), error, sizeof error));
    key_script_resolve(s, h);
    std::vector<std::string> seen;
    // Frames at 0.05 s steps: the 0.1 s lines fire on frame 2 and the 0.2 s line on frame 4. X
    // also yields its character 'x', and releases come one frame after the presses. Enter's
    // release would fall on frame 5, which is not run.
    for (int frame = 1; frame <= 4; frame++) {
        key_script_frame(s, h, frame * 0.05, n.now_us);
        input_event e;
        while (host_event_next(h, e))
            seen.push_back(std::to_string(frame) + (e.pressed ? " +" : " -") +
                           (e.code < 256 ? "'" + std::string(1, char(e.code)) + "'" : key_name(h, e.code)));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2 +Down", "2 +X", "2 +'x'", "3 -Down", "3 -X", "4 +Enter"}));
    key_script_free(s);
    h.ops->window_close(h);
}

// Holds stay down from their "down" frame to their "up" frame, a time a
// hair past a frame's time is still that frame's, and the cursor stays
// where its last line put it.
TEST(key_script, holds_and_the_cursor_follow_their_times)
{
    temp_folder folder;
    std::string file = folder / "keys.txt";
    std::ofstream(file) << "0.1000000000001 Mouse Left down\n0.1 cursor 10 20\n0.2 cursor 30 40\n0.2 Mouse Left up\n";
    host h;
    null_host n;
    null_host_init(h, n);
    window_request r;
    ASSERT_TRUE(h.ops->window_open(h, r));
    key_script s;
    char error[512];
    ASSERT_TRUE(key_script_read(s, file.c_str(), error, sizeof error)) << error;
    key_script_resolve(s, h);
    std::vector<std::string> seen;
    // Five frames at 0.05 s steps, so the 0.1 s lines fall on frame 2 and the 0.2 s lines on frame
    // 4.
    for (int frame = 1; frame <= 5; frame++) {
        key_script_frame(s, h, frame * 0.05, n.now_us);
        input_event e;
        while (host_event_next(h, e))
            seen.push_back(std::to_string(frame) + (e.pressed ? " +" : " -") + key_name(h, e.code));
        if (frame == 2 || frame == 4) {
            ASSERT_TRUE(s.has_cursor);
            // Only x is checked: 10 after frame 2's cursor line and 30 after frame 4's.
            EXPECT_EQ(s.cursor[0], frame == 2 ? 10 : 30);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2 +Mouse Left", "4 -Mouse Left"}));
    key_script_free(s);
    h.ops->window_close(h);
}

TEST(key_script, typed_text_comes_a_character_a_frame_and_holds_up_what_follows)
{
    temp_folder folder;
    std::string file = folder / "keys.txt";
    std::ofstream(file) << "0.1 type Hi\n0.1 Enter\n";
    host h;
    null_host n;
    null_host_init(h, n);
    window_request r;
    ASSERT_TRUE(h.ops->window_open(h, r));
    key_script s;
    char error[512];
    ASSERT_TRUE(key_script_read(s, file.c_str(), error, sizeof error)) << error;
    key_script_resolve(s, h);
    std::vector<std::string> seen;
    // Frames at 0.1 s steps: H on frame 1 and i on frame 2. Enter, due at 0.1 s, waits until the
    // text is done, so it comes on frame 3 and is released on frame 4. Typed characters get no
    // release event.
    for (int frame = 1; frame <= 5; frame++) {
        key_script_frame(s, h, frame * 0.1, n.now_us);
        input_event e;
        while (host_event_next(h, e))
            seen.push_back(std::to_string(frame) + (e.pressed ? " +" : " -") +
                           (e.code < 256 ? "'" + std::string(1, char(e.code)) + "'" : key_name(h, e.code)));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1 +'H'", "2 +'i'", "3 +Enter", "4 -Enter"}));
    key_script_free(s);
    h.ops->window_close(h);
}

} // namespace

// The setup-change report: nothing before 5 s of run clock or without a
// change; then one line with the changed key's letter, and once more when
// the loop leaves.
std::vector<std::string> reported;
// Listener that collects each reported line for the test below to inspect.
void note_report(const char* text) { reported.push_back(text); }

// The report is taken from a snapshot made at the start. The run clock must reach 5 s (4.9 + 0.2 =
// 5.1) before a change is reported. After that, a further 10 s with no change adds nothing, and a
// call marked as leaving reports at once.
TEST_F(menus_in_game, setup_changes_are_reported_every_five_seconds_and_when_leaving)
{
    reported.clear();
    messages().listener = note_report;
    game_setup_report_start(*g);
    setup_lines before = g->setup_reported;
    snprintf(g->config.setup.name.text, sizeof g->config.setup.name.text, "Someone Else");
    g->clock.run_clock += 4.9;
    game_setup_report(*g, false);
    EXPECT_TRUE(reported.empty()) << "not before five seconds";
    g->clock.run_clock += 0.2;
    game_setup_report(*g, false);
    ASSERT_EQ(reported.size(), 1u);
    setup_lines now;
    setup_lines_take(g->config.setup, now);
    int changed = -1;
    // Keeps the last setup line that differs from the snapshot; only the name changed, so that is
    // the one.
    for (int i = 0; i < now.count; i++)
        if (strcmp(before.line[i], now.line[i]) != 0)
            changed = i;
    ASSERT_GE(changed, 0);
    // The 20-character prefix is followed by one dash per setup line.
    std::string expected = "[SPAM] Setup change " + std::string(size_t(now.count), '-');
    expected[20 + size_t(changed)] = char(changed < 26 ? 'a' + changed : 'A' + changed - 26);
    EXPECT_EQ(reported[0], expected);
    g->clock.run_clock += 10;
    game_setup_report(*g, false);
    EXPECT_EQ(reported.size(), 1u) << "nothing changed since";
    snprintf(g->config.setup.number.text, sizeof g->config.setup.number.text, "42");
    game_setup_report(*g, true);
    EXPECT_EQ(reported.size(), 2u) << "leaving reports at once";
    // The listener is removed so later tests do not append to the vector.
    messages().listener = nullptr;
}
