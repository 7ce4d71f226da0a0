/*
 * Script-callable natives for loading textures, building custom frames and driving sounds. Each
 * handler reads its arguments from the Duktape stack through the script_arg helpers and hands back
 * one number through script_return_number. Sound handlers look up a sound by the index in argument
 * 0 and return 0 when that index is out of range, or 1 after acting on it. The table at the end
 * gives each native's script name, handler and argument count, and script_media_natives exposes
 * it.
 */
#include <cmath>

#include "platform/audio.h"
#include "script/script_internal.h"

namespace {

constexpr double frequency_limit = 1000000; // samples per second: the mixer's fastest rate

// Reads argument 0 as a texture handle and folds anything outside 1 to UINT32_MAX into 0, so -3 or
// 4294967296 both reach the frame functions as 0.
uint32_t texture_argument(duk_context* ctx)
{
    int64_t handle = script_arg_index(ctx, 0);
    return handle > 0 && handle <= int64_t(UINT32_MAX) ? uint32_t(handle) : 0;
}

duk_ret_t read_texture(duk_context* ctx)
{
    // The loader service is called only when it is installed and the name is non-empty; otherwise
    // 0 is returned without calling it.
    const script_services& s = script_world_state().services;
    const char* name = script_arg_text(ctx, 0);
    return script_return_number(ctx, s.texture_load && name[0] ? s.texture_load(name) : 0);
}

duk_ret_t begin_custom_frame(duk_context* ctx)
{
    return script_return_number(ctx, script_frame_begin(texture_argument(ctx)));
}

duk_ret_t paste_custom_frame(duk_context* ctx)
{
    // The six fractions come from arguments 2 to 7; with the texture in argument 0 and the index
    // in argument 1, that makes the eight arguments listed in the table.
    double fractions[6];
    for (int k = 0; k < 6; k++)
        fractions[k] = script_arg_number(ctx, 2 + k);
    return script_return_number(ctx, script_frame_paste(texture_argument(ctx), script_arg_index(ctx, 1), fractions));
}

duk_ret_t end_custom_frame(duk_context* ctx)
{
    return script_return_number(ctx, script_frame_end(texture_argument(ctx)));
}

// Negative or past-the-end indices give nullptr; the sign check comes first so the cast to
// uint64_t can be compared with the unsigned count.
script_sound* sound_argument(duk_context* ctx)
{
    int64_t i = script_arg_index(ctx, 0);
    if (i < 0 || uint64_t(i) >= script_host.sounds.count)
        return nullptr;
    return &script_host.sounds[size_t(i)];
}

duk_ret_t add_sound(duk_context* ctx) { return script_return_number(ctx, script_sound_add(script_arg_text(ctx, 0))); }

duk_ret_t start_sound(duk_context* ctx)
{
    script_sound* s = sound_argument(ctx);
    if (!s)
        return script_return_number(ctx, 0);
    voice_start(s->v);
    return script_return_number(ctx, 1);
}

duk_ret_t stop_sound(duk_context* ctx)
{
    script_sound* s = sound_argument(ctx);
    if (!s)
        return script_return_number(ctx, 0);
    voice_stop(s->v);
    return script_return_number(ctx, 1);
}

duk_ret_t set_sound_loop(duk_context* ctx)
{
    script_sound* s = sound_argument(ctx);
    if (!s)
        return script_return_number(ctx, 0);
    voice_set_loop(s->v, script_arg_number(ctx, 1) != 0);
    return script_return_number(ctx, 1);
}

// A negative or non-finite rate would step the mixer out of its block.
duk_ret_t set_sound_freq(duk_context* ctx)
{
    script_sound* s = sound_argument(ctx);
    // A non-number argument becomes 0, which passes every check below and stores a frequency of 0.
    double rate = duk_is_number(ctx, 1) ? duk_get_number(ctx, 1) : 0;
    // For example, 44100 is stored and 1 returned, while 2000000 or NaN returns 0 and leaves the
    // old frequency in place.
    if (!s || !std::isfinite(rate) || rate < 0 || rate > frequency_limit)
        return script_return_number(ctx, 0);
    s->frequency = float(rate);
    return script_return_number(ctx, 1);
}

duk_ret_t set_sound_vol(duk_context* ctx)
{
    script_sound* s = sound_argument(ctx);
    if (!s)
        return script_return_number(ctx, 0);
    s->volume = float(script_arg_number(ctx, 1));
    return script_return_number(ctx, 1);
}

duk_ret_t set_sound_pos(duk_context* ctx)
{
    script_sound* s = sound_argument(ctx);
    if (!s)
        return script_return_number(ctx, 0);
    for (int k = 0; k < 3; k++)
        s->position[k] = float(script_arg_number(ctx, 1 + k));
    return script_return_number(ctx, 1);
}

duk_ret_t set_sound_vel(duk_context* ctx)
{
    script_sound* s = sound_argument(ctx);
    if (!s)
        return script_return_number(ctx, 0);
    for (int k = 0; k < 3; k++)
        s->velocity[k] = float(script_arg_number(ctx, 1 + k));
    return script_return_number(ctx, 1);
}

// Each entry is script name, handler and argument count; the static_assert below must be updated
// with any entry added or removed.
constexpr script_native natives[] = {
    {"read_texture", read_texture, 1},
    {"begin_custom_frame", begin_custom_frame, 1},
    {"paste_custom_frame", paste_custom_frame, 8},
    {"end_custom_frame", end_custom_frame, 1},
    {"add_sound", add_sound, 1},
    {"start_sound", start_sound, 1},
    {"stop_sound", stop_sound, 1},
    {"set_sound_loop", set_sound_loop, 2},
    {"set_sound_freq", set_sound_freq, 2},
    {"set_sound_vol", set_sound_vol, 2},
    {"set_sound_pos", set_sound_pos, 4},
    {"set_sound_vel", set_sound_vel, 4},
};
static_assert(std::size(natives) == 12);

} // namespace

std::span<const script_native> script_media_natives() { return natives; }
