// Painting a level anew, one step per frame, into the spare set through the
// ground framebuffer; the finished spare set then changes places with the
// level's. For each of the three maps (colour, normal-and-light, specular):
//
//   base      the whole square from the tile map and surface atlas, the flat
//             normal with the baked shadows, or "no shine"
//   copy      what the old square shares with the new, moved on the GPU
//   decals    the blocks the copy did not cover, a few per step
//   mipmaps   (the last map's step also makes the exchange)
//
// Stamping paints decals appended since the last rebuild over a level's own
// content, one map per step, without painting the level anew.
#include <cstdlib>

#include "platform/messages.h"
#include "render/ground_internal.h"
#include "render/ksgl.h"

namespace {

constexpr int atlas_size = 256;

int abs_int(int v) { return v < 0 ? -v : v; }

void square_feet(const terrain& t, const int origin[2], int size, float out[4])
{
    out[0] = float(origin[0]) * t.spacing;
    out[1] = float(origin[1]) * t.spacing;
    out[2] = float(origin[0] + size) * t.spacing;
    out[3] = float(origin[1] + size) * t.spacing;
}

// One quad over the whole ground at height 0, texture coordinates across it.
void ground_quad(const terrain& t)
{
    float e = t.extent;
    ksglBegin(gl_quads);
    ksglColor(1, 1, 1, 1);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        ksglTexCoord(c[0], c[1], 0, 1);
        ksglVertex(c[0] * e, 0, c[1] * e);
    }
    ksglEnd();
}

// The atlas mip whose cell is no larger than a level texel's share of a tile.
int atlas_level(const ground_gpu& g, int size)
{
    int share = 2 * g.settings.texture_size / size;
    share = share < 1 ? 1 : share;
    int cell = atlas_size / g.atlas_cells, k = 0;
    while ((cell >> k) > share)
        k++;
    return k;
}

void base_colour(terrain& t, const int origin[2], int size)
{
    ground_gpu& g = *t.gpu;
    float sq[4];
    square_feet(t, origin, size, sq);
    ground_square_projection(sq[0], sq[1], sq[2], sq[3]);
    ksglUseProgram(ksgl_tilemap);
    ksglSetTileDims(t.inv_spacing, 1.0f / float(t.tiles_per_side), 1.0f / float(g.atlas_cells));
    int k = atlas_level(g, size);
    ksglActiveTexture(gl_texture0 + 1);
    ksglBindTexture(gl_texture_2d, t.tilemap_texture);
    ksglActiveTexture(gl_texture0);
    ksglBindTexture(gl_texture_2d, g.atlas);
    ksglTexParameteri(gl_texture_2d, gl_texture_min_lod, k);
    ksglTexParameteri(gl_texture_2d, gl_texture_max_lod, k);
    ksglDisable(gl_blend);
    ground_quad(t);
}

void base_normal(terrain& t, const int origin[2], int size)
{
    float sq[4];
    square_feet(t, origin, size, sq);
    ground_square_projection(sq[0], sq[1], sq[2], sq[3]);
    ground_decal_pass_begin(t, ground_map::normal);
    ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::flat_normal));
    ground_quad(t);
    ground_decal_pass_end(ground_map::normal);
}

// No shine: red (strength) 0, green (exponent) 1.
void base_specular(terrain& t, const int origin[2], int size)
{
    float sq[4];
    square_feet(t, origin, size, sq);
    ground_square_projection(sq[0], sq[1], sq[2], sq[3]);
    ksglUseProgram(ksgl_unlit);
    ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::white));
    ksglDisable(gl_blend);
    ksglBegin(gl_quads);
    ksglColor(0, 1, 1, 1);
    ksglTexCoord(0, 0, 0, 1);
    ksglVertex(sq[0], 0, sq[1]);
    ksglVertex(sq[2], 0, sq[1]);
    ksglVertex(sq[2], 0, sq[3]);
    ksglVertex(sq[0], 0, sq[3]);
    ksglEnd();
}

// Draws `source` over the bound target shifted by (-dc, -dr) of `size`: the
// overlap of an old square at the same place in the new one.
void draw_shifted(gl_uint source, int dc, int dr, int size)
{
    float sx = -2.0f * float(dc) / float(size), sy = -2.0f * float(dr) / float(size);
    ksglActiveTexture(gl_texture0);
    ksglMatrixMode(gl_projection);
    ksglLoadIdentity();
    ksglMatrixMode(gl_modelview);
    ksglLoadIdentity();
    ksglMatrixMode(gl_texture);
    ksglPushMatrix();
    ksglLoadIdentity();
    ksglMatrixMode(gl_modelview);
    ksglUseProgram(ksgl_unlit);
    ksglDisable(gl_blend);
    ksglBindTexture(gl_texture_2d, source);
    ksglBegin(gl_quads);
    ksglColor(1, 1, 1, 1);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        ksglTexCoord(c[0], c[1], 0, 1);
        ksglVertex(2 * c[0] - 1 + sx, 2 * c[1] - 1 + sy, 0);
    }
    ksglEnd();
    ksglMatrixMode(gl_texture);
    ksglPopMatrix();
    ksglMatrixMode(gl_modelview);
}

// The blocks of the new square that lie wholly inside the old one, after
// drawing the old content there; 0 when nothing is kept.
uint16_t copy_old(terrain& t, ground_map map)
{
    const ground_pyramid& p = t.pyramid;
    const ground_level& old = p.levels[p.rebuilding];
    const ground_level& fresh = p.levels[ground_spare];
    if (old.flags & level_redraw)
        return 0;
    int size = fresh.size, dc = fresh.origin[0] - old.origin[0], dr = fresh.origin[1] - old.origin[1];
    if (abs_int(dc) >= size || abs_int(dr) >= size)
        return 0;
    draw_shifted(old.textures[int(map)], dc, dr, size);
    uint16_t done = 0;
    int block = size / ground_blocks_per_side;
    for (int by = 0; by < ground_blocks_per_side; by++)
        for (int bx = 0; bx < ground_blocks_per_side; bx++) {
            int c0 = fresh.origin[0] + bx * block, r0 = fresh.origin[1] + by * block;
            if (c0 >= old.origin[0] && c0 + block <= old.origin[0] + size && r0 >= old.origin[1] &&
                r0 + block <= old.origin[1] + size)
                done |= uint16_t(1u << (by * ground_blocks_per_side + bx));
        }
    return done;
}

void make_mipmaps(const ground_gpu& g, gl_uint texture)
{
    if (!g.settings.mipmaps)
        return;
    ksglActiveTexture(gl_texture0);
    ksglBindTexture(gl_texture_2d, texture);
    ksglGenerateMipmap(gl_texture_2d);
}

void exchange(ground_level& level, ground_level& spare)
{
    for (int k = 0; k < int(ground_map::count); k++) {
        gl_uint swap = level.textures[k];
        level.textures[k] = spare.textures[k];
        spare.textures[k] = swap;
    }
}

// The GL state the texture work needs and leaves: no depth test, no culling,
// the matrices of the view kept.
void work_begin()
{
    ksglDisable(gl_depth_test);
    ksglDisable(gl_cull_face);
    ksglMatrixMode(gl_projection);
    ksglPushMatrix();
    ksglMatrixMode(gl_modelview);
    ksglPushMatrix();
}

void work_end()
{
    ground_target_end();
    ksglDisable(gl_blend);
    ksglActiveTexture(gl_texture0);
    ksglMatrixMode(gl_projection);
    ksglPopMatrix();
    ksglMatrixMode(gl_modelview);
    ksglPopMatrix();
}

} // namespace

bool ground_target(ground_gpu& g, gl_uint texture, int size)
{
    ksglBindFramebuffer(gl_framebuffer, g.framebuffer);
    ksglFramebufferTexture2D(gl_framebuffer, gl_color_attachment0, gl_texture_2d, texture, 0);
    gl_enum status = ksglCheckFramebufferStatus(gl_framebuffer);
    if (status != gl_framebuffer_complete) {
        message_show("Framebuffer error %x", status);
        ksglBindFramebuffer(gl_framebuffer, 0);
        return false;
    }
    ksglViewport(0, 0, size, size);
    return true;
}

void ground_target_end() { ksglBindFramebuffer(gl_framebuffer, 0); }

void ground_square_projection(float x0, float z0, float x1, float z1)
{
    ksglMatrixMode(gl_projection);
    ksglLoadIdentity();
    ksglOrtho(x0, x1, z0, z1, -16, 16);
    ksglMatrixMode(gl_modelview);
    ksglLoadIdentity();
    // World (x, y, z) to (x, z, -y): the ground seen from below its datum,
    // x to the right and z upwards, as the level texture's s and t run.
    ksglRotate(-90, 1, 0, 0);
}

void ground_clear_texture(ground_gpu& g, gl_uint texture, int size)
{
    if (ground_target(g, texture, size)) {
        ksglClearColor(0, 0, 0, 0);
        ksglClear(gl_color_buffer_bit);
        ground_target_end();
    }
    make_mipmaps(g, texture);
}

void ground_rebuild_step(terrain& t)
{
    ground_gpu& g = *t.gpu;
    ground_pyramid& p = t.pyramid;
    ground_level& level = p.levels[p.rebuilding];
    ground_level& spare = p.levels[ground_spare];
    ground_map map = ground_map(p.step / ground_steps_per_map);
    int phase = p.step % ground_steps_per_map, texels = g.settings.texture_size, n = g.settings.blocks_per_step;
    gl_uint target = spare.textures[int(map)];
    work_begin();
    switch (phase) {
    case 0:
        if (ground_target(g, target, texels)) {
            if (map == ground_map::colour)
                base_colour(t, spare.origin, spare.size);
            else if (map == ground_map::normal)
                base_normal(t, spare.origin, spare.size);
            else
                base_specular(t, spare.origin, spare.size);
        }
        p.step++;
        break;
    case 1:
        // A target that cannot be bound ends the step's drawing: the copy and
        // decals would otherwise land in the window. The map keeps its base.
        if (!ground_target(g, target, texels)) {
            p.done_blocks = ground_all_blocks;
            p.step += 2;
            break;
        }
        p.done_blocks = copy_old(t, map);
        // Nothing kept: the first decal blocks are drawn at once.
        if (p.done_blocks == 0)
            p.done_blocks = ground_draw_decal_blocks(t, map, spare.origin, spare.size, 0, n);
        p.step += p.done_blocks == ground_all_blocks ? 2 : 1;
        break;
    case 2:
        if (!ground_target(g, target, texels)) {
            p.done_blocks = ground_all_blocks;
            p.step++;
            break;
        }
        p.done_blocks = ground_draw_decal_blocks(t, map, spare.origin, spare.size, p.done_blocks, n);
        if (p.done_blocks == ground_all_blocks)
            p.step++;
        break;
    default:
        ground_target_end();
        make_mipmaps(g, target);
        p.done_blocks = 0;
        if (map != ground_map::specular) {
            p.step++;
            break;
        }
        exchange(level, spare);
        level.origin[0] = spare.origin[0];
        level.origin[1] = spare.origin[1];
        level.flags &= ~level_redraw;
        p.rebuilding = ground_idle;
        p.step = 0;
        break;
    }
    work_end();
}

void ground_stamp_step(terrain& t)
{
    ground_gpu& g = *t.gpu;
    ground_pyramid& p = t.pyramid;
    ground_level& level = p.levels[p.stamping];
    ground_level& spare = p.levels[ground_spare];
    ground_map map = ground_map(p.step);
    gl_uint target = spare.textures[int(map)];
    if (map == ground_map::colour)
        level.flags &= ~level_redraw;
    work_begin();
    if (ground_target(g, target, g.settings.texture_size)) {
        draw_shifted(level.textures[int(map)], 0, 0, level.size);
        ground_draw_pending(t, map, level.origin, level.size);
    }
    ground_target_end();
    make_mipmaps(g, target);
    work_end();
    if (++p.step < int(ground_map::count))
        return;
    exchange(level, spare);
    p.step = 0;
    int next = -1;
    for (int i = p.stamping + 1; i < p.count && next < 0; i++)
        if (p.levels[i].origin[0] != t.samples_per_side - 1)
            next = i;
    p.stamping = next;
    if (next < 0) {
        g.pending.count = 0;
        g.pending.runs.count = 0;
    }
}
