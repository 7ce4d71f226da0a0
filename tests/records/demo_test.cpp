// Demo files: written by the recorder and by hand in every version, played
// into state histories, sought, and broken in the ways a file can be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bike/world.h"
#include "records/demo.h"
#include "support/content_roots.h"
#include "support/process.h"

namespace {

// Appends v as four bytes, low byte first.
void put32(std::string& out, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        out += char(v >> (8 * k));
}

// A snapshot whose first bytes say which rider and tic it belongs to.
std::string snapshot_for(int rider, int32_t tic, int size = snapshot_size)
{
    std::string s(size_t(size), '\0');
    s[0] = char(rider);
    // The tic is copied in host byte order after the rider byte; the tests only compare whole
    // snapshots with memcmp.
    memcpy(s.data() + 1, &tic, sizeof tic);
    return s;
}

// Records with their lengths chained.
struct record_writer {
    std::string bytes;
    // Payload length of the record before this one; 0 before the first record, which
    // demo_seek_file matches by resetting previous_length to 0 at the first record.
    uint32_t previous = 0;
    void add(uint8_t type, int32_t tic, const std::string& payload)
    {
        // Head layout: the length XORed with the previous record's length, the tic, then one type
        // byte, followed by the payload. A head can only be read when the record before it is
        // known.
        put32(bytes, uint32_t(payload.size()) ^ previous);
        put32(bytes, uint32_t(tic));
        bytes += char(type);
        bytes += payload;
        previous = uint32_t(payload.size());
    }
    void states(int32_t tic, const std::vector<std::pair<int, int32_t>>& entries)
    {
        // Payload of a type 1 record: for each entry, one ordinal byte, the state's own tic and a
        // snapshot of snapshot_size. The record's tic stands apart from these.
        std::string payload;
        for (auto [ordinal, at] : entries) {
            payload += char(ordinal);
            put32(payload, uint32_t(at));
            payload += snapshot_for(ordinal, at);
        }
        add(1, tic, payload);
    }
};

std::string header6(int riders, const char* drop = "1792")
{
    // First line: version, rider count, time limit, laps, drop tic. Then the track line, and per
    // rider a '|'-separated line whose first three fields read back as bike, gear and graphics, a
    // number, a name and an empty line.
    std::string h = "KS06 " + std::to_string(riders) + " 0 3 " + drop + "\ntracks/practice\n";
    for (int i = 0; i < riders; i++)
        h += "yz250f(2017)|@rider_body-red.png|||\n" + std::to_string(10 + i) + "\nRider " + std::to_string(i) + "\n\n";
    return h;
}

struct events_seen {
    std::vector<std::string> chat, script;
    std::vector<int> erode;
    std::vector<std::string> erosion;
};

struct demo_files : content_roots_test {
    std::unique_ptr<history_set> h = std::make_unique<history_set>();
    std::unique_ptr<demo_player> p = std::make_unique<demo_player>();
    events_seen seen;
    void SetUp() override
    {
        content_roots_test::SetUp();
        history_clear_all(*h);
        // Closed before the callbacks are wired, so each test starts with no file open.
        demo_close_playback(*p);
        p->events.user = &seen;
        p->events.chat = [](void* u, const char* t) { static_cast<events_seen*>(u)->chat.push_back(t); };
        p->events.script = [](void* u, const char* t) { static_cast<events_seen*>(u)->script.push_back(t); };
        p->events.erode = [](void* u, int n) { static_cast<events_seen*>(u)->erode.push_back(n); };
        p->events.erosion = [](void* u, const uint8_t* d, uint32_t n) {
            static_cast<events_seen*>(u)->erosion.push_back(std::string(reinterpret_cast<const char*>(d), n));
        };
    }
    void TearDown() override
    {
        demo_close_playback(*p);
        content_roots_test::TearDown();
    }
    std::string put(const std::string& name, const std::string& bytes)
    {
        write_file_text(home_file(name), bytes);
        // Returns the '@' form that the opener takes for a file under the home root.
        return "@" + name;
    }
    // Opens the file with rider k in slot 10 + k.
    bool open(const std::string& name)
    {
        if (!demo_open_playback(*p, name.c_str()))
            return false;
        // Rider k lands in history slot 10 + k, which is what tics(10) and tics(11) read.
        for (int i = 0; i < p->riders; i++)
            p->slot[i] = 10 + i;
        return true;
    }
    // Plays tic by tic up to tic `until`; the tic as the playback set it.
    int32_t play(int32_t from, int32_t until)
    {
        int32_t tic = from;
        for (; tic <= until; tic++)
            demo_read_ahead(*p, *h, tic);
        return tic;
    }
    std::vector<int32_t> tics(int slot) const
    {
        const state_history& s = h->slot[slot];
        std::vector<int32_t> out;
        // Walks the ring from oldest to newest. Adding history_length before the modulo keeps the
        // index positive: with head 2 and k = history_length - 1 it gives 3, the oldest. Entries
        // marked history_empty are skipped.
        for (int k = history_length - 1; k >= 0; k--) {
            int i = (s.head - k + history_length) % history_length;
            if (s.tic[i] != history_empty)
                out.push_back(s.tic[i]);
        }
        return out;
    }
};

TEST_F(demo_files, version_6_plays_every_record_type)
{
    record_writer w;
    w.add(2, 5, "hello there");
    w.states(16, {{0, 4}, {0, 8}, {1, 8}, {0, 12}, {0, 16}});
    w.add(3, 20, "erode 7");
    w.add(5, 24, std::string("\x01\x02\x00\x03", 4));
    w.add(6, 28, "gate_open 3");
    w.add(4, 30, "never written");
    w.add(200, 30, "unknown");
    w.states(32, {{1, 20}, {0, 32}});
    ASSERT_TRUE(open(put("demos/all.ksdemo", header6(2) + w.bytes)));
    EXPECT_EQ(p->version, 6);
    EXPECT_STREQ(p->track, "tracks/practice");
    EXPECT_EQ(p->laps, 3);
    EXPECT_EQ(p->drop_tic, 1792);
    EXPECT_STREQ(p->rider[1].bike, "yz250f(2017)");
    EXPECT_STREQ(p->rider[1].gear, "@rider_body-red.png");
    EXPECT_STREQ(p->rider[1].graphics, "");
    EXPECT_STREQ(p->rider[1].number, "11");
    EXPECT_STREQ(p->rider[1].name, "Rider 1");

    int32_t tic = 0;
    // One call reads the whole file because every record lies within the look-ahead of tic 16.
    // Rider 1's states at 8 and 20 go to slot 11.
    demo_read_ahead(*p, *h, tic);
    EXPECT_EQ(tic, 16) << "the first states record sets the tic";
    EXPECT_EQ(tics(10), (std::vector<int32_t>{4, 8, 12, 16, 32}));
    EXPECT_EQ(tics(11), (std::vector<int32_t>{8, 20}));
    EXPECT_EQ(seen.chat, std::vector<std::string>{"hello there"});
    EXPECT_EQ(seen.erode, std::vector<int>{7});
    EXPECT_EQ(seen.erosion, std::vector<std::string>{std::string("\x01\x02\x00\x03", 4)});
    EXPECT_EQ(seen.script, std::vector<std::string>{"gate_open 3"});
    EXPECT_TRUE(p->exhausted);
}

TEST_F(demo_files, reading_stays_64_tics_ahead_and_a_ghost_takes_an_offset)
{
    record_writer w;
    for (int32_t t = 16; t <= 320; t += 16)
        w.states(t, {{0, t}});
    std::string name = put("demos/long.ksdemo", header6(1) + w.bytes);
    ASSERT_TRUE(open(name));
    int32_t tic = 0;
    // The first record sets tic 16. Reading runs to the first record past 16 + 64 = 80, which is
    // 96. At tic 200 it runs to the first record past 264, which is 272.
    demo_read_ahead(*p, *h, tic);
    EXPECT_EQ(tics(10).back(), 96) << "up to the first record more than 64 tics ahead";
    play(tic, 200);
    EXPECT_EQ(tics(10).back(), 272);

    history_clear_all(*h);
    p->ghost = true;
    ASSERT_TRUE(open(name));
    tic = 1000;
    // A ghost keeps its own tic and shifts the file's tics by 1000 - 16 = 984, so 16 lands at 1000
    // and 96 at 1080.
    demo_read_ahead(*p, *h, tic);
    EXPECT_EQ(tic, 1000) << "a ghost keeps the tic";
    EXPECT_EQ(tics(10).front(), 1000);
    EXPECT_EQ(tics(10).back(), 1080);
}

TEST_F(demo_files, old_versions_hold_one_state_per_rider_and_tic)
{
    for (int version : {4, 5}) {
        int size = version == 4 ? snapshot_v4_size : snapshot_size;
        // Versions 4 and 5 have no records: snapshots of a fixed size, two riders per tic in
        // order. There are no name lines, and the drop tic defaults to 14 × 128.
        std::string file = "KS0" + std::to_string(version) + " 2 0 3\ntracks/practice\n";
        file += "cr125||||\n7\nyz250f||||\n99\n"; // no name lines, no drop tic
        for (int32_t t = 0; t < 40; t++)
            file += snapshot_for(0, t, size) + snapshot_for(1, t, size);
        history_clear_all(*h);
        ASSERT_TRUE(open(put("demos/old.ksdemo", file))) << version;
        EXPECT_EQ(p->drop_tic, 14 * 128);
        EXPECT_STREQ(p->rider[1].number, "99");
        EXPECT_STREQ(p->rider[1].name, "");
        play(0, 10);
        // Old versions read 8 tics ahead, so at tic 10 the newest state is 18.
        EXPECT_EQ(tics(11).back(), 18) << "8 tics ahead";
        EXPECT_EQ(memcmp(h->slot[11].state[h->slot[11].head], snapshot_for(1, 18, size).data(), size_t(size)), 0);
        // Straight to the states of tic 30, in 64-bit positions.
        history_clear_all(*h);
        // The seek goes straight to tic 30's states by computing their position from the snapshot
        // size; reading then runs to 38.
        ASSERT_TRUE(demo_seek_file(*p, 30));
        play(30, 30);
        EXPECT_EQ(tics(10).front(), 30);
        EXPECT_EQ(memcmp(h->slot[10].state[h->slot[10].head], snapshot_for(0, 38, size).data(), size_t(size)), 0);
        // Seeking past the end still succeeds, and the next read finds nothing and marks the demo
        // exhausted.
        EXPECT_TRUE(demo_seek_file(*p, INT32_MAX)) << "past the end of any file";
        play(INT32_MAX - 20, INT32_MAX - 20);
        EXPECT_TRUE(p->exhausted);
    }
}

TEST_F(demo_files, a_header_with_no_riders_replays_only_events)
{
    record_writer w;
    w.add(2, 3, "only chat");
    // Extra blanks before the drop tic are accepted; with zero riders only event records replay.
    ASSERT_TRUE(open(put("demos/none.ksdemo", "KS06 0 0 0    0\ntracks/practice\n" + w.bytes)));
    EXPECT_EQ(p->riders, 0);
    play(0, 0);
    EXPECT_EQ(seen.chat, std::vector<std::string>{"only chat"});
}

TEST_F(demo_files, broken_headers_are_refused)
{
    struct row {
        const char* what;
        std::string bytes;
    };
    // Every refusal leaves no playback open and sets a damage message. Only versions 4..6 are
    // taken here, 161 riders is refused, header lines must end in '\n', and the track name must be
    // printable and stay inside the roots.
    const row rows[] = {
        {"empty", ""},
        {"not a demo", "hello\ntracks/practice\n"},
        {"two numbers", "KS06 1\ntracks/practice\n"},
        {"version 7", "KS07 0 0 0 0\ntracks/practice\n"},
        {"version 3", "KS03 0 0 0 0\ntracks/practice\n"},
        {"negative riders", "KS06 -1 0 0 0\ntracks/practice\n"},
        {"161 riders", "KS06 161 0 0 0\ntracks/practice\n"},
        {"no track line", "KS06 0 0 0 0\n"},
        {"a track line without its end", "KS06 0 0 0 0\ntracks/practice"},
        {"a rider record cut short", "KS06 1 0 0 0\ntracks/practice\nyz250f(2017)||||\n1\n"},
        {"a rider record without its empty line", "KS06 1 0 0 0\ntracks/practice\nyz250f(2017)||||\n1\nJoe\n"},
        {"a track name of raw bytes", "KS06 0 0 0 0\ntracks/\x1b[2Jx\n"},
        {"a track name out of the roots", "KS06 0 0 0 0\n../../etc\n"},
        {"a time limit past any recording", "KS06 0 2000000000 0 0\ntracks/practice\n"},
    };
    for (const row& r : rows) {
        EXPECT_FALSE(open(put("demos/broken.ksdemo", r.bytes))) << r.what;
        EXPECT_FALSE(demo_playing(*p)) << r.what;
        EXPECT_STRNE(p->damage, "") << r.what;
    }
    EXPECT_FALSE(open("@demos/missing.ksdemo"));
}

TEST_F(demo_files, broken_records_are_skipped_or_end_the_demo)
{
    struct row {
        const char* what;
        void (*make)(record_writer& w);
        std::vector<int32_t> slot10; // what rider 0's history holds after playing
        bool exhausted;
    };
    // Ordinal 5 in a two-rider file drops only that entry, so 4 and 12 stay.
    const row rows[] = {
        {"an ordinal beyond the riders", [](record_writer& w) { w.states(16, {{0, 4}, {5, 8}, {0, 12}}); },
         {4, 12}, true},
        {"a payload not made of whole entries",
         [](record_writer& w) {
             // 45 bytes is not a whole number of entries, so this record is skipped and play
             // reaches 32.
             w.add(1, 16, std::string(45, '\0'));
             w.states(32, {{0, 32}});
         },
         {32}, true},
        {"a chat far longer than is shown",
         [](record_writer& w) {
             // The chat is cut to demo_payload_limit and delivered once.
             w.add(2, 8, std::string(5000, 'x'));
             w.states(16, {{0, 16}});
         },
         {16}, true},
        {"a length past the end of the file",
         [](record_writer& w) {
             w.states(16, {{0, 16}});
             // Chained to the previous length like a real head, so what is tested is the oversized
             // length, not a broken chain.
             put32(w.bytes, 100000 ^ w.previous);
             put32(w.bytes, 32);
             w.bytes += char(1);
             w.bytes += std::string(44, '\0');
         },
         {16}, true},
        {"a length of nearly 4 GB",
         [](record_writer& w) {
             w.states(16, {{0, 16}});
             put32(w.bytes, 0xfffffff0u ^ w.previous);
             put32(w.bytes, 32);
             w.bytes += char(2);
         },
         {16}, true},
        {"a head cut short", [](record_writer& w) {
             w.states(16, {{0, 16}});
             w.bytes += "abc";
         },
         {16}, true},
    };
    for (const row& r : rows) {
        record_writer w;
        r.make(w);
        history_clear_all(*h);
        ASSERT_TRUE(open(put("demos/records.ksdemo", header6(2) + w.bytes))) << r.what;
        play(0, 100);
        EXPECT_EQ(tics(10), r.slot10) << r.what;
        EXPECT_EQ(p->exhausted, r.exhausted) << r.what;
    }
    // Only the long chat row produced chat, and it arrived cut to the limit.
    EXPECT_EQ(seen.chat.size(), 1u);
    EXPECT_EQ(seen.chat[0], std::string(demo_payload_limit, 'x'));
}

TEST_F(demo_files, record_tics_outside_a_recording_s_window_end_the_demo_where_they_start)
{
    const int64_t header = int64_t(header6(2).size());
    struct row {
        const char* what;
        void (*make)(record_writer& w);
        std::vector<int32_t> slot10;
        std::string damage; // "" for a sound demo
    };
    // Each damage text names the offending tic, or the byte where a record starts. A states record
    // holding one entry is demo_head_size + demo_entry_size bytes long, which places the cut head
    // right after it. An hour of tics here is 3600 × 128, so 16 + 460800 = 460816.
    const row rows[] = {
        {"sound", [](record_writer& w) { w.states(16, {{0, 16}}); w.states(32, {{0, 32}}); }, {16, 32}, ""},
        {"a last tic near the end of int", [](record_writer& w) { w.states(16, {{0, 16}}); w.add(2, 0x7fffff00, "x"); },
         {16}, "has tic 2147483392"},
        {"a first tic far before the start", [](record_writer& w) { w.states(-1000000, {{0, 16}}); }, {}, "has tic -1000000"},
        {"a jump of an hour", [](record_writer& w) { w.states(16, {{0, 16}}); w.states(16 + 3600 * 128, {{0, 32}}); },
         {16}, "has tic 460816"},
        {"a step back of minutes", [](record_writer& w) { w.states(20000, {{0, 20000}}); w.states(16, {{0, 16}}); },
         {20000}, "has tic 16"},
        {"a head cut short", [](record_writer& w) { w.states(16, {{0, 16}}); w.bytes += "abc"; }, {16},
         "the record at byte " + std::to_string(header + demo_head_size + demo_entry_size) + " is cut short"},
        {"a cut inside the first head", [](record_writer& w) { w.bytes += "abc"; }, {},
         "the record at byte " + std::to_string(header) + " is cut short"},
    };
    for (const row& r : rows) {
        record_writer w;
        r.make(w);
        history_clear_all(*h);
        ASSERT_TRUE(open(put("demos/window.ksdemo", header6(2) + w.bytes))) << r.what;
        play(0, 100);
        EXPECT_EQ(tics(10), r.slot10) << r.what;
        EXPECT_NE(std::string(p->damage).find(r.damage), std::string::npos) << r.what << ": " << p->damage;
        if (r.damage.empty()) {
            EXPECT_STREQ(p->damage, "") << r.what;
        }

        // The tools' walk over the records stops at the same byte.
        ASSERT_TRUE(open(put("demos/window.ksdemo", header6(2) + w.bytes))) << r.what;
        demo_record_head head;
        int got;
        // The tools' walk returns 1 per good record, 0 at a clean end and -1 at damage.
        while ((got = demo_next_record(*p, head)) > 0) {
        }
        EXPECT_EQ(got, r.damage.empty() ? 0 : -1) << r.what;
        EXPECT_NE(std::string(p->damage).find(r.damage), std::string::npos) << r.what << ": " << p->damage;
    }
}

TEST_F(demo_files, rewinding_lands_on_the_last_record_64_tics_before_the_target)
{
    record_writer w;
    w.add(2, 2, "start");
    std::vector<int64_t> positions;
    int64_t header = int64_t(header6(1).size());
    // Records every 16 tics from 16 to 1600, each holding states 12, 8, 4 and 0 tics back;
    // positions[i] is the record of tic 16 × (i + 1).
    for (int32_t t = 16; t <= 1600; t += 16) {
        positions.push_back(header + int64_t(w.bytes.size()));
        w.states(t, {{0, t - 12}, {0, t - 8}, {0, t - 4}, {0, t}});
    }
    ASSERT_TRUE(open(put("demos/seek.ksdemo", header6(1) + w.bytes)));
    int32_t tic = play(0, 1200);
    ASSERT_TRUE(demo_seek_file(*p, 1000));
    // The target is 1000 - 64 = 936. The last record at or below it is 928, at index 936 / 16 - 1
    // = 57 after integer division.
    EXPECT_EQ(p->position, positions[(1000 - 64) / 16 - 1]) << "the record of tic 928";
    EXPECT_EQ(p->next_record_tic, 1000);
    history_clear_all(*h);
    tic = 1000;
    demo_read_ahead(*p, *h, tic);
    EXPECT_EQ(tic, 1000) << "the time base stays";
    // The oldest state read is 928 - 12 = 916, and reading stops at 1072, the first record past
    // 1000 + 64.
    EXPECT_EQ(tics(10).front(), 928 - 12);
    EXPECT_EQ(tics(10).back(), 1072);

    ASSERT_TRUE(demo_seek_file(*p, 30)); // before 64: back to the first record
    // Below 64 the seek goes back to the end of the header, with the chain reset to 0.
    EXPECT_EQ(p->position, header);
    EXPECT_EQ(p->previous_length, 0u);

    // A chain broken in the middle stops the walk at the end of the header.
    std::string bytes = header6(1) + w.bytes;
    // Flips bits in the chained length of record 50. The seek must still end inside the file, at
    // or after the header.
    bytes[size_t(positions[50])] ^= 0x55;
    ASSERT_TRUE(open(put("demos/chain.ksdemo", bytes)));
    play(0, 1700);
    ASSERT_TRUE(demo_seek_file(*p, 1500));
    EXPECT_GE(p->position, header);
    EXPECT_LT(p->position, int64_t(bytes.size()));
}

// --- Recording ---

struct recording : demo_files {
    std::unique_ptr<physics_world> world = std::make_unique<physics_world>();
    demo_recorder r;
    int slots[20];
    bool packed[20] = {};
    demo_rider texts[20];
    // A recording of `riders` riders fed from outside (nothing to pack).
    bool begin(int riders, int32_t drop, const char* file = "@demos/default.ksdemo")
    {
        // Every rider gets a four-digit number; playback later shows three characters of it.
        for (int i = 0; i < riders; i++) {
            slots[i] = 20 + i;
            texts[i].bike = "cr125";
            texts[i].number = "1234";
            texts[i].name = "Fast Rider";
        }
        demo_recording what;
        what.file = file;
        what.track = "tracks/practice";
        what.laps = 2;
        what.drop_tic = drop;
        what.riders = riders;
        what.slot = slots;
        what.packed = packed;
        what.texts = texts;
        what.clock_seconds = 1234.5678;
        return demo_begin_recording(r, what);
    }
    void feed(int slot, int32_t tic)
    {
        // Puts a snapshot into a history slot; the following demo_record_states call writes what
        // the histories hold.
        history_add(*h, slot, reinterpret_cast<const uint8_t*>(snapshot_for(slot, tic).data()), tic);
    }
    std::string header_line(const char* name = "demos/default.ksdemo")
    {
        std::string text = read_file_text(home_file(name));
        // Only the first line, the numeric header.
        return text.substr(0, text.find('\n'));
    }
};

TEST_F(recording, a_recording_plays_back_as_it_was_fed)
{
    ASSERT_TRUE(begin(2, 1800));
    // Rider 0 (slot 20) is fed every 4 tics and rider 1 (slot 21) every 8, with a chat at 50.
    // Played back, they appear in slots 10 and 11.
    for (int32_t t = 1; t <= 100; t++) {
        if (t % 4 == 0) {
            feed(20, t);
            if (t % 8 == 0)
                feed(21, t);
        }
        if (t == 50) {
            ASSERT_TRUE(demo_write_record(r, uint8_t(demo_record::chat), "mid race", 8, t));
        }
        demo_record_states(r, *h, *world, t, false);
    }
    demo_end_recording(r, *h, *world, 101, 1800);
    // Version, 2 riders, time limit 0, 2 laps, drop tic 1800.
    EXPECT_EQ(header_line(), "KS06 2 0 2 1800");

    ASSERT_TRUE(open("@demos/default.ksdemo"));
    EXPECT_STREQ(p->rider[0].number, "123") << "three characters of the number";
    EXPECT_STREQ(p->rider[1].name, "Fast Rider");
    history_clear_all(*h);
    play(0, 200);
    std::vector<int32_t> every4, every8;
    for (int32_t t = 4; t <= 100; t += 4) {
        every4.push_back(t);
        if (t % 8 == 0)
            every8.push_back(t);
    }
    EXPECT_EQ(tics(10), every4);
    EXPECT_EQ(tics(11), every8);
    EXPECT_EQ(seen.chat, std::vector<std::string>{"mid race"});
}

TEST_F(recording, a_large_race_hides_its_drop_tic_while_it_is_recorded)
{
    ASSERT_TRUE(begin(20, 1800));
    // "KS06 20 0 2 " is 12 characters, so the drop field starts at 12. With 20 riders the value
    // written while recording lies between 1705 and 1768; ending puts the real 1800 back. With 16
    // riders it is written as is.
    int drop = std::stoi(header_line().substr(12));
    EXPECT_GE(drop, 1705);
    EXPECT_LE(drop, 1768);
    demo_end_recording(r, *h, *world, 10, 1800);
    EXPECT_EQ(header_line(), "KS06 20 0 2 1800");

    ASSERT_TRUE(begin(16, 1800));
    EXPECT_EQ(header_line(), "KS06 16 0 2 1800");
    demo_end_recording(r, *h, *world, 10, 1800);
    EXPECT_EQ(header_line(), "KS06 16 0 2 1800");
}

TEST_F(recording, backups_rotate_with_the_oldest_last)
{
    struct row {
        int backups;
        std::vector<std::string> kept;
    };
    const row rows[] = {
        {3, {"default.ksdemo", "default00.ksdemo", "default01.ksdemo", "default02.ksdemo"}},
        {0, {"default.ksdemo"}},
        {-4, {"default.ksdemo"}},
    };
    for (const row& row : rows) {
        std::filesystem::remove_all(home_file("demos"));
        // Five recordings with 3 backups: the newest is default.ksdemo, and default00..02 hold
        // older ones, with 02 the oldest kept (drop 101 against the newest's 104). A backup count
        // of zero or below keeps only the current file.
        for (int n = 0; n < 5; n++) {
            char file[demo_name_size];
            demo_recording_file(false, "tracks/practice", row.backups, file, sizeof file);
            ASSERT_TRUE(begin(1, 100 + n, file));
            demo_end_recording(r, *h, *world, 1, 100 + n);
        }
        std::vector<std::string> kept;
        for (const auto& e : std::filesystem::directory_iterator(home_file("demos")))
            kept.push_back(e.path().filename().string());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, row.kept) << row.backups;
        if (row.backups == 3) {
            EXPECT_EQ(header_line(), "KS06 1 0 2  104");
            EXPECT_EQ(header_line("demos/default02.ksdemo"), "KS06 1 0 2  101");
        }
    }
    char file[demo_name_size];
    demo_recording_file(true, "tracks/practice", 3, file, sizeof file);
    // A time trial goes to lastlap.ksdemo in the track's folder.
    EXPECT_STREQ(file, "@tracks/practice/lastlap.ksdemo");
}

TEST_F(recording, namedemo_names_the_recording_when_it_ends)
{
    EXPECT_STREQ(demo_set_name(r, "race1"), "Not currently recording a demo");
    ASSERT_TRUE(begin(1, 100));
    // Up to 1016 characters are taken. Only the first word is kept, and the rename happens when
    // the recording ends.
    EXPECT_STREQ(demo_set_name(r, std::string(1017, 'n').c_str()), "Name too long");
    EXPECT_STREQ(demo_set_name(r, std::string(1016, 'n').c_str()), "Demo name updated");
    EXPECT_STREQ(demo_set_name(r, "  race1 and more"), "Demo name updated");
    demo_end_recording(r, *h, *world, 1, 100);
    EXPECT_TRUE(std::filesystem::exists(home_file("demos/race1.ksdemo")));
    EXPECT_FALSE(std::filesystem::exists(home_file("demos/default.ksdemo")));

    ASSERT_TRUE(begin(1, 100));
    EXPECT_STREQ(demo_set_name(r, "race2.ksdemo"), "Demo name updated");
    EXPECT_STREQ(r.pending_name, "race2.ksdemo");
    // A blank name clears the pending name, and the recording keeps the file it started with.
    EXPECT_STREQ(demo_set_name(r, "   "), "Demo name updated");
    EXPECT_STREQ(r.pending_name, "") << "no word: the recording keeps its name";
    EXPECT_STREQ(demo_set_name(r, "race2.ksdemo"), "Demo name updated");
    // Names with either slash or with ".." anywhere are refused and leave the pending name as it
    // was.
    for (const char* outside : {"../config", "a/b", "..\\config", "x..y"})
        EXPECT_STREQ(demo_set_name(r, outside), "Bad demo name") << outside;
    EXPECT_STREQ(r.pending_name, "race2.ksdemo") << "a refused name changes nothing";
    demo_end_recording(r, *h, *world, 1, 100);
    EXPECT_TRUE(std::filesystem::exists(home_file("demos/race2.ksdemo")));
    EXPECT_FALSE(std::filesystem::exists(home_file("config")));

    char lap[demo_name_size];
    demo_recording_file(true, "tracks/practice", 0, lap, sizeof lap);
    ASSERT_TRUE(begin(1, 100, lap));
    // A time-trial recording refuses naming.
    r.time_trial = true;
    EXPECT_STREQ(demo_set_name(r, "lap"), "Not currently recording a demo");
    demo_end_recording(r, *h, *world, 1, 100);
}

TEST_F(recording, the_demo_list_names_each_demo_by_its_base_name)
{
    put("demos/race1.ksdemo", "x");
    put("demos/sub/heat.ksdemo", "x");
    put("demos/notes.txt", "x");
    put("tracks/practice/fastlap.ksdemo", "x");
    table<demo_entry> list;
    // Lists .ksdemo files under demos/, subfolders included, each shown by its base name without
    // the extension. Neither notes.txt nor the track folder's demo is in this list.
    ASSERT_TRUE(demo_list_build(list, 0));
    std::vector<std::string> shown;
    for (const demo_entry& e : list)
        shown.push_back(std::string(e.display) + " " + e.name);
    table_free(list);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"heat @demos/sub/heat.ksdemo", "race1 @demos/race1.ksdemo"}));
}

} // namespace
