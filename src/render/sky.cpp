/*
 * Draws the sky box. Each of the five face pictures is bound on unit 0 in turn, and its quad is
 * built from the face table's corners with inset texture coordinates.
 */
#include "render/sky.h"

#include "render/frame_stats.h"
#include "render/ksgl.h"

void sky_draw(const gl_uint textures[sky_face_count])
{
    constexpr float low = sky_inset, high = 1 - sky_inset;
    const float st[4][2] = {{low, low}, {high, low}, {high, high}, {low, high}};
    ksglUseProgram(ksgl_unlit);
    // Culling is off, so every face shows from inside whatever its winding.
    ksglDisable(gl_cull_face);
    ksglActiveTexture(gl_texture0);
    frame_stats& stats = render_frame_stats();
    for (int face = 0; face < sky_face_count; face++) {
        ksglBindTexture(gl_texture_2d, textures[face]);
        stats.texture_changes++;
        ksglBegin(gl_quads);
        ksglColor(1, 1, 1, 1);
        for (int k = 0; k < 4; k++) {
            ksglTexCoord(st[k][0], st[k][1], 0, 1);
            const float* p = sky_faces[face].corners[k];
            ksglVertex(p[0], p[1], p[2]);
        }
        ksglEnd();
    }
}
