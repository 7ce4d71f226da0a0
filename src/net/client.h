// The race client: one connection to a race server over UDP. It introduces
// itself, learns the race (track, time limit, laps, drop tic, the other
// riders), has the game load it, and then every fourth tic sends the own
// bike's snapshot and takes the others'. Chat, lap reports, erosion,
// commands and file parts travel on the reliable channel (net/reliable.h).
//
// There is no thread: net_pump runs once per tic from the main loop. What
// the connection does to the game (loading the race, posing remote riders,
// laps, erosion, messages) goes through the links, which the game fills.
//
// Connection states and what each sends every second:
//   0 contacting: hello            3 introduced: client info
//   5 track known: track ack       7 receiving riders: bike ack
//   9 race loaded: ready           11 racing: per-tic duties only
//   14 restarting: restart ack     15 disconnecting: disconnect
#pragma once

#include <cstddef>
#include <cstdint>

#include "bike/world.h"
#include "net/reliable.h"
#include "net/wire.h"
#include "platform/udp.h"
#include "util/mt19937.h"

struct content_file;

constexpr int32_t knockout_limit = 460800; // tics of extra crash time at most (an hour)
constexpr int net_server_name_size = 128;   // 127 characters
constexpr double net_redirect_delay = 10;   // seconds
constexpr int net_pump_limit = 1024;        // datagrams taken in one pump
constexpr int net_fake_queue_size = 1024;

enum class net_state : int32_t {
    contacting = 0, introduced = 3, track_known = 5, receiving_riders = 7, race_loaded = 9, racing = 11,
    restarting = 14, disconnecting = 15,
};

enum class net_slot_setup : uint8_t { empty = 0, own = 1, remote = 5 };

// A rider as the server describes it; the texts are interned.
struct net_rider_info {
    const char* bike = "";
    const char* skin[4] = {"", "", "", ""}; // gear, graphics, wheels, helmet
    char number[4] = "";
    const char* name = "";
};

struct net_slot {
    net_slot_setup setup = net_slot_setup::empty;
    net_rider_info info;
    int32_t newest_tic = -1; // of the newest state received, -1 none
    int32_t ping = 0;        // tics
};

struct net_client;

// What the connection asks of the game. Every pointer may be left null,
// except where said.
struct net_links {
    void* user = nullptr;
    bool (*track_installed)(void* user, const char* folder) = nullptr; // required
    // Loads the race the record describes (track folder, time limit, laps,
    // drop tic, riders of its slots, own start slot) and gives the loaded
    // track's fingerprint. False when it cannot be loaded.
    bool (*load_race)(void* user, const net_client& c, uint8_t hash[20]) = nullptr;
    // The per-race tables of the game: every state history emptied.
    void (*race_reset)(void* user) = nullptr;
    int32_t (*current_tic)(void* user) = nullptr; // required
    void (*set_tic)(void* user, int32_t tic) = nullptr;
    // The own bike's snapshot; false when the slot has no bike.
    bool (*own_state)(void* user, int slot, uint8_t out[39]) = nullptr;
    // The own bike's gate count and the tic it passed its last gate.
    bool (*own_gates)(void* user, int slot, int& count, int32_t& tic) = nullptr;
    // The slot holds a bike posed from states.
    bool (*replayed_bike)(void* user, int slot) = nullptr;
    void (*add_state)(void* user, int slot, int32_t tic, const uint8_t state[39]) = nullptr;
    // A lap report's crossing: the rider passed gate index `gate` at tic.
    void (*crossing)(void* user, int slot, int gate, int32_t tic) = nullptr;
    void (*crossings_done)(void* user) = nullptr; // the results written anew
    // Erosion from the server: applied when `apply` (the race matches), and
    // recorded in the demo.
    void (*erosion)(void* user, const uint8_t* data, size_t length, bool apply) = nullptr;
    void (*erode_setting)(void* user, int setting) = nullptr; // also recorded
    void (*chat)(void* user, const char* text) = nullptr;     // shown and recorded
    void (*script_message)(void* user, const char* text) = nullptr;
    void (*no_arcade)(void* user) = nullptr;
    // The client info text (bike, skins, number, name) into out.
    void (*client_info)(void* user, char* out, size_t size) = nullptr;
    bool (*picker_open)(void* user) = nullptr;
    // A text command the client does not act on (tools listen for their server's own).
    void (*other_command)(void* user, const char* text) = nullptr;
};

struct net_fake_datagram {
    double arrival;
    uint16_t length;
    uint8_t bytes[net_receive_size];
};

struct net_client {
    net_links links;
    udp_socket socket;
    udp_memory_net* memory = nullptr; // open sockets here in place of the system's (tests)
    udp_address server;
    char pending[net_server_name_size] = ""; // a server to connect to at the next pump
    uint32_t my_slot = net_slot_none;
    uint32_t cookie = 0;
    uint32_t nonce = 0;
    uint32_t race_id = 0;
    net_state state = net_state::contacting;
    double last_send = 0;     // run clock of the last handshake datagram
    double now = 0;           // run clock of this pump
    int32_t time_limit = 0, laps = 0, drop_tic = 0;
    uint8_t track_hash[20] = {};
    const char* track_folder = ""; // interned
    uint32_t start_slot = net_slot_none;
    uint32_t last_rider_info = net_slot_none;
    net_slot slots[net_slot_count];
    int32_t server_tic = 0, tic_estimate = 0;
    int32_t reported_gates = 0;
    double still_here_at = 0;
    reliable_out out;
    reliable_in in;
    char redirect[net_server_name_size] = "";
    double redirect_at = 0; // 0: none pending
    bool redirect_due = false;
    float off_course_bias = 10, off_course_scale = 1.5f;
    int32_t knockout[knockout_entries] = {}; // survives resets
    bool no_arcade = false;
    bool setup_changed = false;
    bool password_set = false;
    char password[1024] = ""; // as --password takes it
    bool stock_physics = true; // the collision shapes are the shipped ones
    // file transfer
    content_file* file = nullptr;
    bool file_ready = false;
    double file_next = 0;
    char file_name[1024] = "";
    // fake lag (seconds) and loss (percent) of received datagrams, on their
    // own random stream so that the robots' numbers stay reproducible
    double fake_lag = 0;
    int fake_loss = 0;
    mt19937 fake_random;
    net_fake_datagram* fake_queue = nullptr; // net_fake_queue_size entries once used
    int fake_first = 0, fake_count = 0;
    // counters for tools and tests
    uint64_t datagrams = 0, handled = 0, ignored = 0;
};

void net_client_init(net_client& c);
void net_client_free(net_client& c); // closes and frees everything

// Starts a connection: the name is connected to at the next pump. A leading
// "kessrun:" is removed.
void net_connect(net_client& c, const char* server_name);
// Once per tic: every waiting datagram handled, then the duties of the state.
void net_pump(net_client& c, double now);
void net_disconnect(net_client& c);
void net_request_restart(net_client& c);
void net_reset(net_client& c);
// Sends one disconnect datagram, then resets (shutdown).
void net_shutdown(net_client& c);
[[nodiscard]] bool net_connected(const net_client& c);
bool net_send_reliable(net_client& c, uint8_t payload_type, const uint8_t* data, size_t length);
void net_send_erosion(net_client& c, const uint8_t* data, size_t length);
void net_send_chat(net_client& c, const char* text);
void net_send_script_message(net_client& c, const char* text);
void net_send_file(net_client& c, const char* name);

// Handles one received datagram as the pump does (tests and fuzzing).
void net_client_handle(net_client& c, const uint8_t* data, size_t length);
// "host[:port]" into an address; false when the host does not resolve.
[[nodiscard]] bool net_resolve(const char* name, udp_address& out);
// The rider info text "bike|gear|graphics|wheels|helmet\nnumber\nname".
void net_parse_rider_info(const char* text, net_rider_info& out);
// A knockout command's numbers into the table.
void net_parse_knockout(const char* numbers, int32_t table[knockout_entries]);
size_t net_client_bytes(const net_client& c); // heap held by the connection
