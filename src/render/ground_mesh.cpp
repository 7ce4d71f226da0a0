// The patch grid: (2^(m+1) + 1)^2 positions from 0 to 1; each cell of 2 x 2
// grid steps is a fan of eight triangles around its centre through its
// corners and edge midpoints. Where an outer edge joins a patch of half
// its density (a stitch flag), the midpoints on that edge are left out and the two
// triangles beside each become one, so that the edges meet without cracks.
// Sixteen index lists, one per combination of flags, and their lines. Each
// list holds its cells a quarter of the patch at a time, so that a quarter
// can be drawn alone (with another texture level than the rest). The same
// again for the grid at a half, a quarter and an eighth of its density, over
// every second, fourth and eighth position of the full grid: a stitched edge
// meets a neighbour of half the patch's density, whatever its size.
#include <initializer_list>

#include "platform/alloc.h"
#include "render/ground_internal.h"
#include "render/ksgl.h"

namespace {

constexpr int flag_low_z = 1, flag_low_x = 2, flag_high_z = 4, flag_high_x = 8;

} // namespace

bool ground_mesh_quarter(int mesh_shift, int flags, int quarter, table<uint16_t>& out, int coarse)
{
    bool ok = true;
    int full = 1 << (mesh_shift + 1), row = full + 1, stride = 1 << coarse;
    int steps = full / stride, cells = steps / 2;
    // A grid of one cell is all in the first quarter.
    int half = cells > 1 ? cells / 2 : cells;
    int ci0 = (quarter & 1) * half, cj0 = (quarter >> 1) * half;
    if (ci0 >= cells || cj0 >= cells)
        return true;
    auto vertex = [row, stride](int i, int j) { return uint16_t((j * row + i) * stride); };
    for (int cj = cj0; cj < cj0 + half; cj++)
        for (int ci = ci0; ci < ci0 + half; ci++) {
            int i = 2 * ci, j = 2 * cj;
            // The ring around the centre, corners and midpoints in turn.
            const int ring[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
            bool drop[8] = {};
            drop[1] = cj == 0 && (flags & flag_low_z);
            drop[3] = ci == cells - 1 && (flags & flag_high_x);
            drop[5] = cj == cells - 1 && (flags & flag_high_z);
            drop[7] = ci == 0 && (flags & flag_low_x);
            uint16_t centre = vertex(i + 1, j + 1);
            for (int k = 0; k < 8; k += 2) {
                // From corner k to the next corner, through the midpoint unless dropped.
                uint16_t a = vertex(i + ring[k][0], j + ring[k][1]);
                uint16_t mid = vertex(i + ring[k + 1][0], j + ring[k + 1][1]);
                int next = (k + 2) % 8;
                uint16_t b = vertex(i + ring[next][0], j + ring[next][1]);
                const uint16_t tris[2][3] = {{centre, a, mid}, {centre, mid, b}};
                if (drop[k + 1]) {
                    for (uint16_t v : {centre, a, b})
                        ok = ok && table_push(out, v);
                } else {
                    for (const auto& tri : tris)
                        for (uint16_t v : tri)
                            ok = ok && table_push(out, v);
                }
            }
        }
    return ok;
}

bool ground_mesh_triangles(int mesh_shift, int flags, table<uint16_t>& out, int coarse)
{
    bool ok = true;
    for (int quarter = 0; ok && quarter < patch_quarters; quarter++)
        ok = ground_mesh_quarter(mesh_shift, flags, quarter, out, coarse);
    return ok;
}

bool ground_mesh_build(ground_gpu& g, int mesh_shift)
{
    int steps = 1 << (mesh_shift + 1), row = steps + 1;
    g.mesh_vertices = row * row;
    table<float> positions;
    table<uint16_t> indices;
    bool ok = true;
    for (int j = 0; ok && j < row; j++)
        for (int i = 0; ok && i < row; i++)
            ok = table_push(positions, float(i) / float(steps)) && table_push(positions, float(j) / float(steps));
    // Coarsenings past the grid's own share the coarsest lists.
    int coarsest = ground_coarsest(mesh_shift);
    for (int coarse = 0; ok && coarse < grid_coarsenings; coarse++)
        for (int flags = 0; ok && flags < stitch_combinations; flags++) {
            if (coarse > coarsest) {
                g.mesh_first[coarse][flags] = g.mesh_first[coarsest][flags];
                g.mesh_count[coarse][flags] = g.mesh_count[coarsest][flags];
                for (int quarter = 0; quarter < patch_quarters; quarter++) {
                    g.quarter_first[coarse][flags][quarter] = g.quarter_first[coarsest][flags][quarter];
                    g.quarter_count[coarse][flags][quarter] = g.quarter_count[coarsest][flags][quarter];
                }
                continue;
            }
            g.mesh_first[coarse][flags] = int(indices.count);
            for (int quarter = 0; ok && quarter < patch_quarters; quarter++) {
                g.quarter_first[coarse][flags][quarter] = int(indices.count);
                ok = ground_mesh_quarter(mesh_shift, flags, quarter, indices, coarse);
                g.quarter_count[coarse][flags][quarter] = int(indices.count) - g.quarter_first[coarse][flags][quarter];
            }
            g.mesh_count[coarse][flags] = int(indices.count) - g.mesh_first[coarse][flags];
        }
    // Lines: every triangle's three edges.
    for (int coarse = 0; ok && coarse < grid_coarsenings; coarse++)
        for (int flags = 0; ok && flags < stitch_combinations; flags++) {
            if (coarse > coarsest) {
                g.line_first[coarse][flags] = g.line_first[coarsest][flags];
                continue;
            }
            g.line_first[coarse][flags] = int(indices.count);
            for (int k = 0; ok && k < g.mesh_count[coarse][flags]; k += 3) {
                // Copied first: the pushes may move the table.
                const uint16_t* tri = indices.items + g.mesh_first[coarse][flags] + k;
                const uint16_t a = tri[0], b = tri[1], c = tri[2];
                for (uint16_t v : {a, b, b, c, c, a})
                    ok = ok && table_push(indices, v);
            }
        }
    if (ok) {
        ksglGenVertexArrays(1, &g.mesh_vao);
        ksglBindVertexArray(g.mesh_vao);
        ksglGenBuffers(1, &g.mesh_vbo);
        ksglBindBuffer(gl_array_buffer, g.mesh_vbo);
        ksglBufferData(gl_array_buffer, gl_sizeiptr(positions.count * sizeof(float)), positions.items, gl_static_draw);
        ksglEnableVertexAttribArray(vattr_position);
        ksglVertexAttribPointer(vattr_position, 2, gl_float, false, 0, nullptr);
        ksglGenBuffers(1, &g.mesh_ibo);
        ksglBindBuffer(gl_element_array_buffer, g.mesh_ibo);
        ksglBufferData(gl_element_array_buffer, gl_sizeiptr(indices.count * sizeof(uint16_t)), indices.items,
                       gl_static_draw);
        ksglBindVertexArray(0);
        ksglBindBuffer(gl_array_buffer, 0);
    }
    table_free(positions);
    table_free(indices);
    return ok;
}

void ground_mesh_free(ground_gpu& g)
{
    if (g.mesh_vao)
        ksglDeleteVertexArrays(1, &g.mesh_vao);
    gl_uint buffers[2] = {g.mesh_vbo, g.mesh_ibo};
    ksglDeleteBuffers(2, buffers);
    g.mesh_vao = g.mesh_vbo = g.mesh_ibo = 0;
}
