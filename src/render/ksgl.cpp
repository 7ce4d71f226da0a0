/*
 * Queues fixed-function-style GL state changes and matrix operations as 32-bit words, and replays
 * them later against the real GL and the layer's own matrix stacks. Each queued ksgl* call
 * reserves room, then writes an opcode followed by its operands, with floats bit-cast to words;
 * run_command decodes that same layout and returns how many words it used. ksglExecute uploads the
 * immediate-mode vertex batch, replays the queue in order, restores the caller's vertex array and
 * array buffer bindings, and then empties both queue and batch. Every immediate call runs
 * ksglExecute first, so the GL sees all earlier queued state before it acts. ksglInit or
 * ksglInitWithTable must come before any other call, and ksglShutdown deletes what start created.
 */
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/alloc.h"
#include "platform/host.h"
#include "platform/log.h"
#include "render/ksgl_internal.h"

// The one shared layer state (queue, batch, matrix stacks, programs, GL entry points), also used
// by the other ksgl_internal files.
ksgl_state ksgl;

namespace {

// One RGB texel per default texture, in ksgl_default_texture order; create_default_textures
// uploads row i into default_textures[i].
constexpr uint8_t default_texels[int(ksgl_default_texture::count)][3] = {
    {255, 255, 255}, // white: a missing colour map
    {0, 0, 0},       // black: a missing specular map
    {128, 128, 255}, // flat normal: a missing normal map
};

const char* gl_text(gl_enum name)
{
    const unsigned char* s = ksgl.gl.GetString(name);
    // Callers always get printable text: a null answer becomes "NULL", which the ksgl_info fields
    // document.
    return s ? reinterpret_cast<const char*>(s) : "NULL";
}

// Core and ES 3 contexts list their extensions one at a time.
const char* read_extensions()
{
    const unsigned char* all = ksgl.gl.GetString(gl_extensions);
    if (all)
        return reinterpret_cast<const char*>(all);
    // Clears the error that compatibility-only enum raised, so a later ksglGetError does not
    // report it to an unrelated caller.
    ksgl.gl.GetError(); // the enum is refused by core contexts
    int count = 0;
    ksgl.gl.GetIntegerv(gl_num_extensions, &count);
    // Each name needs its length plus one byte, for a separating space or the final terminator,
    // and the starting 1 covers an empty list; names "a" and "bc" give 1+2+3 = 6 bytes for "a bc"
    // plus its terminator.
    size_t length = 1;
    for (int i = 0; i < count; i++)
        if (const unsigned char* e = ksgl.gl.GetStringi(gl_extensions, gl_uint(i)))
            length += strlen(reinterpret_cast<const char*>(e)) + 1;
    // Owned by ksgl and released by free_tracked in ksglShutdown.
    ksgl.extensions = static_cast<char*>(alloc_or_die(length));
    char* at = ksgl.extensions;
    *at = 0;
    for (int i = 0; i < count; i++) {
        const unsigned char* e = ksgl.gl.GetStringi(gl_extensions, gl_uint(i));
        if (!e)
            continue;
        // A space goes before every name except the first, so the list has no leading or trailing
        // space.
        if (at != ksgl.extensions)
            *at++ = ' ';
        size_t n = strlen(reinterpret_cast<const char*>(e));
        memcpy(at, e, n + 1);
        at += n;
    }
    // With no extensions reported, the text is "NULL", the same as gl_text gives.
    return count > 0 ? ksgl.extensions : "NULL";
}

void create_batch_objects()
{
    gl_table& gl = ksgl.gl;
    gl.GenVertexArrays(1, &ksgl.vao);
    gl.GenBuffers(1, &ksgl.vbo);
    gl.GenBuffers(1, &ksgl.ibo);
    gl.BindVertexArray(ksgl.vao);
    gl.BindBuffer(gl_array_buffer, ksgl.vbo);
    gl.BufferData(gl_array_buffer, batch_vertex_bytes, nullptr, gl_dynamic_draw);
    gl.BindBuffer(gl_element_array_buffer, ksgl.ibo);
    gl.BufferData(gl_element_array_buffer, batch_index_bytes, nullptr, gl_dynamic_draw);
    // Each vertex is three vec4 attributes (position, texcoord, colour) at byte offsets 0, 16 and
    // 32; changing batch_vertex means changing these offsets.
    constexpr int stride = sizeof(batch_vertex);
    gl.EnableVertexAttribArray(vattr_position);
    gl.VertexAttribPointer(vattr_position, 4, gl_float, 0, stride, reinterpret_cast<void*>(0));
    gl.EnableVertexAttribArray(vattr_texcoord);
    gl.VertexAttribPointer(vattr_texcoord, 4, gl_float, 0, stride, reinterpret_cast<void*>(16));
    gl.EnableVertexAttribArray(vattr_color);
    gl.VertexAttribPointer(vattr_color, 4, gl_float, 0, stride, reinterpret_cast<void*>(32));
    // The vertex array is unbound before the array buffer: the element buffer binding stays
    // recorded in vao, whereas the array buffer binding is global and must be reset separately.
    gl.BindVertexArray(0);
    gl.BindBuffer(gl_array_buffer, 0);
}

void create_default_textures()
{
    gl_table& gl = ksgl.gl;
    // count textures are created in one call, and they are indexed by the enum's order.
    gl.GenTextures(int(ksgl_default_texture::count), ksgl.default_textures);
    for (int i = 0; i < int(ksgl_default_texture::count); i++) {
        gl.BindTexture(gl_texture_2d, ksgl.default_textures[i]);
        gl.TexImage2D(gl_texture_2d, 0, int(gl_rgb), 1, 1, 0, gl_rgb, gl_unsigned_byte, default_texels[i]);
        gl.TexParameteri(gl_texture_2d, gl_texture_wrap_s, int(gl_repeat));
        gl.TexParameteri(gl_texture_2d, gl_texture_wrap_t, int(gl_repeat));
        // Without mipmaps the default minifying filter would leave them incomplete.
        gl.TexParameteri(gl_texture_2d, gl_texture_min_filter, int(gl_linear));
        // Both filters are linear, so a sample of the 1x1 texture always returns its single texel.
        gl.TexParameteri(gl_texture_2d, gl_texture_mag_filter, int(gl_linear));
    }
    gl.BindTexture(gl_texture_2d, 0);
}

void start()
{
    ksgl_info& info = ksgl.info;
    info.vendor = gl_text(gl_vendor);
    info.renderer = gl_text(gl_renderer);
    info.version = gl_text(gl_version);
    info.extensions = read_extensions();
    gl_version_number v = gl_parse_version(info.version);
    info.major = v.major;
    info.minor = v.minor;
    info.es = v.es;
    // Only GL 3 and later (ES 3 included) get the batch objects; otherwise vao stays 0, and
    // ksglShutdown then skips deleting them.
    if (info.major > 2)
        create_batch_objects();
    create_default_textures();
    matrix_stacks_reset(ksgl.matrices);
    // Uniform locations start as uniform_unknown rather than 0, because 0 is a valid GL uniform
    // location.
    for (ksgl_program& p : ksgl.programs) {
        p = {};
        for (int& l : p.location)
            l = uniform_unknown;
    }
}

// The batch's buffers, re-specified without data first so that the GL need
// not wait for draws still reading the previous contents.
void upload_batch()
{
    gl_table& gl = ksgl.gl;
    // Vertices include the unfinished primitive (current) as well as committed ones, while the
    // indices cover committed primitives only.
    int vertices = ksgl.committed_vertices + ksgl.current;
    gl.BindVertexArray(ksgl.vao);
    gl.BindBuffer(gl_array_buffer, ksgl.vbo);
    gl.BufferData(gl_array_buffer, batch_vertex_bytes, nullptr, gl_dynamic_draw);
    // Only the filled part of the vertex array is copied into the freshly orphaned buffer.
    gl.BufferSubData(gl_array_buffer, 0, gl_sizeiptr(vertices * sizeof(batch_vertex)), ksgl.vertices);
    gl.BindBuffer(gl_element_array_buffer, ksgl.ibo);
    gl.BufferData(gl_element_array_buffer, batch_index_bytes, nullptr, gl_dynamic_draw);
    // With no committed indices, the element buffer is left orphaned and empty.
    if (ksgl.committed_indices > 0)
        gl.BufferSubData(gl_element_array_buffer, 0, gl_sizeiptr(ksgl.committed_indices * sizeof(uint16_t)),
                         ksgl.indices);
}

// The inverse of ksgl_put_float: it recovers the exact float bits that were queued.
float word_float(uint32_t w) { return std::bit_cast<float>(w); }

// Sixteen consecutive words, in the same column-major order that ksglLoadMatrix and ksglMultMatrix
// queued them.
mat4 words_matrix(const uint32_t* w)
{
    mat4 m;
    for (int i = 0; i < 16; i++)
        m.m[i] = word_float(w[i]);
    return m;
}

void bad_unit() { log_printf("Error: glActiveTexture out of range\n"); }

// Runs one command at q; returns its length in words.
size_t run_command(const uint32_t* q)
{
    gl_table& gl = ksgl.gl;
    matrix_stacks& ms = ksgl.matrices;
    auto f = [q](int i) { return word_float(q[i]); };
    switch (ksgl_op(q[0])) {
    case ksgl_op::active_texture:
        gl.ActiveTexture(q[1]);
        // The matrix stacks track the unit as an offset from gl_texture0; the GL call has already
        // run even when the unit is rejected and only logged.
        if (!matrix_active_unit(ms, int(q[1] - gl_texture0)))
            bad_unit();
        return 2;
    case ksgl_op::bind_texture:
        gl.BindTexture(q[1], q[2]);
        return 3;
    case ksgl_op::blend_func:
        gl.BlendFunc(q[1], q[2]);
        return 3;
    case ksgl_op::depth_func:
        gl.DepthFunc(q[1]);
        return 2;
    case ksgl_op::depth_mask:
        // Only the low byte is passed, as the GL boolean.
        gl.DepthMask(uint8_t(q[1] & 0xFF));
        return 2;
    case ksgl_op::disable:
        gl.Disable(q[1]);
        return 2;
    case ksgl_op::draw_arrays:
        // Matrices are uploaded at the draw's position in the queue, so the draw uses the
        // transforms queued before it.
        ksgl_upload_matrices();
        gl.DrawArrays(q[1], int(q[2]), int(q[3]));
        return 4;
    case ksgl_op::draw_triangles:
        ksgl_upload_matrices();
        // The operands are the first index, the index count, the first vertex and the vertex
        // count. The range end is inclusive, so a first vertex of 10 with 4 vertices gives 10..13,
        // and the byte offset is the first index times 2 for 16-bit indices.
        gl.DrawRangeElements(gl_triangles, q[3], q[3] + q[4] - 1, int(q[2]), gl_unsigned_short,
                             reinterpret_cast<void*>(uintptr_t(q[1]) * sizeof(uint16_t)));
        return 5;
    case ksgl_op::enable:
        gl.Enable(q[1]);
        return 2;
    case ksgl_op::frustum:
        matrix_multiply(ms, mat4_frustum(f(1), f(2), f(3), f(4), f(5), f(6)));
        return 7;
    case ksgl_op::load_matrix:
        matrix_load(ms, words_matrix(q + 1));
        return 17;
    case ksgl_op::load_identity:
        matrix_load(ms, mat4_identity());
        return 1;
    case ksgl_op::matrix_mode:
        matrix_mode(ms, q[1]);
        return 2;
    case ksgl_op::mult_matrix:
        matrix_multiply(ms, words_matrix(q + 1));
        return 17;
    case ksgl_op::ortho:
        matrix_multiply(ms, mat4_ortho(f(1), f(2), f(3), f(4), f(5), f(6)));
        return 7;
    case ksgl_op::pop_matrix:
        matrix_pop(ms);
        return 1;
    case ksgl_op::push_matrix:
        matrix_push(ms);
        return 1;
    case ksgl_op::rotate:
        matrix_multiply(ms, mat4_rotation(f(1), f(2), f(3), f(4)));
        return 5;
    case ksgl_op::scale:
        matrix_multiply(ms, mat4_scaling(f(1), f(2), f(3)));
        return 4;
    case ksgl_op::translate:
        matrix_multiply(ms, mat4_translation(f(1), f(2), f(3)));
        return 4;
    }
    // An unknown opcode has no known length to skip, so the whole program stops.
    ksgl_fatal("Invalid GL command queued\n");
}

void put_op(ksgl_op op, size_t operands)
{
    // The whole command is reserved before its opcode is written, so a flush can never split a
    // command across two queue runs.
    ksgl_reserve(1 + operands);
    ksgl_put(uint32_t(op));
}

void put_floats(ksgl_op op, std::initializer_list<float> values)
{
    put_op(op, values.size());
    for (float v : values)
        ksgl_put_float(v);
}

void put_matrix(ksgl_op op, const float m[16])
{
    put_op(op, 16);
    for (int i = 0; i < 16; i++)
        ksgl_put_float(m[i]);
}

} // namespace

// The message goes to both the log and stderr before exiting with status 1.
void ksgl_fatal(const char* message)
{
    log_printf("%s", message);
    fputs(message, stderr);
    exit(1);
}

void ksgl_reserve(size_t words)
{
    // A flush here keeps the primitive being built, so a command queued between Begin and End does
    // not lose its vertices.
    if (ksgl.queue_count + words > queue_words)
        ksgl_flush_keep_current();
}

// There is no bounds check; callers must reserve room first, as put_op does.
void ksgl_put(uint32_t word) { ksgl.queue[ksgl.queue_count++] = word; }
void ksgl_put_float(float value) { ksgl_put(std::bit_cast<uint32_t>(value)); }

void ksglExecute()
{
    gl_table& gl = ksgl.gl;
    bool batch = ksgl.committed_vertices + ksgl.current > 0;
    // Bindings are queried and restored only when a batch is uploaded, since only upload_batch
    // changes them.
    int previous_vao = 0, previous_vbo = 0;
    if (batch) {
        gl.GetIntegerv(gl_vertex_array_binding, &previous_vao);
        gl.GetIntegerv(gl_array_buffer_binding, &previous_vbo);
        upload_batch();
    }
    for (size_t at = 0; at < ksgl.queue_count;)
        at += run_command(ksgl.queue + at);
    ksgl.queue_count = 0;
    if (batch) {
        // The element buffer belongs to the vertex array object and returns with it.
        gl.BindVertexArray(gl_uint(previous_vao));
        gl.BindBuffer(gl_array_buffer, gl_uint(previous_vbo));
    }
    // All batch counters reset, so after any execute the vertex array counts as empty.
    ksgl.committed_vertices = ksgl.committed_indices = ksgl.current = 0;
}

void ksgl_flush_keep_current()
{
    // The unfinished primitive is remembered because ksglExecute zeroes current. With committed
    // 100 and current 3, vertices 100..102 move to 0..2, and current becomes 3 again so the
    // primitive continues.
    int start = ksgl.committed_vertices, count = ksgl.current;
    ksglExecute();
    if (count > 0 && start > 0)
        memmove(ksgl.vertices, ksgl.vertices + start, size_t(count) * sizeof(batch_vertex));
    ksgl.current = count;
}

bool ksglInit(host& h)
{
    gl_table gl = {};
    // A missing entry point fails before any layer state changes.
    if (!gl_table_load(h, gl))
        return false;
    ksglInitWithTable(gl);
    return true;
}

void ksglInitWithTable(const gl_table& gl)
{
    ksgl.gl = gl;
    ksgl.queue_count = 0;
    // The queue and batch are cleared before start, so nothing left from an earlier context
    // replays against the new GL.
    ksgl_batch_reset();
    ksgl.program = 0;
    ksgl.program_switches = 0;
    start();
}

void ksglShutdown()
{
    gl_table& gl = ksgl.gl;
    ksgl.queue_count = 0;
    ksgl_batch_reset();
    ksgl_delete_programs();
    ksgl.program = 0;
    // A nonzero first name shows the default textures were created.
    if (ksgl.default_textures[0])
        gl.DeleteTextures(int(ksgl_default_texture::count), ksgl.default_textures);
    if (ksgl.vao) {
        gl.DeleteVertexArrays(1, &ksgl.vao);
        gl.DeleteBuffers(1, &ksgl.vbo);
        gl.DeleteBuffers(1, &ksgl.ibo);
    }
    // Zeroed so that a second ksglShutdown, or a later init, finds nothing left to delete.
    ksgl.vao = ksgl.vbo = ksgl.ibo = 0;
    for (gl_uint& t : ksgl.default_textures)
        t = 0;
    // Only read_extensions sets this buffer; the pointer is cleared so it is not freed twice.
    free_tracked(ksgl.extensions);
    ksgl.extensions = nullptr;
}

const ksgl_info& ksglInfo() { return ksgl.info; }

// which must be white, black or flat_normal; count is not a texture.
gl_uint ksglDefaultTexture(ksgl_default_texture which) { return ksgl.default_textures[int(which)]; }

void ksglActiveTexture(gl_enum unit)
{
    // Every queued call writes exactly the operands that run_command's matching case reads back.
    put_op(ksgl_op::active_texture, 1);
    ksgl_put(unit);
}

void ksglBindTexture(gl_enum target, gl_uint texture)
{
    put_op(ksgl_op::bind_texture, 2);
    ksgl_put(target);
    ksgl_put(texture);
}

void ksglBlendFunc(gl_enum src, gl_enum dst)
{
    put_op(ksgl_op::blend_func, 2);
    ksgl_put(src);
    ksgl_put(dst);
}

void ksglDepthFunc(gl_enum func)
{
    put_op(ksgl_op::depth_func, 1);
    ksgl_put(func);
}

void ksglDepthMask(bool flag)
{
    put_op(ksgl_op::depth_mask, 1);
    // The bool travels as the word 0 or 1, and run_command passes its low byte on.
    ksgl_put(flag ? 1 : 0);
}

void ksglEnable(gl_enum cap)
{
    put_op(ksgl_op::enable, 1);
    ksgl_put(cap);
}

void ksglDisable(gl_enum cap)
{
    put_op(ksgl_op::disable, 1);
    ksgl_put(cap);
}

void ksglMatrixMode(gl_enum mode)
{
    put_op(ksgl_op::matrix_mode, 1);
    ksgl_put(mode);
}

void ksglLoadIdentity() { put_op(ksgl_op::load_identity, 0); }
void ksglLoadMatrix(const float m[16]) { put_matrix(ksgl_op::load_matrix, m); }
void ksglMultMatrix(const float m[16]) { put_matrix(ksgl_op::mult_matrix, m); }
void ksglPushMatrix() { put_op(ksgl_op::push_matrix, 0); }
void ksglPopMatrix() { put_op(ksgl_op::pop_matrix, 0); }
void ksglRotate(float degrees, float x, float y, float z) { put_floats(ksgl_op::rotate, {degrees, x, y, z}); }
void ksglScale(float x, float y, float z) { put_floats(ksgl_op::scale, {x, y, z}); }
void ksglTranslate(float x, float y, float z) { put_floats(ksgl_op::translate, {x, y, z}); }
void ksglFrustum(float l, float r, float b, float t, float n, float f) { put_floats(ksgl_op::frustum, {l, r, b, t, n, f}); }
void ksglOrtho(float l, float r, float b, float t, float n, float f) { put_floats(ksgl_op::ortho, {l, r, b, t, n, f}); }

void ksglGetMatrix(gl_enum mode, float out[16])
{
    // The matrix stacks change only when commands run, so the queue must run before the top is
    // read. Projection selects stack 1 and any other mode selects stack 0.
    ksglExecute();
    const mat4& m = matrix_top(ksgl.matrices, mode == gl_projection ? 1 : 0);
    memcpy(out, m.m, sizeof m.m);
}

void ksglClear(gl_bitfield mask)
{
    // Running the queue first makes this call land after every state change and draw queued before
    // it.
    ksglExecute();
    ksgl.gl.Clear(mask);
}

void ksglClearColor(float r, float g, float b, float a)
{
    ksglExecute();
    ksgl.gl.ClearColor(r, g, b, a);
}

void ksglViewport(int x, int y, int width, int height)
{
    ksglExecute();
    ksgl.gl.Viewport(x, y, width, height);
}

void ksglPixelStorei(gl_enum name, int value)
{
    ksglExecute();
    ksgl.gl.PixelStorei(name, value);
}

void ksglReadPixels(int x, int y, int width, int height, gl_enum format, gl_enum type, void* pixels)
{
    ksglExecute();
    ksgl.gl.ReadPixels(x, y, width, height, format, type, pixels);
}

void ksglGenTextures(int n, gl_uint* textures)
{
    ksglExecute();
    ksgl.gl.GenTextures(n, textures);
}

void ksglDeleteTextures(int n, const gl_uint* textures)
{
    ksglExecute();
    ksgl.gl.DeleteTextures(n, textures);
}

void ksglTexParameteri(gl_enum target, gl_enum name, int value)
{
    ksglExecute();
    ksgl.gl.TexParameteri(target, name, value);
}

void ksglTexImage2D(gl_enum target, int level, int internal_format, int width, int height, gl_enum format,
                    gl_enum type, const void* pixels)
{
    ksglExecute();
    ksgl.gl.TexImage2D(target, level, internal_format, width, height, 0, format, type, pixels);
}

void ksglTexSubImage2D(gl_enum target, int level, int x, int y, int width, int height, gl_enum format,
                       gl_enum type, const void* pixels)
{
    ksglExecute();
    ksgl.gl.TexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

bool ksglGetTexLevelParameteriv(gl_enum target, int level, gl_enum name, int* out)
{
    ksglExecute();
    // The queue runs even when the entry point is missing and the answer is false.
    if (!ksgl.gl.GetTexLevelParameteriv)
        return false;
    ksgl.gl.GetTexLevelParameteriv(target, level, name, out);
    return true;
}

void ksglGenerateMipmap(gl_enum target)
{
    ksglExecute();
    ksgl.gl.GenerateMipmap(target);
}

bool ksglCanCopyTexels()
{
    const ksgl_info& info = ksgl.info;
    // The version becomes major*10+minor: ES needs 3.2 (32) and desktop needs 4.3 (43), so desktop
    // 4.1 gives 41 and false. The entry point must also have loaded.
    bool has = info.es ? info.major * 10 + info.minor >= 32 : info.major * 10 + info.minor >= 43;
    return has && ksgl.gl.CopyImageSubData;
}

bool ksglCopyTexels(gl_uint src, int src_x, int src_y, gl_uint dst, int dst_x, int dst_y, int width, int height)
{
    // The check comes before the queue runs, so a false result leaves the queue untouched.
    if (!ksglCanCopyTexels())
        return false;
    ksglExecute();
    ksgl.gl.CopyImageSubData(src, gl_texture_2d, 0, src_x, src_y, 0, dst, gl_texture_2d, 0, dst_x, dst_y, 0, width,
                             height, 1);
    return true;
}

void ksglGenBuffers(int n, gl_uint* buffers)
{
    ksglExecute();
    ksgl.gl.GenBuffers(n, buffers);
}

void ksglDeleteBuffers(int n, const gl_uint* buffers)
{
    ksglExecute();
    ksgl.gl.DeleteBuffers(n, buffers);
}

void ksglBindBuffer(gl_enum target, gl_uint buffer)
{
    ksglExecute();
    ksgl.gl.BindBuffer(target, buffer);
}

void ksglBufferData(gl_enum target, gl_sizeiptr size, const void* data, gl_enum usage)
{
    ksglExecute();
    ksgl.gl.BufferData(target, size, data, usage);
}

void ksglBufferSubData(gl_enum target, gl_intptr offset, gl_sizeiptr size, const void* data)
{
    ksglExecute();
    ksgl.gl.BufferSubData(target, offset, size, data);
}

void ksglGenVertexArrays(int n, gl_uint* arrays)
{
    ksglExecute();
    ksgl.gl.GenVertexArrays(n, arrays);
}

void ksglDeleteVertexArrays(int n, const gl_uint* arrays)
{
    ksglExecute();
    ksgl.gl.DeleteVertexArrays(n, arrays);
}

void ksglBindVertexArray(gl_uint array)
{
    ksglExecute();
    ksgl.gl.BindVertexArray(array);
}

void ksglEnableVertexAttribArray(gl_uint index)
{
    ksglExecute();
    ksgl.gl.EnableVertexAttribArray(index);
}

void ksglDisableVertexAttribArray(gl_uint index)
{
    ksglExecute();
    ksgl.gl.DisableVertexAttribArray(index);
}

void ksglVertexAttribPointer(gl_uint index, int size, gl_enum type, bool normalized, int stride,
                             const void* offset)
{
    ksglExecute();
    ksgl.gl.VertexAttribPointer(index, size, type, normalized ? 1 : 0, stride, offset);
}

void ksglVertexAttrib4f(gl_uint index, float x, float y, float z, float w)
{
    ksglExecute();
    ksgl.gl.VertexAttrib4f(index, x, y, z, w);
}

void ksglGenFramebuffers(int n, gl_uint* framebuffers)
{
    ksglExecute();
    ksgl.gl.GenFramebuffers(n, framebuffers);
}

void ksglDeleteFramebuffers(int n, const gl_uint* framebuffers)
{
    ksglExecute();
    ksgl.gl.DeleteFramebuffers(n, framebuffers);
}

void ksglBindFramebuffer(gl_enum target, gl_uint framebuffer)
{
    ksglExecute();
    ksgl.gl.BindFramebuffer(target, framebuffer);
}

void ksglFramebufferTexture2D(gl_enum target, gl_enum attachment, gl_enum texture_target, gl_uint texture,
                              int level)
{
    ksglExecute();
    ksgl.gl.FramebufferTexture2D(target, attachment, texture_target, texture, level);
}

gl_enum ksglCheckFramebufferStatus(gl_enum target)
{
    ksglExecute();
    return ksgl.gl.CheckFramebufferStatus(target);
}

gl_enum ksglGetError()
{
    ksglExecute();
    return ksgl.gl.GetError();
}

void ksglFlush()
{
    ksglExecute();
    ksgl.gl.Flush();
}

void ksglFinish()
{
    ksglExecute();
    ksgl.gl.Finish();
}

void ksglDrawArrays(gl_enum mode, int first, int count)
{
    ksglExecute();
    // Matrices are uploaded after the queue, so transforms queued just before this draw apply to
    // it.
    ksgl_upload_matrices();
    ksgl.gl.DrawArrays(mode, first, count);
}

void ksglDrawElements(gl_enum mode, int count, gl_enum type, const void* indices)
{
    ksglExecute();
    ksgl_upload_matrices();
    ksgl.gl.DrawElements(mode, count, type, indices);
}

void ksglDrawRangeElements(gl_enum mode, gl_uint start, gl_uint end, int count, gl_enum type,
                           const void* indices)
{
    ksglExecute();
    ksgl_upload_matrices();
    ksgl.gl.DrawRangeElements(mode, start, end, count, type, indices);
}
