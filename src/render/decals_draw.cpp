// Decals painted into the ground's texture levels. Each region of the decal
// map keeps a vertex buffer of its listed decals (two triangles each, at
// y = -1 under the ground's datum) and their runs: consecutive decals with
// the same colour texture, drawn with one bind. A level is painted a block
// (a quarter of its side) at a time; within a block each overlapping region
// is drawn clipped to block and region, so that a decal listed in several
// regions is painted once per texel, in list order.
#include <cmath>
#include <initializer_list>

#include "platform/alloc.h"
#include "platform/log.h"
#include "render/frame_stats.h"
#include "render/ground_internal.h"
#include "render/ksgl.h"

namespace {

constexpr int decal_vertices = 6;
constexpr float decal_depth = -1; // y of decal vertices: below the ground's datum, inside the projection

gl_uint map_texture(const decal_run& r, ground_map map)
{
    return map == ground_map::colour ? r.colour : map == ground_map::normal ? r.normal : r.specular;
}

// Six vertices of (x, y, z, u, v): corners (-l, -w), (+l, -w), (+l, +w), (-l, +w)
// of the decal turned by its angle, as triangles 0 1 2 and 0 2 3.
void decal_vertices_of(const decal& d, float* out)
{
    float l = d.size * d.aspect / 2, w = d.size / 2;
    const float local[4][2] = {{-l, -w}, {l, -w}, {l, w}, {-l, w}};
    const int order[decal_vertices] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < decal_vertices; k++) {
        int c = order[k];
        float lx = local[c][0], lz = local[c][1];
        float* v = out + k * decal_vertex_floats;
        v[0] = d.x + lx * d.cos + lz * d.sin;
        v[1] = decal_depth;
        v[2] = d.z - lx * d.sin + lz * d.cos;
        v[3] = d.corners[c][0];
        v[4] = d.corners[c][1];
    }
}

void geometry_reserve(decal_geometry& g, int decals)
{
    if (!g.vao) {
        ksglGenVertexArrays(1, &g.vao);
        ksglGenBuffers(1, &g.vbo);
        ksglBindVertexArray(g.vao);
        ksglBindBuffer(gl_array_buffer, g.vbo);
        int stride = decal_vertex_floats * int(sizeof(float));
        ksglEnableVertexAttribArray(vattr_position);
        ksglVertexAttribPointer(vattr_position, 3, gl_float, false, stride, nullptr);
        ksglEnableVertexAttribArray(vattr_texcoord);
        ksglVertexAttribPointer(vattr_texcoord, 2, gl_float, false, stride,
                                reinterpret_cast<const void*>(3 * sizeof(float)));
        ksglBindVertexArray(0);
    }
    ksglBindBuffer(gl_array_buffer, g.vbo);
    if (decals > g.capacity) {
        int room = g.capacity ? g.capacity : 16;
        while (room < decals)
            room *= 2;
        ksglBufferData(gl_array_buffer, gl_sizeiptr(room) * decal_vertices * decal_vertex_floats * gl_sizeiptr(sizeof(float)),
                       nullptr, gl_static_draw);
        g.capacity = room;
    }
}

// The geometry and runs of the decals at indices[0 .. count).
void build_geometry(terrain& t, decal_geometry& g, const int* indices, int count)
{
    g.count = 0;
    g.runs.count = 0;
    g.boxes.count = 0;
    if (count == 0)
        return;
    geometry_reserve(g, count);
    auto* chunk = static_cast<float*>(alloc(size_t(decal_chunk) * decal_vertices * decal_vertex_floats * sizeof(float)));
    if (!chunk) {
        log_printf("Out of memory for decal geometry\n");
        return;
    }
    for (int first = 0; first < count; first += decal_chunk) {
        int n = count - first < decal_chunk ? count - first : decal_chunk;
        for (int k = 0; k < n; k++)
            decal_vertices_of(t.decals[size_t(indices[first + k])], chunk + size_t(k) * decal_vertices * decal_vertex_floats);
        size_t stride = decal_vertices * decal_vertex_floats * sizeof(float);
        ksglBufferSubData(gl_array_buffer, gl_intptr(size_t(first) * stride), gl_sizeiptr(size_t(n) * stride), chunk);
    }
    free_tracked(chunk);
    ksglBindBuffer(gl_array_buffer, 0);
    g.count = count;
    bool ok = decal_runs_build(t, indices, count, g.runs);
    for (int k = 0; ok && k < count; k++) {
        float hx, hz;
        const decal& d = t.decals[size_t(indices[k])];
        decal_half_extents(d, hx, hz);
        for (float b : {d.x - hx, d.z - hz, d.x + hx, d.z + hz})
            ok = ok && table_push(g.boxes, b);
    }
    if (!ok) {
        log_printf("Out of memory for decal runs\n");
        g.count = 0;
        g.runs.count = 0;
    }
}

// The runs of one map; a run without a texture for the map is left out.
int draw_runs(const decal_geometry& g, ground_map map)
{
    int drawn = 0;
    ksglBindVertexArray(g.vao);
    for (const decal_run& r : g.runs) {
        gl_uint texture = map_texture(r, map);
        if (!texture)
            continue;
        ksglBindTexture(gl_texture_2d, texture);
        ksglDrawArrays(gl_triangles, r.first * decal_vertices, r.count * decal_vertices);
        drawn += r.count;
    }
    ksglBindVertexArray(0);
    return drawn;
}

bool has_runs(const decal_geometry& g, ground_map map)
{
    for (const decal_run& r : g.runs)
        if (map_texture(r, map))
            return true;
    return false;
}

// Whether a decal with a texture for the map reaches into [x0, x1] x [z0, z1].
bool reaches(const decal_geometry& g, ground_map map, double x0, double z0, double x1, double z1)
{
    for (const decal_run& r : g.runs) {
        if (!map_texture(r, map))
            continue;
        for (int k = r.first; k < r.first + r.count; k++) {
            const float* b = g.boxes.items + size_t(k) * 4;
            if (b[0] < x1 && b[2] > x0 && b[1] < z1 && b[3] > z0)
                return true;
        }
    }
    return false;
}

int region_floor(const terrain& t, double v)
{
    double r = std::floor(v * decal_regions_per_side / double(t.extent));
    return r < 0 ? 0 : r >= decal_regions_per_side ? decal_regions_per_side - 1 : int(r);
}

int region_ceil(const terrain& t, double v)
{
    double r = std::ceil(v * decal_regions_per_side / double(t.extent)) - 1;
    return r < 0 ? 0 : r >= decal_regions_per_side ? decal_regions_per_side - 1 : int(r);
}

} // namespace

bool decal_runs_build(const terrain& t, const int* indices, int count, table<decal_run>& runs)
{
    runs.count = 0;
    for (int k = 0; k < count; k++) {
        const decal& d = t.decals[size_t(indices[k])];
        if (runs.count > 0 && runs.items[runs.count - 1].colour == d.texture) {
            runs.items[runs.count - 1].count++;
            continue;
        }
        if (!table_push(runs, decal_run{k, 1, d.texture, d.normal_map, d.specular_map}))
            return false;
    }
    return true;
}

void decal_geometry_free(decal_geometry& g)
{
    if (g.vao)
        ksglDeleteVertexArrays(1, &g.vao);
    if (g.vbo)
        ksglDeleteBuffers(1, &g.vbo);
    table_free(g.runs);
    table_free(g.boxes);
    g = decal_geometry{};
}

void ground_rebuild_decal_geometry(terrain& t)
{
    ground_gpu& g = *t.gpu;
    decal_map& m = t.decal_regions;
    for (int r = 0; r < decal_region_count; r++) {
        if (!((m.changed >> r) & 1))
            continue;
        const table<int>& list = m.regions[r];
        build_geometry(t, g.regions[r], list.items, int(list.count));
    }
    m.changed = 0;
    ground_pyramid& p = t.pyramid;
    for (int i = 0; i < p.count; i++)
        p.levels[i].flags = (p.levels[i].flags << 1) & (level_changed | level_redraw);
    g.pending.count = 0;
    g.pending.runs.count = 0;
    int appended = p.pending_decals < int(t.decals.count) ? p.pending_decals : int(t.decals.count);
    if (appended > 0) {
        table<int> last;
        bool ok = true;
        for (int k = int(t.decals.count) - appended; ok && k < int(t.decals.count); k++)
            ok = table_push(last, k);
        if (ok)
            build_geometry(t, g.pending, last.items, appended);
        table_free(last);
    }
    p.pending_decals = 0;
}

void ground_decal_pass_begin(terrain& t, ground_map map)
{
    ksglEnable(gl_blend);
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    if (map != ground_map::normal) {
        ksglUseProgram(ksgl_unlit);
        ksglVertexAttrib4f(vattr_color, 1, 1, 1, 1);
        ksglActiveTexture(gl_texture0);
        ksglMatrixMode(gl_texture);
        ksglPushMatrix();
        ksglLoadIdentity();
        ksglMatrixMode(gl_modelview);
        return;
    }
    // Normals keep the baked shadow in their green channel: the shadows
    // texture is read through a matrix that takes world x, z to its texels
    // (sample k of a row at the middle of texel k).
    ksglUseProgram(ksgl_terrain_normals);
    int n = t.samples_per_side - 1;
    ksglActiveTexture(gl_texture0 + 1);
    ksglBindTexture(gl_texture_2d, t.shadows_texture);
    ksglMatrixMode(gl_texture);
    ksglPushMatrix();
    ksglLoadIdentity();
    ksglTranslate(0.5f / float(n), 0.5f / float(n), 0);
    ksglRotate(-90, 1, 0, 0);
    ksglScale(1 / t.extent, 1, 1 / t.extent);
    ksglActiveTexture(gl_texture0);
    ksglMatrixMode(gl_modelview);
}

void ground_decal_pass_end(ground_map map)
{
    ksglDisable(gl_blend);
    if (map == ground_map::normal)
        ksglActiveTexture(gl_texture0 + 1);
    ksglMatrixMode(gl_texture);
    ksglPopMatrix();
    ksglActiveTexture(gl_texture0);
    ksglMatrixMode(gl_modelview);
}

uint16_t ground_draw_decal_blocks(terrain& t, ground_map map, const int origin[2], int size, uint16_t done, int limit)
{
    ground_gpu& g = *t.gpu;
    int texels = g.settings.texture_size;
    double feet = double(size) * t.spacing;
    double x_origin = double(origin[0]) * t.spacing, z_origin = double(origin[1]) * t.spacing;
    double block = feet / ground_blocks_per_side, region = double(t.extent) / decal_regions_per_side;
    auto texel = [&](double v, double at) { return int(std::lround((v - at) / feet * texels)); };
    int drawn_blocks = 0;
    ground_decal_pass_begin(t, map);
    for (int b = 0; b < ground_blocks_per_side * ground_blocks_per_side && drawn_blocks < limit; b++) {
        if ((done >> b) & 1)
            continue;
        double bx0 = x_origin + (b % ground_blocks_per_side) * block, bz0 = z_origin + (b / ground_blocks_per_side) * block;
        double bx1 = bx0 + block, bz1 = bz0 + block;
        bool drew = false;
        for (int rz = region_floor(t, bz0); rz <= region_ceil(t, bz1); rz++)
            for (int rx = region_floor(t, bx0); rx <= region_ceil(t, bx1); rx++) {
                const decal_geometry& geometry = g.regions[rz * decal_regions_per_side + rx];
                double x0 = std::fmax(bx0, rx * region), x1 = std::fmin(bx1, (rx + 1) * region);
                double z0 = std::fmax(bz0, rz * region), z1 = std::fmin(bz1, (rz + 1) * region);
                if (!reaches(geometry, map, x0, z0, x1, z1))
                    continue;
                int px0 = texel(x0, x_origin), px1 = texel(x1, x_origin);
                int pz0 = texel(z0, z_origin), pz1 = texel(z1, z_origin);
                if (px1 <= px0 || pz1 <= pz0)
                    continue;
                ksglViewport(px0, pz0, px1 - px0, pz1 - pz0);
                ground_square_projection(float(x0), float(z0), float(x1), float(z1));
                render_frame_stats().decals += draw_runs(geometry, map);
                drew = true;
            }
        ksglViewport(0, 0, texels, texels);
        done |= uint16_t(1u << b);
        // Blocks with nothing to draw cost nothing, and do not count.
        if (drew)
            drawn_blocks++;
    }
    ground_decal_pass_end(map);
    return done;
}

void ground_draw_pending(terrain& t, ground_map map, const int origin[2], int size)
{
    ground_gpu& g = *t.gpu;
    if (!has_runs(g.pending, map))
        return;
    ground_decal_pass_begin(t, map);
    float x0 = float(origin[0]) * t.spacing, z0 = float(origin[1]) * t.spacing;
    float feet = float(size) * t.spacing;
    ground_square_projection(x0, z0, x0 + feet, z0 + feet);
    render_frame_stats().decals += draw_runs(g.pending, map);
    ground_decal_pass_end(map);
}
