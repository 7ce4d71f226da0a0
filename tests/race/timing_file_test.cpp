/*
 * Reads timing-gate files through the content paths and checks how gates, laps and start positions
 * are parsed, clamped and rejected. The read helper writes the text into the game tree, opens it
 * as "@tracks/t/timing_gates" and returns the gate count. A broken file gives 0 and leaves the
 * gates and first lap empty. A written file lands in the home folder, and the same "@" path then
 * reads that copy back.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/content_file.h"
#include "race/timing.h"
#include "support/content_roots.h"
#include "support/process.h"

namespace {

// The fixture frees t after each case; any other timing_gates a case reads must be freed by the
// case itself.
struct timing_file : content_roots_test {
    timing_gates t;
    void TearDown() override
    {
        timing_gates_free(t);
        content_roots_test::TearDown();
    }
    int read(const std::string& text, std::string* log = nullptr)
    {
        write_file_text(game / "tracks/t/timing_gates", text);
        content_file* f = content_open("@tracks/t/timing_gates", "rb");
        EXPECT_NE(f, nullptr);
        int gates = timing_gates_read(t, f, 0);
        content_close(f);
        (void)log;
        return gates;
    }
};

// Three gates, each given as a radius, a centre and a direction. Normal-lap entries 7 and -4 lie
// outside gates 0..2 and are clamped to 2 and 0. 100009 is a pass-only entry whose gate is clamped
// the same way, and it is written back as 100002.
const std::string gates = "checkpoints:\n"
                          "10 [1 0 2] [0 0 -1]\n"
                          "10 [3 0 4] [0 0 -1]\n"
                          "10.5 [5 0 6] [1 0 0]\n"
                          "firstlap:\n0 1 2\nnormallap:\n2 1 0 7 -4 100009\n";

TEST_F(timing_file, reads_gates_laps_and_clamps_entries)
{
    // A file with no startinggate section gives no start positions.
    ASSERT_EQ(read(gates), 3);
    EXPECT_EQ(t.gates[2].radius, 10.5f);
    EXPECT_EQ(t.gates[1].centre[2], 4);
    ASSERT_EQ(t.normal_lap.count, 6u);
    EXPECT_EQ(t.normal_lap[3], 2);                  // 7: the last gate
    EXPECT_EQ(t.normal_lap[4], 0);                  // negative: gate 0
    EXPECT_EQ(t.normal_lap[5], pass_only_entry + 2); // pass-only, clamped the same way
    EXPECT_EQ(t.starts.count, 0u);
}

TEST_F(timing_file, starting_gate_lines)
{
    // 160 start lines are accepted; 161 are refused in the broken-file table. A line with only a
    // position and an angle gets the default model and shape.
    std::string text = "version2\nstartinggate:\n";
    for (int i = 0; i < 160; i++)
        text += "[" + std::to_string(i) + " 0 5] 0.5\n";
    ASSERT_EQ(read(text + gates), 3);
    EXPECT_EQ(t.starts.count, 160u);
    EXPECT_STREQ(t.starts[0].model, "@startgate.jm");
    EXPECT_STREQ(t.starts[0].shape, "@startgate.shp");

    // Here the model is given, "null" leaves the texture empty, and the shape still falls back to
    // the default. The angle 7 comes back as 7 - 2π.
    ASSERT_EQ(read("startinggate:\n[1 2 3] 7 @gate.jm null\n" + gates), 3);
    EXPECT_STREQ(t.starts[0].model, "@gate.jm");
    EXPECT_STREQ(t.starts[0].texture, "");
    EXPECT_STREQ(t.starts[0].shape, "@startgate.shp");
    EXPECT_NEAR(t.starts[0].angle, 7 - 2 * 3.14159265f, 1e-5f); // wrapped into -pi..pi

    // However large, an angle is brought into -pi..pi at once.
    ASSERT_EQ(read("startinggate:\n[1 2 3] 1e30\n[1 2 3] -3.4e38\n" + gates), 3);
    // Both extreme angles must come out within -π..π, whatever their size.
    for (const start_position& p : t.starts) {
        EXPECT_GE(p.angle, -3.14159266f);
        EXPECT_LE(p.angle, 3.14159266f);
    }
}

TEST_F(timing_file, broken_files_leave_no_timing)
{
    // 161 start lines, one past what is accepted.
    std::string many;
    for (int i = 0; i < 161; i++)
        many += "[0 0 0] 0\n";
    // Every row must fail the whole file, even when a valid gates part follows. The refusals
    // include too few lap entries: "0 0" as a first lap, or "0 100000 0" as a normal lap.
    const std::pair<std::string, std::string> rows[] = {
        {"", "no words"},
        {"gates:\n" + gates, "no checkpoints"},
        {"startinggate:\n[1 2] 3\n" + gates, "a short start line"},
        {"startinggate:\n" + many + gates, "161 start positions"},
        {"startinggate:\n[1 2 3] inf\n" + gates, "an infinite angle"},
        {"startinggate:\n[1 2 3] nan\n" + gates, "an angle that is not a number"},
        {"startinggate:\n[1 -inf 3] 0\n" + gates, "an infinite position"},
        {"checkpoints:\n10 [1 0 2] [0 0 -1]\nlaps:\n", "no firstlap"},
        {"checkpoints:\n10 [1 0 2] [0 0 -1]\nfirstlap:\n0 0 0\n", "no normallap"},
        {"checkpoints:\nfirstlap:\n0 0 0\nnormallap:\n0 0 0\n", "no gates"},
        {"checkpoints:\n10 [1 0 2] [0 0 -1]\nfirstlap:\n0 0\nnormallap:\n0 0 0\n", "a first lap of 2"},
        {"checkpoints:\n10 [1 0 2] [0 0 -1]\nfirstlap:\n0 0 0\nnormallap:\n0 100000 0\n", "2 line entries"},
    };
    // t is not freed between rows, so each failed read must itself leave the gate and first-lap
    // tables empty.
    for (const auto& [text, what] : rows) {
        EXPECT_EQ(read(text), 0) << what;
        EXPECT_EQ(t.gates.count, 0u) << what;
        EXPECT_EQ(t.first_lap.count, 0u) << what;
    }
}

TEST_F(timing_file, written_and_read_back)
{
    // Written values carry six decimals, and a start line keeps all three names. Lap entries are
    // written as clamped on reading, 7 as 2 and -4 as 0, with a trailing space after the last.
    ASSERT_EQ(read("startinggate:\n[1.5 2 3] 0.25\n[4 5 6] 1 @a.jm @a.png @a.shp\n" + gates), 3);
    ASSERT_TRUE(timing_gates_write(t, "tracks/t"));
    std::string written = read_file_text(home_file("tracks/t/timing_gates"));
    EXPECT_EQ(written.rfind("startinggate:\n[1.500000 2.000000 3.000000] 0.250000\n", 0), 0u) << written;
    EXPECT_NE(written.find("[4.000000 5.000000 6.000000] 1.000000 @a.jm @a.png @a.shp\n"), std::string::npos);
    EXPECT_NE(written.find("normallap:\n2 1 0 2 0 100002 \n"), std::string::npos);
    // Read separately from the fixture's t, so it is freed here.
    timing_gates again;
    content_file* f = content_open("@tracks/t/timing_gates", "rb"); // the home copy
    ASSERT_EQ(timing_gates_read(again, f, 0), 3);
    content_close(f);
    EXPECT_EQ(again.starts.count, 2u);
    EXPECT_EQ(again.normal_lap.count, 6u);
    timing_gates_free(again);
}

} // namespace
