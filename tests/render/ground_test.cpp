// The ground's drawing decisions that need no GL: where levels stand, the
// refinement distances, the refined bits, stitching, patches and decal runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/ground_internal.h"
#include "terrain/terrain.h"

namespace {

struct ground : ::testing::Test {
    terrain t;
    void make(int size_shift, float spacing)
    {
        ASSERT_TRUE(terrain_create(t, size_shift, spacing));
    }
    void TearDown() override { terrain_destroy(t); }
    int last() const { return t.samples_per_side - 1; }
    // One level of the given size, never placed.
    ground_level& add_level(int size)
    {
        ground_level& l = t.pyramid.levels[t.pyramid.count++];
        l = ground_level{};
        l.size = size;
        l.origin[0] = last();
        return l;
    }
    void camera_cell(int col, int row)
    {
        t.pyramid.camera_cell[0] = col;
        t.pyramid.camera_cell[1] = row;
    }
};

TEST_F(ground, level_sizes_follow_spacing_and_bits)
{
    struct row {
        int samples;
        float spacing;
        int bits;
        std::vector<int> sizes;
    };
    const row rows[] = {
        {129, 1, 5, {64, 128}},          // "High" and "Low": no level of 256 on a ground of 128
        {257, 0.5f, 5, {128, 256}},      // the finest level covers 64 ft
        {1025, 1.5f, 5, {64, 256, 1024}},
        {1025, 2, 15, {64, 128, 256, 512, 1024}},
        {513, 1, 0, {512}},              // "None": the whole ground only
        {3, 1, 15, {2}},
    };
    for (const row& r : rows) {
        int sizes[ground_level_limit];
        int n = ground_level_sizes(r.samples, r.spacing, r.bits, sizes);
        EXPECT_EQ(std::vector<int>(sizes, sizes + n), r.sizes) << r.samples << " " << r.spacing << " " << r.bits;
    }
    EXPECT_EQ(ground_finest_level(0.5f), 128);
    EXPECT_EQ(ground_finest_level(0.25f), 256);
    EXPECT_EQ(ground_finest_level(4), 64);
}

TEST_F(ground, levels_move_in_quarter_steps_and_clamp_at_the_edges)
{
    make(9, 1); // 1025 samples
    ground_level& l = add_level(64);
    ground_level& whole = add_level(1024);
    int o[2];
    camera_cell(500, 300);
    // Never placed: wanted, whatever the camera.
    EXPECT_TRUE(ground_level_wanted(t, 0, o));
    EXPECT_EQ(o[0], 464); // (500 + 8) - 32 - (508 % 16), a multiple of 16
    EXPECT_EQ(o[1], 272);
    l.origin[0] = o[0];
    l.origin[1] = o[1];
    // Within a quarter of the level from its centre (496, 304) it stays.
    camera_cell(511, 303);
    EXPECT_FALSE(ground_level_wanted(t, 0, o));
    camera_cell(513, 288);
    EXPECT_TRUE(ground_level_wanted(t, 0, o));
    EXPECT_EQ(o[0], 480);
    EXPECT_EQ(o[1], 256);
    // A redraw request rebuilds it in place.
    camera_cell(496, 288);
    l.flags = level_redraw;
    EXPECT_TRUE(ground_level_wanted(t, 0, o));
    EXPECT_EQ(o[0], 464);
    l.flags = 0;
    // Far off the ground the level clamps to the edge and stays there.
    camera_cell(-1000000, 1000000);
    EXPECT_TRUE(ground_level_wanted(t, 0, o));
    EXPECT_EQ(o[0], 0);
    EXPECT_EQ(o[1], 1024 - 64);
    l.origin[0] = o[0];
    l.origin[1] = o[1];
    camera_cell(-999000, 999999);
    EXPECT_FALSE(ground_level_wanted(t, 0, o));
    // The whole-ground level never placed is wanted with the camera past the
    // edge, where it would not move otherwise; placed, it stays.
    camera_cell(1536, 1536);
    EXPECT_TRUE(ground_level_wanted(t, 1, o));
    EXPECT_EQ(o[0], 0);
    whole.origin[0] = 0;
    EXPECT_FALSE(ground_level_wanted(t, 1, o));
    EXPECT_TRUE(ground_levels_settled(t) == !ground_level_wanted(t, 0, o));
}

// --- Refinement distances against a computation of their definition ---

float plane3(const float p[3][3], float u, float v)
{
    // z = a + b u + c v through the three points (u, v, z).
    float du1 = p[1][0] - p[0][0], dv1 = p[1][1] - p[0][1], dz1 = p[1][2] - p[0][2];
    float du2 = p[2][0] - p[0][0], dv2 = p[2][1] - p[0][1], dz2 = p[2][2] - p[0][2];
    float det = du1 * dv2 - du2 * dv1;
    float b = (dz1 * dv2 - dz2 * dv1) / det, c = (du1 * dz2 - du2 * dz1) / det;
    return p[0][2] + b * (u - p[0][0]) + c * (v - p[0][1]);
}

// Largest distance of the samples of a square's two triangles from their planes.
float square_error(const terrain& t, int c0, int r0, int g, bool odd)
{
    auto h = [&](int c, int r) { return t.heights[r * t.samples_per_side + c]; };
    float worst = 0;
    for (int v = 0; v <= g; v++)
        for (int u = 0; u <= g; u++) {
            float sample = h(c0 + u, r0 + v);
            auto corner = [&](int cu, int cv, float out[3]) {
                out[0] = float(cu);
                out[1] = float(cv);
                out[2] = h(c0 + cu, r0 + cv);
            };
            float a[3][3], b[3][3];
            bool in_a, in_b;
            if (!odd) { // the diagonal joins the low and high corners
                corner(0, 0, a[0]), corner(g, 0, a[1]), corner(g, g, a[2]);
                corner(0, 0, b[0]), corner(0, g, b[1]), corner(g, g, b[2]);
                in_a = u >= v;
                in_b = v >= u;
            } else {
                corner(0, 0, a[0]), corner(g, 0, a[1]), corner(0, g, a[2]);
                corner(g, 0, b[0]), corner(g, g, b[1]), corner(0, g, b[2]);
                in_a = u + v <= g;
                in_b = u + v >= g;
            }
            if (in_a)
                worst = std::fmax(worst, std::fabs(sample - plane3(a, float(u), float(v))));
            if (in_b)
                worst = std::fmax(worst, std::fabs(sample - plane3(b, float(u), float(v))));
        }
    return worst;
}

std::vector<float> brute_force_distances(const terrain& t, float detail, int m, bool submesh)
{
    int n = t.samples_per_side - 1;
    std::vector<float> out(size_t(t.lod.node_count));
    for (int d = t.size_shift; d >= 0; d--) {
        int per = 1 << d, node = n >> d;
        float feet = float(node) * t.spacing;
        for (int row = 0; row < per; row++)
            for (int col = 0; col < per; col++) {
                float e = 0;
                if (!submesh) {
                    e = square_error(t, col * node, row * node, node, (col + row) & 1);
                } else if (d <= t.size_shift - m) {
                    int steps = 1 << (m + 1), g = node / steps;
                    for (int j = 0; j < steps; j++)
                        for (int i = 0; i < steps; i++)
                            e = std::fmax(e, square_error(t, col * node + i * g, row * node + j * g, g, (i + j) & 1));
                }
                float value = e / detail + 0.7071067811865476f * feet;
                value *= value;
                if (d < t.size_shift) {
                    int cd = d + 1, cper = 1 << cd;
                    auto at = [&](int c, int r) {
                        return c < 0 || r < 0 || c >= cper || r >= cper ? 0.0f : out[size_t(ground_node_index(cd, c, r))];
                    };
                    int c = 2 * col, r = 2 * row;
                    for (int k = 0; k < 4; k++)
                        value = std::fmax(value, at(c + (k & 1), r + (k >> 1)));
                    float outer = 0;
                    for (auto [oc, orow] : {std::pair{c - 1, r}, {c - 1, r + 1}, {c + 2, r}, {c + 2, r + 1},
                                            {c, r - 1}, {c + 1, r - 1}, {c, r + 2}, {c + 1, r + 2}})
                        outer = std::fmax(outer, at(oc, orow));
                    float reach = std::sqrt(outer) + 1.5826829301659018f * feet / 2;
                    value = std::fmax(value, reach * reach);
                }
                out[size_t(ground_node_index(d, col, row))] = value;
            }
    }
    return out;
}

TEST_F(ground, refinement_distances_match_their_definition_in_small_budgets)
{
    make(3, 2); // 17 samples
    for (int i = 0; i < 17 * 17; i++)
        t.heights[i] = float((i * 7919) % 23) * 0.37f + float(i % 17) * 0.2f;
    for (bool submesh : {true, false}) {
        const float detail = 0.01f;
        const int m = 1;
        ASSERT_TRUE(ground_lod_create(t, detail, m, submesh));
        std::vector<float> expected = brute_force_distances(t, detail, m, submesh);
        ground_lod_refresh(t, -1);
        const float* whole = t.lod.distance[t.lod.in_use];
        for (size_t i = 0; i < expected.size(); i++)
            EXPECT_NEAR(whole[i], expected[i], expected[i] * 1e-4f) << i << (submesh ? " sub-mesh" : " fans");
        std::vector<float> once(whole, whole + expected.size());

        // The same in many small calls, and again only after the heights change.
        t.heights[100] += 5;
        t.change_count++;
        expected = brute_force_distances(t, detail, m, submesh);
        int calls = 0;
        uint32_t before = t.lod.done_change;
        while (t.lod.done_change == before && calls < 100000) {
            ground_lod_refresh(t, 23);
            calls++;
        }
        EXPECT_GT(calls, 20);
        const float* stepped = t.lod.distance[t.lod.in_use];
        for (size_t i = 0; i < expected.size(); i++)
            EXPECT_NEAR(stepped[i], expected[i], expected[i] * 1e-4f) << i;
        EXPECT_NE(std::vector<float>(stepped, stepped + expected.size()), once);
        int in_use = t.lod.in_use;
        ground_lod_refresh(t, 8000); // nothing changed: nothing to do
        EXPECT_EQ(t.lod.in_use, in_use);
        EXPECT_FALSE(t.lod.running);
    }
}

bool refined(const terrain& t, int depth, int col, int row) { return ground_refined(t, depth, col, row); }

void set_refined(terrain& t, int depth, int col, int row)
{
    int i = ground_node_index(depth, col, row);
    t.lod.refined[i >> 5] |= 1u << (i & 31);
}

TEST_F(ground, stitch_flags_look_at_the_coarser_neighbours)
{
    make(3, 1);
    ASSERT_TRUE(ground_lod_create(t, 0.01f, 0, true));
    // At depth 1 only node (1, 1) is split: its children at depth 2 are
    // patches next to coarser ones on its low sides only.
    set_refined(t, 0, 0, 0);
    set_refined(t, 1, 1, 1);
    struct row {
        int col, row, flags;
    };
    const row rows[] = {
        {2, 2, 1 | 2}, // low-z and low-x edges meet unsplit nodes (1, 0) and (0, 1)
        {3, 2, 1},     // its high-x edge is the ground's edge
        {2, 3, 2},
        {3, 3, 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(ground_stitch_flags(t, 2, r.col, r.row), r.flags) << r.col << "," << r.row;
    set_refined(t, 1, 0, 1);
    EXPECT_EQ(ground_stitch_flags(t, 2, 2, 2), 1);
    EXPECT_EQ(ground_stitch_flags(t, 2, 1, 2), 1); // beside split (1, 1) on its high-x side: no stitch there
    EXPECT_EQ(ground_stitch_flags(t, 0, 0, 0), 0);
}

TEST_F(ground, placed_levels_split_the_nodes_under_them_and_unplaced_ones_nothing)
{
    make(5, 1); // 65 samples, nodes of 64 .. 2 elements
    ASSERT_TRUE(ground_lod_create(t, 1000, 0, true));
    ground_level& l = add_level(16);
    t.view.camera[0] = t.view.camera[2] = -1e6f; // too far for any distance
    ground_mark_refined(t);
    for (int i = 0; i < t.lod.node_count; i++)
        EXPECT_FALSE((t.lod.refined[i >> 5] >> (i & 31)) & 1) << i;
    l.origin[0] = 16;
    l.origin[1] = 32;
    ground_mark_refined(t);
    // Nodes of 8 elements (depth 3) under the square 16..32 x 32..48 ...
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            EXPECT_EQ(refined(t, 3, c, r), c >= 2 && c <= 3 && r >= 4 && r <= 5) << c << "," << r;
    // ... and their parents widened by one node each side, up to the root.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(refined(t, 2, c, r), c <= 2 && r >= 1 && r <= 3) << c << "," << r;
    EXPECT_TRUE(refined(t, 0, 0, 0));
    EXPECT_FALSE(refined(t, 4, 4, 8));
    // With patches of 8 elements the nodes of 8 cannot split: the level's
    // leaves come from splitting the one node of 16 under it, and no ring of
    // its neighbours splits with it.
    ASSERT_TRUE(ground_lod_create(t, 1000, 2, true));
    ground_mark_refined(t);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(refined(t, 2, c, r), c == 1 && r == 2) << c << "," << r;
}

// A grid of 8 x 8 steps, at its full density (4 x 4 cells of eight
// triangles) and coarsened once (2 x 2 cells over every second position).
TEST_F(ground, patches_drop_the_midpoints_of_stitched_edges)
{
    const int m = 2, row = 9;
    for (int coarse = 0; coarse <= 1; coarse++)
        for (int flags = 0; flags < stitch_combinations; flags++) {
            const int stride = 1 << coarse, cells = 4 / stride;
            table<uint16_t> tris;
            ASSERT_TRUE(ground_mesh_triangles(m, flags, tris, coarse));
            int edges = __builtin_popcount(unsigned(flags));
            EXPECT_EQ(int(tris.count) / 3, 8 * cells * cells - cells * edges) << flags;
            // The triangles cover the patch once: their areas sum to 64 steps.
            double area = 0;
            for (size_t k = 0; k < tris.count; k += 3) {
                auto at = [&](int i) {
                    return std::pair{tris.items[k + size_t(i)] % row, tris.items[k + size_t(i)] / row};
                };
                auto [x0, z0] = at(0);
                auto [x1, z1] = at(1);
                auto [x2, z2] = at(2);
                area += std::fabs(double((x1 - x0) * (z2 - z0) - (x2 - x0) * (z1 - z0))) / 2;
                for (int i = 0; i < 3; i++) {
                    auto [x, z] = at(i);
                    // Only positions of the coarsened grid, and no dropped midpoint.
                    EXPECT_TRUE(x % stride == 0 && z % stride == 0) << flags;
                    EXPECT_FALSE((flags & 1) && z == 0 && x % (2 * stride) != 0) << flags;
                    EXPECT_FALSE((flags & 2) && x == 0 && z % (2 * stride) != 0) << flags;
                    EXPECT_FALSE((flags & 4) && z == 8 && x % (2 * stride) != 0) << flags;
                    EXPECT_FALSE((flags & 8) && x == 8 && z % (2 * stride) != 0) << flags;
                }
            }
            EXPECT_DOUBLE_EQ(area, 64) << flags;
            table_free(tris);
            // Each quarter's triangles lie in their own quarter of the patch.
            for (int q = 0; q < patch_quarters; q++) {
                table<uint16_t> part;
                ASSERT_TRUE(ground_mesh_quarter(m, flags, q, part, coarse));
                EXPECT_GT(part.count, 0u);
                for (size_t k = 0; k < part.count; k++) {
                    int x = part.items[k] % row, z = part.items[k] / row;
                    EXPECT_TRUE(x >= 4 * (q & 1) && x <= 4 + 4 * (q & 1) && z >= 4 * (q >> 1) && z <= 4 + 4 * (q >> 1))
                        << flags << " quarter " << q;
                }
                table_free(part);
            }
        }
}

TEST_F(ground, decal_runs_group_consecutive_decals_of_one_picture)
{
    make(3, 1);
    const uint32_t textures[][3] = {{5, 50, 0}, {5, 51, 7}, {6, 60, 0}, {5, 52, 0}, {5, 50, 0}};
    for (const auto& tx : textures) {
        decal d = {};
        d.texture = tx[0];
        d.normal_map = tx[1];
        d.specular_map = tx[2];
        d.size = d.aspect = 1;
        ASSERT_TRUE(table_push(t.decals, d));
    }
    const int indices[] = {0, 1, 2, 3, 4};
    table<decal_run> runs;
    ASSERT_TRUE(decal_runs_build(t, indices, 5, runs));
    ASSERT_EQ(runs.count, 3u);
    EXPECT_EQ(runs[0].first, 0);
    EXPECT_EQ(runs[0].count, 2);
    EXPECT_EQ(runs[0].normal, 50u); // the run's first decal's maps
    EXPECT_EQ(runs[0].specular, 0u);
    EXPECT_EQ(runs[1].colour, 6u);
    EXPECT_EQ(runs[2].first, 3);
    EXPECT_EQ(runs[2].count, 2);
    const int some[] = {4, 1};
    ASSERT_TRUE(decal_runs_build(t, some, 2, runs));
    ASSERT_EQ(runs.count, 1u);
    EXPECT_EQ(runs[0].count, 2);
    table_free(runs);
}

} // namespace
