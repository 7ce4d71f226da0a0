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

namespace {

constexpr int rig_riders = 3;
// Tics run during capture (1024); every datagram in the corpus comes from this stretch of the
// race.
constexpr int capture_tics = 128 * 8;
// One rig tic follows each 64 datagrams. For example, 1000 datagrams give 15 tics inside the loop,
// and the remaining 40 datagrams get no tic.
constexpr int datagrams_per_tic = 64;

// A listener that discards each message, so the handlers' complaints do not flood the output; it
// is removed again before returning.
void quiet(const char*) {}

int run_netfuzz(int argc, char** argv)
{
    int side = -1; // 0 client, 1 server
    long count = -1;
    unsigned long seed = 1;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--client") == 0 || strcmp(argv[i], "--server") == 0) {
            // Only these two spellings reach here, and their third character tells them apart:
            // "--server" gives 1 and "--client" gives 0.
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
    // Both a side and a datagram count are required; the seed defaults to 1.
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
        // Bytes held by the fed side plus bytes waiting in the in-memory network.
        return (side ? server_bytes(r.server) : net_client_bytes(target)) + udp_memory_queued_bytes(*r.net);
    };
    // The baseline is taken after capture, so peak_bytes reports only growth caused by the
    // feeding. Because peak starts at idle, peak - idle never wraps.
    size_t idle = held(), peak = idle;
    // Counter baselines, so the printed handled and ignored counts cover only the fed datagrams
    // and not the capture.
    uint64_t handled0 = side ? r.server.handled : target.handled, ignored0 = side ? r.server.ignored : target.ignored;
    mt19937 m;
    mt19937_seed(m, uint32_t(seed));
    // Mutations start from traffic captured toward the side being fed.
    const rig_capture& corpus = side ? r.to_server : r.to_client;
    uint8_t d[net_receive_size + 64];
    for (long i = 0; i < count; i++) {
        size_t n = rig_mutate(m, corpus, d, sizeof d);
        if (side) {
            // Most datagrams to the server appear to come from rider 0's own address; one in 16
            // comes from a random address and port.
            udp_address from = target.socket.local;
            if (mt19937_next(m) % 16 == 0)
                from = {mt19937_next(m), uint16_t(mt19937_next(m))};
            server_handle(r.server, from, d, n);
        } else {
            net_client_handle(target, d, n);
            // Reconnects whenever the client is neither connected nor has a connection pending, so
            // it keeps processing handshakes instead of sitting idle after being dropped.
            if (!net_connected(target) && !target.pending[0])
                net_connect(target, "127.0.0.1");
        }
        if ((i + 1) % datagrams_per_tic == 0) {
            net_rig_tic(r);
            size_t now = held();
            peak = now > peak ? now : peak;
            // Checked only at tic boundaries; 65536 is a multiple of 64, so each report lands on
            // one.
            if ((i + 1) % 65536 == 0)
                kstool_progress("netfuzz %ld of %ld", i + 1, count);
        }
    }
    kstool_progress_end();
    // One last sample covers the bytes left by a final partial group of datagrams that got no tic.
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
