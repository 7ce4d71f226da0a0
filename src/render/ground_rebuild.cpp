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
#include <cmath>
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

// The part of the new square (feet) that the copy of the old one paints, each
// side pulled in by a texel so that the base under the copy's edge is painted
// too; false when nothing is kept (a redraw, or squares apart).
bool kept_square(const terrain& t, float out[4])
{
    const ground_pyramid& p = t.pyramid;
    const ground_level& old = p.levels[p.rebuilding];
    const ground_level& fresh = p.levels[ground_spare];
    if (old.flags & level_redraw)
        return false;
    int size = fresh.size, dc = fresh.origin[0] - old.origin[0], dr = fresh.origin[1] - old.origin[1];
    if (abs_int(dc) >= size || abs_int(dr) >= size)
        return false;
    float texel = float(size) * t.spacing / float(t.gpu->settings.texture_size);
    float sq[4], was[4];
    square_feet(t, fresh.origin, size, sq);
    square_feet(t, old.origin, size, was);
    out[0] = std::fmax(sq[0], was[0]) + texel;
    out[1] = std::fmax(sq[1], was[1]) + texel;
    out[2] = std::fmin(sq[2], was[2]) - texel;
    out[3] = std::fmin(sq[3], was[3]) - texel;
    return out[0] < out[2] && out[1] < out[3];
}

// What the base must paint of the new square sq: all of it, or the strips
// round the kept part. Returns the rectangles (x0, z0, x1, z1 feet) written.
int base_rectangles(const terrain& t, const float sq[4], float out[4][4])
{
    float k[4];
    if (!kept_square(t, k)) {
        for (int i = 0; i < 4; i++)
            out[0][i] = sq[i];
        return 1;
    }
    const float strips[4][4] = {{sq[0], sq[1], k[0], sq[3]},
                                {k[2], sq[1], sq[2], sq[3]},
                                {k[0], sq[1], k[2], k[1]},
                                {k[0], k[3], k[2], sq[3]}};
    int n = 0;
    for (const auto& r : strips)
        if (r[0] < r[2] && r[1] < r[3]) {
            for (int i = 0; i < 4; i++)
                out[n][i] = r[i];
            n++;
        }
    return n;
}

// Quads at height 0 over the base's rectangles of the square the projection
// shows, texture coordinates across the whole ground.
void base_quads(const terrain& t, const int origin[2], int size, const float colour[4])
{
    float sq[4], rects[4][4];
    square_feet(t, origin, size, sq);
    ground_square_projection(sq[0], sq[1], sq[2], sq[3]);
    int n = base_rectangles(t, sq, rects);
    float e = t.extent;
    ksglBegin(gl_quads);
    ksglColor(colour[0], colour[1], colour[2], colour[3]);
    for (int i = 0; i < n; i++) {
        const float corners[4][2] = {{rects[i][0], rects[i][1]},
                                     {rects[i][2], rects[i][1]},
                                     {rects[i][2], rects[i][3]},
                                     {rects[i][0], rects[i][3]}};
        for (const auto& c : corners) {
            ksglTexCoord(c[0] / e, c[1] / e, 0, 1);
            ksglVertex(c[0], 0, c[1]);
        }
    }
    ksglEnd();
}

constexpr float white[4] = {1, 1, 1, 1};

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
    base_quads(t, origin, size, white);
}

void base_normal(terrain& t, const int origin[2], int size)
{
    ground_decal_pass_begin(t, ground_map::normal);
    ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::flat_normal));
    base_quads(t, origin, size, white);
    ground_decal_pass_end(ground_map::normal);
}

// No shine: red (strength) 0, green (exponent) 1, over the whole target
// (a clear costs less than drawing the strips; the copy then covers the part
// it keeps).
void base_specular()
{
    ksglClearColor(0, 1, 1, 1);
    ksglClear(gl_color_buffer_bit);
    ksglClearColor(0, 0, 0, 0);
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

// `source` into `target` (the bound one, texels a side) as draw_shifted puts
// it, copied texel for texel where the GL can and the shift is whole texels.
bool whole_texels(int dc, int dr, int size, int texels)
{
    return (int64_t(dc) * texels) % size == 0 && (int64_t(dr) * texels) % size == 0 && ksglCanCopyTexels();
}

void copy_shifted(gl_uint source, gl_uint target, int dc, int dr, int size, int texels)
{
    int64_t sx = int64_t(dc) * texels, sy = int64_t(dr) * texels;
    if (whole_texels(dc, dr, size, texels)) {
        int x = int(sx / size), y = int(sy / size);
        int w = texels - abs_int(x), h = texels - abs_int(y);
        if (w <= 0 || h <= 0 ||
            ksglCopyTexels(source, x > 0 ? x : 0, y > 0 ? y : 0, target, x > 0 ? 0 : -x, y > 0 ? 0 : -y, w, h))
            return;
    }
    draw_shifted(source, dc, dr, size);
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
    copy_shifted(old.textures[int(map)], fresh.textures[int(map)], dc, dr, size, t.gpu->settings.texture_size);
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

// Passes over a whole level texture: a shaded pass over every texel is 1.
constexpr float texel_copy_passes = 0.05f; // a copy without drawing, or a clear
constexpr float mipmap_passes = 0.5f;

float ground_step_passes(const terrain& t)
{
    const ground_pyramid& p = t.pyramid;
    const ground_gpu& g = *t.gpu;
    float block_share = float(g.settings.blocks_per_step) / float(ground_blocks_per_side * ground_blocks_per_side);
    ground_map map = ground_map(p.step / ground_steps_per_map);
    float sq[4], rects[4][4];
    const ground_level& fresh = p.levels[ground_spare];
    square_feet(t, fresh.origin, fresh.size, sq);
    int n = base_rectangles(t, sq, rects);
    float area = 0;
    for (int i = 0; i < n; i++)
        area += (rects[i][2] - rects[i][0]) * (rects[i][3] - rects[i][1]);
    float base = area / ((sq[2] - sq[0]) * (sq[3] - sq[1]));
    switch (p.step % ground_steps_per_map) {
    case 0:
        return map == ground_map::specular ? texel_copy_passes : base;
    case 1: {
        const ground_level& old = p.levels[p.rebuilding];
        bool copied = base < 1 && whole_texels(fresh.origin[0] - old.origin[0], fresh.origin[1] - old.origin[1],
                                                fresh.size, g.settings.texture_size);
        // The copy of what the old square keeps, or the first decal blocks.
        return base >= 1 ? block_share : copied ? texel_copy_passes : 1 - base;
    }
    case 2:
        return block_share;
    default:
        return mipmap_passes;
    }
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
                base_specular();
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
        copy_shifted(level.textures[int(map)], target, 0, 0, level.size, g.settings.texture_size);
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
