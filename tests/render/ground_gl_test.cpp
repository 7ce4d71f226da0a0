// The ground's texture levels on a real context: the first frame paints
// them whole, toggledecals repaints every level, and an appended decal is
// stamped onto the levels without painting them anew.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "gl_window.h"
#include "ground_fixture.h"
#include "render/ground_internal.h"
#include "render/frame_stats.h"
#include "render/ksgl.h"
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
    static bool yellow(const std::vector<uint8_t>& p) { return p.size() == 3 && p[0] > 200 && p[1] > 180 && p[2] < 80; }
};

TEST_P(ground_gl, the_first_frame_paints_every_level_whole)
{
    ASSERT_EQ(t.pyramid.count, 2); // 64 and the whole ground of 128
    EXPECT_EQ(t.pyramid.levels[0].size, 64);
    EXPECT_EQ(t.pyramid.levels[1].size, 128);
    ground_texture_update(t);
    EXPECT_EQ(t.pyramid.rebuilding, ground_idle);
    EXPECT_EQ(t.pyramid.levels[1].origin[0], 0);
    EXPECT_EQ(t.pyramid.levels[1].origin[1], 0);
    EXPECT_EQ(t.pyramid.levels[0].origin[0], 32); // centred on the camera at (64, 64)
    EXPECT_EQ(t.pyramid.levels[0].origin[1], 32);
    // Tile (0, 0) is red, tile (5, 0) blue; the decals show over them.
    std::vector<uint8_t> red = texel(1, 1.5f, 1.5f), blue = texel(1, 11.5f, 1.5f);
    ASSERT_EQ(red.size(), 3u);
    EXPECT_GT(red[0], 2 * red[2]);
    EXPECT_GT(blue[2], 2 * blue[0]);
    EXPECT_TRUE(yellow(texel(1, 20, 20)));
    EXPECT_TRUE(yellow(texel(1, 64, 64)));
    EXPECT_TRUE(yellow(texel(0, 64, 64)));
    EXPECT_TRUE(yellow(texel(0, 90, 90)));
    EXPECT_EQ(joined().find("Framebuffer error"), std::string::npos) << joined();
}

TEST_P(ground_gl, toggledecals_repaints_every_level)
{
    settle();
    ASSERT_TRUE(yellow(texel(0, 64, 64)));
    decals_toggle(t);
    std::set<int> rebuilt;
    for (int frame = 0; frame < 400 && !(rebuilt.size() == 2 && t.pyramid.rebuilding == ground_idle); frame++) {
        ground_texture_update(t);
        if (t.pyramid.rebuilding != ground_idle)
            rebuilt.insert(t.pyramid.rebuilding);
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
            render_frame_stats() = frame_stats{};
            ground_draw(t);
            EXPECT_GT(render_frame_stats().ground_triangles, 0) << fans;
            std::vector<uint8_t> pixels(size_t(w.size) * size_t(w.size) * 4);
            ksglReadPixels(0, 0, w.size, w.size, gl_rgba, gl_unsigned_byte, pixels.data());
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
