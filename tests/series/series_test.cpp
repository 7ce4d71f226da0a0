// Points series: reading series and standings files (with tables of broken
// ones), the start gates of later events, recording places, rounds and
// their points, and the standings screen's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content_file.h"
#include "series/series.h"
#include "support/content_roots.h"
#include "support/process.h"

namespace {

// Accepts a track folder only when its path starts with "tracks/": rfind at position 0 can only
// match there. The context pointer is ignored, so a folder like "elsewhere/x" counts as not
// installed.
bool any_track(const char* folder, void*) { return std::string(folder).rfind("tracks/", 0) == 0; }

// Builds one points line of series_points_count numbers. Each number drops by step and is clamped
// at 0. For example, points(50, 5) gives 50 45 ... 5 and then zeros from the eleventh entry on.
std::string points(int first, int step)
{
    std::string t;
    for (int i = 0; i < series_points_count; i++)
        t += std::to_string(first - step * i > 0 ? first - step * i : 0) + " ";
    return t + "\n";
}
// An all-zero round-points line marks an event that does not close a round. The three-moto test
// relies on this: M1 and M2 carry zeros and M3 closes the round.
const std::string zeros = points(0, 0);

// A series of n robots numbered 20, 21, ...: events as (title, round ends).
std::string series_text(int n, const std::vector<std::pair<std::string, bool>>& events, const char* skill = "Expert")
{
    // The layout is: the quoted title; the robot count and skill; the robot numbers; the event
    // count. Then each event gets a quoted title, a track, 0, 3 laps, a moto-points line and a
    // round-points line.
    std::string t = "\"Test Cup\"\n" + std::to_string(n) + " " + skill + "\n";
    for (int i = 0; i < n; i++)
        t += std::to_string(20 + i) + " ";
    t += "\n" + std::to_string(events.size()) + "\n";
    for (const auto& [title, ends] : events)
        t += "\"" + title + "\" tracks/practice 0 3\n" + points(10, 1) + (ends ? points(50, 5) : zeros);
    return t;
}

// TearDown frees the series before the content roots go, because the roots hold the files the
// series came from.
struct series_files : content_roots_test {
    series s;
    void TearDown() override
    {
        series_free(s);
        content_roots_test::TearDown();
    }
    // An empty standings argument writes nothing. Any standings file from an earlier load in the
    // same test stays on disk and is read again.
    bool load(const std::string& text, const std::string& standings = "")
    {
        write_file_text(game / "cup.series", text);
        if (!standings.empty())
            write_file_text(home_file("cup.series_standings"), standings);
        return series_load(s, "cup.series", any_track, nullptr);
    }
    std::string standings() { return read_file_text(home_file("cup.series_standings")); }
    // Every rider in rider order finishing in the order given (rider indices, n the human).
    void record(const std::vector<int>& order, bool human_counts = true)
    {
        // All the number strings are built before any finisher is made. A later push_back could
        // reallocate the vector and leave earlier c_str pointers dangling.
        std::vector<std::string> numbers;
        for (int r : order)
            numbers.push_back(r < s.robot_count ? std::to_string(s.robots[r]) : "7");
        std::vector<series_finisher> f;
        for (size_t i = 0; i < order.size(); i++)
            f.push_back({numbers[i].c_str(), order[i] == s.robot_count, human_counts});
        // Setting entered to completed makes the result go to the next event. series_record_event
        // refuses when entered is -1.
        s.entered = s.completed;
        // This ASSERT only returns from this helper; the calling test goes on.
        ASSERT_TRUE(series_record_event(s, f.data(), int(f.size())));
    }
    std::vector<std::string> text(int page = 0)
    {
        table<char> out;
        EXPECT_TRUE(series_standings_text(s, "7", page, out));
        std::vector<std::string> lines;
        // The output is copied by count, since it need not end in a NUL, and this happens before
        // table_free releases it. A last piece without a newline is dropped by the loop below.
        std::string all(out.items, out.count), line;
        table_free(out);
        for (char c : all) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
};

TEST_F(series_files, reads_a_series_and_its_standings)
{
    // The file's places are one-based and the loaded positions are zero-based. So the first line's
    // "2" becomes positions[0] == 1. Two whole lines give completed == 2.
    ASSERT_TRUE(load(series_text(3, {{"Moto 1", false}, {"Moto 2", true}}, "Amateur"), "2 1 4 3 \n1 2 3 4 \n"));
    EXPECT_STREQ(s.title, "Test Cup");
    EXPECT_EQ(s.robot_count, 3);
    EXPECT_EQ(s.skill, robot_skill::amateur);
    EXPECT_EQ(s.robots[2], 22);
    ASSERT_EQ(s.events.count, 2u);
    EXPECT_STREQ(s.events[1].title, "Moto 2");
    EXPECT_STREQ(s.events[1].track, "tracks/practice");
    EXPECT_EQ(s.events[1].laps, 3);
    EXPECT_EQ(s.events[1].round_points[0], 50);
    EXPECT_EQ(s.completed, 2);
    EXPECT_EQ(s.events[0].positions[0], 1);
    EXPECT_STREQ(s.standings, "@cup.series_standings");
}

TEST_F(series_files, broken_series_are_not_offered_and_say_why)
{
    std::string good = series_text(2, {{"Moto", true}});
    // This makes 160 robots, all numbered 20; the count alone is what is refused.
    std::string many = "\"Big\"\n160 Expert\n";
    for (int i = 0; i < 160; i++)
        many += "20 ";
    struct row {
        const char* what;
        std::string text;
        const char* why; // what the reason says
    };
    // Every row must fail to load, and its reason must contain the row's "why" text as a
    // substring.
    const row rows[] = {
        {"empty", "", "title"},
        {"no robot line", "\"Cup\"\n", "robots' line"},
        {"160 robots", many + "\n0\n", "160 robots"},
        {"a negative robot count", "\"Cup\"\n-1 Expert\n0\n", "-1 robots"},
        {"robot numbers missing", "\"Cup\"\n3 Expert\n20 21\n", "robot numbers"},
        {"a robot number the catalogue lacks", "\"Cup\"\n2 Expert\n20 7\n0\n", "robot number 7 is not"},
        {"a robot number past any int sum", "\"Cup\"\n1 Expert\n2147483647\n0\n", "robot number 2147483647"},
        {"more events than the file holds", good.substr(0, good.find("\n1\n")) + "\n2\n" + good.substr(good.find("\n1\n") + 3),
         "event 2 is cut short"},
        {"an event count of two billion", "\"Cup\"\n0 Expert\n2000000000\n", "2000000000 events"},
        {"points cut short", good.substr(0, good.size() - 40), "event 1 is cut short"},
        {"a track that is not installed", "\"Cup\"\n0 Expert\n1\n\"Moto\" elsewhere/x 0 3\n" + points(10, 1) + zeros,
         "'elsewhere/x', which is not installed"},
        {"an unclosed quote", "\"Cup\n0 Expert\n0\n", "title"},
        {"a title past 1023 characters", "\"" + std::string(1100, 'a') + "\"\n0 Expert\n0\n", "title"},
    };
    for (const row& r : rows) {
        write_file_text(game / "cup.series", r.text);
        // The reason buffer starts empty, so a failure that writes no reason still fails the
        // substring check.
        char why[256] = "";
        EXPECT_FALSE(series_load(s, "cup.series", any_track, nullptr, why, sizeof why)) << r.what;
        EXPECT_NE(std::string(why).find(r.why), std::string::npos) << r.what << ": " << why;
    }
    EXPECT_TRUE(load(good));
    // Unquoted single words are read as texts. This gives the title Cup, no robots, Novice skill
    // and no events.
    EXPECT_TRUE(load("Cup 0 Novice 0")) << "single words for texts; no events";
}

TEST_F(series_files, standings_lines_end_at_the_first_broken_one)
{
    const std::string text = series_text(2, {{"A", true}, {"B", true}, {"C", true}});
    struct row {
        const char* what;
        std::string standings;
        int completed;
    };
    // completed counts the leading good lines, up to the event count of 3. Two robots and the
    // human allow places 1 to 3, so a 4 or a 0 breaks its line. A short line stops reading even
    // when the next line could fill it.
    const row rows[] = {
        {"whole", "1 2 3 \n3 2 1 \n", 2},
        {"a line cut short", "1 2 3 \n3 2\n", 1},
        {"a place past n + 1", "1 2 3 \n4 2 1 \n", 1},
        {"a place of 0", "0 2 3 \n", 0},
        {"more lines than events", "1 2 3 \n1 2 3 \n1 2 3 \n1 2 3 \n", 3},
        {"words", "first\n", 0},
        {"a short line does not borrow from the next", "2 1 3 \n1 2\n3 1 2\n", 1},
        {"a line with a position too many", "1 2 3 \n1 2 3 1 \n", 1},
        {"a last line without its end", "1 2 3 \n3 2 1 ", 2},
        {"a line past any the program writes", "1 2 3 " + std::string(5000, ' ') + "\n", 0},
        {"a line of \\r\\n", "1 2 3 \r\n3 2 1 \r\n", 2},
    };
    for (const row& r : rows) {
        ASSERT_TRUE(load(text, r.standings)) << r.what;
        EXPECT_EQ(s.completed, r.completed) << r.what;
    }
}

TEST_F(series_files, gates_of_later_events_follow_the_last_places)
{
    // 20 robots: the field fills the gates from the middle out, last place first.
    std::vector<std::pair<std::string, bool>> two = {{"1", true}, {"2", true}};
    // Robot i has number 20 + i, and in these checks it appears as 1000 plus its number. The human
    // appears as 1.
    ASSERT_TRUE(load(series_text(20, two)));
    int32_t gates[series_gate_count];
    ASSERT_TRUE(series_gate_setup(s, gates));
    EXPECT_EQ(gates[0], 1020) << "first event: robot i in gate i";
    EXPECT_EQ(gates[19], 1039);
    EXPECT_EQ(gates[20], 1) << "and the human after them";
    std::vector<int> order;
    // The order runs from index 20, the human, down to robot 0, so the human wins and robot 0 is
    // last.
    for (int r = 20; r >= 0; r--)
        order.push_back(r); // the human wins, robot 0 is last
    record(order);
    ASSERT_TRUE(series_gate_setup(s, gates));
    // The next places alternate outward from index 10: second-last at 9, third-last at 11.
    EXPECT_EQ(gates[10], 1020) << "the last-placed rider gets gate index 10";
    EXPECT_EQ(gates[9], 1021);
    EXPECT_EQ(gates[11], 1022);
    EXPECT_EQ(gates[20], 1) << "the winner, 21st, past the 20-gate table";

    // A small field takes every second gate; equal places keep robot order, the human after.
    ASSERT_TRUE(load(series_text(3, two)));
    // The 20-robot standings file is still on disk because load wrote none. Resetting completed
    // sends this record to event 0.
    s.completed = 0;
    record({2}); // robot 2 first; robots 0, 1 and the human all last
    ASSERT_TRUE(series_gate_setup(s, gates));
    // The four riders take indices 6, 8, 10 and 12. The tied-last robots 0 and 1 go first, then
    // the human, then the winner, robot 2. Index 0 holds 0.
    EXPECT_EQ(gates[6], 1020);
    EXPECT_EQ(gates[8], 1021);
    EXPECT_EQ(gates[10], 1);
    EXPECT_EQ(gates[12], 1022);
    EXPECT_EQ(gates[0], 0);

    // This second record completes both events, so no later event needs gates.
    record({0, 1, 2, 3});
    EXPECT_FALSE(series_gate_setup(s, gates)) << "every event done";
}

TEST_F(series_files, three_motos_form_one_round)
{
    // The three motos make round 1 and the Final alone makes round 2.
    ASSERT_TRUE(load(series_text(2, {{"M1", false}, {"M2", false}, {"M3", true}, {"Final", true}})));
    record({0, 1, 2});
    std::vector<std::string> lines = text();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Next Event: M2");
    EXPECT_EQ(lines[1], " No.  Total Rd 1             Rd 2");
    // In an unfinished round the total stays 0, a dash stands for round points, and the places so
    // far are shown.
    EXPECT_EQ(lines[2], "  20      0 - (1-)");
    record({1, 0, 2});
    record({1, 2, 0});
    // Moto points 10, 9, 8 a place: robot 20 has 10 + 9 + 8 = 27, robot 21
    // 9 + 10 + 10 = 29, the human 8 + 8 + 9 = 25; round points 50, 45, 40.
    lines = text();
    EXPECT_EQ(lines[0], "Next Event: Final");
    EXPECT_EQ(lines[2], "  21     50 50 (2-1-1)");
    EXPECT_EQ(lines[3], "  20     45 45 (1-2-3)");
    EXPECT_EQ(lines[4], "   7     40 40 (3-3-2)");
    // In the Final the human wins, robot 20 is second and robot 21 is third.
    record({2, 0, 1});
    lines = text();
    EXPECT_EQ(lines[0], "Test Cup Final Standings");
    // Totals: 21 50 + 40, 20 45 + 45, the human 40 + 50; all 90, so the
    // last round's places order them.
    EXPECT_EQ(lines[2], "   7     90 40 (3-3-2)       50 (1)");
    EXPECT_EQ(lines[3], "  20     90 45 (1-2-3)       45 (2)");
    EXPECT_EQ(lines[4], "  21     90 50 (2-1-1)       40 (3)");
    // Rider index 0 is robot 20, whose total is 45 + 45.
    EXPECT_EQ(series_total(s, 0), 90);
    // The file holds one line per event, with one-based places in rider order.
    EXPECT_EQ(standings(), "1 2 3 \n2 1 3 \n3 1 2 \n2 3 1 \n");

    // Reset clears completed and empties the standings file, so the next event is M1 again.
    series_reset(s);
    EXPECT_EQ(s.completed, 0);
    EXPECT_EQ(standings(), "");
    EXPECT_EQ(text()[0], "Next Event: M1");
}

TEST_F(series_files, rounds_come_in_pages_of_eight)
{
    std::vector<std::pair<std::string, bool>> rounds;
    for (int i = 1; i <= 9; i++)
        rounds.push_back({"R" + std::to_string(i), true});
    ASSERT_TRUE(load(series_text(1, rounds)));
    EXPECT_EQ(series_latest_page(s), 0);
    // Robot 20 wins the first eight rounds, which gives it 8 × 50 = 400.
    for (int i = 0; i < 8; i++)
        record({0, 1});
    EXPECT_EQ(series_latest_page(s), 0);
    // The ninth round is the first that does not fit on page 0.
    record({1, 0});
    EXPECT_EQ(series_latest_page(s), 1);
    std::vector<std::string> lines = text(1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], " No.  Total Rd 9");
    // Robot 20 has 400 + 45 = 445. The human has 8 × 45 + 50 = 410, so the human is ranked second.
    EXPECT_EQ(lines[2], "  20    445 45 (2)");
    EXPECT_EQ(lines[3], "   7    410 50 (1)");
    // The screen's cells: points and places apart; a page past the last is the last.
    static series_standings table;
    // Page 5 is clamped to the last page, 1. first_round 8 is the zero-based index of round 9.
    series_standings_fill(s, "7", 5, table);
    EXPECT_EQ(table.page, 1);
    EXPECT_EQ(table.page_count, 2);
    EXPECT_EQ(table.first_round, 8);
    EXPECT_EQ(table.page_rounds, 1);
    EXPECT_STREQ(table.rows[1].cells[0].points, "50");
    EXPECT_STREQ(table.rows[1].cells[0].places, "(1)");
    EXPECT_EQ(table.rows[1].rider, 1) << "the human";
}

TEST_F(series_files, places_of_a_recorded_event)
{
    ASSERT_TRUE(load(series_text(3, {{"A", true}, {"B", true}})));
    // Robot 22 first, a rider who is no robot of the series, the human, then
    // robot 20; robot 21 never appears. The human's place does not count.
    std::vector<series_finisher> f = {{"22", false, true}, {"5", false, true}, {"7", true, false}, {"20", false, true}};
    s.entered = -1;
    EXPECT_FALSE(series_record_event(s, f.data(), int(f.size()))) << "not entered";
    s.entered = 0;
    ASSERT_TRUE(series_record_event(s, f.data(), int(f.size())));
    // Positions are zero-based among the places that count. Robot 22 is 0 and robot 20 is 1,
    // because the 5 and the human are passed over. Absent or uncounted riders get the last place,
    // 3.
    EXPECT_EQ(s.events[0].positions[2], 0);
    EXPECT_EQ(s.events[0].positions[0], 1);
    EXPECT_EQ(s.events[0].positions[1], 3) << "unplaced: last";
    EXPECT_EQ(s.events[0].positions[3], 3) << "the human keeps last";
    // A successful record sets entered back to -1, so the same result cannot be recorded twice.
    EXPECT_EQ(s.entered, -1);
    EXPECT_FALSE(series_record_event(s, f.data(), int(f.size()))) << "a second record of nothing entered";
}

TEST_F(series_files, places_past_the_points_tables_score_nothing)
{
    // 45 robots: places 41 on are beyond the 40 entries of a table.
    ASSERT_TRUE(load(series_text(45, {{"A", true}})));
    std::vector<int> order;
    // Robot r finishes in place r + 1, and the human, index 45, is 46th.
    for (int r = 0; r <= 45; r++)
        order.push_back(r);
    record(order);
    // Robot 20's total is the first entry of the round table, 50.
    EXPECT_EQ(series_total(s, 0), 50);
    EXPECT_EQ(series_total(s, 39), 0); // 40th: 50 - 5 x 39 is below 0
    EXPECT_EQ(series_total(s, 44), 0);
    EXPECT_EQ(series_total(s, 45), 0);
}

} // namespace
