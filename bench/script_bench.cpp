// The track scripts' cost:
// - a plain loop on our Duktape build (interrupt counter and the
//   execution-timeout check compiled in) against the same loop on Debian's
//   packaged library, loaded beside it with dlopen (goal: at most 1.1x);
// - the stock Harbor Arena script's tic and frame handlers in one tic against
//   a ten-bike tic on the same track (goal: at most 0.05x);
// - ks.get_elevation against the emptiest native, ks.get_max_slots (goal: at
//   most 3x).
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "autopilot/pilots.h"
#include "bike/ground_effects.h"
#include "bike/world.h"
#include "content/data_roots.h"
#include "content/file_index.h"
#include "race/riders.h"
#include "race/track.h"
#include "script/script.h"

#include <duktape.h>

namespace {

// The script's value is the final s; the modulo keeps s below 1000003, so the sum stays a small
// integer across all 2,000,000 turns (i = 1 gives s = 3, i = 2 gives s = 9).
constexpr const char* plain_loop = "var s = 0; for (var i = 0; i < 2000000; i++) { s = (s + i * 3) % 1000003; } s";

// The heap is made once, outside the timed loop, so each iteration times only compiling and
// running the string; the result is popped every time so the value stack does not grow.
void loop_ours(benchmark::State& state)
{
    duk_context* ctx = duk_create_heap_default();
    for (auto _ : state) {
        if (duk_peval_string(ctx, plain_loop) != 0)
            abort();
        // Reading the result through DoNotOptimize keeps the evaluation's value in use.
        benchmark::DoNotOptimize(duk_get_number(ctx, -1));
        duk_pop(ctx);
    }
    duk_destroy_heap(ctx);
}
BENCHMARK(loop_ours)->Unit(benchmark::kMillisecond);

// The packaged library's own symbols, kept apart from ours.
struct packaged {
    void* library = nullptr;
    duk_context* (*create)(duk_alloc_function, duk_realloc_function, duk_free_function, void*,
                           duk_fatal_function) = nullptr;
    duk_int_t (*eval)(duk_context*, const char*, duk_size_t, duk_uint_t) = nullptr;
    void (*pop)(duk_context*) = nullptr;
    void (*destroy)(duk_context*) = nullptr;
};

void loop_packaged(benchmark::State& state)
{
    packaged p;
    // RTLD_DEEPBIND makes the loaded library resolve its own symbols first, and RTLD_LOCAL keeps
    // them out of the global scope, so its calls do not land in the Duktape built into this
    // binary.
    p.library = dlopen("libduktape.so", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!p.library) {
        state.SkipWithError("no packaged libduktape.so");
        return;
    }
    p.create = reinterpret_cast<decltype(p.create)>(dlsym(p.library, "duk_create_heap"));
    p.eval = reinterpret_cast<decltype(p.eval)>(dlsym(p.library, "duk_eval_raw"));
    p.pop = reinterpret_cast<decltype(p.pop)>(dlsym(p.library, "duk_pop"));
    p.destroy = reinterpret_cast<decltype(p.destroy)>(dlsym(p.library, "duk_destroy_heap"));
    // A library found without one of these four entry points aborts the run rather than skipping
    // it.
    if (!p.create || !p.eval || !p.pop || !p.destroy)
        abort();
    // Null for all five arguments gives Duktape's default allocators and fatal handler, the same
    // heap duk_create_heap_default makes in loop_ours.
    duk_context* ctx = p.create(nullptr, nullptr, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        // duk_peval_string, spelled out against the library's entry point.
        if (p.eval(ctx, plain_loop, 0,
                   0 /*args*/ | DUK_COMPILE_EVAL | DUK_COMPILE_NOSOURCE | DUK_COMPILE_STRLEN | DUK_COMPILE_SAFE |
                       DUK_COMPILE_NOFILENAME) != 0)
            abort();
        p.pop(ctx);
    }
    p.destroy(ctx);
    dlclose(p.library);
}
BENCHMARK(loop_packaged)->Unit(benchmark::kMillisecond);

// Harbor Arena with ten robots and its script, in the game's tic order.
struct arena_race {
    std::unique_ptr<physics_world> w = std::make_unique<physics_world>();
    std::unique_ptr<track> t = std::make_unique<track>();
    std::unique_ptr<race_state> race = std::make_unique<race_state>();
    std::unique_ptr<pilots> p = std::make_unique<pilots>();

    // The order matters: data roots are reset before the file index is built, robots are planned
    // before the track load that places them, and the script world points at the track before the
    // script loads. The race then runs until race_tic is 1,280 past the drop tic, so timing starts
    // mid-race.
    arena_race()
    {
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", "/nonexistent", 1);
        data_roots_free();
        (void)file_index_build();
        if (!physics_world_create(*w))
            abort();
        pilots_begin_load(*p, 1, false, 0);
        // Static, so the plans outlive the constructor and the request that points at them.
        static rider_plan plans[10];
        for (int k = 0; k < 10; k++)
            plans[k] = pilots_plan_robot(*p, k, 2);
        track_load_request request;
        request.extra_laps = 5;
        request.practice = false;
        request.world = w.get();
        request.riders = plans;
        request.rider_count = 10;
        if (!track_load(*t, *race, "tracks/harbor_arena", request, p->random))
            abort();
        pilots_start(*p, *t, *race, *w);
        script_world& s = script_world_state();
        s.t = t.get();
        s.race = race.get();
        s.world = w.get();
        s.drop_tic = race->drop_tic;
        if (!script_load("@tracks/harbor_arena/frills.js"))
            abort();
        while (w->race_tic < race->drop_tic + 10 * 128)
            tic();
    }
    // The script goes first and its world state is cleared, so nothing still points at the track
    // and world freed below.
    ~arena_race()
    {
        script_unload();
        script_world_state() = script_world{};
        pilots_free(*p);
        race_free_bikes(*w);
        race_release_world(*w);
        track_unload(*t);
        race_free(*race);
        physics_world_destroy(*w);
    }
    void tic()
    {
        bikes_world_contacts(*w);
        bikes_ground_effects(*w);
        physics_world_step(*w);
        bikes_after_step(*w);
        pilots_drive(*p);
        bikes_update(*w);
        w->race_tic++;
        pilots_after_bikes(*p);
        bikes_roost_fly(*w);
    }
    void handlers()
    {
        // The script sees the race tic that tic() has just advanced.
        script_world_state().race_tic = w->race_tic;
        script_tic();
        script_frame();
    }
};

void arena_ten_bike_tic(benchmark::State& state)
{
    // Each benchmark builds its own race outside the timed loop, so loading is never timed.
    arena_race r;
    for (auto _ : state)
        r.tic();
}
BENCHMARK(arena_ten_bike_tic)->Unit(benchmark::kMicrosecond)->Iterations(1280);

void arena_script_handlers(benchmark::State& state)
{
    arena_race r;
    for (auto _ : state) {
        // The race still advances between handler calls, but only the handlers count toward the
        // time.
        state.PauseTiming();
        r.tic();
        state.ResumeTiming();
        r.handlers();
    }
    // Errors in the handlers are reported as a skipped run after timing, not an abort.
    if (script_statistics().errors != 0)
        state.SkipWithError("the stock script failed");
}
BENCHMARK(arena_script_handlers)->Unit(benchmark::kMicrosecond)->Iterations(1280);

// 100,000 calls of a native from a script loop, per call.
void native_calls(benchmark::State& state, const char* loop)
{
    arena_race r;
    for (auto _ : state) {
        char out[64];
        if (!script_eval(loop, out, sizeof out))
            abort();
    }
    // Counting 100,000 items per iteration reports the rate per native call.
    state.SetItemsProcessed(state.iterations() * 100000);
}
void native_get_elevation(benchmark::State& state)
{
    native_calls(state, "for (var i = 0, s = 0; i < 100000; i++) s += ks.get_elevation(i % 400 + 50, 200); s");
}
void native_empty(benchmark::State& state)
{
    // Same loop and arguments as native_get_elevation, so the difference between the two is the
    // native's own work.
    native_calls(state, "for (var i = 0, s = 0; i < 100000; i++) s += ks.get_max_slots(i % 400 + 50, 200); s");
}
BENCHMARK(native_get_elevation)->Unit(benchmark::kMillisecond);
BENCHMARK(native_empty)->Unit(benchmark::kMillisecond);

} // namespace
