// The patch grid: (2^(m+1) + 1)^2 positions from 0 to 1; each cell of 2 x 2
// grid steps is a fan of eight triangles around its centre through its
// corners and edge midpoints. Where an outer edge joins a patch twice as
// large (a stitch flag), the midpoints on that edge are left out and the two
// triangles beside each become one, so that the edges meet without cracks.
// Sixteen index lists, one per combination of flags, and their lines. Each
// list holds its cells a quarter of the patch at a time, so that a quarter
// can be drawn alone (with another texture level than the rest).
#include <initializer_list>

#include "platform/alloc.h"
#include "render/ground_internal.h"
#include "render/ksgl.h"

namespace {

constexpr int flag_low_z = 1, flag_low_x = 2, flag_high_z = 4, flag_high_x = 8;

} // namespace

bool ground_mesh_quarter(int mesh_shift, int flags, int quarter, table<uint16_t>& out)
{
    bool ok = true;
    int steps = 1 << (mesh_shift + 1), cells = steps / 2, row = steps + 1;
    // A grid of one cell is all in the first quarter.
    int half = cells > 1 ? cells / 2 : cells;
    int ci0 = (quarter & 1) * half, cj0 = (quarter >> 1) * half;
    if (ci0 >= cells || cj0 >= cells)
        return true;
    auto vertex = [row](int i, int j) { return uint16_t(j * row + i); };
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

bool ground_mesh_triangles(int mesh_shift, int flags, table<uint16_t>& out)
{
    bool ok = true;
    for (int quarter = 0; ok && quarter < patch_quarters; quarter++)
        ok = ground_mesh_quarter(mesh_shift, flags, quarter, out);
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
    for (int flags = 0; ok && flags < stitch_combinations; flags++) {
        g.mesh_first[flags] = int(indices.count);
        for (int quarter = 0; ok && quarter < patch_quarters; quarter++) {
            g.quarter_first[flags][quarter] = int(indices.count);
            ok = ground_mesh_quarter(mesh_shift, flags, quarter, indices);
            g.quarter_count[flags][quarter] = int(indices.count) - g.quarter_first[flags][quarter];
        }
        g.mesh_count[flags] = int(indices.count) - g.mesh_first[flags];
    }
    // Lines: every triangle's three edges.
    for (int flags = 0; ok && flags < stitch_combinations; flags++) {
        g.line_first[flags] = int(indices.count);
        for (int k = 0; ok && k < g.mesh_count[flags]; k += 3) {
            // Copied first: the pushes may move the table.
            const uint16_t* tri = indices.items + g.mesh_first[flags] + k;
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
