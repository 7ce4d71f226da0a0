// The GL command layer on a real context: SDL's offscreen driver over Mesa,
// once on a desktop core context and once on OpenGL ES. Each program draws a
// quad through the batcher and the read-back pixel is what its shader computes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "gl_window.h"
#include "render/ksgl.h"

namespace {

constexpr int size = 64;

struct gl_context : ::testing::TestWithParam<gl_dialect> {
    gl_window w;
    void SetUp() override { w.open(GetParam(), size); }
    void TearDown() override { w.close(); }
};

// Made on unit 7, so that making a texture disturbs none of the units in use.
gl_uint texture_rgb(int width, int height, std::initializer_list<uint8_t> texels)
{
    std::vector<uint8_t> data(texels);
    gl_uint t = 0;
    ksglActiveTexture(gl_texture0 + 7);
    ksglGenTextures(1, &t);
    ksglBindTexture(gl_texture_2d, t);
    ksglTexImage2D(gl_texture_2d, 0, int(gl_rgb), width, height, gl_rgb, gl_unsigned_byte, data.data());
    ksglTexParameteri(gl_texture_2d, gl_texture_min_filter, int(gl_nearest));
    ksglTexParameteri(gl_texture_2d, gl_texture_mag_filter, int(gl_nearest));
    return t;
}

void bind(int unit, gl_uint texture)
{
    ksglActiveTexture(gl_texture0 + gl_enum(unit));
    ksglBindTexture(gl_texture_2d, texture);
}

gl_uint default_texture(ksgl_default_texture which) { return ksglDefaultTexture(which); }

// A quad over the whole viewport, z following y so that programs reading the
// position's z see it vary too.
void screen_quad()
{
    ksglBegin(gl_quads);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        ksglTexCoord((c[0] + 1) / 2, (c[1] + 1) / 2, 0, 1);
        ksglVertex(c[0], c[1], c[1] / 2);
    }
    ksglEnd();
}

TEST_P(gl_context, each_program_draws_the_pixels_its_shader_computes)
{
    struct row {
        int slot;
        std::function<void()> draw;
        uint8_t rgb[3];
    };
    const row rows[] = {
        {ksgl_unlit, [] {
             bind(0, default_texture(ksgl_default_texture::white));
             ksglColor(1, 0, 0, 1);
             screen_quad();
         },
         {255, 0, 0}},
        {ksgl_norm_env, [] {
             const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
             ksglSetEnvMatrix(identity);
             ksglUseProgram(ksgl_norm_env);
             ksglSetSpecularColor(0, 1, 0);
             bind(0, default_texture(ksgl_default_texture::white));
             bind(1, default_texture(ksgl_default_texture::flat_normal));
             ksglVertexAttrib4f(vattr_normal, 0, 0, 1, 0);
             ksglVertexAttrib4f(vattr_tangent, 1, 0, 0, 0);
             screen_quad();
         },
         {0, 255, 0}},
        {ksgl_norm_spec_lit, [] {
             ksglSetAmbient(0.25f, 0, 0, 1);
             ksglSetDiffuse(0, 0.5f, 0);
             ksglSetLightPosition(0, 0, 1);
             ksglSetShininess(8);
             ksglSetSpecularColor(1, 1, 1);
             bind(0, default_texture(ksgl_default_texture::white));
             bind(1, default_texture(ksgl_default_texture::flat_normal));
             bind(2, default_texture(ksgl_default_texture::black));
             ksglVertexAttrib4f(vattr_normal, 0, 0, 1, 0);
             ksglVertexAttrib4f(vattr_tangent, 1, 0, 0, 0);
             screen_quad();
         },
         {64, 128, 0}},
        {ksgl_terrain_normals, [] {
             bind(0, default_texture(ksgl_default_texture::flat_normal));
             bind(1, default_texture(ksgl_default_texture::black)); // no shadow
             screen_quad();
         },
         {128, 255, 128}},
        {ksgl_terrain, [] {
             // The ground seen from above: x to the right, z down the screen.
             ksglMatrixMode(gl_projection);
             ksglLoadIdentity();
             ksglOrtho(0, 1, -1, 0, -1, 1);
             ksglMatrixMode(gl_modelview);
             ksglLoadIdentity();
             ksglRotate(90, 1, 0, 0);
             ksglSetSpacing(1);
             ksglSetMeshOffsetScale(0, 0, 1);
             ksglSetHeightsDimInv(1);
             ksglSetAmbient(0, 0, 0.25f, 1);
             ksglSetDiffuse(0, 0.5f, 0);
             ksglSetLightPosition(0, 0, 1);
             bind(0, default_texture(ksgl_default_texture::white));
             bind(1, texture_rgb(1, 1, {128, 255, 128})); // flat detail, full light
             bind(2, default_texture(ksgl_default_texture::black));
             bind(3, default_texture(ksgl_default_texture::black)); // flat ground
             ksglBegin(gl_quads);
             ksglVertex(0, 0, 0);
             ksglVertex(1, 0, 0);
             ksglVertex(1, 1, 0);
             ksglVertex(0, 1, 0);
             ksglEnd();
             ksglMatrixMode(gl_projection);
             ksglLoadIdentity();
             ksglMatrixMode(gl_modelview);
             ksglLoadIdentity();
         },
         {0, 128, 64}},
        {ksgl_tilemap, [] {
             ksglSetTileDims(1, 1, 0.5f);
             // A 2 x 2 atlas; tile 3 (x 1, y 1) is yellow.
             bind(0, texture_rgb(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}));
             bind(1, texture_rgb(1, 1, {3, 0, 0}));
             screen_quad();
         },
         {255, 255, 0}},
    };
    for (const row& r : rows) {
        ksglClearColor(0, 0, 0, 1);
        ksglClear(gl_color_buffer_bit);
        ksglUseProgram(r.slot);
        r.draw();
        uint8_t pixel[4] = {};
        ksglReadPixels(size / 4, size / 4, 1, 1, gl_rgba, gl_unsigned_byte, pixel);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(pixel[c], r.rgb[c], 2) << "program " << r.slot << " channel " << c;
        EXPECT_EQ(ksglGetError(), gl_no_error) << "program " << r.slot;
    }
}

TEST_P(gl_context, a_batch_larger_than_the_buffer_draws_every_part)
{
    // A fan of 10000 vertices around the centre covers the viewport only if
    // every part after the split still starts at the centre.
    ksglClearColor(0, 0, 0, 1);
    ksglClear(gl_color_buffer_bit);
    ksglUseProgram(ksgl_unlit);
    bind(0, default_texture(ksgl_default_texture::white));
    ksglColor(0, 0, 1, 1);
    ksglBegin(gl_triangle_fan);
    ksglVertex(0, 0, 0);
    for (int i = 0; i < 9999; i++) {
        double a = 2 * 3.14159265358979 * i / 9998;
        ksglVertex(float(2 * std::cos(a)), float(2 * std::sin(a)), 0);
    }
    ksglEnd();
    std::vector<uint8_t> pixels(size * size * 4);
    ksglReadPixels(0, 0, size, size, gl_rgba, gl_unsigned_byte, pixels.data());
    int uncovered = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        uncovered += pixels[i + 2] != 255;
    EXPECT_EQ(uncovered, 0) << "first pixel " << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]);
}

INSTANTIATE_TEST_SUITE_P(dialects, gl_context, ::testing::Values(gl_dialect::core, gl_dialect::es),
                         [](const ::testing::TestParamInfo<gl_dialect>& p) {
                             return p.param == gl_dialect::es ? "es" : "core";
                         });

} // namespace
