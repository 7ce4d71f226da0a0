// Sound tables and engine sound descriptions: what they read, the broken
// files they refuse with their messages, and the pipe taps.
#include <gtest/gtest.h>

#include <string>

#include "sound/engine_sound.h"
#include "sound/sound_table.h"
#include "support/content_roots.h"

namespace {

// Fixture for sound table tests; the game and home folders, `joined` and `write_file_text` come
// from `content_roots_test`, and TearDown frees the engine sound banks before the base class frees
// the file index and data roots.
struct sound_files : content_roots_test {
    void TearDown() override
    {
        engine_sound_free_banks();
        content_roots_test::TearDown();
    }
    // Raw 16-bit samples: n of them, each value v.
    void samples(const std::string& name, size_t n, int16_t v = 1000)
    {
        // Each sample is written low byte first, then high byte; v = 16384 gives the bytes 0x00
        // then 0x40.
        std::string bytes;
        for (size_t i = 0; i < n; i++) {
            bytes += char(uint16_t(v) & 0xff);
            bytes += char(uint16_t(v) >> 8);
        }
        write_file_text(game / name, bytes);
    }
};

TEST_F(sound_files, a_table_reads_its_rows_columns_cells_and_shared_samples)
{
    // 16384 is half of 32768, and the test expects the first sample of a.raw to read back as 0.5.
    samples("a.raw", 400, 16384);
    samples("b.raw", 90);
    // The layout is a header with two sizes, a line of rpm values, a line of load values, then one
    // line per cell: remap entries ended by -1, the period count, and the sample file.
    write_file_text(game / "t.soundtable", "SOUNDTABLE 2 2\n1000 6000\n0 1\n"
                                           "3 7 -1 4 @a.raw\n-1 1 @b.raw\n"
                                           "-1 2 @b.raw\n0 1 2 3 -1 4 @a.raw\n");
    const sound_table* t = sound_table_load("@t.soundtable");
    ASSERT_NE(t, nullptr) << joined();
    EXPECT_EQ(t->rows, 2);
    EXPECT_EQ(t->columns, 2);
    // The first cell line, "3 7 -1 4 @a.raw", gives the remap list {3, 7}, 4 periods and the 400
    // samples of a.raw.
    const sound_cell& c = t->cells[0];
    EXPECT_EQ(c.count, 400);
    EXPECT_FLOAT_EQ(c.samples[0], 0.5f);
    EXPECT_EQ(c.periods, 4);
    ASSERT_EQ(c.remap_count, 2);
    EXPECT_EQ(c.remap[0], 3);
    EXPECT_EQ(c.remap[1], 3); // 7 reduced modulo 4
    EXPECT_FLOAT_EQ(t->cells[3].rpm, 6000);
    EXPECT_FLOAT_EQ(t->cells[3].load, 1);
    // Cells 0 and 3 both name a.raw, and the test expects them to point at the same sample data.
    EXPECT_EQ(t->cells[3].samples, c.samples); // one copy of a.raw
    // Cell 1's line starts with -1, so its remap list is empty.
    EXPECT_EQ(t->cells[1].remap_count, 0);
    EXPECT_EQ(sound_table_load("@t.soundtable"), t); // cached by name
}

TEST_F(sound_files, broken_tables_fail_with_their_messages)
{
    samples("a.raw", 100);
    // This file is one sample past the limit, so it must be refused.
    samples("long.raw", size_t(sound_sample_limit) + 1);
    write_file_text(game / "empty.raw", "");
    struct row {
        const char* text;
        const char* messages;
    };
    // Each row gives a table's text and the messages expected before the final "Error reading"
    // line for the table itself; an empty string means that line is the only message.
    const row rows[] = {
        {"SOUNDTABLE 1 1\n0\n0\n-1 0 @a.raw\n", "(0, 0) Error reading '@a.raw'|"},   // P of 0
        {"SOUNDTABLE 1 1\n0\n0\n-1 -3 @a.raw\n", "(0, 0) Error reading '@a.raw'|"},  // P negative
        {"SOUNDTABLE 1 1\n0\n0\n-1 101 @a.raw\n", "(0, 0) Error reading '@a.raw'|"}, // fewer samples than cycles
        {"SOUNDTABLE 1 2\n0\n0 1\n-1 1 @a.raw\n-5 -1 1 @a.raw\n", "(0, 1) Bad remap entry|"},
        {"SOUNDTABLE 1 1\n0\n0\n2 x -1 1 @a.raw\n", "(0, 0) Bad remap entry|"},
        {"SOUNDTABLE 1 1\n0\n0\n2 3\n", "(0, 0) Bad remap entry|"}, // the list never ends
        {"SOUNDTABLE 1 1\n0\n0\n-1 1 @missing.raw\n", "(0, 0) Error reading '@missing.raw'|"},
        {"SOUNDTABLE 1 1\n0\n0\n-1 1 @empty.raw\n", "(0, 0) Error reading '@empty.raw'|"},
        {"SOUNDTABLE 1 1\n0\n0\n-1 1 @long.raw\n", "(0, 0) Error reading '@long.raw'|"},
        {"SOUNDTABLE 0 1\n0\n", ""},
        {"SOUNDTABLE 1 -2\n0\n", ""},
        {"SOUNDTABLE 100000 100000\n", ""}, // absurd: refused before anything is allocated
        {"SOUNDTABLE 65 64\n", ""},        // past the cell limit
        {"SOUNDTABLE 2 1\n0 nan\n0\n", ""},
        {"SOUND TABLE 1 1\n", ""},
        {"SOUNDTABLE 1 1\n0\n0\n-1 1\n", "(0, 0) Error reading ''|"},
    };
    int n = 0;
    for (const row& r : rows) {
        // A fresh name per row keeps the by-name cache from handing back an earlier result.
        std::string name = "broken" + std::to_string(n++) + ".soundtable";
        write_file_text(game / name, r.text);
        // Clearing the messages first lets each row check only its own messages.
        messages_seen.clear();
        EXPECT_EQ(sound_table_load(("@" + name).c_str()), nullptr) << r.text;
        EXPECT_EQ(joined(), std::string(r.messages) + "Error reading '@" + name + "'|") << r.text;
    }
    // A table file that does not exist also gives null.
    EXPECT_EQ(sound_table_load("@nothing.soundtable"), nullptr);
}

TEST(pipe, taps_follow_the_length_spread_and_feedback)
{
    const engine_voice_params& four = engine_sound_template("250f");
    const int four_delays[] = {386, 382, 377, 373, 368, 363, 359, 354, 349, 345, 340, 335, 330, 325, 320, 315};
    const engine_voice_params& two = engine_sound_template("125");
    const int two_delays[] = {135, 133, 132, 130, 129, 127, 126, 124, 123, 121, 120, 118, 116, 115, 113, 112};
    // Both templates have taps whose ring-relative lengths shrink step by step from the first tap
    // to the last, and all taps of one template share one gain.
    for (int k = 0; k < pipe_tap_count; k++) {
        // A delay is stored as a position in the ring, so `engine_ring_size` minus the delay gives
        // the tap's length; for tap 0 of "250f" that is 386.
        EXPECT_EQ(engine_ring_size - four.pipe_delay[k], four_delays[k]) << k;
        EXPECT_FLOAT_EQ(four.pipe_gain[k], -0.053125f);
        EXPECT_EQ(engine_ring_size - two.pipe_delay[k], two_delays[k]) << k;
        EXPECT_FLOAT_EQ(two.pipe_gain[k], -0.046875f);
    }
    EXPECT_EQ(engine_sound_template("50").high_torque, 1.5f);
    EXPECT_EQ(engine_sound_template("450f").firing_factor, 0.5f);
    EXPECT_EQ(engine_sound_template("250").firing_factor, 1.0f);

    engine_voice_params p;
    pipe_taps_set(p, 2, 0, -0.5f, 7, 3); // last before first: tap first alone
    EXPECT_EQ(engine_ring_size - p.pipe_delay[7], 154);
    EXPECT_FLOAT_EQ(p.pipe_gain[7], -0.5f);
    pipe_taps_set(p, 1e9f, 0, 0.1f, -4, 0); // first raised to 0; the delay held inside the ring
    // A length of 1e9 comes out as `engine_ring_size` - 1, so the delay is held at 1 and stays
    // inside the ring.
    EXPECT_EQ(engine_ring_size - p.pipe_delay[0], engine_ring_size - 1);
    pipe_taps_set(p, -3, 0, 0.1f, 99, 99); // first held at 15; no negative delay
    EXPECT_EQ(p.pipe_delay[15], engine_ring_size);
    // This test does not use the `sound_files` fixture, whose TearDown frees the banks, so it
    // frees them itself.
    engine_sound_free_banks();
}

TEST_F(sound_files, descriptions_set_pipe_lists_torques_and_table)
{
    samples("a.raw", 100);
    write_file_text(game / "t.soundtable", "SOUNDTABLE 1 1\n0\n0\n-1 1 @a.raw\n");
    // The description file mixes a whole-line comment, a trailing comment, a bias list cut short
    // by the non-number "x", an empty scale list, an unchecked "biased" line, and a soundtable
    // name with spaces around it.
    write_file_text(game / "d.braap", "# a comment line\n"
                                      "pipe 3 0.5 -0.6 0 0   # one tap\n"
                                      "minrpm 1500\nlowtorque -4\nhightorque 12\n"
                                      "bias 10 -10 x 5\n"
                                      "scale\n"
                                      "biased 3\n"
                                      "soundtable   @t.soundtable  \n");
    engine_voice_params p = engine_sound_template("250f");
    ASSERT_TRUE(braap_read("@d.braap", p));
    EXPECT_EQ(engine_ring_size - p.pipe_delay[0], 231);
    EXPECT_FLOAT_EQ(p.pipe_gain[0], -0.6f);
    EXPECT_FLOAT_EQ(p.pipe_gain[1], 0); // the rest reset and silent
    EXPECT_EQ(engine_ring_size - p.pipe_delay[1], 72);
    EXPECT_FLOAT_EQ(p.minimum_rpm, 1500);
    EXPECT_FLOAT_EQ(p.low_torque, -4);
    EXPECT_FLOAT_EQ(p.high_torque, 12);
    // The bias list stops at "x", so only 10 and -10 are kept.
    ASSERT_EQ(p.bias_count, 2);
    EXPECT_FLOAT_EQ(p.bias[1], -10);
    ASSERT_EQ(p.scale_count, 1); // an empty list is [1]
    EXPECT_FLOAT_EQ(p.scale[0], 1);
    ASSERT_NE(p.table, nullptr);
    // The spaces around the name are dropped, so the table's name matches the exact file name.
    EXPECT_STREQ(p.table->name, "@t.soundtable");

    // A table that fails to load keeps the template's and the reset, silent pipe.
    write_file_text(game / "bad.braap", "soundtable @none.soundtable\n");
    engine_voice_params q = engine_sound_template("250f");
    // A table that fails to load still lets `braap_read` succeed; only a description file that is
    // missing makes it return false.
    ASSERT_TRUE(braap_read("@bad.braap", q));
    EXPECT_EQ(q.table, engine_sound_template("250f").table);
    for (float g : q.pipe_gain)
        EXPECT_EQ(g, 0);
    EXPECT_EQ(joined(), "Error reading '@none.soundtable'|");
    EXPECT_FALSE(braap_read("@absent.braap", q));
}

} // namespace
