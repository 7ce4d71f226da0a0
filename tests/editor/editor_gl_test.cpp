// The editor's top view on a real context: the ground fills the view, a
// brush stroke shows in the ground's shading once the changed blocks are
// uploaded, and the brush's circle is drawn around the cursor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "../render/gl_window.h"
#include "../render/ground_fixture.h"
#include "editor/editor.h"
#include "render/editor_draw.h"
#include "render/ground.h"
#include "render/ksgl.h"
#include "render/texture.h"
#include "support/content_roots.h"
#include "terrain/terrain_load.h"

namespace {

constexpr int side = 640; // the panel takes the right 240 pixels

struct editor_gl : content_roots_test, ::testing::WithParamInterface<gl_dialect> {
    gl_window w;
    std::unique_ptr<track> tr{new track};
    std::unique_ptr<editor> e{new editor};
    void SetUp() override
    {
        content_roots_test::SetUp();
        write_ground_fixture(game.path);
        w.open(GetParam(), side);
        ground_config() = ground_settings{};
        ground_config().texture_size = 128;
        ground_gpu_install();
        ASSERT_TRUE(terrain_load(tr->ground, ground_fixture_track)) << joined();
        snprintf(tr->folder, sizeof tr->folder, "%s", ground_fixture_track);
        tr->light.sun_vector[1] = 1;
        tr->light.sun_color[0] = tr->light.sun_color[1] = tr->light.sun_color[2] = 1;
        ASSERT_TRUE(editor_init(*e, *tr));
        e->window[0] = e->window[1] = side;
        editor_set_view(*e, 64, 64, 0); // 128 ft over 640 pixels
        editor_mouse(*e, 150, side / 2);
    }
    void TearDown() override
    {
        editor_free(*e);
        terrain_destroy(tr->ground);
        ground_gpu_uninstall();
        texture_cleanup(true);
        w.close();
        content_roots_test::TearDown();
    }
    void draw(int frames)
    {
        for (int i = 0; i < frames; i++) {
            terrain_resync_all(tr->ground);
            editor_draw(*e, side, side);
        }
        ksglFinish();
    }
    // Window pixel (x, y), y down, as RGB.
    std::vector<int> at(int x, int y)
    {
        std::vector<uint8_t> p = w.pixel(x, side - 1 - y);
        return {p[0], p[1], p[2]};
    }
};

TEST_P(editor_gl, the_ground_shows_from_above_and_a_stroke_changes_it)
{
    draw(40);
    std::vector<int> ground = at(60, 60);
    EXPECT_FALSE(ground[0] < 40 && ground[1] < 40 && ground[2] < 40) << "the clear colour shows, not the ground";
    // The brush's outer circle: Radius 64 pixels left of the cursor. The
    // ground under it is never this white.
    bool circle = false;
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++) {
            std::vector<int> p = at(150 - 64 + dx, side / 2 + dy);
            circle = circle || (p[0] > 235 && p[1] > 235 && p[2] > 235);
        }
    EXPECT_TRUE(circle);

    // A steep mound raised at pixel (200, 320) changes the shading on its flank.
    ASSERT_TRUE(editor_set(*e, "Strength", 5));
    ASSERT_TRUE(editor_set(*e, "Radius", 16));
    editor_mouse(*e, 200, side / 2);
    std::vector<int> before = at(200 + 12, side / 2);
    editor_input(*e, key_mouse_left, true);
    editor_frame(*e);
    editor_input(*e, key_mouse_left, false);
    editor_mouse(*e, 20, 600); // the brush's circles away from the mound
    draw(40);
    std::vector<int> after = at(200 + 12, side / 2);
    EXPECT_NE(before, after) << "the raised ground is not drawn";
}

INSTANTIATE_TEST_SUITE_P(dialects, editor_gl, ::testing::Values(gl_dialect::core, gl_dialect::es),
                         [](const auto& info) { return info.param == gl_dialect::core ? "core" : "es"; });

} // namespace
