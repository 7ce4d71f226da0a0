/*
 * Runs a server and several clients on one in-memory network with a simulated clock. Each client's
 * game is reduced to callbacks over a tic counter, a gate count and a fixed-pattern bike state.
 * net_rig_start opens the server, connects every rider and ticks until all of them race. Each tic
 * advances the clock by 1/128 s, pumps every rider, and then drains and polls the server. While
 * capturing is set, the datagrams between rider 0 and the server are recorded, and rig_mutate
 * turns those records into altered datagrams.
 */
#include "net/rig.h"

#include <cstring>
#include <iterator>

#include "platform/alloc.h"

namespace {

constexpr double rig_tic = 1.0 / 128;
// Records that would pass this size are dropped, so a capture stops growing at 1 MiB per
// direction.
constexpr size_t capture_limit = 1 << 20; // bytes of captured traffic kept

rig_rider& of(void* u) { return *static_cast<rig_rider*>(u); }

// Points each client callback back at the rider that owns the client. The rider must therefore
// stay where it is after this call.
void rig_links(rig_rider& r)
{
    net_links& l = r.c.links;
    l.user = &r;
    l.track_installed = [](void*, const char*) { return true; };
    // Marks the remote slots' bikes for replayed_bike and reports the client's own track hash as
    // the loaded one, so any track loads.
    l.load_race = [](void* u, const net_client& c, uint8_t hash[20]) {
        for (int s = 0; s < net_slot_count; s++)
            of(u).bikes[s] = c.slots[s].setup == net_slot_setup::remote;
        memcpy(hash, c.track_hash, 20);
        return true;
    };
    l.current_tic = [](void* u) { return of(u).tic; };
    l.set_tic = [](void* u, int32_t t) { of(u).tic = t; };
    // The state is 39 copies of slot plus tic, cut to a byte: slot 2 at tic 300 fills it with 46.
    l.own_state = [](void* u, int slot, uint8_t out[39]) {
        memset(out, uint8_t(slot + of(u).tic), 39);
        return true;
    };
    l.own_gates = [](void* u, int, int& count, int32_t& tic) {
        count = of(u).gates;
        tic = of(u).gate_tic;
        return true;
    };
    l.replayed_bike = [](void* u, int slot) { return of(u).bikes[slot]; };
    l.add_state = [](void* u, int, int32_t, const uint8_t*) { of(u).states++; };
}

void keep(rig_capture& c, const uint8_t* data, size_t length)
{
    // Each record is a 2-byte little-endian length followed by the bytes. A record that would push
    // the total past the limit is skipped whole, not cut.
    if (c.length + 2 + length > capture_limit)
        return;
    if (c.length + 2 + length > c.capacity) {
        // Capacity starts at 64 KiB and doubles until the record fits. At length 65530, a 20-byte
        // datagram needs 65552, so capacity grows to 131072.
        size_t capacity = c.capacity ? c.capacity * 2 : 65536;
        while (capacity < c.length + 2 + length)
            capacity *= 2;
        void* grown = realloc_tracked(c.bytes, capacity);
        if (!grown)
            return;
        c.bytes = static_cast<uint8_t*>(grown);
        c.capacity = capacity;
    }
    c.bytes[c.length] = uint8_t(length);
    c.bytes[c.length + 1] = uint8_t(length >> 8);
    memcpy(c.bytes + c.length + 2, data, length);
    // If the start cannot be recorded, length stays unchanged, so the bytes just written are
    // overwritten by the next record.
    if (!table_push(c.starts, uint32_t(c.length)))
        return;
    c.length += 2 + length;
}

// The server's socket drained by hand, so that what rider 0 sends is seen.
void server_side(net_rig& r)
{
    uint8_t b[net_receive_size + 1];
    udp_address from;
    long n;
    // Stops after net_pump_limit datagrams or when udp_receive returns a negative count.
    for (int i = 0; i < net_pump_limit && (n = udp_receive(r.server.socket, b, net_receive_size, from)) >= 0; i++) {
        // Only rider 0's traffic is kept; it is recognised by its socket's local address.
        if (r.capturing && r.rider_count > 0 && from == r.riders[0].c.socket.local)
            keep(r.to_server, b, size_t(n));
        server_handle(r.server, from, b, size_t(n));
    }
    server_poll(r.server, r.now);
}

void rider_side(net_rig& r, int i)
{
    rig_rider& k = r.riders[i];
    // Drains rider 0's socket before the pump, so each datagram is recorded before the client
    // handles it.
    if (i == 0 && r.capturing) {
        uint8_t b[net_receive_size + 1];
        udp_address from;
        long n;
        while ((n = udp_receive(k.c.socket, b, net_receive_size, from)) >= 0) {
            keep(r.to_client, b, size_t(n));
            net_client_handle(k.c, b, size_t(n));
        }
    }
    net_pump(k.c, r.now);
    // The ride advances only once the client has a server tic.
    if (k.c.server_tic) {
        k.tic++;
        // A gate every three seconds or so, at different moments for each rider.
        if ((k.tic + i * 37) % 384 == 0) {
            k.gates++;
            k.gate_tic = k.tic;
        }
    }
}

} // namespace

void net_rig_rider_tic(net_rig& r, int i) { rider_side(r, i); }
void net_rig_server_tic(net_rig& r) { server_side(r); }

bool net_rig_start(net_rig& r, int riders)
{
    r.net = udp_memory_create();
    r.server.memory = r.net;
    server_options o;
    o.bind = {udp_loopback, net_default_port};
    o.riders = riders;
    o.laps = 1000;
    o.drop_seconds = 1;
    char error[128];
    if (!server_start(r.server, o, error, sizeof error))
        return false;
    // The rider array is raw memory, and each rider is constructed in place before its client is
    // set up.
    r.riders = static_cast<rig_rider*>(alloc_or_die(sizeof(rig_rider) * size_t(riders)));
    for (int i = 0; i < riders; i++) {
        new (&r.riders[i]) rig_rider;
        net_client_init(r.riders[i].c);
        r.riders[i].c.memory = r.net;
        rig_links(r.riders[i]);
        // The server is bound to udp_loopback on the default port, which is where every rider
        // connects.
        net_connect(r.riders[i].c, "127.0.0.1");
    }
    r.rider_count = riders;
    // Gives up after 2560 tics, 20 s of clock. Any riders already created stay in the rig for
    // net_rig_free to release.
    for (int t = 0; t < 128 * 20; t++) {
        net_rig_tic(r);
        bool all = true;
        for (int i = 0; i < riders; i++)
            all = all && r.riders[i].c.state == net_state::racing;
        if (all)
            return true;
    }
    return false;
}

void net_rig_tic(net_rig& r)
{
    r.now += rig_tic;
    for (int i = 0; i < r.rider_count; i++)
        rider_side(r, i);
    server_side(r);
}

void net_rig_free(net_rig& r)
{
    for (int i = 0; i < r.rider_count; i++)
        net_client_free(r.riders[i].c);
    free_tracked(r.riders);
    server_stop(r.server);
    udp_memory_destroy(r.net);
    free_tracked(r.to_client.bytes);
    free_tracked(r.to_server.bytes);
    table_free(r.to_client.starts);
    table_free(r.to_server.starts);
    // Resets everything, including now back to 1 and capturing off.
    r = {};
}

bool rig_capture_at(const rig_capture& c, int n, const uint8_t*& data, size_t& length)
{
    if (n < 0 || size_t(n) >= c.starts.count)
        return false;
    // starts[n] is the offset of the record's length prefix; the data follows 2 bytes later.
    size_t at = c.starts[size_t(n)];
    length = size_t(c.bytes[at]) | size_t(c.bytes[at + 1]) << 8;
    data = c.bytes + at + 2;
    return true;
}

namespace {

// Values that sit on the bounds the handlers check.
constexpr uint32_t interesting[] = {0,     1,     3,      17,     47,         159,        160,        161,
                                    255,   256,   1023,   1024,   1025,       65535,      65536,      0x7fffffff,
                                    0x80000000u, 0xfffffffeu, 0xffffffffu, 5000, 460800, 460801};

} // namespace

size_t rig_mutate(mt19937& m, const rig_capture& corpus, uint8_t* out, size_t capacity)
{
    // Draws modulo n and gives 0 for n = 0, so empty ranges need no guard.
    auto below = [&](uint32_t n) { return n ? mt19937_next(m) % n : 0; };
    size_t n = 0;
    const uint8_t* seed;
    size_t seed_length;
    // With an empty corpus, or one time in four, the datagram is random bytes instead of a mutated
    // capture.
    if (corpus.starts.count == 0 || below(4) == 0 ||
        !rig_capture_at(corpus, int(below(uint32_t(corpus.starts.count))), seed, seed_length)) {
        // Up to 1099 random bytes, clamped to capacity on return.
        n = below(1100);
        for (size_t i = 0; i < n && i < capacity; i++)
            out[i] = uint8_t(mt19937_next(m));
        if (n && below(2))
            out[0] = uint8_t(below(27)); // a type the handlers know, mostly
        return n < capacity ? n : capacity;
    }
    // A seed longer than capacity is cut to capacity.
    n = seed_length < capacity ? seed_length : capacity;
    memcpy(out, seed, n);
    // Applies one to four mutations, each drawn from six kinds.
    for (uint32_t k = 1 + below(4); k > 0; k--) {
        switch (below(6)) {
        case 0:
            if (n)
                out[below(uint32_t(n))] ^= uint8_t(1u << below(8));
            break;
        case 1:
            if (n)
                out[below(uint32_t(n))] = uint8_t(mt19937_next(m));
            break;
        case 2:
            if (n >= 5) {
                // at runs from 1 to n - 4, so the word never touches the type byte and ends inside
                // the datagram. With n = 9, it starts anywhere from 1 to 5.
                size_t at = 1 + below(uint32_t(n - 4));
                uint32_t v = interesting[below(uint32_t(std::size(interesting)))];
                for (int b = 0; b < 4; b++)
                    out[at + size_t(b)] = uint8_t(v >> (8 * b));
            }
            break;
        case 3:
            // Truncates to any length from 0 to n.
            n = below(uint32_t(n + 1));
            break;
        case 4:
            // Appends up to 63 random bytes, stopping at capacity.
            for (uint32_t extra = below(64); extra > 0 && n < capacity; extra--)
                out[n++] = uint8_t(mt19937_next(m));
            break;
        default:
            if (n)
                out[0] = uint8_t(below(27));
            break;
        }
    }
    return n;
}

