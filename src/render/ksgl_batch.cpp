// The immediate-mode batcher: begin/end primitives collected into one vertex
// array. Primitives the GL draws itself become draw-arrays commands; quads,
// quad strips and polygons become indexed triangles. A primitive that
// outgrows the batch is drawn in parts, each part starting with the vertices
// the next one needs (a fan's centre, a strip's last two).
#include <cstring>

#include "render/ksgl_internal.h"

namespace {

constexpr size_t draw_command_words = 5;

void put_index(uint16_t a, uint16_t b, uint16_t c)
{
    uint16_t* at = ksgl.indices + ksgl.committed_indices;
    at[0] = a;
    at[1] = b;
    at[2] = c;
    ksgl.committed_indices += 3;
}

void put_draw_arrays(gl_enum mode, int first, int count)
{
    ksgl_put(uint32_t(ksgl_op::draw_arrays));
    ksgl_put(mode);
    ksgl_put(uint32_t(first));
    ksgl_put(uint32_t(count));
}

void put_draw_triangles(int first_index, int lowest, int vertex_count)
{
    ksgl_put(uint32_t(ksgl_op::draw_triangles));
    ksgl_put(uint32_t(first_index));
    ksgl_put(uint32_t(ksgl.committed_indices - first_index));
    ksgl_put(uint32_t(lowest));
    ksgl_put(uint32_t(vertex_count));
}

// Queues the draw of count vertices from start as mode; the queue has room.
void convert(gl_enum mode, int start, int count)
{
    int first_index = ksgl.committed_indices;
    auto v = [start](int i) { return uint16_t(start + i); };
    switch (mode) {
    case gl_quads: {
        int n = count - count % 4;
        if (n < 4)
            return;
        for (int a = 0; a < n; a += 4) {
            put_index(v(a), v(a + 1), v(a + 3));
            put_index(v(a + 3), v(a + 1), v(a + 2));
        }
        put_draw_triangles(first_index, start, n);
        return;
    }
    case gl_quad_strip: {
        int n = count & ~1;
        if (n < 4)
            return;
        for (int i = 0; i + 2 < n; i++) {
            if (i % 2 == 0)
                put_index(v(i), v(i + 1), v(i + 2));
            else
                put_index(v(i), v(i + 2), v(i + 1));
        }
        put_draw_triangles(first_index, start, n);
        return;
    }
    case gl_polygon:
        if (count < 3)
            return;
        for (int i = 2; i < count; i++)
            put_index(v(0), v(i - 1), v(i));
        put_draw_triangles(first_index, start, count);
        return;
    default:
        if (count > 0 && mode <= gl_triangle_fan)
            put_draw_arrays(mode, start, count);
        return;
    }
}

batch_vertex& slot_at(int i) { return ksgl.vertices[ksgl.committed_vertices + i]; }

// The primitive has filled the batch: draw what it has, then start its next
// part with the vertices that part needs.
void split()
{
    int n = ksgl.current;
    batch_vertex carried[2];
    int carry = 0, drawn = n;
    gl_enum draw_mode = ksgl.mode;
    switch (ksgl.mode) {
    case gl_triangles:
        drawn = n - n % 3;
        for (int i = drawn; i < n; i++)
            carried[carry++] = slot_at(i);
        break;
    case gl_triangle_strip:
    case gl_quad_strip:
        carried[carry++] = slot_at(n - 2);
        carried[carry++] = slot_at(n - 1);
        break;
    case gl_triangle_fan:
    case gl_polygon:
        carried[carry++] = slot_at(0);
        carried[carry++] = slot_at(n - 1);
        break;
    case gl_line_loop:
        // Drawn as a strip: the closing line waits for the loop's end.
        if (!ksgl.loop_split)
            ksgl.loop_first = slot_at(0);
        ksgl.loop_split = true;
        draw_mode = gl_line_strip;
        carried[carry++] = slot_at(n - 1);
        break;
    case gl_line_strip:
        carried[carry++] = slot_at(n - 1);
        break;
    default:
        break; // points, lines and quads: the batch holds whole ones
    }
    ksgl_reserve(draw_command_words);
    convert(draw_mode, ksgl.committed_vertices, drawn);
    ksgl.committed_vertices += ksgl.current;
    ksgl.current = 0;
    ksglExecute();
    memcpy(ksgl.vertices, carried, size_t(carry) * sizeof(batch_vertex));
    ksgl.current = carry;
}

void add_vertex(const batch_vertex& vertex)
{
    slot_at(ksgl.current) = vertex;
    ksgl.current++;
    if (ksgl.current == batch_vertex_limit)
        split();
    else if (ksgl.committed_vertices + ksgl.current == batch_vertex_limit)
        ksgl_flush_keep_current();
}

} // namespace

void ksgl_batch_reset()
{
    ksgl.current = ksgl.committed_vertices = ksgl.committed_indices = 0;
    ksgl.mode = gl_points;
    ksgl.loop_split = false;
    const float zero_texcoord[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    memcpy(ksgl.texcoord, zero_texcoord, sizeof ksgl.texcoord);
    memcpy(ksgl.colour, white, sizeof ksgl.colour);
}

void ksglBegin(gl_enum mode)
{
    ksgl.committed_vertices += ksgl.current;
    ksgl.current = 0;
    ksgl.mode = mode;
    ksgl.loop_split = false;
}

void ksglTexCoord(float s, float t, float r, float q)
{
    ksgl.texcoord[0] = s;
    ksgl.texcoord[1] = t;
    ksgl.texcoord[2] = r;
    ksgl.texcoord[3] = q;
}

void ksglColor(float r, float g, float b, float a)
{
    ksgl.colour[0] = r;
    ksgl.colour[1] = g;
    ksgl.colour[2] = b;
    ksgl.colour[3] = a;
}

void ksglVertex(float x, float y, float z)
{
    batch_vertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.position[3] = 1;
    memcpy(v.texcoord, ksgl.texcoord, sizeof v.texcoord);
    memcpy(v.colour, ksgl.colour, sizeof v.colour);
    add_vertex(v);
}

void ksglEnd()
{
    gl_enum mode = ksgl.mode;
    if (mode == gl_line_loop && ksgl.loop_split) {
        add_vertex(ksgl.loop_first);
        mode = gl_line_strip;
    }
    ksgl_reserve(draw_command_words);
    convert(mode, ksgl.committed_vertices, ksgl.current);
    ksgl.committed_vertices += ksgl.current;
    ksgl.current = 0;
    ksgl.loop_split = false;
}
