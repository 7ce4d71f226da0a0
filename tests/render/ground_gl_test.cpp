// The ground's texture levels on a real context: the first frame paints
// them whole, toggledecals repaints every level, and an appended decal is
// stamped onto the levels without painting them anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "gl_window.h"
#include "ground_fixture.h"
#include "render/ground_internal.h"
#include "render/frame_stats.h"
#include "render/ksgl.h"
#include "render/ksgl_internal.h"
#include "render/scene.h"
#include "render/view.h"
#include "render/texture.h"
#include "support/content_roots.h"
#include "terrain/terrain_load.h"

namespace {

constexpr int texels = 128;

struct ground_gl : content_roots_test, ::testing::WithParamInterface<gl_dialect> {
    gl_window w;
    terrain t;
    void SetUp() override
    {
        content_roots_test::SetUp();
        write_ground_fixture(game.path);
        w.open(GetParam(), 16);
        ground_config() = ground_settings{};
        ground_config().texture_size = texels;
        ground_gpu_install();
        ASSERT_TRUE(terrain_load(t, ground_fixture_track)) << joined();
        look_from(64, 64);
    }
    void TearDown() override
    {
        terrain_destroy(t);
        ground_gpu_uninstall();
        texture_cleanup(true);
        w.close();
        content_roots_test::TearDown();
    }
    void look_from(float x, float z)
    {
        t.view.camera[0] = x;
        t.view.camera[1] = 30;
        t.view.camera[2] = z;
    }
    // Runs frames until the pyramid has nothing left to do.
    void settle()
    {
        for (int frame = 0; frame < 400; frame++) {
            ground_texture_update(t);
            if (t.pyramid.rebuilding == ground_idle && t.pyramid.stamping < 0 && ground_levels_settled(t) &&
                t.gpu->pending.count == 0 && t.pyramid.pending_decals == 0)
                return;
        }
        FAIL() << "the pyramid never settled";
    }
    // The colour of level i's colour map at world (x, z), or {} outside it.
    std::vector<uint8_t> texel(int i, float x, float z)
    {
        const ground_level& l = t.pyramid.levels[i];
        int tx = int((x * t.inv_spacing - float(l.origin[0])) / float(l.size) * texels);
        int tz = int((z * t.inv_spacing - float(l.origin[1])) / float(l.size) * texels);
        if (tx < 0 || tz < 0 || tx >= texels || tz >= texels)
            return {};
        std::vector<uint8_t> p(4);
        EXPECT_TRUE(ground_target(*t.gpu, l.textures[0], texels));
        ksglReadPixels(tx, tz, 1, 1, gl_rgba, gl_unsigned_byte, p.data());
        ground_target_end();
        p.resize(3);
        return p;
    }
    // The ground drawn from `from` looking at `to`, after a texture update,
    // read back from the window (RGBA rows from the bottom).
    std::vector<uint8_t> draw_from(const float from[3], const float to[3])
    {
        scene_camera c;
        scene_camera_look_at(c, from, to);
        for (int k = 0; k < 3; k++) {
            t.view.camera[k] = c.position[k];
            t.view.direction[k] = -c.rotation[6 + k];
        }
        ground_texture_update(t);
        set_view(w.size, w.size, 60, 0.25f, 1000);
        scene_view_rotation(c);
        ksglTranslate(-c.position[0], -c.position[1], -c.position[2]);
        ksglEnable(gl_depth_test);
        ksglDepthFunc(gl_lequal);
        ksglClearColor(0, 0, 0, 1);
        ksglClear(gl_color_buffer_bit | gl_depth_buffer_bit);
        ksglUseProgram(ksgl_terrain);
        ksglSetAmbient(0.5f, 0.5f, 0.5f, 1);
        ksglSetDiffuse(0.5f, 0.5f, 0.5f);
        ksglSetLightPosition(0, 1, 0);
        ground_draw(t);
        std::vector<uint8_t> pixels(size_t(w.size) * size_t(w.size) * 4);
        ksglReadPixels(0, 0, w.size, w.size, gl_rgba, gl_unsigned_byte, pixels.data());
        return pixels;
    }
    static bool yellow(const std::vector<uint8_t>& p) { return p.size() == 3 && p[0] > 200 && p[1] > 180 && p[2] < 80; }
};

TEST_P(ground_gl, the_first_frame_paints_the_whole_ground_and_the_finer_levels_follow_at_once)
{
    ASSERT_EQ(t.pyramid.count, 2); // 64 and the whole ground of 128
    EXPECT_EQ(t.pyramid.levels[0].size, 64);
    EXPECT_EQ(t.pyramid.levels[1].size, 128);
    // Three maps of 128 x 128 texels with their mipmaps, for both levels and the spare set.
    EXPECT_GE(texture_memory(), uint64_t(3 * 3 * 65535));
    ground_texture_update(t);
    EXPECT_EQ(t.pyramid.levels[1].origin[0], 0);
    EXPECT_EQ(t.pyramid.levels[1].origin[1], 0);
    // Tile (0, 0) is red, tile (5, 0) blue; the decals show over them.
    std::vector<uint8_t> red = texel(1, 1.5f, 1.5f), blue = texel(1, 11.5f, 1.5f);
    ASSERT_EQ(red.size(), 3u);
    EXPECT_GT(red[0], 2 * red[2]);
    EXPECT_GT(blue[2], 2 * blue[0]);
    EXPECT_TRUE(yellow(texel(1, 20, 20)));
    EXPECT_TRUE(yellow(texel(1, 64, 64)));
    for (int frame = 0; frame < 4 && !ground_levels_settled(t); frame++)
        ground_texture_update(t);
    EXPECT_TRUE(ground_levels_settled(t));
    EXPECT_EQ(t.pyramid.rebuilding, ground_idle);
    EXPECT_EQ(t.pyramid.levels[0].origin[0], 32); // centred on the camera at (64, 64)
    EXPECT_EQ(t.pyramid.levels[0].origin[1], 32);
    EXPECT_TRUE(yellow(texel(0, 64, 64)));
    EXPECT_TRUE(yellow(texel(0, 90, 90)));
    EXPECT_EQ(joined().find("Framebuffer error"), std::string::npos) << joined();
}

// A move of half the finest level is painted within a few frames.
TEST_P(ground_gl, the_finest_level_keeps_up_with_the_camera)
{
    settle();
    look_from(94, 64);
    int frames = 0;
    do {
        ground_texture_update(t);
        frames++;
    } while (!(ground_levels_settled(t) && t.pyramid.rebuilding == ground_idle) && frames < 40);
    EXPECT_LE(frames, 4);
    EXPECT_EQ(t.pyramid.levels[0].origin[0], 64);
    // The newly covered strip shows what the whole-ground level shows there.
    for (float z : {36.5f, 60.5f, 84.5f}) {
        std::vector<uint8_t> fine = texel(0, 120.5f, z), coarse = texel(1, 120.5f, z);
        ASSERT_EQ(fine.size(), 3u);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(fine[k], coarse[k], 48) << z;
    }
}

// With a ground framebuffer that cannot be bound, the rebuild's drawing
// stops: nothing reaches the window, and the player is told.
TEST_P(ground_gl, a_framebuffer_that_cannot_be_bound_draws_nothing_into_the_window)
{
    settle();
    auto complete = ksgl.gl.CheckFramebufferStatus;
    ksgl.gl.CheckFramebufferStatus = [](gl_enum) -> gl_enum { return 0x8cd6; }; // incomplete attachment
    ksglViewport(0, 0, w.size, w.size);
    ksglClearColor(0, 0, 1, 1);
    ksglClear(gl_color_buffer_bit);
    look_from(94, 64);
    for (int frame = 0; frame < 20; frame++)
        ground_texture_update(t);
    ksgl.gl.CheckFramebufferStatus = complete;
    std::vector<uint8_t> pixels(size_t(w.size) * size_t(w.size) * 4);
    ksglReadPixels(0, 0, w.size, w.size, gl_rgba, gl_unsigned_byte, pixels.data());
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_TRUE(pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] == 255) << "pixel " << i / 4;
    EXPECT_NE(joined().find("Framebuffer error 8cd6"), std::string::npos) << joined();
}

TEST_P(ground_gl, toggledecals_repaints_every_level)
{
    settle();
    ASSERT_TRUE(yellow(texel(0, 64, 64)));
    decals_toggle(t);
    // A finished rebuild exchanges the level's textures with the spare set's
    // (the finest may finish within the frame that starts it).
    gl_uint before[2] = {t.pyramid.levels[0].textures[0], t.pyramid.levels[1].textures[0]};
    std::set<int> rebuilt;
    for (int frame = 0; frame < 400 && !(rebuilt.size() == 2 && t.pyramid.rebuilding == ground_idle); frame++) {
        ground_texture_update(t);
        for (int i = 0; i < 2; i++)
            if (t.pyramid.levels[i].textures[0] != before[i])
                rebuilt.insert(i);
    }
    EXPECT_EQ(rebuilt, (std::set<int>{0, 1}));
    EXPECT_FALSE(yellow(texel(0, 64, 64)));
    EXPECT_FALSE(yellow(texel(1, 20, 20)));
    decals_toggle(t);
    settle();
    EXPECT_TRUE(yellow(texel(1, 20, 20)));
}

TEST_P(ground_gl, an_appended_decal_is_stamped_without_repainting)
{
    settle();
    ASSERT_FALSE(yellow(texel(0, 44, 80)));
    decal d = t.decals[0];
    d.x = 44;
    d.z = 80;
    ASSERT_TRUE(decal_append(t, d));
    bool stamped = false;
    for (int frame = 0; frame < 20; frame++) {
        ground_texture_update(t);
        EXPECT_EQ(t.pyramid.rebuilding, ground_idle) << frame;
        stamped = stamped || t.pyramid.stamping >= 0;
    }
    EXPECT_TRUE(stamped);
    EXPECT_EQ(t.pyramid.stamping, -1);
    EXPECT_TRUE(yellow(texel(0, 44, 80)));
    EXPECT_TRUE(yellow(texel(1, 44, 80)));
    EXPECT_TRUE(yellow(texel(1, 20, 20))); // the old content kept
    // Removing one redraws the levels under it.
    ASSERT_TRUE(decal_remove(t, int(t.decals.count) - 1));
    settle();
    EXPECT_FALSE(yellow(texel(0, 44, 80)));
}

// Looking straight down, only the patches under the view are drawn, and
// they still cover every pixel.
TEST_P(ground_gl, patches_outside_the_view_are_not_drawn)
{
    settle();
    const float from[3] = {64, 30, 64}, to[3] = {64, 0, 64.5f};
    std::vector<uint8_t> pixels = draw_from(from, to);
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_GT(pixels[i] + pixels[i + 1] + pixels[i + 2], 0) << "a hole at pixel " << i / 4;
    int count = 0;
    uint32_t vao = 0;
    const ground_patch* drawn = ground_drawn_patches(t, count, vao);
    ASSERT_GT(count, 0);
    // A 60 degree view from 30 ft sees less than 18 ft either side of the camera.
    for (int i = 0; i < count; i++) {
        const ground_patch& p = drawn[i];
        EXPECT_LT(p.offset[0], 64 + 18.0f) << i;
        EXPECT_LT(p.offset[1], 64 + 18.0f) << i;
        EXPECT_GT(p.offset[0] + p.scale, 64 - 18.0f) << i;
        EXPECT_GT(p.offset[1] + p.scale, 64 - 18.0f) << i;
    }
}

// The finest level stands a quarter off the patches' grid (its 64 elements
// from 16, the patches 32 wide): the ground it holds is still drawn from it,
// a quarter of a patch at a time, and the coarser level only outside it.
TEST_P(ground_gl, the_finest_level_colours_all_it_holds_off_the_patch_grid)
{
    look_from(40, 64);
    settle();
    ASSERT_EQ(t.pyramid.levels[0].origin[0], 16);
    const float from[3] = {40, 30, 64}, to[3] = {40, 0, 64.5f};
    (void)draw_from(from, to);
    int count = 0;
    uint32_t vao = 0;
    const ground_patch* drawn = ground_drawn_patches(t, count, vao);
    const ground_gpu& g = *t.gpu;
    const ground_level& fine = t.pyramid.levels[0];
    int quarters_of_fine = 0;
    for (int i = 0; i < count; i++) {
        const ground_patch& p = drawn[i];
        for (int q = 0; q < patch_quarters; q++) {
            int first = g.quarter_first[p.coarse][p.flags][q];
            if (first < p.first_index || first >= p.first_index + p.index_count)
                continue;
            float x0 = p.offset[0] + float(q & 1) * p.scale / 2, z0 = p.offset[1] + float(q >> 1) * p.scale / 2;
            float x1 = x0 + p.scale / 2, z1 = z0 + p.scale / 2;
            bool held = x0 >= float(fine.origin[0]) && z0 >= float(fine.origin[1]) &&
                        x1 <= float(fine.origin[0] + fine.size) && z1 <= float(fine.origin[1] + fine.size);
            EXPECT_EQ(p.level == 0, held) << i << " quarter " << q;
            quarters_of_fine += held;
        }
    }
    // The view (less than 18 ft either side of the camera) lies inside the level.
    EXPECT_GE(quarters_of_fine, 9);
}

// Looking along the ground from low down, patches far off and those that a
// finer texture level alone split take coarser grids: fewer triangles, much
// the same picture, and every vertex on a patch's edge is a vertex of the
// patches across it (no T-junction where a crack could open).
TEST_P(ground_gl, coarse_patches_meet_their_neighbours_vertex_for_vertex)
{
    // A finer detail than the default and patches of 8 x 8 cells, so that
    // the fixture's gentle mound asks for the full grid near the camera and
    // half of it further off.
    terrain_destroy(t);
    ground_config().detail /= 10;
    ground_config().mesh_shift = 3;
    ASSERT_TRUE(terrain_load(t, ground_fixture_track)) << joined();
    settle();
    const float from[3] = {64, 10, 124}, to[3] = {64, 0, 40};
    ground_config().coarse_patches = false;
    render_frame_stats() = frame_stats{};
    std::vector<uint8_t> full = draw_from(from, to);
    int full_triangles = render_frame_stats().ground_triangles;
    ground_config().coarse_patches = true;
    render_frame_stats() = frame_stats{};
    std::vector<uint8_t> coarse = draw_from(from, to);
    EXPECT_LT(render_frame_stats().ground_triangles, full_triangles / 2);
    int near = 0;
    for (size_t i = 0; i < full.size(); i += 4) {
        int worst = 0;
        for (size_t k = 0; k < 3; k++)
            worst = std::max(worst, std::abs(int(full[i + k]) - int(coarse[i + k])));
        near += worst <= 8;
    }
    EXPECT_GE(near, w.size * w.size * 99 / 100);

    int count = 0;
    uint32_t vao = 0;
    const ground_patch* drawn = ground_drawn_patches(t, count, vao);
    // Patches drawn a quarter at a time appear once per range: each once here.
    std::set<std::tuple<float, float, float>> seen;
    struct point {
        long x, z; // 1/64 ft
        bool operator<(const point& o) const { return x != o.x ? x < o.x : z < o.z; }
    };
    std::set<point> vertices;
    std::vector<std::pair<point, point>> border; // triangle edges on a patch's border
    const int steps = 1 << (t.lod.mesh_shift + 1), row = steps + 1;
    std::set<int> coarsenings, stitched_coarsenings;
    for (int i = 0; i < count; i++) {
        const ground_patch& p = drawn[i];
        if (!seen.insert({p.offset[0], p.offset[1], p.scale}).second)
            continue;
        coarsenings.insert(p.coarse);
        if (p.flags)
            stitched_coarsenings.insert(p.coarse);
        table<uint16_t> tris;
        ASSERT_TRUE(ground_mesh_triangles(t.lod.mesh_shift, p.flags, tris, p.coarse));
        auto at = [&](uint16_t v, int& i, int& j) {
            i = v % row;
            j = v / row;
            return point{std::lround((p.offset[0] + float(i) / float(steps) * p.scale) * 64),
                         std::lround((p.offset[1] + float(j) / float(steps) * p.scale) * 64)};
        };
        for (size_t k = 0; k < tris.count; k += 3)
            for (int e = 0; e < 3; e++) {
                int ai, aj, bi, bj;
                point a = at(tris.items[k + size_t(e)], ai, aj), b = at(tris.items[k + size_t((e + 1) % 3)], bi, bj);
                vertices.insert(a);
                bool on_border = (ai == bi && (ai == 0 || ai == steps)) || (aj == bj && (aj == 0 || aj == steps));
                if (on_border)
                    border.push_back({a, b});
            }
        table_free(tris);
    }
    // The view has full and coarsened patches, and both kinds stitched.
    EXPECT_GE(coarsenings.size(), 2u);
    EXPECT_GE(stitched_coarsenings.size(), 2u);
    for (const auto& [a, b] : border) {
        point lo = std::min(a, b), hi = std::max(a, b);
        for (auto it = vertices.upper_bound(lo); it != vertices.end() && it->x <= hi.x; ++it) {
            bool inside = lo.x == hi.x ? it->x == lo.x && it->z > lo.z && it->z < hi.z
                                       : it->z == lo.z && it->x > lo.x && it->x < hi.x;
            EXPECT_FALSE(inside) << "a T-junction at (" << it->x / 64.0 << ", " << it->z / 64.0 << ") on the edge ("
                                 << lo.x / 64.0 << ", " << lo.z / 64.0 << ")-(" << hi.x / 64.0 << ", "
                                 << hi.z / 64.0 << ")";
        }
    }
    ground_config() = ground_settings{};
}

// Fans and pre-built patches cover the same ground from the same camera,
// and the wireframe pass darkens it.
TEST_P(ground_gl, fans_and_patches_draw_the_same_ground)
{
    std::vector<int> covered;
    for (bool fans : {false, true}) {
        for (bool wire : {false, true}) {
            terrain_destroy(t);
            ground_config().submesh = !fans;
            ground_config().wireframe = wire;
            ASSERT_TRUE(terrain_load(t, ground_fixture_track)) << joined();
            const float from[3] = {64, 40, 140}, to[3] = {64, 0, 60};
            render_frame_stats() = frame_stats{};
            std::vector<uint8_t> pixels = draw_from(from, to);
            EXPECT_GT(render_frame_stats().ground_triangles, 0) << fans;
            int lit = 0, brightness = 0;
            for (size_t i = 0; i < pixels.size(); i += 4) {
                lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0;
                brightness += pixels[i] + pixels[i + 1] + pixels[i + 2];
            }
            covered.push_back(lit);
            covered.push_back(brightness);
        }
    }
    // Both show ground over most of the view; with the wireframe it is darker.
    EXPECT_GT(covered[0], w.size * w.size / 2);
    EXPECT_GT(covered[4], w.size * w.size / 2);
    EXPECT_LT(covered[3], covered[1]);
    EXPECT_LT(covered[7], covered[5]);
    EXPECT_NEAR(covered[4], covered[0], covered[0] / 10); // fans and patches about as bright
    ground_config() = ground_settings{};
}

INSTANTIATE_TEST_SUITE_P(dialects, ground_gl, ::testing::Values(gl_dialect::core, gl_dialect::es),
                         [](const auto& info) { return info.param == gl_dialect::es ? "es" : "core"; });

} // namespace
