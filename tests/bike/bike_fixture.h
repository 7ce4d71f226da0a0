// A physics world on ground built in memory, with the stock content of the
// build as the shipped data root (the collision shapes) and a fresh home folder.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "bike/world.h"
#include "content/data_roots.h"
#include "support/temp_folder.h"

struct bike_world : ::testing::Test {
    temp_folder home;
    terrain ground;
    std::unique_ptr<physics_world> w = std::make_unique<physics_world>();

    // 257 x 257 samples 1 ft apart: a 256 ft square of one surface, flat at 0.
    void SetUp() override
    {
        setenv("KS_HOME", KS_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", home.path.c_str(), 1);
        data_roots_free();
        ASSERT_TRUE(terrain_create(ground, 7, 1));
        surface_fallback(ground.surfaces[0]);
        ground.tile_count = 1;
        ASSERT_TRUE(physics_world_create(*w));
        w->ground = &ground;
    }
    void TearDown() override
    {
        physics_world_destroy(*w);
        terrain_destroy(ground);
        shape_cache_free();
        data_roots_free();
    }
    // Heights from a function of (x, z) in feet.
    template <typename F> void shape_ground(F height)
    {
        for (int row = 0; row < ground.samples_per_side; row++)
            for (int col = 0; col < ground.samples_per_side; col++)
                ground.heights[row * ground.samples_per_side + col] =
                    float(height(col * double(ground.spacing), row * double(ground.spacing)));
    }
    bike* yz250f(int slot = 0) { return bike_find_and_create(*w, "yz250f(2017)", slot, "1"); }
    void run(double seconds)
    {
        for (int i = 0; i < int(seconds * tic_rate); i++)
            bikes_tic(*w);
    }
};

inline double part_y(const bike& b, bike_part p)
{
    double at[3];
    bike_part_position(b, p, at);
    return at[1];
}
