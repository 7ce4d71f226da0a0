/*
 * Read-only natives that expose race timing to scripts: the running order, each rider's gate
 * crossing tics, the first-lap and normal-lap gate lists, finish and gate-drop times, the seed and
 * the player slot. Race and track state are fetched from script_world_state on every call and may
 * be absent, in which case each getter returns 0 or -1. Times held in tics are converted with
 * seconds_per_tic, except the running-order time, which is returned raw for the prelude to
 * convert. A timing position indexes the gate sequence: first-lap gates, followed by normal-lap
 * gates repeated.
 */
#include "race/timing.h"
#include "race/track.h"
#include "script/script_internal.h"

namespace {

// 128 tics per second, so 256 tics is 2 seconds.
constexpr double seconds_per_tic = 1.0 / 128;

const race_state* race() { return script_world_state().race; }
const timing_gates* gates()
{
    const track* t = script_world_state().t;
    return t ? &t->timing : nullptr;
}

// Running-order entry i, or nullptr outside the order.
const running_order_entry* order_entry(duk_context* ctx)
{
    int64_t i = script_arg_index(ctx, 0);
    const race_state* r = race();
    // The index must be below both script_max_slots and the current order count.
    if (!r || i < 0 || i >= script_max_slots || uint64_t(i) >= r->order.count)
        return nullptr;
    return &r->order[size_t(i)];
}

// The timing of a slot with a rider, or nullptr.
const rider_timing* rider(int64_t slot)
{
    const race_state* r = race();
    // A slot must be within script_max_slots and marked present; an empty slot gives nullptr just
    // like an out-of-range one.
    if (!r || slot < 0 || slot >= script_max_slots || !r->riders[slot].present)
        return nullptr;
    return &r->riders[slot];
}

duk_ret_t get_max_slots(duk_context* ctx) { return script_return_number(ctx, script_max_slots); }

duk_ret_t get_running_count(duk_context* ctx)
{
    return script_return_number(ctx, race() ? double(race()->order.count) : 0);
}

duk_ret_t get_running_order_slot(duk_context* ctx)
{
    const running_order_entry* e = order_entry(ctx);
    return script_return_number(ctx, e ? e->slot : 0);
}

duk_ret_t get_running_order_position(duk_context* ctx)
{
    const running_order_entry* e = order_entry(ctx);
    return script_return_number(ctx, e ? e->position : 0);
}

duk_ret_t get_running_order_time(duk_context* ctx)
{
    const running_order_entry* e = order_entry(ctx);
    return script_return_number(ctx, e ? e->last_tic : 0);
}

duk_ret_t get_seconds_per_tic(duk_context* ctx) { return script_return_number(ctx, seconds_per_tic); }

duk_ret_t get_first_lap_length(duk_context* ctx)
{
    return script_return_number(ctx, gates() ? double(gates()->first_lap.count) : 0);
}

duk_ret_t get_normal_lap_length(duk_context* ctx)
{
    return script_return_number(ctx, gates() ? double(gates()->normal_lap.count) : 0);
}

duk_ret_t get_timing_position(duk_context* ctx)
{
    const rider_timing* r = rider(script_arg_index(ctx, 0));
    return script_return_number(ctx, r ? r->position : -1);
}

duk_ret_t get_timing(duk_context* ctx)
{
    const rider_timing* r = rider(script_arg_index(ctx, 0));
    if (!r)
        return script_return_number(ctx, -1);
    int64_t position = script_arg_index(ctx, 1);
    int32_t tic = -1;
    // An out-of-range position leaves tic at -1, so the result is -1/128 = -0.0078125 seconds
    // rather than -1.
    if (position >= 0 && uint64_t(position) < r->crossing_tics.count)
        tic = r->crossing_tics[size_t(position)];
    return script_return_number(ctx, tic * seconds_per_tic);
}

duk_ret_t gate_from_timing_position(duk_context* ctx)
{
    const timing_gates* g = gates();
    int64_t position = script_arg_index(ctx, 0);
    if (position < 0)
        position = 0;
    // With 3 first-lap gates and 4 normal-lap gates, position 2 reads first_lap[2], position 5
    // reads normal_lap[2], and position 9 reads normal_lap[(9 - 3) % 4] = normal_lap[2] again.
    // With no gates at all, the result is -1.
    int64_t first = g ? int64_t(g->first_lap.count) : 0, normal = g ? int64_t(g->normal_lap.count) : 0;
    if (first + normal == 0)
        return script_return_number(ctx, -1);
    int gate;
    if (position < first)
        gate = g->first_lap[size_t(position)];
    else if (normal == 0)
        gate = g->first_lap[size_t(first - 1)]; // no later laps: the first lap's finish
    else
        gate = g->normal_lap[size_t((position - first) % normal)];
    // Entries at or above pass_only_entry carry that offset; removing it returns the plain gate
    // number.
    return script_return_number(ctx, gate >= pass_only_entry ? gate - pass_only_entry : gate);
}

duk_ret_t get_finish_laps(duk_context* ctx) { return script_return_number(ctx, race() ? race()->extra_laps : 0); }

duk_ret_t get_finish_time(duk_context* ctx)
{
    return script_return_number(ctx, race() ? race()->race_duration * seconds_per_tic : 0);
}

duk_ret_t get_gate_drop_time(duk_context* ctx)
{
    const script_world& w = script_world_state();
    // Before the drop tic has been reached, -1 is returned instead of a time.
    if (w.race_tic < w.drop_tic)
        return script_return_number(ctx, -1);
    return script_return_number(ctx, w.drop_tic * seconds_per_tic);
}

duk_ret_t get_seed(duk_context* ctx) { return script_return_number(ctx, script_host.seed); }

duk_ret_t get_player_slot(duk_context* ctx) { return script_return_number(ctx, script_world_state().player_slot); }

constexpr script_native natives[] = {
    {"get_max_slots", get_max_slots, 0},
    {"get_running_count", get_running_count, 0},
    {"get_running_order_slot", get_running_order_slot, 1},
    {"get_running_order_position", get_running_order_position, 1},
    {"get_running_order_time", get_running_order_time, 1},
    {"get_seconds_per_tic", get_seconds_per_tic, 0},
    {"get_first_lap_length", get_first_lap_length, 0},
    {"get_normal_lap_length", get_normal_lap_length, 0},
    {"get_timing_position", get_timing_position, 1},
    {"get_timing", get_timing, 2},
    {"gate_from_timing_position", gate_from_timing_position, 1},
    {"get_finish_laps", get_finish_laps, 0},
    {"get_finish_time", get_finish_time, 0},
    {"get_gate_drop_time", get_gate_drop_time, 0},
    {"get_seed", get_seed, 0},
    {"get_player_slot", get_player_slot, 0},
};
static_assert(std::size(natives) == 16);

} // namespace

std::span<const script_native> script_race_natives() { return natives; }
