// Datagram transport: IPv4 UDP over POSIX sockets, and an in-memory network
// of the same shape for tests, fuzzing and benchmarks. Both sit behind one
// small table of functions, so the race client and server never know which
// one carries their datagrams.
#pragma once

#include <cstddef>
#include <cstdint>

struct udp_address {
    uint32_t ip = 0;   // host byte order; 127.0.0.1 is 0x7f000001
    uint16_t port = 0; // host byte order
};
inline bool operator==(const udp_address& a, const udp_address& b) { return a.ip == b.ip && a.port == b.port; }

constexpr uint32_t udp_loopback = 0x7f000001;

struct udp_ops {
    // 0, or the errno of the failure.
    int (*send)(void* impl, const udp_address& to, const uint8_t* data, size_t length);
    // The length of the next waiting datagram (cut to capacity), -1 when none waits.
    long (*receive)(void* impl, uint8_t* buffer, size_t capacity, udp_address& from);
    void (*close)(void* impl);
};

// An open endpoint; ops is null when closed.
struct udp_socket {
    const udp_ops* ops = nullptr;
    void* impl = nullptr;
    udp_address local; // the address it is bound to
};

inline bool udp_is_open(const udp_socket& s) { return s.ops != nullptr; }
int udp_send(udp_socket& s, const udp_address& to, const uint8_t* data, size_t length);
long udp_receive(udp_socket& s, uint8_t* buffer, size_t capacity, udp_address& from);
void udp_close(udp_socket& s);

// A non-blocking IPv4 socket bound to the address (port 0: any free port).
// 0, or the errno of the failure.
int udp_open(udp_socket& s, const udp_address& bind_to);

// The first IPv4 address of a host name or dotted quad; false when none.
[[nodiscard]] bool udp_resolve(const char* host, uint32_t& ip);
// "a.b.c.d:port".
void udp_address_text(const udp_address& a, char* out, size_t size);

// An errno as its constant's name ("ECONNRESET"), or "%d" when unnamed.
void udp_error_name(int error, char* out, size_t size);

// The in-memory network: endpoints by address, each with a queue of datagrams
// waiting for it. Sending to an address nobody holds loses the datagram, as
// UDP would.
struct udp_memory_net;
udp_memory_net* udp_memory_create();
void udp_memory_destroy(udp_memory_net* n);
// Opens an endpoint of the network at the address (port 0: the next free port).
int udp_memory_open(udp_memory_net& n, udp_socket& s, const udp_address& bind_to);
// Bytes of the datagrams waiting in the network's queues.
size_t udp_memory_queued_bytes(const udp_memory_net& n);
