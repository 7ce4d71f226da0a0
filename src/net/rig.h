// A race on the in-memory network without a game: a server and riders whose
// "game" is a counter of tics and a fixed bike state. What the fuzzers, the
// netfuzz command and the benchmarks drive, and where they capture real
// traffic to grow hostile datagrams from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/client.h"
#include "net/server.h"
#include "util/mt19937.h"
#include "util/table.h"

constexpr int rig_rider_limit = 40;

struct rig_rider {
    net_client c;
    int32_t tic = 0;
    int gates = 0;
    int32_t gate_tic = 0;
    bool bikes[net_slot_count] = {};
    uint64_t states = 0; // remote states taken
};

struct rig_capture {
    uint8_t* bytes = nullptr; // datagrams one after another, each after a 2-byte length
    size_t length = 0, capacity = 0;
    table<uint32_t> starts;   // where each datagram's length begins
};

struct net_rig {
    udp_memory_net* net = nullptr;
    race_server server;
    rig_rider* riders = nullptr;
    int rider_count = 0;
    double now = 1;
    rig_capture to_client;  // what the server sent rider 0
    rig_capture to_server;  // what rider 0 sent the server
    bool capturing = false;
};

// A server and `riders` riders on a fresh network, run until every rider races.
[[nodiscard]] bool net_rig_start(net_rig& r, int riders);
void net_rig_free(net_rig& r);
// One tic of everyone: riders pump (and ride on, a gate every few seconds),
// the server polls.
void net_rig_tic(net_rig& r);
// The parts of a tic, for those who time one side alone: rider i's pump
// (time already advanced), and the server's datagrams and poll.
void net_rig_rider_tic(net_rig& r, int i);
void net_rig_server_tic(net_rig& r);
// A hostile datagram into out: random bytes, or a captured datagram with a
// few mutations (bits, bytes, words set to the bounds handlers check, cuts,
// tails, types). Returns its length.
size_t rig_mutate(mt19937& m, const rig_capture& corpus, uint8_t* out, size_t capacity);
// The n-th captured datagram, or false past the end.
bool rig_capture_at(const rig_capture& c, int n, const uint8_t*& data, size_t& length);
