// The datagram layout shared by the race client and server. Every datagram
// starts with a one-byte type; integers are 32-bit little-endian words with
// no padding (so fields start at odd offsets); texts carry no terminator and
// run to the end of the datagram. Every read is bounded: a read past the end
// gives 0 and sets the reader's sticky overflow flag, and a datagram shorter
// than the fields its handler needs is ignored as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr int net_protocol = 43;        // the hello's protocol number
constexpr int net_server_version = 6;   // the welcome's version
constexpr uint16_t net_default_port = 19800;
constexpr size_t net_receive_size = 1023;  // a received datagram is cut to this
constexpr size_t net_reliable_limit = 480; // bytes of one reliable datagram
constexpr size_t net_reliable_head = 13;   // client's head: type, slot, cookie, sequence
constexpr size_t net_reliable_data_limit = net_reliable_limit - net_reliable_head - 1; // 466 after the payload type
constexpr size_t net_state_entry_size = 47;
constexpr size_t net_states_head = 17;
constexpr int net_states_per_datagram = 21; // the server's limit; 17 + 21 x 47 = 1004 fits the buffer
constexpr int net_slot_count = 160;
constexpr int net_slot_none = 160;
constexpr int net_gate_limit = 65535;   // highest gate index a lap report may carry
constexpr int net_tic_window = 1024;    // a state's tic must lie this close to the server's

enum net_type : uint8_t {
    dgram_hello = 0, dgram_full = 1, dgram_welcome = 2, dgram_client_info = 3, dgram_race_info = 4,
    dgram_track_ack = 5, dgram_rider_info = 6, dgram_bike_ack = 7, dgram_own_info = 8, dgram_ready = 9,
    dgram_clock = 10, dgram_states = 11, dgram_restart_request = 13, dgram_restart = 14,
    dgram_disconnect = 15, dgram_refusal = 16, dgram_reliable = 17, dgram_reliable_ack = 18, dgram_redirect = 25,
};
// Server to client the restart acknowledgement's type is the restart's.
constexpr uint8_t dgram_restart_ack = 14;

enum net_payload : uint8_t {
    net_pay_client_info = 3, net_pay_chat = 19, net_pay_still_here = 20, net_pay_laps = 21,
    net_pay_command = 24, net_pay_erosion = 27, net_pay_alive = 31, net_pay_script = 32,
};

constexpr const char net_still_here_text[] = "Hello server, I'm still here!";
constexpr const char net_alive_text[] = "Roger that!  Still alive!";

struct wire_reader {
    std::span<const uint8_t> data;
    size_t at = 0;
    bool overflowed = false; // sticky: some read ran past the end
};

uint8_t wire_u8(wire_reader& r);
uint32_t wire_u32(wire_reader& r);
inline int32_t wire_i32(wire_reader& r) { return int32_t(wire_u32(r)); }
void wire_bytes(wire_reader& r, uint8_t* out, size_t n);
// The rest of the datagram as a terminated text of at most size - 1 bytes;
// a zero byte ends it early.
void wire_text(wire_reader& r, char* out, size_t size);
inline size_t wire_left(const wire_reader& r) { return r.at < r.data.size() ? r.data.size() - r.at : 0; }

struct wire_writer {
    uint8_t* out;
    size_t capacity;
    size_t length = 0;
    bool overflowed = false; // sticky: some write did not fit
};

void wire_put_u8(wire_writer& w, uint8_t v);
void wire_put_u32(wire_writer& w, uint32_t v);
void wire_put_bytes(wire_writer& w, const void* data, size_t n);
void wire_put_text(wire_writer& w, const char* text); // no terminator

uint32_t wire_get_u32(const uint8_t* p);
void wire_set_u32(uint8_t* p, uint32_t v);
