// A game on the null host over the stock content, with its own home folder,
// physics world, track and race records, as the frame's tests drive it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "bike/shape.h"
#include "bike/world.h"
#include "content/data_roots.h"
#include "content/file_index.h"
#include "frame/game.h"
#include "frame/track_start.h"
#include "platform/null/null_host.h"
#include "support/temp_folder.h"

struct game_fixture : ::testing::Test {
    temp_folder home;
    host h;
    null_host n;
    std::unique_ptr<game> g = std::make_unique<game>();
    std::unique_ptr<physics_world> world = std::make_unique<physics_world>();
    std::unique_ptr<track> t = std::make_unique<track>();
    std::unique_ptr<race_state> race = std::make_unique<race_state>();

    void SetUp() override
    {
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", home.path.c_str(), 1);
        setenv("KS_SEED", "7", 1);
        file_index_free();
        data_roots_free();
        null_host_init(h, n);
        game_init(*g, h);
        config_startup_defaults(g->config);
        ASSERT_TRUE(physics_world_create(*world));
        g->world = world.get();
        g->loaded = t.get();
        g->race = race.get();
    }
    void TearDown() override
    {
        game_unload_track(*g);
        physics_world_destroy(*world);
        game_free(*g);
        shape_cache_free();
        file_index_free();
        data_roots_free();
    }
};
