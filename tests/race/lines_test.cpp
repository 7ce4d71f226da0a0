// The lane store: costs, the connection rule, the chained laps on a small
// store whose answer is worked out by hand, pruning, and the lines files
// with a table of broken ones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "content/content_file.h"
#include "race/lines.h"
#include "support/content_roots.h"
#include "support/process.h"

namespace {

// A store of C first-lap and K normal-lap line positions.
struct store_fixture {
    timing_gates t;
    lane_store s;
    store_fixture(int first, int normal)
    {
        for (int g = 0; g < first + normal; g++)
            EXPECT_TRUE(table_push(t.gates, timing_gate{{0, 0, float(g)}, {0, 0, -1}, 5, 0}));
        for (int e = 0; e < first; e++)
            EXPECT_TRUE(table_push(t.first_lap, e));
        for (int e = 0; e < normal; e++)
            EXPECT_TRUE(table_push(t.normal_lap, e));
        EXPECT_TRUE(lines_create(s, t));
    }
    ~store_fixture()
    {
        lines_free(s);
        timing_gates_free(t);
    }
    // A lane along the circle of this radius about the origin, from angle a0
    // to a1 (radians), six samples, with its cost as ten clean runs.
    lane& arc(int slot, int index, double radius, double a0, double a1, int32_t cost, float speed = 40)
    {
        std::vector<line_point> points;
        for (int i = 0; i < 6; i++) {
            double a = a0 + (a1 - a0) * i / 5;
            points.push_back({float(radius * std::cos(a)), 0, float(radius * std::sin(a)), speed, 0});
        }
        lane& l = lines_slot(s, slot)[index];
        EXPECT_TRUE(lane_record(s, l, points.data(), points.size()));
        l.runs = 10;
        l.sum_a = cost * 10;
        return l;
    }
    void changed()
    {
        for (int q = 0; q < lines_positions(s); q++)
            lines_lane_changed(s, q);
    }
};

lane with(int runs, int failures, int sum_a)
{
    lane l = {};
    lane_empty(l);
    l.runs = runs;
    l.failures = failures;
    l.sum_a = sum_a;
    return l;
}

TEST(lane_costs, by_type)
{
    struct row {
        int runs, failures, sum_a;
        int32_t cost[4];
    };
    const row rows[] = {
        {4, 0, 400, {lane_unusable, lane_unusable, 100, 7000}},   // too few runs for types 0 and 1
        {10, 0, 2560, {256, 256, 256, 8000}},                      // 2 s a run
        {10, 10, 2560, {576, 621, 896, 10000}},                    // half of the runs failed
        {0, 0, 0, {lane_unusable, lane_unusable, lane_unusable, 0}}, // never tried: explore first
        {1, 10, 100, {lane_unusable, lane_unusable, 740, 100000}}, // mostly failures: not worth exploring
    };
    for (const row& r : rows)
        for (int type = 0; type < 4; type++) {
            lane l = with(r.runs, r.failures, r.sum_a);
            EXPECT_EQ(lane_cost(l, type), r.cost[type]) << r.runs << " runs " << r.failures << " failures, type "
                                                        << type;
        }
}

TEST(lane_connection, follows_the_last_arc)
{
    store_fixture f(1, 2);
    const double quarter = M_PI / 2;
    const lane& j = f.arc(0, 0, 100, 0, quarter, 100);
    struct row {
        const char* what;
        double radius, a0, a1;
        float speed;
        bool connects;
    };
    const row rows[] = {
        {"the same circle on", 100, quarter, 2 * quarter, 40, true},
        {"two feet further out", 102, quarter, 2 * quarter, 40, true},
        {"ten feet further out", 110, quarter, 2 * quarter, 40, false},
        {"much slower", 100, quarter, 2 * quarter, 20, false},
        {"a short step on", 100, quarter, quarter + 0.01, 40, true},
    };
    for (const row& r : rows) {
        const lane& k = f.arc(1, 0, r.radius, r.a0, r.a1, 100, r.speed);
        EXPECT_EQ(lanes_connect(j, k), r.connects) << r.what;
    }
    // A straight lane's circle lies a million times a sample gap away: only a
    // lane that starts on the line's continuation, going on straight, joins it.
    line_point straight[3] = {{0, 0, 0, 40, 0}, {10, 0, 0, 40, 0}, {20, 0, 0, 40, 0}};
    line_point on[2] = {{20.5f, 0, 0.5f, 40, 0}, {30, 0, 0.5f, 40, 0}};
    line_point beside[2] = {{20.5f, 0, 5, 40, 0}, {30, 0, 5, 40, 0}};
    lane& a = lines_slot(f.s, 0)[1];
    lane& b = lines_slot(f.s, 1)[1];
    // Leaving the arc along its tangent: 4 ft further out after 30 ft.
    line_point tangent[2] = {{0, 0, 100, 40, 0}, {-30, 0, 100, 40, 0}};
    ASSERT_TRUE(lane_record(f.s, b, tangent, 2));
    EXPECT_FALSE(lanes_connect(j, b));
    ASSERT_TRUE(lane_record(f.s, a, straight, 3));
    ASSERT_TRUE(lane_record(f.s, b, on, 2));
    EXPECT_TRUE(lanes_connect(a, b));
    ASSERT_TRUE(lane_record(f.s, b, beside, 2));
    EXPECT_FALSE(lanes_connect(a, b));
    // Too few samples connect nothing; coincident samples make no NaN.
    line_point same[3] = {{5, 0, 5, 0, 0}, {5, 0, 5, 0, 0}, {5, 0, 5, 0, 0}};
    ASSERT_TRUE(lane_record(f.s, a, same, 3));
    ASSERT_TRUE(lane_record(f.s, b, on, 2));
    EXPECT_FALSE(lanes_connect(a, b)) << "4.5 ft off the line along x through the spot";
    ASSERT_TRUE(lane_record(f.s, b, same, 1));
    EXPECT_FALSE(lanes_connect(j, b));
}

// Two rings round the origin, 100 and 110 ft out, which never connect to
// each other. The normal lap is the whole circle in thirds (slots 2, 3, 4);
// the first lap starts at the second third (slots 0, 1). Per lane the inner
// ring is cheaper at four of five slots, but the outer one is the faster
// lap: only the chained answer gets it.
TEST(lane_chains, the_fastest_closed_lap_and_the_first_lap_into_it)
{
    store_fixture f(2, 3);
    const double third = 2 * M_PI / 3;
    const int32_t inner[5] = {100, 100, 100, 100, 400}, outer[5] = {150, 150, 200, 200, 150};
    const int arcs[5] = {1, 2, 0, 1, 2};
    int32_t outer_ids[5];
    for (int slot = 0; slot < 5; slot++) {
        double a0 = arcs[slot] * third, a1 = a0 + third;
        f.arc(slot, 0, 100, a0, a1, inner[slot]);
        outer_ids[slot] = f.arc(slot, 1, 110, a0, a1, outer[slot]).id;
    }
    f.changed();
    lines_analyze(f.s, 0);
    for (int type = 0; type < cost_type_count; type++) {
        EXPECT_EQ(f.s.normal_lap_cost[type], 550) << type;
        EXPECT_EQ(f.s.first_lap_cost[type], 300) << type;
        for (int slot = 0; slot < 5; slot++)
            EXPECT_EQ(f.s.chosen[type][slot], outer_ids[slot]) << "type " << type << " slot " << slot;
    }
    // The look-ahead chains eight positions round and round the lap: from
    // slot 2 the inner ring is cheaper that far (1400 against 1500 tics),
    // from slot 4 the outer one (1450 against 1700).
    EXPECT_FLOAT_EQ(lane_rating(f.s, 2, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(lane_rating(f.s, 2, 0, 1), 1400.0f / 1500);
    EXPECT_FLOAT_EQ(lane_rating(f.s, 4, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(lane_rating(f.s, 4, 0, 0), 1450.0f / 1700);

    // A lane with four runs is advice for type 2 only.
    lines_slot(f.s, 3)[1].runs = 4;
    lines_slot(f.s, 3)[1].sum_a = 800;
    f.changed();
    lines_analyze(f.s, 0);
    EXPECT_EQ(f.s.normal_lap_cost[2], 550);
    EXPECT_EQ(f.s.normal_lap_cost[0], 600) << "the inner ring is the only lap left for type 0";
    EXPECT_EQ(f.s.chosen[2][2], outer_ids[2]);
    EXPECT_EQ(f.s.chosen[2][3], 0) << "too few runs to be advised";
}

TEST(lane_chains, a_broken_lap_gives_no_advice)
{
    store_fixture f(1, 2);
    f.arc(0, 0, 100, 0, 1, 100);
    f.arc(1, 0, 100, 1, 2, 100);
    f.arc(2, 0, 300, 2, 3, 100); // nowhere near the lap's circle
    f.changed();
    lines_analyze(f.s, 0);
    for (int type = 0; type < cost_type_count; type++) {
        EXPECT_EQ(f.s.normal_lap_cost[type], chain_unreachable);
        for (int slot = 1; slot < 3; slot++)
            EXPECT_EQ(f.s.chosen[type][slot], 0);
    }
}

TEST(lane_pruning, a_full_first_lap_slot_keeps_43)
{
    store_fixture f(1, 1);
    // 43 short parallel lanes, the first ten well ridden, and two that cut
    // across all the others.
    for (int i = 0; i < lanes_per_slot; i++) {
        float x0 = float(i), x1 = float(i);
        if (i >= 43) {
            x0 = i == 43 ? -1.0f : 43.0f;
            x1 = 42 - x0;
        }
        line_point points[3] = {{x0, 0, 0, 30, 0}, {(x0 + x1) / 2, 0, 10, 30, 0}, {x1, 0, 20, 30, 0}};
        lane& l = lines_slot(f.s, 0)[i];
        ASSERT_TRUE(lane_record(f.s, l, points, 3));
        l.best_b = 1000 + i;
        if (i < 10) {
            l.runs = 10;
            l.sum_b = 10000;
        }
    }
    f.changed();
    lines_analyze(f.s, 0);
    int left = 0;
    for (int i = 0; i < lanes_per_slot; i++)
        left += lines_slot(f.s, 0)[i].samples.count > 0;
    EXPECT_EQ(left, 43);
    for (int i = 0; i < 10; i++)
        EXPECT_GT(lines_slot(f.s, 0)[i].samples.count, 0u) << "well ridden lane " << i << " kept";
}

// Two lanes crossing each other (and nothing else) tie on crossings: the
// pruning takes the slower of them and keeps the faster.
TEST(lane_pruning, of_two_crossing_lanes_the_slower_goes)
{
    store_fixture f(1, 1);
    for (int i = 0; i < lanes_per_slot; i++) {
        float x0 = float(3 * i), x1 = x0, xm = x0, zm = 10;
        if (i >= 43) {
            // An X whose arms meet inside their first segments.
            x0 = i == 43 ? 500.0f : 520.0f;
            x1 = 1020 - x0;
            xm = i == 43 ? 510.0f : 509.0f;
            zm = i == 43 ? 10.0f : 10.5f;
        }
        line_point points[3] = {{x0, 0, 0, 30, 0}, {xm, 0, zm, 30, 0}, {x1, 0, 20, 30, 0}};
        lane& l = lines_slot(f.s, 0)[i];
        ASSERT_TRUE(lane_record(f.s, l, points, 3));
        l.best_b = 1000;
        if (i >= 43) {
            l.runs = 10;
            l.sum_b = i == 43 ? 10000 : 20000; // the second twice as slow
        }
    }
    f.changed();
    lines_analyze(f.s, 0);
    EXPECT_GT(lines_slot(f.s, 0)[43].samples.count, 0u) << "the faster crossing lane stays";
    EXPECT_EQ(lines_slot(f.s, 0)[44].samples.count, 0u) << "the slower crossing lane goes";
}

TEST(lane_realign, four_samples_on_along_the_fastest_lane)
{
    store_fixture f(1, 2);
    // Two lanes of slot 1, six samples 10 ft apart along x; the slower one
    // 20 ft to the side. Slot 2 carries on from x = 60.
    auto straight = [&f](int slot, int index, float x0, float z, int32_t best) {
        line_point points[6];
        for (int i = 0; i < 6; i++)
            points[i] = {x0 + 10.0f * float(i), 0, z, 40, 0};
        lane& l = lines_slot(f.s, slot)[index];
        EXPECT_TRUE(lane_record(f.s, l, points, 6));
        l.best_a = best;
    };
    straight(1, 0, 0, 20, 900);
    straight(1, 1, 0, 0, 500);
    straight(2, 0, 60, 0, 500);
    struct row {
        double x;
        float want_x;
    };
    const row rows[] = {{0, 40}, {11, 50}, {21, 60}, {40, 80}, {500, 90}};
    for (const row& r : rows) {
        double at[3] = {r.x, 0, 15}, out[3];
        ASSERT_TRUE(lines_realign_point(f.s, 1, at, out));
        EXPECT_FLOAT_EQ(float(out[0]), r.want_x) << r.x;
        EXPECT_FLOAT_EQ(float(out[2]), 0) << r.x;
    }
    double at[3] = {0, 0, 0}, out[3];
    EXPECT_FALSE(lines_realign_point(f.s, 0, at, out)) << "a section without lanes";
}

struct lines_file : content_roots_test {
    timing_gates t;
    lane_store s;
    void SetUp() override
    {
        content_roots_test::SetUp();
        for (int g = 0; g < 3; g++)
            ASSERT_TRUE(table_push(t.gates, timing_gate{{0, 0, float(g)}, {0, 0, -1}, 5, 0}));
        for (int e : {0, 1})
            ASSERT_TRUE(table_push(t.first_lap, e));
        for (int e : {1, 2})
            ASSERT_TRUE(table_push(t.normal_lap, e));
        ASSERT_TRUE(lines_create(s, t));
    }
    void TearDown() override
    {
        lines_free(s);
        timing_gates_free(t);
        content_roots_test::TearDown();
    }
    bool load(const std::string& text)
    {
        write_file_text(game / "tracks/t/lines_amateur", text);
        return lines_load(s, "tracks/t", robot_skill::amateur, 0);
    }
    std::vector<int> lanes()
    {
        std::vector<int> counts;
        for (int q = 0; q < lines_positions(s); q++) {
            int n = 0;
            for (int i = 0; i < lanes_per_slot; i++)
                n += lines_slot(s, q)[i].samples.count > 0;
            counts.push_back(n);
        }
        return counts;
    }
};

std::string lane_text(int samples, const std::string& counters = "0 1000000 1000000 0 1000000 1000000 0 0 0")
{
    std::string text = std::to_string(samples) + counters.substr(counters.find(' ')) + "\n";
    for (int i = 0; i < samples; i++)
        text += "[" + std::to_string(i) + " 1 2] 30 0.1\n";
    return text;
}

TEST_F(lines_file, reads_what_it_writes)
{
    std::string text = "ct03 4\n2\n" + lane_text(3) + lane_text(2, "2 500 600 7 400 450 3500 4200 1") + "0\n1\n" +
                       lane_text(4) + "0\n";
    ASSERT_TRUE(load(text));
    EXPECT_EQ(lanes(), (std::vector<int>{2, 0, 1, 0}));
    const lane& l = lines_slot(s, 0)[1];
    EXPECT_EQ(l.runs, 7);
    EXPECT_EQ(l.sum_b, 4200);
    EXPECT_EQ(l.id, 2);
    EXPECT_EQ(lines_slot(s, 2)[0].id, 3);
    EXPECT_FLOAT_EQ(lines_slot(s, 2)[0].samples[3].x, 3);
    ASSERT_TRUE(lines_save(s, "tracks/t", robot_skill::amateur));
    EXPECT_EQ(lanes(), (std::vector<int>{0, 0, 0, 0})) << "saving clears the store";
    std::string saved = read_file_text(home_file("tracks/t/lines_amateur"));
    EXPECT_EQ(saved.find("ct03 4\n2\n3 1000000 1000000 0 1000000 1000000 0 0 0\n[0.000000 1.000000 2.000000] "
                         "30.000000 0.100000\n"),
              0u)
        << saved;
    // The home folder's copy is the one read next.
    ASSERT_TRUE(lines_load(s, "tracks/t", robot_skill::amateur, 0));
    EXPECT_EQ(lanes(), (std::vector<int>{2, 0, 1, 0}));
    EXPECT_EQ(lines_slot(s, 0)[1].sum_b, 4200);
}

TEST_F(lines_file, broken_files)
{
    std::string lots;
    for (int i = 0; i < 47; i++)
        lots += lane_text(2);
    struct row {
        const char* what;
        std::string text;
        bool used;
        std::vector<int> lanes;
    };
    const row rows[] = {
        {"empty", "", false, {0, 0, 0, 0}},
        {"another layout", "ct03 5\n1\n" + lane_text(2), false, {0, 0, 0, 0}},
        {"another format", "ct02 4\n1\n" + lane_text(2), false, {0, 0, 0, 0}},
        {"lanes beyond 45 dropped", "ct03 4\n47\n" + lots + "1\n" + lane_text(2), true, {45, 1, 0, 0}},
        {"a sample count past the limit", "ct03 4\n1\n" + lane_text(1) + "1\n70000 0 0 0 0 0 0 0 0\n", true,
         {1, 0, 0, 0}},
        {"a sample count larger than the samples", "ct03 4\n2\n" + lane_text(1) + "2000000000 0 0 0 0 0 0 0 0\n[1 2 3] 4 5\n",
         true, {1, 0, 0, 0}},
        {"a lane count larger than the file", "ct03 4\n2000000000\n" + lane_text(2), true, {1, 0, 0, 0}},
        {"a sample that is not a number", "ct03 4\n1\n2 0 0 0 0 0 0 0 0\n[1 2 3] 4 5\n[nan 2 3] 4 5\n", true,
         {0, 0, 0, 0}},
        {"a sample far off", "ct03 4\n1\n2 0 0 0 0 0 0 0 0\n[1 2 3] 4 5\n[1e30 2 3] 4 5\n", true, {0, 0, 0, 0}},
        {"a negative lane count", "ct03 4\n-3\n" + lane_text(2), true, {0, 0, 0, 0}},
        {"counters missing", "ct03 4\n1\n2 0 0\n", true, {0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(load(r.text), r.used) << r.what;
        EXPECT_EQ(lanes(), r.lanes) << r.what;
    }
}

TEST_F(lines_file, counters_are_brought_into_range)
{
    // 200000 runs are halved twice, and the sums with them (per-run times kept).
    ASSERT_TRUE(load("ct03 4\n1\n" + lane_text(2, "2 9 9 200000 9 9 20000000 40000000 7") + "0\n0\n0\n"));
    const lane& l = lines_slot(s, 0)[0];
    EXPECT_EQ(l.runs, 50000);
    EXPECT_EQ(l.failures, 1);
    EXPECT_EQ(l.sum_a, 5000000);
    EXPECT_EQ(l.sum_b, 10000000);
    // A time sum past the limit with a single run cannot be halved: capped.
    ASSERT_TRUE(load("ct03 4\n1\n" + lane_text(2, "2 9 9 1 9 9 900000000 900000000 70000") + "0\n0\n0\n"));
    EXPECT_EQ(lines_slot(s, 0)[0].sum_b, 100000000);
    EXPECT_EQ(lines_slot(s, 0)[0].failures, 65535);
}

} // namespace
