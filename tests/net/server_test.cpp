// The race server with real clients on the in-memory network, both sides on
// one clock: the handshake of two riders into one race, idempotent answers,
// refusals, the relay of chat and laps in order exactly once through loss and
// lag, and the states that each rider receives of the other.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/client.h"
#include "net/server.h"
#include "platform/messages.h"

namespace {

// One test client with its own tic counter and the records its link callbacks fill in: slots given
// a remote bike, chat lines, crossings coded as slot * 1000 + gate, the number of states received,
// and the gate count and tic it reports as its own.
struct rider {
    net_client c;
    int32_t tic = 0;
    bool bikes[net_slot_count] = {};
    std::vector<std::string> chats;
    std::vector<int> crossings;
    int gates = 0;
    int32_t gate_tic = 0;
    int states = 0;
};

// Every callback installed by rider_init depends on links.user being this rider.
rider& of(void* u) { return *static_cast<rider*>(u); }

// Wires every link to the rider so that a client runs with no game behind it: each track counts as
// installed, each own state is 39 bytes of 1, and gate counts come from the rider's fields.
void rider_init(rider& r, udp_memory_net* net, const char* name)
{
    net_client_init(r.c);
    r.c.memory = net;
    net_links& l = r.c.links;
    l.user = &r;
    l.track_installed = [](void*, const char*) { return true; };
    // Hands back the client's own track_hash as the loaded track's hash, so a hash comparison
    // against what the server sent always matches.
    l.load_race = [](void* u, const net_client& c, uint8_t hash[20]) {
        for (int s = 0; s < net_slot_count; s++)
            of(u).bikes[s] = c.slots[s].setup == net_slot_setup::remote;
        memcpy(hash, c.track_hash, 20);
        return true;
    };
    l.current_tic = [](void* u) { return of(u).tic; };
    l.set_tic = [](void* u, int32_t t) { of(u).tic = t; };
    l.own_state = [](void*, int, uint8_t out[39]) {
        memset(out, 1, 39);
        return true;
    };
    l.own_gates = [](void* u, int, int& count, int32_t& tic) {
        count = of(u).gates;
        tic = of(u).gate_tic;
        return true;
    };
    l.replayed_bike = [](void* u, int slot) { return of(u).bikes[slot]; };
    l.add_state = [](void* u, int, int32_t, const uint8_t*) { of(u).states++; };
    l.crossing = [](void* u, int slot, int gate, int32_t) { of(u).crossings.push_back(slot * 1000 + gate); };
    l.chat = [](void* u, const char* t) { of(u).chats.push_back(t); };
    l.client_info = [](void* u, char* out, size_t size) {
        // The last line reads "locked" when a password is set and "rider" otherwise; the tests
        // look for this word in the server's join lines.
        snprintf(out, size, "kx250f|a|b|c|d\n1\n%s", of(u).c.password[0] ? "locked" : "rider");
    };
    (void)name;
}

// Every line the server prints, through keep_line. SetUp clears it, so each test sees only its own
// server's output.
std::vector<std::string> lines;
void keep_line(void*, const char* line) { lines.push_back(line); }
// Drops the clients' messages; the password test puts its own listener in place of this one.
void quiet(const char*) {}

// A server on the in-memory network at loopback port 19800, for two riders and one lap, dropping a
// rider after 1 s of silence. Clients a and b are set up but not connected.
struct server_test : ::testing::Test {
    udp_memory_net* net = udp_memory_create();
    race_server s;
    std::unique_ptr<rider> a{new rider}, b{new rider};
    // The single clock in seconds, given to both clients and the server in run.
    double now = 1;

    void SetUp() override
    {
        lines.clear();
        messages().listener = quiet;
        s.memory = net;
        s.print = keep_line;
        server_options o;
        o.bind = {udp_loopback, 19800};
        o.riders = 2;
        o.laps = 1;
        o.drop_seconds = 1;
        char error[128];
        ASSERT_TRUE(server_start(s, o, error, sizeof error)) << error;
        rider_init(*a, net, "a");
        rider_init(*b, net, "b");
    }
    void TearDown() override
    {
        // The clients are freed before the server stops, and the network they all share goes last.
        messages().listener = nullptr;
        net_client_free(a->c);
        net_client_free(b->c);
        server_stop(s);
        udp_memory_destroy(net);
    }
    // Each step is 1/128 s, one tic, so run(5) is 640 steps. Both clients are pumped before the
    // server polls, so the server sees what they sent in the same step. A rider's tic moves only
    // once its client has a server_tic.
    void run(double seconds)
    {
        for (double end = now + seconds; now < end; now += 1.0 / 128) {
            for (rider* r : {a.get(), b.get()}) {
                net_pump(r->c, now);
                if (r->c.server_tic)
                    r->tic++;
            }
            server_poll(s, now);
        }
    }
    bool logged(const std::string& line) const
    {
        for (const std::string& l : lines)
            if (l == line)
                return true;
        return false;
    }
};

// The slots follow connect order: a gets 0 and b gets 1. Each client's load_race sees the other
// slot as remote.
TEST_F(server_test, two_riders_join_one_race_and_see_each_other)
{
    net_connect(a->c, "127.0.0.1:19800");
    net_connect(b->c, "127.0.0.1:19800");
    run(5);
    ASSERT_EQ(a->c.state, net_state::racing);
    ASSERT_EQ(b->c.state, net_state::racing);
    EXPECT_TRUE(logged("join 0 rider"));
    EXPECT_TRUE(logged("join 1 rider"));
    EXPECT_TRUE(logged("ready 0"));
    EXPECT_EQ(a->c.start_slot, 0u);
    EXPECT_EQ(b->c.start_slot, 1u);
    EXPECT_TRUE(a->bikes[1]);
    EXPECT_TRUE(b->bikes[0]);
    // Every fourth tic a state each way: about 32 a second.
    int before = a->states;
    run(2);
    // Two seconds at about 32 a second would be 64 states, and the bound leaves a margin of six.
    EXPECT_GE(a->states - before, 58);
    EXPECT_GE(b->states, 58);
    // On the memory network, with no lag set, the client's own ping must stay small.
    EXPECT_LE(a->c.slots[0].ping, 10);
    EXPECT_EQ(a->c.race_id, b->c.race_id);
}

// With fake loss and lag on both clients, the run is longer: 8 s to connect and 20 s to deliver. a
// sends ten chat lines and reports one gate at tic 300.
TEST_F(server_test, chat_and_laps_arrive_once_and_in_order_through_loss_and_lag)
{
    for (rider* r : {a.get(), b.get()}) {
        r->c.fake_loss = 20;
        r->c.fake_lag = 0.1;
    }
    net_connect(a->c, "127.0.0.1:19800");
    net_connect(b->c, "127.0.0.1:19800");
    run(8);
    ASSERT_EQ(a->c.state, net_state::racing);
    ASSERT_EQ(b->c.state, net_state::racing);
    for (int i = 0; i < 10; i++) {
        char text[24];
        snprintf(text, sizeof text, "line %d", i);
        net_send_chat(a->c, text);
    }
    a->gates = 1;
    a->gate_tic = 300;
    run(20);
    // The two join lines lead expected, but only the ten chat lines after them are compared.
    std::vector<std::string> expected = {"rider joined", "rider joined"};
    for (int i = 0; i < 10; i++)
        expected.push_back("rider: line " + std::to_string(i));
    // b joined second: it hears its own join and none before it.
    std::vector<std::string> heard;
    for (const std::string& t : b->chats)
        heard.push_back(t);
    ASSERT_GE(heard.size(), 10u);
    std::vector<std::string> tail(heard.end() - 10, heard.end());
    EXPECT_EQ(tail, std::vector<std::string>(expected.begin() + 2, expected.end()));
    // One crossing only, slot 0 at gate 0: the lap reached b exactly once despite the loss.
    EXPECT_EQ(b->crossings, std::vector<int>({0}));
    EXPECT_TRUE(logged("lap 0 0 300"));
    EXPECT_TRUE(logged("chat 0 line 9"));
}

// A raw socket talks to the server directly. The hello is 21 bytes, all zero except byte 9.
TEST_F(server_test, hello_is_answered_with_the_same_slot_and_refusals_are_clear)
{
    udp_socket x;
    ASSERT_EQ(udp_memory_open(*net, x, {udp_loopback, 0}), 0);
    uint8_t hello[21] = {0};
    hello[9] = 43;
    // Drains every datagram queued for x, until udp_receive returns a negative value.
    auto answers = [&] {
        std::vector<std::vector<uint8_t>> all;
        uint8_t buf[2048];
        udp_address from;
        long n;
        while ((n = udp_receive(x, buf, sizeof buf, from)) >= 0)
            all.emplace_back(buf, buf + n);
        return all;
    };
    ASSERT_EQ(udp_send(x, s.socket.local, hello, sizeof hello), 0);
    ASSERT_EQ(udp_send(x, s.socket.local, hello, sizeof hello), 0);
    server_poll(s, now);
    auto got = answers();
    // The repeated hello is answered again and not dropped.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], got[1]); // the same slot and cookie
    EXPECT_EQ(got[0][0], 2);

    hello[9] = 42;
    ASSERT_EQ(udp_send(x, s.socket.local, hello, sizeof hello), 0);
    // A datagram of 7 bytes gets no answer, so only the answer to the changed hello arrives.
    ASSERT_EQ(udp_send(x, s.socket.local, hello, 7), 0); // short: ignored
    server_poll(s, now);
    got = answers();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 16);
    udp_close(x);

    // The 161st address finds the server full.
    hello[9] = 43;
    // Each socket opened on port 0 is a separate sender address, 161 in all.
    std::vector<udp_socket> many(161);
    for (udp_socket& m : many) {
        ASSERT_EQ(udp_memory_open(*net, m, {udp_loopback, 0}), 0);
        ASSERT_EQ(udp_send(m, s.socket.local, hello, sizeof hello), 0);
    }
    server_poll(s, now);
    uint8_t buf[64];
    udp_address from;
    // The first sender still gets a 13-byte answer, while the last gets only a single byte.
    EXPECT_EQ(udp_receive(many[0], buf, sizeof buf, from), 13);
    EXPECT_EQ(udp_receive(many[160], buf, sizeof buf, from), 1);
    EXPECT_EQ(buf[0], 1);
    for (udp_socket& m : many)
        udp_close(m);
}

TEST_F(server_test, a_wrong_password_is_refused_and_silence_frees_the_slot)
{
    server_stop(s);
    // The options the running server kept, so the address and limits stay the same and only the
    // password changes.
    server_options o = s.o;
    o.password = "secret";
    char error[128];
    ASSERT_TRUE(server_start(s, o, error, sizeof error));
    std::vector<std::string> seen;
    a->c.password_set = true;
    snprintf(a->c.password, sizeof a->c.password, "guess");
    b->c.password_set = true;
    snprintf(b->c.password, sizeof b->c.password, "secret");
    // Static, because a listener is a plain function pointer, and a lambda that captured seen
    // could not convert to one.
    static std::vector<std::string>* shown;
    shown = &seen;
    messages().listener = [](const char* t) { shown->push_back(t); };
    net_connect(a->c, "127.0.0.1:19800");
    net_connect(b->c, "127.0.0.1:19800");
    run(3);
    EXPECT_EQ(a->c.state, net_state::disconnecting);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Bad password"), seen.end());
    // Slot order between a and b is not fixed, so either slot may hold the join.
    EXPECT_TRUE(logged("join 1 locked") || logged("join 0 locked"));
    // b is freed without disconnecting, so the server hears nothing and only its silence can free
    // the slot.
    net_client_free(b->c); // gone without a word
    // Set up again but never connected, so run and TearDown still find a usable client.
    rider_init(*b, net, "b");
    run(16);
    EXPECT_TRUE(logged("leave 1") || logged("leave 0"));
}

} // namespace
