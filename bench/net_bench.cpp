// The network's share of a tic, against a 40-bike tic on flat ground (the
// baseline measured in the same run): the client's pump with 39 remote
// riders sending their states, the server's tic with 40 riders connected,
// and a million hostile datagrams handled by the server and by the client.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "bike/bike.h"
#include "bike/world.h"
#include "content/data_roots.h"
#include "net/rig.h"
#include "platform/messages.h"

namespace {

constexpr int riders = 40;

void quiet(const char*) {}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// 40 bikes at rest on flat ground, riding the tic the game runs.
void forty_bike_tic(benchmark::State& state)
{
    setenv("KS_HOME", KS_GAME_DIR, 1);
    setenv("XDG_DATA_HOME", "/nonexistent", 1);
    data_roots_free();
    terrain ground;
    auto w = std::make_unique<physics_world>();
    if (!terrain_create(ground, 8, 1) || !physics_world_create(*w))
        abort();
    surface_fallback(ground.surfaces[0]);
    ground.tile_count = 1;
    w->drop_tic = -tic_rate;
    w->ground = &ground;
    for (int i = 0; i < riders; i++) {
        bike* b = bike_find_and_create(*w, "yz250f(2017)", i, "");
        if (!b || !bike_place_at_gate(*b, 40 + 12 * (i % 16), 250 + 24 * (i / 16), 0, rider_role::local))
            abort();
    }
    for (int i = 0; i < tic_rate; i++)
        bikes_tic(*w);
    for (auto _ : state)
        bikes_tic(*w);
    physics_world_destroy(*w);
    shape_cache_free();
    terrain_destroy(ground);
}
BENCHMARK(forty_bike_tic)->Unit(benchmark::kMicrosecond);

net_rig& race_of_forty()
{
    static net_rig r;
    static bool started = false;
    if (!started) {
        messages().listener = quiet;
        if (!net_rig_start(r, riders))
            abort();
        for (int t = 0; t < 128; t++)
            net_rig_tic(r);
        started = true;
    }
    return r;
}

// Rider 0's pump alone, while the other 39 and the server run around it.
void client_pump_39_remote(benchmark::State& state)
{
    net_rig& r = race_of_forty();
    uint64_t before = r.riders[0].states;
    for (auto _ : state) {
        r.now += 1.0 / 128;
        for (int i = 1; i < riders; i++)
            net_rig_rider_tic(r, i);
        net_rig_server_tic(r);
        auto t = std::chrono::steady_clock::now();
        net_rig_rider_tic(r, 0);
        state.SetIterationTime(seconds_since(t));
    }
    state.counters["remote_states_per_tic"] =
        double(r.riders[0].states - before) / double(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(client_pump_39_remote)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The server's datagrams and poll for one tic of 40 riders.
void server_tic_40_clients(benchmark::State& state)
{
    net_rig& r = race_of_forty();
    for (auto _ : state) {
        r.now += 1.0 / 128;
        for (int i = 0; i < riders; i++)
            net_rig_rider_tic(r, i);
        auto t = std::chrono::steady_clock::now();
        net_rig_server_tic(r);
        state.SetIterationTime(seconds_since(t));
    }
}
BENCHMARK(server_tic_40_clients)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A million hostile datagrams grown from real traffic, the handling alone timed.
void hostile_million(benchmark::State& state)
{
    bool server = state.range(0) == 1;
    messages().listener = quiet;
    for (auto _ : state) {
        net_rig r;
        if (!net_rig_start(r, 3))
            abort();
        r.capturing = true;
        for (int t = 0; t < 128 * 4; t++)
            net_rig_tic(r);
        r.capturing = false;
        mt19937 m;
        mt19937_seed(m, 1);
        uint8_t d[net_receive_size + 64];
        double handling = 0;
        for (int block = 0; block < 1000000 / 1000; block++) {
            auto t = std::chrono::steady_clock::now();
            for (int i = 0; i < 1000; i++) {
                size_t n = rig_mutate(m, server ? r.to_server : r.to_client, d, sizeof d);
                if (server)
                    server_handle(r.server, r.riders[0].c.socket.local, d, n);
                else
                    net_client_handle(r.riders[0].c, d, n);
            }
            handling += seconds_since(t);
            net_rig_tic(r); // the queues the datagrams filled drain as in a race
            if (!net_connected(r.riders[0].c) && !r.riders[0].c.pending[0])
                net_connect(r.riders[0].c, "127.0.0.1");
        }
        state.SetIterationTime(handling);
        net_rig_free(r);
    }
}
BENCHMARK(hostile_million)->Arg(0)->Arg(1)->ArgNames({"server"})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
