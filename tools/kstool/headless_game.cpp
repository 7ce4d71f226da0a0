/*
 * Starts and ends the game with no window: a null host, the game with its start-up defaults and a
 * physics world, and the game's world, track and race pointers aimed at the record's own members.
 */
#include "kstool/headless_game.h"

#include "bike/shape.h"
#include "frame/track_start.h"
#include "kstool/kstool.h"

bool headless_game_start(const kstool_command& command, headless_game& k)
{
    null_host_init(k.h, k.n);
    game_init(k.g, k.h);
    config_startup_defaults(k.g.config);
    if (!physics_world_create(k.world)) {
        game_free(k.g);
        shape_cache_free();
        (void)kstool_fail(command, "can't start the physics engine");
        return false;
    }
    k.g.world = &k.world;
    k.g.loaded = &k.t;
    k.g.race = &k.race;
    return true;
}

void headless_game_end(headless_game& k)
{
    game_unload_track(k.g);
    physics_world_destroy(k.world);
    game_free(k.g);
    shape_cache_free();
}
