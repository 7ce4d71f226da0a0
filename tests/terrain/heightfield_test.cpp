/*
 * Tests height sampling on the grid: heights at samples, interpolation over two triangles per cell
 * with the diagonal alternating by cell parity, clamping past the edges, and normals whose y
 * component is the spacing squared. Other tests cover the grid sizes that creation refuses,
 * loading 16-bit samples into the height range, and the budgeted upload of changed blocks. The
 * small_ground fixture builds and fills a 3 x 3 grid before each test and destroys it afterwards.
 * Tests outside the fixture create and destroy their own terrain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "terrain/terrain.h"

namespace {

// A 3 x 3 grid (size_shift 0) with spacing 2 and heights given row by row.
struct small_ground : ::testing::Test {
    terrain t;
    void SetUp() override
    {
        // Shift 0 gives 3 samples a side; the grid must exist before the heights below are
        // written.
        ASSERT_TRUE(terrain_create(t, 0, 2));
        const float h[9] = {0, 1, 2, //
                            4, 8, 3, //
                            1, 5, 9};
        // Heights are row-major: index row * 3 + col, with x along columns and z along rows.
        for (int i = 0; i < 9; i++)
            t.heights[i] = h[i];
    }
    void TearDown() override { terrain_destroy(t); }
};

TEST_F(small_ground, samples_are_exact_and_triangles_follow_the_checkerboard)
{
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            EXPECT_EQ(terrain_height(t, col * 2.0f, row * 2.0f), t.heights[row * 3 + col]) << col << "," << row;
    // Cell (0, 0), even: diagonal (0,0)-(1,1). Below it (x > z) the triangle
    // is (0,0),(1,0),(1,1); above it (0,0),(0,1),(1,1).
    EXPECT_FLOAT_EQ(terrain_height(t, 1.5f, 0.5f), 0 + 0.75f * (1 - 0) + 0.25f * (8 - 1));
    // (0.5, 1.5) has local fractions x 0.25 and z 0.75 and lies above the diagonal: 0 + 0.75 * 4 +
    // 0.25 * 4 = 4.
    EXPECT_FLOAT_EQ(terrain_height(t, 0.5f, 1.5f), 0 + 0.75f * (4 - 0) + 0.25f * (8 - 4));
    // Cell (1, 0), odd: diagonal (2,0)-(1,1).
    EXPECT_FLOAT_EQ(terrain_height(t, 2.5f, 0.5f), 1 + 0.25f * (2 - 1) + 0.25f * (8 - 1));
    // Local fractions 0.75 and 0.75 put the point in the triangle with its right angle at (2, 1),
    // height 3: 3 - 0.25 + 1.25 = 4.
    EXPECT_FLOAT_EQ(terrain_height(t, 3.5f, 1.5f), 3 + 0.25f * (2 - 3) + 0.25f * (8 - 3));
    // Along a diagonal both triangles agree.
    for (float f : {0.1f, 0.37f, 0.5f, 0.9f}) {
        // The diagonal runs from height 0 to height 8, so a fraction f along it gives 8f; nudging
        // 1e-4 to either side must not jump.
        float on = terrain_height(t, 2 * f, 2 * f);
        EXPECT_NEAR(terrain_height(t, 2 * f + 1e-4f, 2 * f - 1e-4f), on, 1e-3f);
        EXPECT_NEAR(terrain_height(t, 2 * f - 1e-4f, 2 * f + 1e-4f), on, 1e-3f);
        EXPECT_FLOAT_EQ(on, 8 * f);
    }
}

TEST_F(small_ground, far_outside_the_edge_profile_continues)
{
    // x clamps to 0 and z is 0, so this is sample (0, 0).
    EXPECT_FLOAT_EQ(terrain_height(t, -1000, 0), 0);
    EXPECT_FLOAT_EQ(terrain_height(t, -1e30f, 3), terrain_height(t, 0, 3));
    // Both coordinates clamp to the far corner sample, height 9.
    EXPECT_FLOAT_EQ(terrain_height(t, 1e30f, 1e30f), 9);
    EXPECT_FLOAT_EQ(terrain_height(t, 3, 500), terrain_height(t, 3, 4));
    float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN coordinates must still give a finite height.
    EXPECT_TRUE(std::isfinite(terrain_height(t, nan, nan)));
    float n[3];
    // All neighbouring indices clamp to one sample, so both slope components come out zero.
    terrain_normal(t, -50, -50, n);
    EXPECT_EQ(n[1], 4); // spacing^2, also where every index clamps
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[2], 0);
}

TEST_F(small_ground, normal_is_perpendicular_to_its_triangle)
{
    const float points[][2] = {{1.5f, 0.5f}, {0.5f, 1.5f}, {2.5f, 0.5f}, {3.5f, 1.5f}, {3.2f, 3.7f}, {0.3f, 2.2f}};
    for (const auto& p : points) {
        float n[3];
        terrain_normal(t, p[0], p[1], n);
        // Normals are not unit length; y is the spacing squared, so the slope along x is -n[0] /
        // n[1].
        EXPECT_EQ(n[1], 4);
        // Step a little along x and along z inside the triangle: the height change
        // matches the plane of the normal.
        const float e = 0.01f;
        float h = terrain_height(t, p[0], p[1]);
        // A 0.01 step stays inside the same triangle for each chosen point, so the forward
        // difference matches the plane's slope.
        EXPECT_NEAR((terrain_height(t, p[0] + e, p[1]) - h) / e, -n[0] / n[1], 2e-2f);
        EXPECT_NEAR((terrain_height(t, p[0], p[1] + e) - h) / e, -n[2] / n[1], 2e-2f);
    }
}

TEST(terrain_create, refuses_unusable_grids)
{
    struct row {
        int size_shift;
        float spacing;
    };
    // Negative and over-large shifts, and zero, negative, NaN or infinite spacings are refused.
    const row rows[] = {{-1, 2}, {15, 2}, {40, 2}, {2, 0}, {2, -1}, {2, std::numeric_limits<float>::quiet_NaN()},
                        {2, std::numeric_limits<float>::infinity()}};
    for (const row& r : rows) {
        terrain t;
        EXPECT_FALSE(terrain_create(t, r.size_shift, r.spacing)) << r.size_shift << " " << r.spacing;
        // A refused create leaves no height array.
        EXPECT_EQ(t.heights, nullptr);
    }
    terrain t;
    // Shift 9 gives 2^10 + 1 = 1025 samples and 512 tiles a side; the extent is 1024 samples'
    // spacing times 1.
    ASSERT_TRUE(terrain_create(t, 9, 1));
    EXPECT_EQ(t.samples_per_side, 1025);
    EXPECT_EQ(t.tiles_per_side, 512);
    EXPECT_EQ(t.extent, 1024);
    EXPECT_EQ(terrain_resync_blocks_per_side(t), 8);
    terrain_destroy(t);
}

TEST(terrain_samples, range_edges_and_small_sources)
{
    terrain t;
    ASSERT_TRUE(terrain_create(t, 1, 1)); // 5 x 5
    t.min_height = -10;
    t.max_height = 30;
    const uint16_t source[2 * 3] = {0, 65535, 32768, //
                                    1, 2, 3};       // 3 wide, 2 high: the last row and column repeat
    // The source is 3 x 2 while the grid is 5 x 5; 0 maps to the minimum and 65535 to the maximum.
    terrain_set_samples(t, source, 3, 2);
    EXPECT_EQ(t.heights[0], -10);
    EXPECT_EQ(t.heights[1], 30);
    EXPECT_EQ(t.heights[4], t.heights[2]);                 // column 4 repeats column 2
    EXPECT_EQ(t.heights[4 * 5 + 1], t.heights[1 * 5 + 1]); // row 4 repeats row 1
    // Sample 5 is row 1, column 0, taken from source value 1: -10 + 40 / 65535.
    EXPECT_FLOAT_EQ(t.heights[5], float(-10 + 40 * (1 / 65535.0)));
    // The loaded copy is separate, so editing heights afterwards leaves it unchanged.
    terrain_keep_loaded(t);
    t.heights[0] = 99;
    EXPECT_EQ(t.loaded_heights[0], -10);
    terrain_destroy(t);
}

TEST(terrain_resync, budget_walks_marked_blocks_in_order)
{
    terrain t;
    ASSERT_TRUE(terrain_create(t, 8, 1)); // 513 samples: 4 x 4 blocks
    terrain_mark_changed(t, 0, 0, 0, 0);
    // With 513 samples in 4 blocks, x 300 to 400 falls in block columns 2 and 3.
    terrain_mark_changed(t, 300, 10, 400, 20); // blocks (2,0) and (3,0)
    // Coordinates past the grid clamp into the last block, index 3 * 4 + 3 = 15.
    terrain_mark_changed(t, 600, 600, 700, 700); // past the last block: (3,3)
    std::vector<int> uploaded;
    auto record = [](terrain&, int col, int row, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(row * 4 + col);
    };
    // A budget of 2 takes the first two marked blocks in row-major order and returns how many it
    // handed out.
    EXPECT_EQ(terrain_resync(t, 2, record, &uploaded), 2);
    EXPECT_EQ(uploaded, (std::vector<int>{0, 2}));
    // A budget of -1 takes every block still marked.
    EXPECT_EQ(terrain_resync(t, -1, record, &uploaded), 2);
    EXPECT_EQ(uploaded, (std::vector<int>{0, 2, 3, 15}));
    // Uploaded blocks are unmarked, so a further pass finds none.
    EXPECT_EQ(terrain_resync(t, -1, record, &uploaded), 0);
    terrain_destroy(t);
}

} // namespace
