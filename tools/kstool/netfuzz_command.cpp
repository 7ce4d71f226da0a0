// kstool netfuzz: hostile datagrams against the race client or server, in
// memory. The datagrams are random bytes or real traffic of a small race
// (captured first) with a few mutations each; a race of three riders goes on
// around them, so that reliable queues, states and resends stay busy.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kstool/kstool.h"
#include "net/rig.h"
#include "platform/messages.h"
#include "util/mt19937.h"

namespace {

constexpr int rig_riders = 3;
constexpr int capture_tics = 128 * 8;
constexpr int datagrams_per_tic = 64;

void quiet(const char*) {}

// Values that sit on the bounds the handlers check.
constexpr uint32_t interesting[] = {0,     1,     3,      17,     47,         159,        160,        161,
                                    255,   256,   1023,   1024,   1025,       65535,      65536,      0x7fffffff,
                                    0x80000000u, 0xfffffffeu, 0xffffffffu, 5000, 460800, 460801};

size_t mutate(mt19937& m, const rig_capture& corpus, uint8_t* out, size_t capacity)
{
    auto below = [&](uint32_t n) { return n ? mt19937_next(m) % n : 0; };
    size_t n = 0;
    const uint8_t* seed;
    size_t seed_length;
    if (corpus.starts.count == 0 || below(4) == 0 ||
        !rig_capture_at(corpus, int(below(uint32_t(corpus.starts.count))), seed, seed_length)) {
        n = below(1100);
        for (size_t i = 0; i < n && i < capacity; i++)
            out[i] = uint8_t(mt19937_next(m));
        if (n && below(2))
            out[0] = uint8_t(below(27)); // a type the handlers know, mostly
        return n < capacity ? n : capacity;
    }
    n = seed_length < capacity ? seed_length : capacity;
    memcpy(out, seed, n);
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
                size_t at = 1 + below(uint32_t(n - 4));
                uint32_t v = interesting[below(uint32_t(std::size(interesting)))];
                for (int b = 0; b < 4; b++)
                    out[at + size_t(b)] = uint8_t(v >> (8 * b));
            }
            break;
        case 3:
            n = below(uint32_t(n + 1));
            break;
        case 4:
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

int run_netfuzz(int argc, char** argv)
{
    int side = -1; // 0 client, 1 server
    long count = -1;
    unsigned long seed = 1;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--client") == 0 || strcmp(argv[i], "--server") == 0) {
            side = argv[i][2] == 's';
        } else if (strcmp(argv[i], "--datagrams") == 0 && i + 1 < argc) {
            char* end;
            count = strtol(argv[++i], &end, 10);
            if (*end || count < 0)
                return kstool_fail(kstool_netfuzz, "bad datagram count '%s'", argv[i]);
        } else if (strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            char* end;
            seed = strtoul(argv[++i], &end, 10);
            if (*end)
                return kstool_fail(kstool_netfuzz, "bad seed '%s'", argv[i]);
        } else {
            return kstool_fail(kstool_netfuzz, "unknown argument '%s'", argv[i]);
        }
    }
    if (side < 0 || count < 0)
        return kstool_fail(kstool_netfuzz, "usage: %s", kstool_netfuzz.usage);
    messages().listener = quiet;
    static net_rig r;
    if (!net_rig_start(r, rig_riders)) {
        net_rig_free(r);
        return kstool_fail(kstool_netfuzz, "the in-memory race did not start");
    }
    // Real traffic first: chat, laps and states of a few seconds of racing.
    r.capturing = true;
    for (int t = 0; t < capture_tics; t++) {
        if (t % 100 == 0)
            for (int i = 0; i < rig_riders; i++)
                net_send_chat(r.riders[i].c, "hello there");
        net_rig_tic(r);
    }
    r.capturing = false;
    net_client& target = r.riders[0].c;
    auto held = [&] {
        return (side ? server_bytes(r.server) : net_client_bytes(target)) + udp_memory_queued_bytes(*r.net);
    };
    size_t idle = held(), peak = idle;
    uint64_t handled0 = side ? r.server.handled : target.handled, ignored0 = side ? r.server.ignored : target.ignored;
    mt19937 m;
    mt19937_seed(m, uint32_t(seed));
    const rig_capture& corpus = side ? r.to_server : r.to_client;
    uint8_t d[net_receive_size + 64];
    for (long i = 0; i < count; i++) {
        size_t n = mutate(m, corpus, d, sizeof d);
        if (side) {
            udp_address from = target.socket.local;
            if (mt19937_next(m) % 16 == 0)
                from = {mt19937_next(m), uint16_t(mt19937_next(m))};
            server_handle(r.server, from, d, n);
        } else {
            net_client_handle(target, d, n);
            if (!net_connected(target) && !target.pending[0])
                net_connect(target, "127.0.0.1");
        }
        if ((i + 1) % datagrams_per_tic == 0) {
            net_rig_tic(r);
            size_t now = held();
            peak = now > peak ? now : peak;
            if ((i + 1) % 65536 == 0)
                kstool_progress("netfuzz %ld of %ld", i + 1, count);
        }
    }
    kstool_progress_end();
    size_t now = held();
    peak = now > peak ? now : peak;
    uint64_t handled = (side ? r.server.handled : target.handled) - handled0;
    uint64_t ignored = (side ? r.server.ignored : target.ignored) - ignored0;
    printf("datagrams %ld handled %llu ignored %llu peak_bytes %zu\n", count, (unsigned long long)handled,
           (unsigned long long)ignored, peak - idle);
    net_rig_free(r);
    messages().listener = nullptr;
    return 0;
}

} // namespace

const kstool_command kstool_netfuzz = {
    "netfuzz", "kstool netfuzz --client|--server --datagrams N --seed S",
    "Feeds N hostile datagrams to the race client or the race server, in memory,\n"
    "while a race of three riders goes on around it: random bytes, and real\n"
    "traffic of that race (captured first) with a few mutations each. Prints\n"
    "\"datagrams N handled H ignored I peak_bytes B\": H and I count what the\n"
    "handlers took and turned away (the rest failed a check on the way), B the\n"
    "most bytes the connection held above what it held when the feeding began.\n",
    run_netfuzz};
