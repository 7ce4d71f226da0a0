// Drawing the ground: the quadtree is walked from the root, nodes wholly
// outside the view volume are skipped, and every node that is not split is drawn
// as one patch with the textures of the finest level that holds it whole.
// Patches are pre-built grids (sub-meshes) whose heights come from the
// heights texture, or, without sub-meshes, fans streamed per frame.
#include <algorithm>
#include <cmath>

#include "render/frame_stats.h"
#include "render/ground_internal.h"
#include "render/ksgl.h"
#include "render/view.h"

namespace {

constexpr int fan_floats = 2; // x, z
// The view scale at which the detail factor is its own error in feet per
// foot: the default 0.125 / 70 is an error of 4 pixels at 2240 pixels a
// radian. Far ground seen edge-on hides that much, and the near ground is
// split for the texture levels anyway, so the picture stays as it was with
// a third of the triangles.
constexpr float detail_pixels_per_radian = 2240;

struct walk {
    terrain& t;
    ground_gpu& g;
    bool lines;       // the wireframe pass
    int leaf_depth;
    int bound_level = -1;
    int triangles = 0;
    // The view volume's six planes in world feet (a, b, c, d: inside where
    // a x + b y + c z + d >= 0), and per plane the box corner farthest inside.
    float planes[6][4] = {};
    float corner_pick[6][3] = {};
};

// The planes of the clip volume of projection x model-view: w +- x, w +- y,
// w +- z >= 0 read off the rows of the product. Without view culling, the
// plane through the camera across its view alone.
void view_planes(walk& w, const float p[16], const float mv[16])
{
    float m[16];
    if (!ground_config().view_culling) {
        const terrain& t = w.t;
        float d = 0;
        for (int k = 0; k < 3; k++) {
            w.planes[0][k] = t.view.direction[k];
            d -= t.view.direction[k] * t.view.camera[k];
        }
        w.planes[0][3] = d;
        for (int i = 0; i < 6; i++)
            for (int k = 0; k < 3; k++)
                w.corner_pick[i][k] = w.planes[0][k] >= 0 ? 1.0f : 0.0f;
        for (int i = 1; i < 6; i++)
            for (int k = 0; k < 4; k++)
                w.planes[i][k] = w.planes[0][k];
        return;
    }
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float sum = 0;
            for (int k = 0; k < 4; k++)
                sum += p[k * 4 + r] * mv[c * 4 + k];
            m[c * 4 + r] = sum;
        }
    for (int i = 0; i < 6; i++) {
        int axis = i / 2;
        float sign = i % 2 ? -1.0f : 1.0f;
        for (int c = 0; c < 4; c++)
            w.planes[i][c] = m[c * 4 + 3] + sign * m[c * 4 + axis];
        for (int k = 0; k < 3; k++)
            w.corner_pick[i][k] = w.planes[i][k] >= 0 ? 1.0f : 0.0f;
    }
}

// The finest level (the last excepted) whose square holds the node whole, else the last.
int level_of(const terrain& t, int depth, int col, int row)
{
    int node = (t.samples_per_side - 1) >> depth;
    int c0 = col * node, r0 = row * node;
    const ground_pyramid& p = t.pyramid;
    for (int i = 0; i < p.count - 1; i++) {
        const ground_level& l = p.levels[i];
        if (c0 >= l.origin[0] && r0 >= l.origin[1] && c0 + node <= l.origin[0] + l.size &&
            r0 + node <= l.origin[1] + l.size)
            return i;
    }
    return p.count - 1;
}

void bind_level(walk& w, int level)
{
    if (level == w.bound_level)
        return;
    w.bound_level = level;
    const terrain& t = w.t;
    const ground_level& l = t.pyramid.levels[level];
    frame_stats& stats = render_frame_stats();
    const gl_uint black = ksglDefaultTexture(ksgl_default_texture::black);
    for (int k = 0; k < int(ground_map::count); k++) {
        ksglActiveTexture(gl_texture0 + k);
        gl_uint texture = w.lines && k != int(ground_map::normal) ? black : l.textures[k];
        ksglBindTexture(gl_texture_2d, texture);
        stats.texture_changes++;
    }
    ksglActiveTexture(gl_texture0);
    ksglSetTexOffsetScale(-float(l.origin[0]) * t.spacing, -float(l.origin[1]) * t.spacing,
                          1 / (float(l.size) * t.spacing));
}

// A node is culled when its box (the ground's whole height range) lies wholly
// outside one plane of the view volume: no pixel of it could be drawn.
bool culled(const walk& w, int depth, int col, int row)
{
    const terrain& t = w.t;
    float feet = float((t.samples_per_side - 1) >> depth) * t.spacing;
    for (const auto& pick : w.corner_pick) {
        const float* plane = w.planes[&pick - w.corner_pick];
        float corner[3] = {(float(col) + pick[0]) * feet, pick[1] > 0 ? t.max_height : t.min_height,
                           (float(row) + pick[2]) * feet};
        float terms[4] = {plane[0] * corner[0], plane[1] * corner[1], plane[2] * corner[2], plane[3]};
        // Rounding may not cull a box that touches the volume.
        float sum = terms[0] + terms[1] + terms[2] + terms[3];
        float scale = fabsf(terms[0]) + fabsf(terms[1]) + fabsf(terms[2]) + fabsf(terms[3]);
        if (sum < -1e-5f * scale)
            return true;
    }
    return false;
}

// A patch whose node a finer level holds only in part (a level moves by a
// quarter of its side, and the deepest patches may be half of it) is drawn
// a quarter at a time where the quarters differ, each from the finest level
// that holds it: the ground near the camera then takes the finest level
// wherever it stands, with the same triangles.
void add_patch(walk& w, int depth, int col, int row)
{
    const terrain& t = w.t;
    const ground_gpu& g = w.g;
    float feet = float((t.samples_per_side - 1) >> depth) * t.spacing;
    int flags = ground_stitch_flags(t, depth, col, row);
    int coarse = ground_patch_coarsening(t, depth, col, row);
    int whole = level_of(t, depth, col, row);
    int levels[patch_quarters];
    bool split = false;
    for (int q = 0; q < patch_quarters; q++) {
        levels[q] = ground_config().quarters && depth < t.size_shift && g.quarter_count[coarse][flags][q] > 0
                        ? level_of(t, depth + 1, 2 * col + (q & 1), 2 * row + (q >> 1))
                        : whole;
        split = split || levels[q] != whole;
    }
    if (!split) {
        ground_patch p = {{float(col) * feet, float(row) * feet}, feet, whole, flags, coarse,
                          g.mesh_first[coarse][flags], g.mesh_count[coarse][flags]};
        (void)table_push(w.g.patches, p); // out of memory: the patch is missing from this frame
        return;
    }
    // Consecutive quarters of one level are one range of the index list.
    for (int q = 0; q < patch_quarters;) {
        int end = q + 1, count = g.quarter_count[coarse][flags][q];
        while (end < patch_quarters && levels[end] == levels[q])
            count += g.quarter_count[coarse][flags][end++];
        ground_patch p = {{float(col) * feet, float(row) * feet}, feet, levels[q], flags, coarse,
                          g.quarter_first[coarse][flags][q], count};
        (void)table_push(w.g.patches, p);
        q = end;
    }
}

void draw_patches(walk& w)
{
    const ground_gpu& g = w.g;
    for (const ground_patch& p : g.patches) {
        bind_level(w, p.level);
        ksglSetMeshOffsetScale(p.offset[0], p.offset[1], p.scale);
        if (w.lines) {
            // Two line indices for each triangle index, in the same order.
            int first = g.line_first[p.coarse][p.flags] + 2 * (p.first_index - g.mesh_first[p.coarse][p.flags]);
            ksglDrawElements(gl_lines, 2 * p.index_count, gl_unsigned_short,
                             reinterpret_cast<const void*>(size_t(first) * sizeof(uint16_t)));
        } else {
            ksglDrawElements(gl_triangles, p.index_count, gl_unsigned_short,
                             reinterpret_cast<const void*>(size_t(p.first_index) * sizeof(uint16_t)));
            w.triangles += p.index_count / 3;
        }
    }
}

// A fan round the node's centre through its corners, and through the
// midpoint of every edge whose neighbour is split (its patches have a
// corner there).
void add_fan(walk& w, int depth, int col, int row)
{
    const terrain& t = w.t;
    float feet = float((t.samples_per_side - 1) >> depth) * t.spacing;
    float x0 = float(col) * feet, z0 = float(row) * feet, h = feet / 2;
    bool split[4] = {ground_refined(t, depth, col, row - 1), ground_refined(t, depth, col + 1, row),
                     ground_refined(t, depth, col, row + 1), ground_refined(t, depth, col - 1, row)};
    // Corners and midpoints in turn, from the low corner along low z.
    const float ring[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    const int edge_of_mid[8] = {-1, 0, -1, 1, -1, 2, -1, 3};
    float points[9][2];
    int n = 0;
    for (int k = 0; k < 8; k++) {
        if (edge_of_mid[k] >= 0 && !split[edge_of_mid[k]])
            continue;
        points[n][0] = x0 + ring[k][0] * h;
        points[n][1] = z0 + ring[k][1] * h;
        n++;
    }
    table<float>& out = w.g.fan_vertices[level_of(t, depth, col, row)];
    float cx = x0 + h, cz = z0 + h;
    for (int k = 0; k < n; k++) {
        const float* a = points[k];
        const float* b = points[(k + 1) % n];
        const float tri[3][2] = {{cx, cz}, {a[0], a[1]}, {b[0], b[1]}};
        if (w.lines) {
            const int edges[6] = {0, 1, 1, 2, 2, 0};
            for (int e : edges)
                (void)(table_push(out, tri[e][0]) && table_push(out, tri[e][1]));
        } else {
            for (const auto& v : tri)
                (void)(table_push(out, v[0]) && table_push(out, v[1]));
        }
    }
}

void visit(walk& w, int depth, int col, int row)
{
    if (culled(w, depth, col, row))
        return;
    if (depth < w.leaf_depth && ground_refined(w.t, depth, col, row)) {
        for (int k = 0; k < 4; k++)
            visit(w, depth + 1, 2 * col + (k & 1), 2 * row + (k >> 1));
        return;
    }
    if (w.t.lod.submesh)
        add_patch(w, depth, col, row);
    else
        add_fan(w, depth, col, row);
}

// Patches nearest the camera first: the near ground hides the far hills
// behind it, and their pixels then fail the depth test before shading.
void nearest_first(const terrain& t, table<ground_patch>& patches)
{
    auto distance = [&t](const ground_patch& p) {
        float dx = p.offset[0] + p.scale / 2 - t.view.camera[0], dz = p.offset[1] + p.scale / 2 - t.view.camera[2];
        return dx * dx + dz * dz;
    };
    std::stable_sort(patches.items, patches.items + patches.count,
                     [&](const ground_patch& a, const ground_patch& b) { return distance(a) < distance(b); });
}

// The fans of every level, a buffer-full at a time.
void draw_fans(walk& w)
{
    ground_gpu& g = w.g;
    if (!g.fan_vao) {
        ksglGenVertexArrays(1, &g.fan_vao);
        ksglGenBuffers(1, &g.fan_vbo);
        ksglBindVertexArray(g.fan_vao);
        ksglBindBuffer(gl_array_buffer, g.fan_vbo);
        ksglEnableVertexAttribArray(vattr_position);
        ksglVertexAttribPointer(vattr_position, 2, gl_float, false, 0, nullptr);
    }
    ksglBindVertexArray(g.fan_vao);
    ksglBindBuffer(gl_array_buffer, g.fan_vbo);
    ksglSetMeshOffsetScale(0, 0, 1);
    int per_primitive = w.lines ? 2 : 3;
    int chunk = fan_flush_vertices / (per_primitive * 2) * (per_primitive * 2); // whole lines and triangles
    for (int level = 0; level < w.t.pyramid.count; level++) {
        table<float>& v = g.fan_vertices[level];
        int vertices = int(v.count / fan_floats);
        if (vertices == 0)
            continue;
        bind_level(w, level);
        for (int first = 0; first < vertices; first += chunk) {
            int n = vertices - first < chunk ? vertices - first : chunk;
            ksglBufferData(gl_array_buffer, gl_sizeiptr(size_t(chunk) * fan_floats * sizeof(float)), nullptr,
                           gl_dynamic_draw);
            ksglBufferSubData(gl_array_buffer, 0, gl_sizeiptr(size_t(n) * fan_floats * sizeof(float)),
                              v.items + size_t(first) * fan_floats);
            ksglDrawArrays(w.lines ? gl_lines : gl_triangles, 0, n);
        }
        if (!w.lines)
            w.triangles += vertices / 3;
        v.count = 0;
    }
    ksglBindBuffer(gl_array_buffer, 0);
}

// The patches are found once a frame, by the fill pass; the wireframe pass
// draws the same ones again as lines.
void draw_pass(terrain& t, bool lines)
{
    ground_gpu& g = *t.gpu;
    walk w{t, g, lines, ground_leaf_depth(t)};
    float p[16], mv[16];
    ksglGetMatrix(gl_projection, p);
    ksglGetMatrix(gl_modelview, mv);
    view_planes(w, p, mv);
    if (t.lod.submesh) {
        if (!lines) {
            g.patches.count = 0;
            visit(w, 0, 0, 0);
            if (ground_config().nearest_first)
                nearest_first(t, g.patches);
        }
        ksglBindVertexArray(g.mesh_vao);
        draw_patches(w);
    } else {
        visit(w, 0, 0, 0);
        draw_fans(w);
    }
    ksglBindVertexArray(0);
    if (!lines)
        render_frame_stats().ground_triangles += w.triangles;
}

} // namespace

void ground_draw(terrain& t)
{
    if (!t.gpu || !t.lod.refined || t.pyramid.count == 0)
        return;
    if (ground_config().screen_detail) {
        // Pixels a radian at the middle of the view: the projection's y
        // scale times half the viewport's height.
        float p[16];
        ksglGetMatrix(gl_projection, p);
        int height = current_view().height_px;
        if (height > 0 && p[5] > 0)
            ground_lod_set_error_scale(t, p[5] * float(height) / 2 / detail_pixels_per_radian);
    } else {
        ground_lod_set_error_scale(t, 1);
    }
    ground_mark_refined(t);
    ksglUseProgram(ksgl_terrain);
    ksglSetSpacing(t.spacing);
    ksglSetHeightsDimInv(1.0f / float(t.samples_per_side - 1));
    ksglDisable(gl_cull_face);
    ksglDisable(gl_blend);
    ksglActiveTexture(gl_texture0 + unit_heights);
    ksglBindTexture(gl_texture_2d, t.heights_texture);
    ksglActiveTexture(gl_texture0);
    draw_pass(t, false);
    if (ground_config().wireframe) {
        ksglDepthFunc(gl_lequal);
        draw_pass(t, true);
    }
}

void ground_draw_levels_overlay(const terrain& t, int width, int height)
{
    const ground_pyramid& p = t.pyramid;
    if (!t.gpu || p.count == 0 || width <= 0 || height <= 0)
        return;
    ksglMatrixMode(gl_projection);
    ksglPushMatrix();
    ksglLoadIdentity();
    ksglOrtho(0, float(width), 0, float(height), -1, 1);
    ksglMatrixMode(gl_modelview);
    ksglPushMatrix();
    ksglLoadIdentity();
    ksglUseProgram(ksgl_unlit);
    ksglDisable(gl_depth_test);
    ksglDisable(gl_blend);
    // Each level's colour, normal and specular maps in a column, a quarter of the height each.
    float side = float(height) / 4;
    for (int i = 0; i < p.count; i++)
        for (int k = 0; k < int(ground_map::count); k++) {
            float x = side * float(i), y = side * float(k);
            ksglBindTexture(gl_texture_2d, p.levels[i].textures[k]);
            ksglBegin(gl_quads);
            ksglColor(1, 1, 1, 1);
            ksglTexCoord(0, 0, 0, 1);
            ksglVertex(x, y, 0);
            ksglTexCoord(1, 0, 0, 1);
            ksglVertex(x + side - 2, y, 0);
            ksglTexCoord(1, 1, 0, 1);
            ksglVertex(x + side - 2, y + side - 2, 0);
            ksglTexCoord(0, 1, 0, 1);
            ksglVertex(x, y + side - 2, 0);
            ksglEnd();
        }
    ksglEnable(gl_depth_test);
    ksglMatrixMode(gl_projection);
    ksglPopMatrix();
    ksglMatrixMode(gl_modelview);
    ksglPopMatrix();
}

const ground_patch* ground_drawn_patches(const terrain& t, int& count, uint32_t& vertex_array)
{
    count = t.gpu ? int(t.gpu->patches.count) : 0;
    vertex_array = t.gpu ? t.gpu->mesh_vao : 0;
    return t.gpu ? t.gpu->patches.items : nullptr;
}
