// kstool series on the stock series: the list (a broken series left out),
// two events entered and run headless, standings whose totals follow the
// points tables, and a reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

// Each test gets its own home folder; every call passes the same KS_SEED and SOURCE_DATE_EPOCH.
struct series_tool : ::testing::Test {
    temp_folder home;
    process_result kstool(std::vector<std::string> args)
    {
        args.insert(args.begin(), game_program("kstool"));
        return run_process(args, {"XDG_DATA_HOME=" + home / "xdg", "KS_HOME=" KS_GAME_DIR, "KS_SEED=3",
                                  "SOURCE_DATE_EPOCH=1700000000"});
    }
};

// getline drops the final newline without adding an empty line, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The stock tables: 25, 22, 20, 18, 16, then one less a place to 1 at 20th.
int stock_points(int place)
{
    const int top[] = {25, 22, 20, 18, 16};
    // Places 1 to 5 read the table; 6 to 20 give 21 − place, so 6 gets 15 and 20 gets 1; places
    // past 20 score 0.
    return place <= 5 ? top[place - 1] : place <= 20 ? 21 - place : 0;
}

TEST_F(series_tool, list_enter_standings_and_reset)
{
    // A series file that does not load as a series, placed in the data home; the list below must
    // leave it out and name only the two stock series.
    write_file_text(home / "xdg/Kessrun/series/broken.series", "\"Broken\"\n3 Expert\n20 21\n");
    process_result list = kstool({"series", "--list"});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    EXPECT_EQ(list.out, "series/harbor_supercross.series\tHarbor Arena Supercross\n"
                        "series/ridge_country.series\tRidge Country Outdoors\n");

    const std::string name = "series/ridge_country.series";
    process_result fresh = kstool({"series", name});
    ASSERT_EQ(fresh.exit_code, 0) << fresh.err;
    std::vector<std::string> lines = lines_of(fresh.out);
    ASSERT_EQ(lines.size(), 12u) << fresh.out; // header, heads, 9 robots and the player
    EXPECT_EQ(lines[0], "Next Event: Practice Ground Moto 1");
    EXPECT_EQ(lines[1], " No.  Total Rd 1             Rd 2");

    // Each --enter-next runs the next event headless; two calls run the two motos of round 1.
    for (int event = 0; event < 2; event++) {
        process_result r = kstool({"series", name, "--enter-next"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("before the results were final"), std::string::npos) << r.err;
    }
    // The standings file: one line a moto, the 9 robots' places and the player's.
    std::vector<std::string> motos = lines_of(read_file_text(home / "xdg/Kessrun/series/ridge_country.series_standings"));
    ASSERT_EQ(motos.size(), 2u);
    std::vector<std::vector<int>> places;
    for (const std::string& m : motos) {
        std::istringstream in(m);
        std::vector<int> p;
        for (int v; in >> v;)
            p.push_back(v);
        ASSERT_EQ(p.size(), 10u) << m;
        EXPECT_EQ(p[9], 10) << "the empty player's gate counts as last";
        places.push_back(p);
    }
    // The round: moto points added, ranked by them (the better place in the
    // last moto first), round points by rank.
    std::vector<int> order(10), score(10), total(10);
    for (int r = 0; r < 10; r++) {
        order[size_t(r)] = r;
        // A rider's moto points summed, for example 1st and 3rd give 25 + 20 = 45.
        score[size_t(r)] = stock_points(places[0][size_t(r)]) + stock_points(places[1][size_t(r)]);
    }
    // Higher score first; on equal scores the better (lower) place in the second moto wins, so a
    // rider 4th in it ranks above one 6th.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return score[size_t(a)] != score[size_t(b)] ? score[size_t(a)] > score[size_t(b)]
                                                    : places[1][size_t(a)] < places[1][size_t(b)];
    });
    // The k-th ranked rider takes the table's points for place k + 1, stored under the rider's
    // index.
    for (int k = 0; k < 10; k++)
        total[size_t(order[size_t(k)])] = stock_points(k + 1);

    process_result after = kstool({"series", name});
    ASSERT_EQ(after.exit_code, 0) << after.err;
    lines = lines_of(after.out);
    ASSERT_EQ(lines.size(), 12u) << after.out;
    EXPECT_EQ(lines[0], "Next Event: Copper Ridge");
    // The robots' numbers in the order of the standings file's first nine columns; a row whose
    // number is none of them is the player, index 9.
    const int robots[] = {21, 33, 47, 52, 60, 74, 81, 88, 95};
    int previous = 1000;
    for (size_t i = 2; i < lines.size(); i++) {
        char number[16], cell[64];
        int points = 0, round_points = 0;
        // Only the number, total and round 1 points are required; the rest of the row is optional.
        ASSERT_GE(sscanf(lines[i].c_str(), "%15s %d %d %63[^\n]", number, &points, &round_points, cell), 3)
            << lines[i];
        int rider = 9;
        for (int r = 0; r < 9; r++)
            if (std::to_string(robots[r]) == number)
                rider = r;
        EXPECT_EQ(points, total[size_t(rider)]) << lines[i];
        EXPECT_EQ(round_points, points) << "one round so far";
        EXPECT_LE(points, previous) << "best total first";
        previous = points;
        // Each row shows the rider's two moto places as "(first-second)", for example "(3-1)".
        EXPECT_NE(lines[i].find("(" + std::to_string(places[0][size_t(rider)]) + "-" +
                                std::to_string(places[1][size_t(rider)]) + ")"),
                  std::string::npos)
            << lines[i];
    }

    // A reset points the series back at its first event and leaves the standings file empty.
    process_result reset = kstool({"series", name, "--reset"});
    ASSERT_EQ(reset.exit_code, 0) << reset.err;
    EXPECT_EQ(lines_of(reset.out)[0], "Next Event: Practice Ground Moto 1");
    EXPECT_EQ(read_file_text(home / "xdg/Kessrun/series/ridge_country.series_standings"), "");

    process_result unknown = kstool({"series", "series/none.series"});
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_NE(unknown.err.find("kstool series: no series"), std::string::npos) << unknown.err;
}

} // namespace
