// The title, the loading screen and the HUD drawn on a real GL context with
// the stock fonts and pictures: each switch puts its pixels where the screen
// is laid out, found by comparing a frame with it on and off. With
// KS_TEST_PICTURES set to a folder the screens are also drawn at 640 x 480
// and 1920 x 1080 and saved there as PNG, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bike/shape.h"
#include "bike/world.h"
#include "content/png_file.h"
#include "platform/messages.h"
#include "platform/sdl/sdl_host.h"
#include "race/riders.h"
#include "race/track.h"
#include "render/font.h"
#include "render/hud.h"
#include "render/hud_results.h"
#include "render/ksgl.h"
#include "render/menu_screen.h"
#include "render/text.h"
#include "render/texture.h"
#include "render/view.h"
#include "screen_capture.h"
#include "support/content_roots.h"

namespace {

using box = frame_box;
using screen = gl_screen;

// The practice ground with one rider on its starting gate.
struct ridden_track {
    std::unique_ptr<physics_world> world{new physics_world};
    std::unique_ptr<track> t{new track};
    std::unique_ptr<race_state> race{new race_state{}};
    bool load()
    {
        if (!physics_world_create(*world))
            return false;
        mt19937 random;
        mt19937_seed(random, 7);
        rider_plan rider = {0, rider_role::local, "yz250f(2017)", "42", nullptr};
        track_load_request request;
        request.world = world.get();
        request.riders = &rider;
        request.rider_count = 1;
        if (!track_load(*t, *race, "tracks/practice", request, random))
            return false;
        running_order_update(*race, t->timing);
        return true;
    }
    ~ridden_track()
    {
        physics_world_destroy(*world);
        track_unload(*t);
        race_free(*race);
        shape_cache_free();
    }
    hud_input input(results_board& results, const char* const* names, const uint8_t* modes) const
    {
        hud_input in;
        in.world = world.get();
        in.loaded = t.get();
        in.race = race.get();
        in.has_track = true;
        in.watched_slot = 0;
        in.slot_modes = modes;
        in.names = names;
        results_board_from_order(*race, t->timing, *world, results);
        in.results = &results;
        in.track_name = "Practice Ground";
        in.race_tic = 600; // past the race intro
        return in;
    }
};

struct hud_gl : ::testing::Test {
    screen s;
    void SetUp() override
    {
        use_stock_content();
        messages_clear();
        ASSERT_TRUE(s.open(320, 240));
    }
    void TearDown() override
    {
        s.close();
        stop_using_content();
    }
};

TEST_F(hud_gl, the_title_shows_its_picture_the_loader_s_lines_at_the_top_left_and_the_version)
{
    std::vector<uint8_t> bare = s.frame([] { title_screen_draw(""); });
    std::vector<uint8_t> loading = s.frame([] { title_screen_draw("Scanning\nLoading heights...done\nLoading bikes.."); });
    hud_start("");
    std::vector<uint8_t> unversioned = s.frame([] { title_screen_draw(""); });
    hud_start(screen_version);
    // The picture fills the height; its middle is neither the clear colour nor black.
    size_t middle = (size_t(s.height / 2) * size_t(s.width) + size_t(s.width / 2)) * 3;
    EXPECT_GT(bare[middle] + bare[middle + 1] + bare[middle + 2], 30);
    // Three lines of 25 at the top left.
    box lines = s.difference(bare, loading);
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(lines.x0, s.width / 40);
    EXPECT_LT(lines.x1, s.width / 2);
    EXPECT_LE(lines.y1, s.height * 3 / 25 + 2);
    // The version: right-aligned in the bottom line of a 32-line screen.
    box v = s.difference(unversioned, bare);
    ASSERT_FALSE(v.empty());
    EXPECT_GT(v.x0, s.width / 2);
    EXPECT_GE(v.x1, s.width - 4);
    EXPECT_GE(v.y0, s.height - s.height / 32 - 2);
}

TEST_F(hud_gl, the_information_lines_fill_the_column_from_the_top_line)
{
    hud_input in;
    // Each drawing shows the longest frame step since the last one.
    auto draw = [&] {
        hud_note_frame_step(1.0 / 30);
        hud_draw_text(in, 0);
    };
    std::vector<uint8_t> none = s.frame(draw);
    in.draw_fps = 1;
    std::vector<uint8_t> fps = s.frame(draw);
    in.draw_time = 1;
    std::vector<uint8_t> both = s.frame(draw);
    int line = s.height / 50;
    box first = s.difference(none, fps), second = s.difference(fps, both);
    ASSERT_FALSE(first.empty());
    EXPECT_LT(first.x0, 3);
    EXPECT_LE(first.y1, line + 1);
    ASSERT_FALSE(second.empty());
    EXPECT_GE(second.y0, line - 1);
    EXPECT_LE(second.y1, 2 * line + 1);
    // A message goes below them.
    message_show("hello");
    std::vector<uint8_t> told = s.frame(draw);
    box message = s.difference(both, told);
    ASSERT_FALSE(message.empty());
    EXPECT_GE(message.y0, 2 * line - 1);
    EXPECT_LE(message.y1, 3 * line + 1);
}

TEST_F(hud_gl, the_lap_board_sits_in_the_bottom_left_corner)
{
    ridden_track r;
    ASSERT_TRUE(r.load());
    results_board results;
    const uint8_t modes[hud_slot_count] = {};
    hud_input in = r.input(results, nullptr, modes);
    in.world = r.world.get();
    const race_state* race = in.race;
    std::vector<uint8_t> with = s.frame([&] { hud_draw_gauges(in, 0); });
    in.race = nullptr;
    std::vector<uint8_t> without = s.frame([&] { hud_draw_gauges(in, 0); });
    in.race = race;
    box board = s.difference(without, with);
    ASSERT_FALSE(board.empty());
    // The board's unit is 0.6227 H: the picture spans 0 .. 1 across and 0.125 .. 0.8125 up.
    double unit = 0.6227179 * s.height / 2;
    EXPECT_LE(board.x1, unit + 2);
    EXPECT_GE(board.y0, s.height - 0.8125 * unit - 2);
    EXPECT_LE(board.y1, s.height - 0.125 * unit + 2);
}

// A page of the menu as the screen gets it: a heading, then "Gate N" rows
// with values, the cursor on one.
void fill_menu(menu_screen& m, int selected)
{
    m = menu_screen{};
    snprintf(m.title, sizeof m.title, "New Race");
    m.row_count = menu_screen_rows;
    snprintf(m.rows[0].label, sizeof m.rows[0].label, "Starting Gates");
    m.rows[0].flags = menu_row_heading;
    for (int i = 1; i < menu_screen_rows; i++) {
        snprintf(m.rows[i].label, sizeof m.rows[i].label, "Gate %d", i + 20);
        snprintf(m.rows[i].value, sizeof m.rows[i].value, "%s", i % 3 ? "Empty" : "Robot");
        m.rows[i].flags = menu_row_adjustable | (i == selected ? menu_row_selected : 0);
    }
    m.more_above = m.more_below = true;
    snprintf(m.hint, sizeof m.hint, "Left/Right change   Esc goes back");
}

TEST_F(hud_gl, the_menu_highlights_the_selected_row_where_the_mouse_finds_it)
{
    static menu_screen m; // some 7 kB
    fill_menu(m, 3);
    std::vector<uint8_t> third = s.frame([] { menu_screen_draw(m); });
    fill_menu(m, 7);
    std::vector<uint8_t> seventh = s.frame([] { menu_screen_draw(m); });
    double line = s.height / double(menu_screen_lines);
    auto row_top = [&](int r) { return (menu_screen_first_row + r) * line; };
    box moved = s.difference(third, seventh);
    ASSERT_FALSE(moved.empty());
    EXPECT_GE(moved.y0, row_top(3) - 1);
    EXPECT_LE(moved.y1, row_top(8) + 1);
    // The band is amber at the panel's left end of the row; the mouse there finds the row.
    menu_screen_layout l = menu_screen_layout_for(s.width, s.height);
    int x = int((l.panel_left + 0.7) * line), y = int(row_top(3) + line / 2);
    size_t at = (size_t(y) * size_t(s.width) + size_t(x)) * 3;
    EXPECT_GT(third[at], 180);
    EXPECT_GT(third[at], third[at + 2] + 100);
    EXPECT_LT(seventh[at], 100) << "the dark panel once the cursor moved on";
    int row = -1;
    EXPECT_EQ(menu_screen_hit(s.width, s.height, x, y, row), menu_screen_spot::row);
    EXPECT_EQ(row, 3);
    int value_x = int((l.value_left + 0.5) * line);
    EXPECT_EQ(menu_screen_hit(s.width, s.height, value_x, y, row), menu_screen_spot::decrease);
    EXPECT_EQ(menu_screen_hit(s.width, s.height, s.width / 2, int(row_top(-1) + line / 2), row),
              menu_screen_spot::above);
}

// Every screen draws, small; with KS_TEST_PICTURES also at the sizes players
// use, for the eye.
TEST(hud_screens, every_screen_draws_something)
{
    const char* folder = getenv("KS_TEST_PICTURES");
    std::vector<std::pair<int, int>> sizes = {{320, 240}};
    if (folder && *folder)
        sizes = {{640, 480}, {1920, 1080}};
    use_stock_content();
    {
        ridden_track r;
        ASSERT_TRUE(r.load());
        for (auto [w, h] : sizes) {
            screen s;
            ASSERT_TRUE(s.open(w, h));
            const std::vector<uint8_t> cleared = s.frame([] {});
            auto keep = [&](const std::vector<uint8_t>& picture, const char* name) {
                EXPECT_FALSE(s.difference(cleared, picture).empty()) << name;
                s.keep(picture, name);
            };
            messages_clear();
            keep(s.frame([] { title_screen_draw(""); }), "title");
            keep(s.frame([] {
                title_screen_draw("Resetting...\nRemembering lines\nCleaning up\nScanning\nLoading terrain\n"
                                  "Loading heights...done\nLoading shadows\nLoading tileinfo...done\n"
                                  "Loading tilemap...done\nLoading flaggers\nLoading billboards\nLoading bikes..");
            }), "loading");
            results_board results;
            const char* names[hud_slot_count] = {};
            const uint8_t modes[hud_slot_count] = {};
            hud_input in = r.input(results, names, modes);
            in.draw_fps = in.draw_time = in.draw_speed = 1;
            in.lean_indicator = true;
            hud_note_frame_step(1.0 / 60);
            r.race->riders[0].last_practice_lap = 62.34;
            r.race->riders[0].best_practice_lap = 61.87;
            message_show("Welcome to the \033[33mPractice Ground\033[0m");
            message_show("15 MB texture memory used");
            keep(s.frame([&] { hud_draw_view(0, in); }), "riding");
            // Leaning hard over on flat ground, with the suspension graph on.
            bike& b = r.world->bikes[0];
            double at[3];
            bike_part_position(b, bike_part::frame, at);
            bike_rotate(b, 0, 0, 1, 0.8);
            double moved[3];
            bike_part_position(b, bike_part::frame, moved);
            bike_translate(b, at[0] - moved[0], at[1] - moved[1], at[2] - moved[2]);
            hud_toggle_graph();
            for (int i = 0; i < 1024; i++)
                hud_sample_suspension(*r.world, 0);
            keep(s.frame([&] { hud_draw_view(0, in); }), "leaning");
            hud_toggle_graph();
            in.race_tic = 100;
            keep(s.frame([&] { hud_draw_view(0, in); }), "intro");
            // A finished race of 40 riders: the results table, and the ticker.
            results.count = 40;
            for (int i = 0; i < 40; i++) {
                results_row& row = results.rows[i];
                row = results_row{};
                row.slot = i;
                snprintf(row.number, sizeof row.number, "%d", (i * 37) % 900 + 1);
                row.laps = 10;
                row.gap = i ? 0.4 + i * 0.173 : 0;
                row.best_lap_time = 61.2 + i * 0.31;
                row.best_lap = 2 + i % 8;
                row.finished = true;
            }
            results.final = true;
            results.total_race_time = 612.345;
            results.penalty_count = 1;
            snprintf(results.penalties[0], sizeof results.penalties[0], "%3s penalized 1 lap 5.00 seconds for cutting track", "74");
            keep(s.frame([&] { hud_draw_view(0, in); }), "results");
            in.track_camera_in_use = true;
            in.run_clock = 5.3;
            for (int i = 0; i < 40; i++)
                names[i] = i % 2 ? "Robin Hale" : "Sam Okafor";
            keep(s.frame([&] { hud_draw_view(4, in); }), "ticker");
            keep(s.frame([&] { hud_draw_view(5, hud_input{}); }), "no_track");
            keep(s.frame([] { menu_backdrop_draw(); }), "menu_backdrop");
            // The menu over the title: a long page scrolled, a text being typed.
            static menu_screen m; // some 7 kB
            fill_menu(m, 5);
            snprintf(m.rows[9].value, sizeof m.rows[9].value, "Joe Motocr");
            m.rows[9].caret = 10;
            m.rows[9].flags = menu_row_editing;
            snprintf(m.footer, sizeof m.footer, "Page 2 of 3   (Page Up/Page Down)");
            message_show("Setup written");
            snprintf(m.message, sizeof m.message, "Setup written");
            keep(s.frame([] {
                title_screen_draw("");
                menu_screen_draw(m);
            }), "menu");
            s.close();
        }
    }
    stop_using_content();
}

} // namespace
