/*
 * Draws lens flares over a frame that is already drawn. flares_draw passes each flare to project,
 * which places it in the camera's view plane, and then to visible, which reads back the frame's
 * colour and depth at the flare's pixel. Only a flare that is bright there and not covered gets
 * drawn. Each of its elements is a textured quad on the line through the screen's middle, faded
 * near the screen edges by flare_edge_fade. The blend and depth state is changed once, at the
 * first drawn flare, and restored at the end.
 */
#include "render/flare_draw.h"

#include <algorithm>
#include <cmath>

#include "race/lighting.h"
#include "render/frame_stats.h"
#include "render/ksgl.h"
#include "render/scene.h"
#include "render/view.h"

namespace {

constexpr gl_enum gl_depth_component = 0x1902;
constexpr float direction_depth = 0.4f; // a direction flare needs sky beyond this share of the depth range

struct seen {
    float x, y; // view-plane position
    float z;    // along the camera's z axis (negative in front)
};

// A point flare is taken relative to the camera; a direction flare uses its direction as it is, so
// only the camera's rotation moves it. Dividing by -z gives view-plane coordinates whose edges are
// at +-half_width and +-half_height.
bool project(const flare& f, const scene_camera& c, const view_extents& v, seen& out)
{
    float d[3];
    for (int k = 0; k < 3; k++)
        d[k] = f.at_point ? f.where[k] - c.position[k] : f.where[k];
    float x = d[0] * c.rotation[0] + d[1] * c.rotation[1] + d[2] * c.rotation[2];
    float y = d[0] * c.rotation[3] + d[1] * c.rotation[4] + d[2] * c.rotation[5];
    float z = d[0] * c.rotation[6] + d[1] * c.rotation[7] + d[2] * c.rotation[8];
    // Only in front of the camera, inside the view.
    if (!(z < 0))
        return false;
    if (std::fabs(x) > v.half_width * -z || std::fabs(y) > v.half_height * -z)
        return false;
    out = {x / -z, y / -z, z};
    return true;
}

// The depth of the frame at the pixel, linear from the near plane (0) to the
// far plane (1); 1 where the GL cannot read depth back.
float linear_depth_at(int column, int row, float n, float f)
{
    // On ES the depth check does nothing: every needed value is at most 1, so only the brightness
    // test decides.
    if (ksglInfo().es)
        return 1;
    float depth = 1;
    ksglReadPixels(column, row, 1, 1, gl_depth_component, gl_float, &depth);
    // Inverts the perspective depth into an eye distance and then rescales it. Depth 0 gives
    // distance n and result 0; depth 1 gives f and 1. With n = 1, f = 100 and depth 0.5 the
    // distance is about 1.98, so the result is about 0.0099.
    return (-(f * n) / (depth * (f - n) - f) - n) / (f - n);
}

bool visible(const flare& f, const seen& s, const view_extents& v, int width, int height, float n, float far_plane)
{
    int column = flare_pixel(s.x, v.half_width, width), row = flare_pixel(s.y, v.half_height, height);
    uint8_t rgba[4] = {};
    ksglReadPixels(column, row, 1, 1, gl_rgba, gl_unsigned_byte, rgba);
    // All three channels must be above 223 for the flare's source to count as seen.
    if (rgba[0] <= 223 || rgba[1] <= 223 || rgba[2] <= 223)
        return false;
    // A point flare needs open sky beyond a depth that grows with its distance, clamped into 0..1;
    // a direction flare needs it beyond direction_depth. Anything nearer at that pixel hides the
    // flare.
    float needed = f.at_point ? std::clamp((-0.25f - s.z) * 2.0001e-4f, 0.0f, 1.0f) : direction_depth;
    return needed <= linear_depth_at(column, row, n, far_plane);
}

} // namespace

float flare_edge_fade(float x, float y, float w, float h)
{
    // The fade band is 1/32 of the smaller half-extent. With w = 1 and h = 0.75 it is about
    // 0.0234, so x = 0.99 gives fx of about 0.43. A zero or NaN extent gives no intensity.
    float k = std::min(w, h) / 32;
    if (!(k > 0))
        return 0;
    float fx = std::clamp((w - std::fabs(x)) / k, 0.0f, 1.0f);
    float fy = std::clamp((h - std::fabs(y)) / k, 0.0f, 1.0f);
    return fx * fy;
}

int flare_pixel(float coordinate, float extent, int pixels)
{
    // Maps -extent..extent onto 0..pixels. Coordinate 0 with 640 pixels gives 320. A coordinate
    // exactly at +extent gives 640, which the clamp turns into 639.
    int p = int(std::floor((coordinate + extent) / (2 * extent) * float(pixels)));
    return std::clamp(p, 0, std::max(pixels - 1, 0));
}

void flares_draw(const lighting& l, const gl_uint* textures, const scene_camera& c, int width, int height)
{
    if (l.flares.count == 0 || width <= 0 || height <= 0)
        return;
    const view_extents& v = current_view();
    ksglLoadIdentity();
    bool set_up = false;
    frame_stats& stats = render_frame_stats();
    for (size_t i = 0; i < l.flares.count; i++) {
        const flare& f = l.flares[i];
        seen s;
        if (!project(f, c, v, s) || !visible(f, s, v, width, height, l.near_plane, l.far_plane))
            continue;
        float intensity = flare_edge_fade(s.x, s.y, v.half_width, v.half_height);
        if (intensity <= 0)
            continue;
        // The state is set only at the first visible flare, so a frame without one leaves the GL
        // untouched.
        if (!set_up) {
            ksglUseProgram(ksgl_unlit);
            ksglDisable(gl_cull_face);
            ksglEnable(gl_blend);
            // Additive blending: each element brightens the frame. With the depth mask off, the
            // quads leave the depth buffer as it was.
            ksglBlendFunc(gl_src_alpha, 1);
            ksglDepthMask(false);
            ksglActiveTexture(gl_texture0);
            set_up = true;
        }
        for (int e = 0; e < f.count && e < flare_element_limit; e++) {
            const flare_element& el = f.elements[e];
            // Textures are laid out flare_element_limit per flare; a zero slot skips that element.
            gl_uint texture = textures[i * flare_element_limit + size_t(e)];
            if (!texture)
                continue;
            ksglBindTexture(gl_texture_2d, texture);
            stats.texture_changes++;
            // Turns and scales the flare's position by (b, a): a = 0 with b = 1 keeps the element
            // on the flare, and b = -1 mirrors it through the screen's middle.
            float cx = s.x * el.b + s.y * el.a, cy = s.y * el.b - s.x * el.a, r = el.size;
            ksglBegin(gl_quads);
            ksglColor(el.colour[0] * intensity, el.colour[1] * intensity, el.colour[2] * intensity, 1);
            ksglTexCoord(0, 1, 0, 1);
            // With an identity model-view, a vertex at z = -1 lands where project's divided
            // coordinates put it.
            ksglVertex(cx - r, cy - r, -1);
            ksglTexCoord(1, 1, 0, 1);
            ksglVertex(cx + r, cy - r, -1);
            ksglTexCoord(1, 0, 0, 1);
            ksglVertex(cx + r, cy + r, -1);
            ksglTexCoord(0, 0, 0, 1);
            ksglVertex(cx - r, cy + r, -1);
            ksglEnd();
        }
    }
    if (set_up) {
        ksglDepthMask(true);
        ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
        ksglDisable(gl_blend);
        ksglEnable(gl_cull_face);
    }
}
