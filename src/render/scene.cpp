#include "render/scene.h"

#include <cmath>

#include "race/track.h"
#include "render/frame_stats.h"
#include "render/ground.h"
#include "render/ksgl.h"
#include "render/roost_draw.h"
#include "render/view.h"

namespace {

constexpr float sky_colour[3] = {0.196078f, 0.6f, 0.8f};

void normalise(float v[3])
{
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (int k = 0; k < 3; k++)
            v[k] /= length;
}

void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The light of the track in eye space for the lit programs, and the ground's
// ambient, diffuse and specular colours.
void set_light(const lighting& light, const scene_camera& c)
{
    float sun[3] = {light.sun_vector[0], light.sun_vector[1], light.sun_vector[2]};
    normalise(sun);
    float eye[3];
    for (int k = 0; k < 3; k++)
        eye[k] = c.rotation[3 * k] * sun[0] + c.rotation[3 * k + 1] * sun[1] + c.rotation[3 * k + 2] * sun[2];
    for (int program : {ksgl_norm_spec_lit, ksgl_terrain}) {
        ksglUseProgram(program);
        ksglSetLightPosition(eye[0], eye[1], eye[2]);
        ksglSetAmbient(light.ambient[0], light.ambient[1], light.ambient[2], 1);
        ksglSetDiffuse(light.sun_color[0], light.sun_color[1], light.sun_color[2]);
        ksglSetSpecularColor(light.sun_color[0], light.sun_color[1], light.sun_color[2]);
        ksglSetFogColor(light.fog_colour[0], light.fog_colour[1], light.fog_colour[2]);
        ksglSetFogDensity(light.fog ? light.fog_density : 0);
    }
}

} // namespace

void scene_camera_look_at(scene_camera& c, const float from[3], const float to[3])
{
    float z[3] = {from[0] - to[0], from[1] - to[1], from[2] - to[2]};
    normalise(z);
    const float up[3] = {0, 1, 0};
    float x[3];
    cross(up, z, x);
    if (x[0] * x[0] + x[1] * x[1] + x[2] * x[2] < 1e-12f) {
        x[0] = 1;
        x[1] = x[2] = 0;
    }
    normalise(x);
    float y[3];
    cross(z, x, y);
    for (int k = 0; k < 3; k++) {
        c.position[k] = from[k];
        c.rotation[k] = x[k];
        c.rotation[3 + k] = y[k];
        c.rotation[6 + k] = z[k];
    }
}

void scene_view_rotation(const scene_camera& c)
{
    // The camera's axes as the rows of the matrix.
    float view[16] = {};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            view[col * 4 + row] = c.rotation[row * 3 + col];
    view[15] = 1;
    ksglLoadIdentity();
    ksglMultMatrix(view);
}

void scene_draw(track& t, const scene_camera& c, int width, int height)
{
    render_frame_stats() = frame_stats{};
    if (width <= 0 || height <= 0)
        return;
    terrain& ground = t.ground;
    for (int k = 0; k < 3; k++) {
        ground.view.camera[k] = c.position[k];
        ground.view.direction[k] = -c.rotation[6 + k];
    }
    ground_texture_update(ground);

    set_view(width, height, c.fov, t.light.near_plane, t.light.far_plane);
    scene_view_rotation(c);
    ksglEnable(gl_depth_test);
    ksglDepthFunc(gl_always);
    ksglDepthMask(true);

    ksglClearColor(sky_colour[0], sky_colour[1], sky_colour[2], 0);
    ksglClear(gl_color_buffer_bit | gl_depth_buffer_bit);

    ksglTranslate(-c.position[0], -c.position[1], -c.position[2]);
    ksglDepthFunc(gl_lequal);
    set_light(t.light, c);
    ground_draw(ground);
    roost_draw(t, c);

    ksglLoadIdentity();
    ksglDepthFunc(gl_always);
}
