// Models on a real context: the vertex layout reaches the model programs
// (positions, bone weights and integer bone indices), skinning moves the
// vertices of the bone it is given, and the two passes draw their submeshes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_window.h"
#include "render/model.h"
#include "support/content_roots.h"

namespace {

// A square from -0.5 to 0.5, self-coloured red; its left corners follow
// bone 0 and its right corners bone 1. Then an environment submesh over the
// whole screen, tinted blue.
constexpr const char* skinned =
    "JM2 2 skeleton\n"
    "-2 1 1 0 0 4 2\n"
    "-0.5 -0.5 0 0 0 1 0 0 1 0\n"
    "0.5 -0.5 0 0 0 1 1 0 0 1\n"
    "0.5 0.5 0 0 0 1 1 1 0 1\n"
    "-0.5 0.5 0 0 0 1 0 1 1 0\n"
    "0 1 2\n0 2 3\n"
    "-1 1 0 0 1 4 2\n"
    "-1 -1 0.5 0 0 1 0 0 1 0\n"
    "1 -1 0.5 0 0 1 1 0 1 0\n"
    "1 1 0.5 0 0 1 1 1 1 0\n"
    "-1 1 0.5 0 0 1 0 1 1 0\n"
    "0 1 2\n0 2 3\n";

struct model_gl : content_roots_test, ::testing::WithParamInterface<gl_dialect> {
    gl_window w;
    void SetUp() override
    {
        content_roots_test::SetUp();
        w.open(GetParam(), 32);
        const float origin[3] = {0, 0, 0};
        model_set_viewer(origin);
    }
    void TearDown() override
    {
        model_cleanup(true);
        w.close();
        content_roots_test::TearDown();
    }
    void bind_maps(int program)
    {
        ksglUseProgram(program);
        ksglActiveTexture(gl_texture0 + 2);
        ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::black));
        ksglActiveTexture(gl_texture0 + 1);
        ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::flat_normal));
        ksglActiveTexture(gl_texture0);
        ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::white));
    }
    bool red_at(int x, int y)
    {
        std::vector<uint8_t> p = w.pixel(x, y);
        return p[0] > 240 && p[1] < 16 && p[2] < 16;
    }
};

TEST_P(model_gl, skinning_moves_the_vertices_of_each_bone)
{
    write_file_text(game / "square.jm", skinned);
    const model* m = model_load("@square.jm");
    ASSERT_NE(m, nullptr) << model_error();
    const float at[3] = {0, 0, 0};
    const float centres[6] = {0, 0, 0, 0, 0, 0};
    const float identity[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float still[6] = {0, 0, 0, 0, 0, 0};
    const float stretched[6] = {0, 0, 0, 0.4f, 0, 0}; // bone 1 carries the right corners 0.4 to the right

    ksglClearColor(0, 0, 0, 1);
    ksglClear(gl_color_buffer_bit);
    bind_maps(ksgl_norm_spec_lit);
    model_draw_lit(m, at, 2, centres, still, identity);
    EXPECT_TRUE(red_at(16, 16));
    EXPECT_FALSE(red_at(28, 16)); // x = 0.78 in the viewport

    ksglClear(gl_color_buffer_bit);
    model_draw_lit(m, at, 2, centres, stretched, identity);
    EXPECT_TRUE(red_at(16, 16));
    EXPECT_TRUE(red_at(28, 16));
    EXPECT_FALSE(red_at(3, 16)); // the left corners stayed at -0.5

    // The environment pass adds the blue submesh alone, over the whole screen.
    ksglClear(gl_color_buffer_bit);
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ksglSetEnvMatrix(rotation);
    bind_maps(ksgl_norm_env);
    model_draw_env(m, at, 2, centres, still, identity);
    std::vector<uint8_t> corner = w.pixel(1, 1);
    EXPECT_EQ(corner[0], 0);
    EXPECT_GT(corner[2], 240);
    EXPECT_EQ(ksglGetError(), gl_no_error);
}

INSTANTIATE_TEST_SUITE_P(dialects, model_gl, ::testing::Values(gl_dialect::core, gl_dialect::es),
                         [](const auto& info) { return info.param == gl_dialect::es ? "es" : "core"; });

} // namespace
