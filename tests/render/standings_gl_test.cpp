// The standings screen on a real GL context with the stock fonts: the stock
// stadium series after its events, and a long series of 31 riders and ten
// rounds of three motos. Rows lie one a line from the first row down, the
// column heads on their own line, the player's row in the accent colour,
// nothing outside the panel even with eight rounds of three motos at 4:3,
// and the mouse finds the scroll marks and the rounds' arrows. With
// KS_TEST_PICTURES set the screens are also kept at 640 x 480 and
// 1920 x 1080.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/menu_screen.h"
#include "render/standings_draw.h"
#include "screen_capture.h"
#include "series/series.h"
#include "series/series_list.h"
#include "support/content_roots.h"

namespace {

// Points of the stock tables by 0-based place: 25, 22, 20, 18, 16, then one
// less a place down to 1 at 20th.
int stock_points(int place)
{
    constexpr int top[] = {25, 22, 20, 18, 16};
    return place < 5 ? top[place] : std::max(20 - place, 0);
}

// 30 robots and the player over ten rounds of three motos; every place a
// permutation of the field (31 is prime), `completed` motos done.
void long_series(series& s, int completed)
{
    snprintf(s.title, sizeof s.title, "Coastal Winter Series");
    s.robot_count = 30;
    for (int r = 0; r < s.robot_count; r++)
        s.robots[r] = 11 + 3 * r;
    for (int e = 0; e < 30; e++) {
        static series_event ev;
        ev = series_event{};
        snprintf(ev.title, sizeof ev.title, "Round %d Moto %d", e / 3 + 1, e % 3 + 1);
        for (int p = 0; p < series_points_count; p++) {
            ev.moto_points[p] = stock_points(p);
            ev.round_points[p] = e % 3 == 2 ? stock_points(p) : 0;
        }
        for (int r = 0; r <= s.robot_count; r++)
            ev.positions[r] = (r * 7 + e * 5) % 31;
        ASSERT_TRUE(table_push(s.events, ev));
    }
    s.completed = completed;
    series_round_positions(s);
}

struct standings_gl : ::testing::Test {
    gl_screen s;
    std::unique_ptr<series_standings> table = std::make_unique<series_standings>();
    series cup;
    void SetUp() override
    {
        use_stock_content();
        ASSERT_TRUE(s.open(640, 480));
    }
    void TearDown() override
    {
        series_free(cup);
        s.close();
        stop_using_content();
    }
    std::vector<uint8_t> draw(int top = 0)
    {
        return s.frame([&] {
            standings_view v;
            v.standings = table.get();
            v.title = "Coastal Winter Series";
            v.top = top;
            standings_screen_draw(v);
        });
    }
    double line() const { return s.height / double(menu_screen_lines); }
};

TEST_F(standings_gl, rows_and_heads_lie_on_their_lines_inside_the_panel)
{
    long_series(cup, 26); // eight rounds done, the ninth running
    series_standings_fill(cup, "7", 0, *table);
    ASSERT_EQ(table->page_rounds, 8);
    ASSERT_EQ(table->page_count, 2);
    standings_layout l = standings_layout_for(s.width, s.height);
    std::vector<uint8_t> full = draw();

    // Nothing drawn beyond the panel: the bare panel against the full table.
    series_standings bare = *table;
    bare.row_count = 0;
    bare.page_rounds = 0;
    bare.page_count = 1;
    std::swap(bare, *table);
    std::vector<uint8_t> empty = draw();
    std::swap(bare, *table);
    frame_box all = s.difference(empty, full);
    ASSERT_FALSE(all.empty());
    EXPECT_GE(all.x0, l.panel_left * line() - 1);
    EXPECT_LE(all.x1, l.panel_right * line() + 1);
    EXPECT_GT(all.x1 - all.x0, (l.panel_right - l.panel_left - 6) * line()) << "the table spans the panel";

    // The rows fill the screen down to its last row, and no further.
    auto drawn_between = [&](double top, double bottom) {
        int count = 0;
        for (int y = int(top * line()) + 1; y < int(bottom * line()) - 1; y++)
            for (int x = 0; x < s.width; x++) {
                size_t i = (size_t(y) * size_t(s.width) + size_t(x)) * 3;
                count += std::abs(full[i] - empty[i]) + std::abs(full[i + 1] - empty[i + 1]) > 48;
            }
        return count;
    };
    float last = l.rows_top + standings_screen_rows - 1;
    EXPECT_GT(drawn_between(last, last + 1), 100);
    EXPECT_EQ(drawn_between(last + 1, menu_look::footer_top), 0);
    // Rows 12 and 13 swapped: only their two lines change.
    std::swap(table->rows[12], table->rows[13]);
    std::vector<uint8_t> swapped = draw();
    std::swap(table->rows[12], table->rows[13]);
    frame_box rows = s.difference(swapped, full);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.y0, (l.rows_top + 12) * line() - 1);
    EXPECT_LE(rows.y1, (l.rows_top + 14) * line() + 1);

    // The round heads on their own line, across the table.
    for (char(&head)[16] : table->heads)
        head[0] = 0;
    std::vector<uint8_t> headless = draw();
    frame_box heads = s.difference(headless, full);
    ASSERT_FALSE(heads.empty());
    EXPECT_GE(heads.y0, l.heads_top * line() - 1);
    EXPECT_LE(heads.y1, (l.heads_top + 1) * line());
    EXPECT_GT(heads.x1, s.width * 3 / 4);
}

TEST_F(standings_gl, the_player_s_row_is_marked_and_the_mouse_finds_marks_and_arrows)
{
    long_series(cup, 30);
    series_standings_fill(cup, "7", 1, *table);
    EXPECT_EQ(table->page_rounds, 2) << "rounds 9 and 10";
    int human = -1;
    for (int k = 0; k < table->row_count; k++)
        if (table->rows[k].rider == cup.robot_count)
            human = k;
    ASSERT_GE(human, 0);
    int top = std::max(0, human - 3);
    std::vector<uint8_t> picture = draw(top);
    standings_layout l = standings_layout_for(s.width, s.height);
    auto amber = [&](int row) {
        int x = int((l.panel_left + 0.6) * line()), y = int((l.rows_top + row + 0.5) * line());
        const uint8_t* p = &picture[(size_t(y) * size_t(s.width) + size_t(x)) * 3];
        return p[0] > p[2] + 60;
    };
    if (human - top + 1 < standings_screen_rows) {
        EXPECT_FALSE(amber(human - top + 1));
    }
    EXPECT_TRUE(amber(human - top));
    EXPECT_FALSE(amber(human - top - 1));
    // Scrolled: the rows move, the marks are where the mouse finds them.
    EXPECT_NE(s.difference(draw(top + 1), picture).empty(), true);
    auto px = [&](double lines) { return int(lines * line()); };
    EXPECT_EQ(standings_screen_hit(s.width, s.height, px(l.marks_x), px(l.rows_top + 0.5)), standings_spot::above);
    EXPECT_EQ(standings_screen_hit(s.width, s.height, px(l.marks_x), px(l.rows_top + standings_screen_rows - 0.5)),
              standings_spot::below);
    EXPECT_EQ(standings_screen_hit(s.width, s.height, px(l.previous_x + 0.7), px(menu_look::footer_top + 0.5)),
              standings_spot::previous_rounds);
    EXPECT_EQ(standings_screen_hit(s.width, s.height, px(l.next_x + 0.7), px(menu_look::footer_top + 0.5)),
              standings_spot::next_rounds);
    EXPECT_EQ(standings_screen_hit(s.width, s.height, s.width / 2, px(l.rows_top + 3.5)), standings_spot::none);
}

// The stock stadium series after its three motos, and the long series
// halfway, for the eye.
TEST(standings_screens, every_page_draws_and_is_kept_for_the_eye)
{
    const char* folder = getenv("KS_TEST_PICTURES");
    std::vector<std::pair<int, int>> sizes = {{320, 240}};
    if (folder && *folder)
        sizes = {{640, 480}, {1920, 1080}};
    use_stock_content();
    auto list = std::make_unique<series_list>();
    series_list_load(*list);
    series* harbor = series_list_find(*list, "series/harbor_supercross");
    ASSERT_NE(harbor, nullptr);
    // Each moto: the field in an order of its own, the player among them.
    for (int e = 0; e < 3; e++) {
        std::vector<std::string> numbers;
        std::vector<series_finisher> order;
        for (int k = 0; k <= harbor->robot_count; k++) {
            constexpr int apart[] = {5, 7, 11}; // prime to the field of 12: every rider once
            int r = (k * apart[e] + e) % (harbor->robot_count + 1);
            numbers.push_back(r < harbor->robot_count ? std::to_string(harbor->robots[r]) : "1");
        }
        for (int k = 0; k <= harbor->robot_count; k++)
            order.push_back({numbers[size_t(k)].c_str(), numbers[size_t(k)] == "1", true});
        harbor->entered = harbor->completed;
        ASSERT_TRUE(series_record_event(*harbor, order.data(), int(order.size())));
    }
    auto table = std::make_unique<series_standings>();
    series long_one;
    long_series(long_one, 14);
    for (auto [w, h] : sizes) {
        gl_screen s;
        ASSERT_TRUE(s.open(w, h));
        const std::vector<uint8_t> cleared = s.frame([] {});
        auto keep = [&](const series& of, int page, int top, const char* name) {
            series_standings_fill(of, "1", page, *table);
            std::vector<uint8_t> picture = s.frame([&] {
                title_screen_draw("");
                standings_view v;
                v.standings = table.get();
                v.title = of.title;
                v.top = top;
                standings_screen_draw(v);
            });
            EXPECT_FALSE(s.difference(cleared, picture).empty()) << name;
            s.keep(picture, name);
        };
        keep(*harbor, 0, 0, "standings_final");
        keep(long_one, 0, 0, "standings_long");
        keep(long_one, 1, 20, "standings_long_scrolled");
        s.close();
    }
    series_reset(*harbor);
    series_free(long_one);
    series_list_free(*list);
    stop_using_content();
}

} // namespace
