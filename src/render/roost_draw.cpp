/*
 * Draws the track's first billboards, up to roost_billboard_pool of them, as quads spanned by the
 * camera's right and up axes, with the unlit program and alpha blending. Consecutive billboards
 * with the same texture name share one texture lookup and one Begin/End batch, so a run of clods
 * costs one bind. GL state is set only when the first drawable billboard appears and restored at
 * the end only in that case.
 */
#include "render/roost_draw.h"

#include <cstring>

#include "race/track.h"
#include "render/frame_stats.h"
#include "render/ksgl.h"
#include "render/scene.h"
#include "render/texture.h"

void roost_draw(const track& t, const scene_camera& c)
{
    size_t n = t.billboards.count < size_t(roost_billboard_pool) ? t.billboards.count : size_t(roost_billboard_pool);
    // The camera's right and up axes span every sprite.
    const float* right = c.rotation;
    const float* up = c.rotation + 3;
    bool begun = false;
    gl_uint bound = 0, picture = 0;
    const char* last = nullptr;
    int drawn = 0;
    for (size_t i = 0; i < n; i++) {
        const billboard& b = t.billboards[i];
        // No texture name or zero alpha means nothing to draw, and such a billboard does not start
        // the GL state.
        if (!b.texture[0] || b.colour[3] == 0)
            continue;
        // The clods of one type share their texture: looked up once a run.
        if (!last || strcmp(last, b.texture) != 0) {
            picture = texture_load(b.texture);
            if (!picture)
                picture = ksglDefaultTexture(ksgl_default_texture::white);
            last = b.texture;
        }
        if (!begun) {
            ksglUseProgram(ksgl_unlit);
            ksglEnable(gl_blend);
            ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
            ksglDepthMask(false);
            begun = true;
        }
        // The open batch is ended before a different texture is bound, so each Begin/End holds
        // quads of one texture.
        if (picture != bound) {
            if (bound)
                ksglEnd();
            ksglBindTexture(gl_texture_2d, picture);
            render_frame_stats().texture_changes++;
            ksglBegin(gl_quads);
            bound = picture;
        }
        // h is half the size and w = h x aspect; size 2 with aspect 1.5 gives a quad 3 wide and 2
        // tall.
        float h = b.size * 0.5f, w = h * b.aspect;
        const float* p = b.position;
        ksglColor(b.colour[0] / 255.0f, b.colour[1] / 255.0f, b.colour[2] / 255.0f, b.colour[3] / 255.0f);
        const float corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        // Bottom corners take v = 1, so the picture's first row lands at the top of the sprite.
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int k = 0; k < 4; k++) {
            float sx = corners[k][0] * w, sy = corners[k][1] * h;
            ksglTexCoord(uv[k][0], uv[k][1], 0, 1);
            ksglVertex(p[0] + right[0] * sx + up[0] * sy, p[1] + right[1] * sx + up[1] * sy,
                       p[2] + right[2] * sx + up[2] * sy);
        }
        drawn++;
    }
    if (!begun)
        return;
    ksglEnd();
    ksglDepthMask(true);
    ksglDisable(gl_blend);
    render_frame_stats().billboards += drawn;
}
