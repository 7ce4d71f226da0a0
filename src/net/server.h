// The race server: the other end of net/client.h, on the same wire code. One
// process runs one track; riders join, race, and race again. It keeps per
// client the address, slot, cookie, rider info, state, when it was last
// heard, its newest bike state and its laps, and a reliable channel each way.
//
// Every answer is idempotent, since clients resend their handshake every
// second: the same address gets the same slot back. A race is id n, tic 0
// when its race info is first sent; the gate drops drop_seconds later; who
// joins after that watches until the next race. Chat, laps, erosion and
// script messages are relayed reliably, in the order they arrived.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/reliable.h"
#include "net/wire.h"
#include "platform/udp.h"

struct track;
struct race_state;

constexpr double server_silence_seconds = 15;    // a client not heard this long leaves
constexpr double server_next_race_seconds = 10;  // between the end of a race and the next
constexpr size_t server_file_limit = 16u << 20;   // bytes of one received file
constexpr int server_tic_rate = 128;

struct server_options {
    udp_address bind;             // port 0: any free port
    const char* track = "tracks/practice";
    int laps = 3;
    double minutes = 0;
    int riders = 1;               // the race starts when this many are introduced
    double drop_seconds = 15;
    int erode = 0;                // the erosion setting sent at race start
    const char* password = nullptr;
    const char* knockout = nullptr; // "knockout ..." numbers, or none
    bool no_arcade = false;
    int races = 0;                // stop after this many races; 0 never
    const char* incoming = nullptr; // folder for received files; none: files are denied
};

enum class server_client_state : uint8_t { free, welcomed, introduced, ready };

struct server_kept {      // an erosion message of the race, replayed to late joiners
    uint32_t length;
    uint8_t bytes[net_reliable_data_limit];
};

struct server_client {
    server_client_state state = server_client_state::free;
    udp_address address;
    uint32_t cookie = 0, nonce = 0;
    char info[982] = "";      // the client info text
    char name[64] = "";       // the name line of it
    double last_heard = 0;
    bool in_race = false;     // rides the current race (else watches)
    uint32_t race_id = 0;     // the race it was told of
    bool commands_sent = false; // the race's start commands are queued
    int32_t newest_tic = -1;  // of its newest state
    uint8_t newest_state[39] = {};
    int32_t echo_server_tic = 0; // the server tic its newest state carried
    int32_t ping = 0;         // tics, from that echo
    int32_t gates = 0;        // gate count from its lap reports
    bool finished = false;
    bool restart_vote = false;
    int32_t sent_tic[net_slot_count]; // per other slot: the newest tic sent to this client
    uint32_t erosion_sent = 0; // kept erosion messages already sent
    bool race_over_due = false; // "race_over" is due once the race's erosion is queued
    reliable_out out;
    reliable_in in;
    void* file = nullptr;     // FILE* of a file being received
    size_t file_bytes = 0;
    char file_temp[512] = "";
};

struct race_server {
    server_options o;
    udp_socket socket;
    udp_memory_net* memory = nullptr; // open on this network in place of the system's
    track* t = nullptr;
    race_state* race = nullptr;       // timing of the track, for lap ends
    char hash_hex[41] = "";
    uint8_t hash[20] = {};
    server_client clients[net_slot_count];
    double now = 0;
    uint32_t race_id = 0;         // 0: no race yet
    bool running = false;         // a race is on (its tic counts)
    double race_start = 0;        // clock of tic 0
    int32_t tic = 0;
    int32_t drop_tic = 0;
    int32_t time_limit = 0;       // tics
    double next_race_at = -1;     // clock of the next race after one ended, -1 none
    int races_run = 0;
    bool done = false;            // --races reached: the process may end
    server_kept* kept = nullptr;  // erosion of the race
    uint32_t kept_count = 0, kept_capacity = 0;
    void (*print)(void* user, const char* line) = nullptr; // log lines; stdout in the program
    void* user = nullptr;
    uint64_t datagrams = 0, handled = 0, ignored = 0;
};

// Loads the track and opens the socket. False with a message on stderr-like
// print when either fails.
[[nodiscard]] bool server_start(race_server& s, const server_options& o, char* error, size_t size);
void server_stop(race_server& s);
// One poll: at most 1024 waiting datagrams handled, then the tics up to the
// clock run (states, clocks, resends, timeouts, race ends).
void server_poll(race_server& s, double now);
// One datagram from an address (tests and fuzzing).
void server_handle(race_server& s, const udp_address& from, const uint8_t* data, size_t length);
size_t server_bytes(const race_server& s);
