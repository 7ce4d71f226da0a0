// The race client against a scripted server on the in-memory network: the
// handshake states, the checks on what the server sends, the reliable channel
// in both directions, and the bounds on every count and slot a hostile
// datagram may carry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/client.h"
#include "race/timing.h"
#include "platform/messages.h"

namespace {

// The game as the connection sees it: one track, bikes in the slots the server names.
struct fake_game {
    // The tic starts at 100, and the client moves it to the first server tic once racing.
    int32_t tic = 100;
    std::vector<std::string> chats, scripts;
    std::vector<int> state_slots, state_tics;
    // Each crossing is stored as a triple in the order slot, gate, tic.
    std::vector<std::vector<int>> crossings; // slot, gate, tic
    // -1 means erode_setting has not been called.
    int erosion_applied = 0, erosion_seen = 0, erode = -1;
    bool loaded = false;
    // Only the first byte is set, to 7. This matches race_info(), which sends 7 followed by 19
    // zero bytes as the track hash.
    uint8_t hash[20] = {7};
    bool bikes[net_slot_count] = {};
};

fake_game& of(void* user) { return *static_cast<fake_game*>(user); }

net_links links_for(fake_game& f)
{
    net_links l;
    l.user = &f;
    // Only "tracks/practice" counts as installed, so any other folder is reported as missing.
    l.track_installed = [](void*, const char* folder) { return strcmp(folder, "tracks/practice") == 0; };
    // When the race loads, a bike is marked for every slot the client holds as remote, and the
    // fake hash is copied out for the client to compare.
    l.load_race = [](void* u, const net_client& c, uint8_t hash[20]) {
        for (int s = 0; s < net_slot_count; s++)
            of(u).bikes[s] = c.slots[s].setup == net_slot_setup::remote;
        of(u).loaded = true;
        memcpy(hash, of(u).hash, 20);
        return true;
    };
    l.current_tic = [](void* u) { return of(u).tic; };
    l.set_tic = [](void* u, int32_t t) { of(u).tic = t; };
    // A slot with no bike reports false here, which is how states for such a slot are turned away.
    l.replayed_bike = [](void* u, int slot) { return of(u).bikes[slot]; };
    l.add_state = [](void* u, int slot, int32_t tic, const uint8_t*) {
        of(u).state_slots.push_back(slot);
        of(u).state_tics.push_back(tic);
    };
    l.crossing = [](void* u, int slot, int gate, int32_t tic) { of(u).crossings.push_back({slot, gate, tic}); };
    // `erosion_seen` counts every erosion call, while `erosion_applied` counts only those where
    // `apply` was true.
    l.erosion = [](void* u, const uint8_t*, size_t, bool apply) {
        of(u).erosion_seen++;
        of(u).erosion_applied += apply;
    };
    l.erode_setting = [](void* u, int s) { of(u).erode = s; };
    l.chat = [](void* u, const char* t) { of(u).chats.push_back(t); };
    l.script_message = [](void* u, const char* t) { of(u).scripts.push_back(t); };
    return l;
}

// This is a global because the message listener is a plain function with no user pointer. SetUp
// clears it for each test.
std::vector<std::string> shown;
void keep(const char* text) { shown.push_back(text); }

struct datagram {
    std::vector<uint8_t> b;
    datagram& u8(uint8_t v) { b.push_back(v); return *this; }
    // The value is written little-endian, so u32(5) gives the bytes 05 00 00 00.
    datagram& u32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    // The text is added without a terminating zero, so it runs to the end of the datagram.
    datagram& text(const char* t) { b.insert(b.end(), t, t + strlen(t)); return *this; }
    datagram& zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
};

struct client_test : ::testing::Test {
    udp_memory_net* net = udp_memory_create();
    udp_socket server;
    net_client c;
    fake_game game;
    // The clock starts at 10 s, and each pump advances it by default by 1/128 s.
    double now = 10;

    void SetUp() override
    {
        shown.clear();
        messages().listener = keep;
        ASSERT_EQ(udp_memory_open(*net, server, {udp_loopback, 19800}), 0);
        net_client_init(c);
        c.memory = net;
        c.links = links_for(game);
        net_connect(c, "kessrun:127.0.0.1");
        // This first pump is what sends the hello, which the first test reads as a 21-byte
        // datagram.
        pump();
        ASSERT_TRUE(net_connected(c));
    }
    void TearDown() override
    {
        messages().listener = nullptr;
        net_client_free(c);
        udp_close(server);
        udp_memory_destroy(net);
    }
    void pump(double step = 1.0 / 128)
    {
        now += step;
        net_pump(c, now);
    }
    // The datagram goes from the server socket to the client's local address, and it is only
    // handled at the next pump.
    void send(const datagram& d) { ASSERT_EQ(udp_send(server, c.socket.local, d.b.data(), d.b.size()), 0); }
    void deliver(const datagram& d)
    {
        send(d);
        pump();
    }
    // What the client sent since the last call: type bytes and whole datagrams.
    std::vector<std::vector<uint8_t>> sent()
    {
        std::vector<std::vector<uint8_t>> all;
        uint8_t b[2048];
        udp_address from;
        long n;
        while ((n = udp_receive(server, b, sizeof b, from)) >= 0)
            all.emplace_back(b, b + n);
        return all;
    }
    bool said(const std::string& text) const
    {
        for (const std::string& s : shown)
            if (s == text)
                return true;
        return false;
    }
    // The welcome layout is type 2, then the slot, then 77, then the protocol version. The client
    // accepts version 6.
    void welcome(uint32_t version = 6, uint32_t slot = 2) { deliver(datagram().u8(2).u32(slot).u32(77).u32(version)); }
    void race_info(const char* folder = "tracks/practice", uint32_t id = 9)
    {
        // The race info layout is type 4, the race id, 0, the lap count 3 (shown as "3 laps"),
        // 1900, the 20-byte hash, and then the track folder.
        deliver(datagram().u8(4).u32(id).u32(0).u32(3).u32(1900).u8(7).zeros(19).text(folder));
    }
    // The own info layout is type 8, race 9, the start slot, and then the rider text.
    void own_info(uint32_t start = 2) { deliver(datagram().u8(8).u32(9).u32(start).text("kx250f|a|b|c|d\n12\nMe")); }
    void reliable(uint32_t sequence, uint8_t payload, const datagram& data)
    {
        // The reliable layout is type 17, the sequence number, the payload type, and then the
        // payload bytes.
        datagram d = datagram().u8(17).u32(sequence).u8(payload);
        d.b.insert(d.b.end(), data.b.begin(), data.b.end());
        deliver(d);
    }
    // The handshake runs in this order: welcome, race info, rider info for slot 5, own info, and
    // then type 10 with server tic 5000, which puts the client into racing.
    void racing()
    {
        welcome();
        race_info();
        deliver(datagram().u8(6).u32(9).u32(5).text("cr125\n7\nBob"));
        own_info();
        deliver(datagram().u8(10).u32(9).u32(5000).u32(0));
        ASSERT_EQ(c.state, net_state::racing);
    }
};

TEST_F(client_test, welcome_version_decides_between_introduction_and_disconnect)
{
    EXPECT_EQ(sent().at(0).size(), 21u); // the hello
    welcome(5);
    EXPECT_EQ(c.state, net_state::disconnecting);
    EXPECT_TRUE(said("Server version does not match client version\n"));
    // net_reset clears the failed connection so that the next net_connect can start over.
    net_reset(c);
    net_connect(c, "127.0.0.1");
    pump();
    welcome(6);
    EXPECT_EQ(c.state, net_state::introduced);
    EXPECT_EQ(c.my_slot, 2u);
}

TEST_F(client_test, handshake_to_racing_with_the_race_length_shown)
{
    racing();
    EXPECT_TRUE(game.loaded);
    EXPECT_TRUE(said("3 laps"));
    EXPECT_EQ(game.tic, 5000); // the local tic follows the first server tic
    EXPECT_EQ(c.slots[5].info.name, std::string("Bob"));
    EXPECT_EQ(std::string(c.slots[5].info.number), "7");
    EXPECT_EQ(c.slots[2].setup, net_slot_setup::own);
}

TEST_F(client_test, unknown_track_and_modified_track_end_the_connection)
{
    welcome();
    race_info("tracks/nowhere");
    EXPECT_EQ(c.state, net_state::disconnecting);
    EXPECT_TRUE(said("Can't find track 'tracks/nowhere'\n"));

    net_reset(c);
    net_connect(c, "127.0.0.1");
    pump();
    welcome();
    race_info();
    // The fake hash now starts with 8 instead of the 7 the server sent. The mismatch is caught
    // when own info arrives, after the race has loaded.
    game.hash[0] = 8;
    own_info();
    EXPECT_EQ(c.state, net_state::disconnecting);
    EXPECT_TRUE(said("Client track modified - does not match server's track (tracks/practice)\n"));
}

TEST_F(client_test, rider_info_only_for_rising_slots_within_range)
{
    welcome();
    race_info();
    // Slots 3 and 7 are accepted. Slot 5 is turned away because it does not rise above the last
    // slot, 7, and 5000 and 0xffffffff are out of range.
    for (uint32_t slot : {3u, 7u, 5u, 5000u, 0xffffffffu})
        deliver(datagram().u8(6).u32(9).u32(slot).text("kx\n1\nX"));
    EXPECT_EQ(c.slots[3].setup, net_slot_setup::remote);
    EXPECT_EQ(c.slots[7].setup, net_slot_setup::remote);
    EXPECT_EQ(c.slots[5].setup, net_slot_setup::empty);
    EXPECT_EQ(c.last_rider_info, 7u);
    // Start slot 161 is refused and leaves the state unchanged, while 160 is accepted.
    own_info(161); // no such start slot
    EXPECT_EQ(c.state, net_state::receiving_riders);
    own_info(160); // watching
    EXPECT_EQ(c.state, net_state::race_loaded);
    EXPECT_EQ(c.start_slot, 160u);
}

TEST_F(client_test, out_of_range_welcome_slot_is_ignored)
{
    // The out-of-range slot leaves both the state and `my_slot` at their previous values.
    welcome(6, 5000);
    EXPECT_EQ(c.state, net_state::contacting);
    EXPECT_EQ(c.my_slot, 160u);
}

TEST_F(client_test, states_datagram_length_and_entry_rules)
{
    racing();
    sent();
    // An entry is 4 + 4 + 39 = 47 bytes, after a header of 1 + 16 = 17 bytes. One entry therefore
    // makes 64 bytes, and the ping of 3 sits in the high half of the slot word.
    auto states = [&](uint32_t n, size_t entries, uint32_t slot, uint32_t tic) {
        datagram d = datagram().u8(11).u32(9).u32(5004).u32(0).u32(n);
        for (size_t i = 0; i < entries; i++)
            d.u32(slot | 3u << 16).u32(tic).zeros(39);
        return d;
    };
    datagram short_one = states(1, 1, 5, 4990);
    short_one.b.pop_back(); // 63 bytes
    deliver(short_one);
    EXPECT_TRUE(said("State packet too small"));
    EXPECT_TRUE(game.state_tics.empty());
    deliver(states(1, 1, 5, 4990)); // 64 bytes
    ASSERT_EQ(game.state_tics.size(), 1u);
    EXPECT_EQ(c.slots[5].ping, 3);
    // Each of these four is turned away: a tic that is not newer, an older tic, slot 6 with no
    // bike, and slot 200 out of range.
    deliver(states(1, 1, 5, 4990)); // not newer
    deliver(states(1, 1, 5, 4980));
    deliver(states(1, 1, 6, 4995)); // no bike there
    deliver(states(1, 1, 200, 4995));
    EXPECT_EQ(game.state_tics.size(), 1u);
    shown.clear();
    // The datagram claims a million entries but carries two. It is reported as too small, yet one
    // new state still arrives, because the second entry's tic is no newer than the first's.
    deliver(states(1000000, 2, 5, 5000)); // claims far more entries than it carries
    EXPECT_TRUE(said("State packet too small"));
    EXPECT_EQ(game.state_tics.size(), 2u);
}

TEST_F(client_test, reliable_messages_are_acknowledged_at_once_and_handled_in_order)
{
    racing();
    sent();
    // Sequence 2 arrives early and is held, and a duplicate of it changes nothing. Sequence 0 is
    // handled at once, and sequence 1 then releases the held 2.
    reliable(2, 19, datagram().text("third"));
    reliable(2, 19, datagram().text("third"));
    reliable(0, 19, datagram().text("first"));
    EXPECT_EQ(game.chats, std::vector<std::string>({"first"}));
    reliable(1, 19, datagram().text("second"));
    reliable(0, 19, datagram().text("first"));
    EXPECT_EQ(game.chats, std::vector<std::string>({"first", "second", "third"}));
    std::vector<uint32_t> acks;
    for (auto& d : sent())
        if (d[0] == 18 && d.size() == 13)
            acks.push_back(d[9]);
    EXPECT_EQ(acks, std::vector<uint32_t>({2, 2, 0, 1, 0}));
}

TEST_F(client_test, hostile_reliable_datagrams_are_bounded)
{
    racing();
    sent();
    // The datagram is too short to hold a sequence, so it is neither acknowledged nor stored.
    deliver(datagram().u8(17).u8(0)); // two bytes: no sequence number to acknowledge
    // The two early sequences are neither acknowledged nor kept. The one far behind is
    // acknowledged but not handled again.
    reliable(3 + 300, 19, datagram().text("far ahead"));   // beyond the early window
    reliable(0xfffffff0u, 19, datagram().text("behind"));  // handled long ago
    int acks = 0;
    for (auto& d : sent())
        acks += d[0] == 18;
    EXPECT_EQ(acks, 1); // only the old one, which the server may still resend
    EXPECT_EQ(reliable_in_bytes(c.in), 0u);
    EXPECT_TRUE(game.chats.empty());
}

TEST_F(client_test, lap_reports_are_bounded_in_count_gate_and_slot)
{
    racing();
    uint32_t huge = 0x40000000u;
    // The lap report layout is race 9, an entry count, and then slot, gate and tic triples. The
    // huge count is read against the single entry the datagram carries.
    reliable(0, 21, datagram().u32(9).u32(huge).u32(5).u32(4).u32(800)); // one entry carried
    // This datagram carries four entries: gate 65536, gate 0xffffffff, slot 2 (the client's own,
    // with no bike) and slot 400. None of the four is reported.
    reliable(1, 21, datagram().u32(9).u32(4).u32(5).u32(65536).u32(900).u32(5).u32(0xffffffffu).u32(900)
                        .u32(2).u32(5).u32(900).u32(400).u32(1).u32(900));
    // Race 8 is not the current race 9, so the whole report is dropped.
    reliable(2, 21, datagram().u32(8).u32(1).u32(5).u32(6).u32(950)); // another race
    ASSERT_EQ(game.crossings.size(), 1u);
    EXPECT_EQ(game.crossings[0], std::vector<int>({5, 4, 800}));
}

TEST_F(client_test, commands_from_the_server)
{
    racing();
    // The first value sets entry 0 and the second fills every entry from 1 up to 15.
    reliable(0, 24, datagram().text("knockout 100 200"));
    EXPECT_EQ(c.knockout[0], 100);
    EXPECT_EQ(c.knockout[1], 200);
    EXPECT_EQ(c.knockout[15], 200);
    // Values out of range are clamped to 0 and to knockout_limit.
    reliable(1, 24, datagram().text("knockout -5 9999999"));
    EXPECT_EQ(c.knockout[0], 0);
    EXPECT_EQ(c.knockout[1], knockout_limit);
    // NaN and infinity are refused, so bias and scale keep their values of 10 and 1.5.
    reliable(2, 24, datagram().text("off_course_bias nan"));
    reliable(3, 24, datagram().text("off_course_scale inf"));
    EXPECT_EQ(c.off_course_bias, 10);
    EXPECT_EQ(c.off_course_scale, 1.5f);
    reliable(4, 24, datagram().text("off_course_bias 4.5"));
    EXPECT_EQ(c.off_course_bias, 4.5f);
    // An erode command for race 8 is ignored, and one for race 9 sets the erode value.
    reliable(5, 24, datagram().text("erode 8 1024"));
    EXPECT_EQ(game.erode, -1);
    reliable(6, 24, datagram().text("erode 9 1024"));
    EXPECT_EQ(game.erode, 1024);
    reliable(7, 24, datagram().text("erode x"));
    EXPECT_TRUE(said("Malformed erode command received"));
    reliable(8, 32, datagram().text("9 hello"));
    reliable(9, 32, datagram().text("8 other race"));
    EXPECT_EQ(game.scripts, std::vector<std::string>({"hello"}));
    // Both erosion payloads reach the game, but only the one for race 9 is applied.
    reliable(10, 27, datagram().u32(9).text("dirt"));
    reliable(11, 27, datagram().u32(8).text("dirt"));
    EXPECT_EQ(game.erosion_seen, 2);
    EXPECT_EQ(game.erosion_applied, 1);
    net_reset(c);
    EXPECT_EQ(c.knockout[1], knockout_limit); // the table survives resets
}

TEST_F(client_test, only_the_server_is_heard_and_a_pump_takes_at_most_1024)
{
    welcome();
    udp_socket stranger;
    ASSERT_EQ(udp_memory_open(*net, stranger, {udp_loopback, 0}), 0);
    uint8_t leave = 15;
    // A leave datagram from any address other than the server is ignored.
    ASSERT_EQ(udp_send(stranger, c.socket.local, &leave, 1), 0);
    pump();
    EXPECT_TRUE(net_connected(c));
    udp_close(stranger);
    // Of the 1500 datagrams, a single pump handles at most 1024, and the next pump takes the rest.
    // The +1 in the counts is the welcome.
    for (int i = 0; i < 1500; i++)
        send(datagram().u8(13));
    pump();
    EXPECT_EQ(c.datagrams, 1024u + 1);
    pump();
    EXPECT_EQ(c.datagrams, 1500u + 1);
}

TEST_F(client_test, a_server_that_never_acknowledges_is_left_once_the_queue_is_full)
{
    racing();
    // The queue is filled to its limit while nothing is acknowledged. One more message overflows
    // it and disconnects.
    for (int i = 0; i < reliable_queue_limit; i++)
        net_send_chat(c, "hello?");
    EXPECT_TRUE(net_connected(c));
    net_send_chat(c, "one too many");
    EXPECT_FALSE(net_connected(c));
    EXPECT_TRUE(said("Disconnected\n"));
}

TEST_F(client_test, only_the_head_goes_until_acknowledged)
{
    racing();
    sent();
    net_send_chat(c, "a");
    net_send_chat(c, "b");
    pump();
    // The 0.6 s step makes the unacknowledged head go out a second time, still as sequence 0 with
    // the text "a".
    pump(0.6);
    auto d = sent();
    int heads = 0;
    for (auto& x : d)
        if (x[0] == 17) {
            heads++;
            EXPECT_EQ(x[9], 0); // sequence 0 each time
            EXPECT_EQ(std::string(x.begin() + 14, x.end()), "a");
        }
    EXPECT_EQ(heads, 2);
    // The acknowledgement of sequence 0 lets "b" go out as sequence 1.
    deliver(datagram().u8(18).u32(0));
    d = sent();
    ASSERT_FALSE(d.empty());
    bool b_sent = false;
    for (auto& x : d)
        b_sent = b_sent || (x[0] == 17 && x[9] == 1 && x.back() == 'b');
    EXPECT_TRUE(b_sent);
}

TEST_F(client_test, fake_loss_drops_on_its_own_stream)
{
    // With fake loss at 100 the welcome is dropped. With fake lag of 0.5 s it waits until the
    // clock has moved past that delay.
    c.fake_loss = 100;
    welcome();
    EXPECT_EQ(c.state, net_state::contacting);
    c.fake_loss = 0;
    c.fake_lag = 0.5;
    welcome();
    EXPECT_EQ(c.state, net_state::contacting);
    pump(0.6);
    EXPECT_EQ(c.state, net_state::introduced);
}

TEST(net_names, server_names_give_host_and_port)
{
    struct row {
        const char* name;
        bool ok;
        uint32_t ip;
        uint16_t port;
    } rows[] = {
        {"127.0.0.1:20000", true, udp_loopback, 20000},
        {"127.0.0.1", true, udp_loopback, 19800},
        {"localhost:abc", false, 0, 0}, // the whole name as the host
        {"10.1.2.3:0", false, 0, 0},
    };
    for (const row& r : rows) {
        udp_address a;
        EXPECT_EQ(net_resolve(r.name, a), r.ok) << r.name;
        if (r.ok) {
            EXPECT_EQ(a.ip, r.ip) << r.name;
            EXPECT_EQ(a.port, r.port) << r.name;
        }
    }
    char text[64];
    race_format_text(0, 5, text, sizeof text);
    EXPECT_STREQ(text, "5 laps");
    // The arguments are a duration in tics and a lap count. 128 * 60 * 10 tics shows as 10
    // minutes, so there are 128 tics per second, and 128 * 90 tics, which is 90 seconds, shows as
    // 2 minutes.
    race_format_text(128 * 60 * 10, 0, text, sizeof text);
    EXPECT_STREQ(text, "10 minutes");
    race_format_text(128 * 90, 2, text, sizeof text);
    EXPECT_STREQ(text, "2 minutes + 2 laps");
}

} // namespace
