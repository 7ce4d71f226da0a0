/*
 * Natives for terrain height and surface queries, the camera's location, and on-screen and
 * broadcast messages. The terrain queries return 0 when no track is loaded, and the surface query
 * also returns 0 when the terrain has no tilemap. The camera native fills two script arrays:
 * argument 0 with the position and argument 1 with the rotation. The message natives return 0 from
 * the handler, which in Duktape leaves the script call with an undefined result.
 */
#include "platform/messages.h"
#include "race/track.h"
#include "script/script_internal.h"
#include "terrain/terrain_load.h"

namespace {

const terrain* ground()
{
    const track* t = script_world_state().t;
    return t && t->loaded ? &t->ground : nullptr;
}

duk_ret_t get_elevation(duk_context* ctx)
{
    const terrain* g = ground();
    if (!g)
        return script_return_number(ctx, 0);
    // Arguments 0 and 1 are narrowed to float and passed as the two map coordinates.
    return script_return_number(ctx, terrain_height(*g, float(script_arg_number(ctx, 0)),
                                                    float(script_arg_number(ctx, 1))));
}

duk_ret_t get_tile_number(duk_context* ctx)
{
    const terrain* g = ground();
    if (!g || !g->tilemap)
        return script_return_number(ctx, 0);
    return script_return_number(ctx, terrain_surface_at(*g, float(script_arg_number(ctx, 0)),
                                                        float(script_arg_number(ctx, 1))));
}

// The camera's rotation is stored column by column; its transpose row by row
// is the same nine numbers.
duk_ret_t get_camera_location(duk_context* ctx)
{
    const script_world& w = script_world_state();
    double position[3], rotation[9];
    for (int k = 0; k < 3; k++)
        position[k] = w.camera_position[k];
    for (int k = 0; k < 9; k++)
        rotation[k] = w.camera_rotation[k];
    script_array_put(ctx, 0, position, 3);
    script_array_put(ctx, 1, rotation, 9);
    return script_return_number(ctx, 1);
}

duk_ret_t message(duk_context* ctx)
{
    // Passing the text as the argument of "%s" keeps any percent sign in the script's text from
    // being read as a format directive.
    message_show("%s", script_arg_text(ctx, 0));
    return 0;
}

duk_ret_t broadcast_script_message(duk_context* ctx)
{
    const script_services& s = script_world_state().services;
    // Broadcasting does nothing when no broadcast service is installed.
    if (s.broadcast)
        s.broadcast(script_arg_text(ctx, 0));
    return 0;
}

constexpr script_native natives[] = {
    {"get_elevation", get_elevation, 2},
    {"get_tile_number", get_tile_number, 2},
    {"get_camera_location", get_camera_location, 2},
    {"message", message, 1},
    {"broadcast_script_message", broadcast_script_message, 1},
};
static_assert(std::size(natives) == 5);

} // namespace

std::span<const script_native> script_world_natives() { return natives; }
