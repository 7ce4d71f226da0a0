/*
 * Reads script-call arguments so that natives get bounded, NaN-free numbers and never a null text,
 * whatever a script passes. Also writes numbers into array arguments, pushes return values, and
 * maps a slot number to its bike through the world state.
 */
#include <cmath>

#include "bike/world.h"
#include "script/script_internal.h"

namespace {

constexpr double number_bound = 1e30;          // fits a float; far beyond any world coordinate
constexpr double index_bound = 1099511627776.0; // 2^40

double clamp_number(double v)
{
    if (std::isnan(v))
        return 0;
    // For example, Infinity reads as 1e30 and -Infinity as -1e30.
    return v < -number_bound ? -number_bound : v > number_bound ? number_bound : v;
}

} // namespace

double script_arg_number(duk_context* ctx, duk_idx_t i)
{
    return duk_is_number(ctx, i) ? clamp_number(duk_get_number(ctx, i)) : 0;
}

int64_t script_arg_index(duk_context* ctx, duk_idx_t i)
{
    double v = script_arg_number(ctx, i);
    // A second clamp to 2^40 keeps the int64 conversion defined. An argument of 1e20 becomes
    // 1099511627776, and a fraction such as 2.9 truncates to 2.
    v = v < -index_bound ? -index_bound : v > index_bound ? index_bound : v;
    return int64_t(v);
}

const char* script_arg_text(duk_context* ctx, duk_idx_t i)
{
    return duk_is_string(ctx, i) ? duk_get_string(ctx, i) : "";
}

double script_array_number(duk_context* ctx, duk_idx_t i, int k)
{
    if (!duk_is_object(ctx, i))
        return 0;
    // This pushes the element, or undefined, onto the value stack; the pop below restores the
    // stack for the caller.
    duk_get_prop_index(ctx, i, duk_uarridx_t(k));
    double v = duk_is_number(ctx, -1) ? clamp_number(duk_get_number(ctx, -1)) : 0;
    duk_pop(ctx);
    return v;
}

void script_array_put(duk_context* ctx, duk_idx_t i, const double* values, int n)
{
    if (!duk_is_object(ctx, i))
        return;
    for (int k = 0; k < n; k++) {
        duk_push_number(ctx, values[k]);
        duk_put_prop_index(ctx, i, duk_uarridx_t(k));
    }
}

duk_ret_t script_return_number(duk_context* ctx, double v)
{
    duk_push_number(ctx, v);
    return 1;
}

duk_ret_t script_return_text(duk_context* ctx, const char* text)
{
    duk_push_string(ctx, text);
    return 1;
}

bike* script_slot_bike(int64_t slot)
{
    physics_world* w = script_world_state().world;
    // The range check runs on the 64-bit value before narrowing to int, so a huge slot cannot wrap
    // into a valid one.
    if (!w || slot < 0 || slot >= script_max_slots)
        return nullptr;
    return world_bike(*w, int(slot));
}
