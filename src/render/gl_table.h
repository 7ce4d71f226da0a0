// The GL entry points the program uses, loaded by name through the host, so
// that nothing links a GL library and a test can put recorders in their place.
// Only the GL command layer calls through this table.
#pragma once

#include <cstddef>
#include <cstdint>

// Only references to host appear here, so a declaration is enough.
struct host;

using gl_enum = unsigned int;
using gl_bitfield = unsigned int;
using gl_uint = unsigned int;
using gl_sizeiptr = ptrdiff_t;
using gl_intptr = ptrdiff_t;

// Query names for GetString.
constexpr gl_enum gl_vendor = 0x1F00;
constexpr gl_enum gl_renderer = 0x1F01;
constexpr gl_enum gl_version = 0x1F02;
constexpr gl_enum gl_extensions = 0x1F03;
// gl_extensions with GetString is the older way to list extensions. gl_num_extensions with
// GetIntegerv, then GetStringi by index, is the way a core profile allows.
constexpr gl_enum gl_num_extensions = 0x821D;
// Row alignment for ReadPixels and for texture uploads. The GL default is 4 bytes, so rows whose
// byte width is not a multiple of 4 need 1.
constexpr gl_enum gl_pack_alignment = 0x0D05;
constexpr gl_enum gl_unpack_alignment = 0x0CF5;
// Masks for Clear, combined with |.
constexpr gl_bitfield gl_color_buffer_bit = 0x4000;
constexpr gl_bitfield gl_depth_buffer_bit = 0x0100;

// Primitive modes. gl_quads, gl_quad_strip and gl_polygon are legacy modes that core-profile and
// ES draw calls reject. The table has no Begin or End; flare drawing passes gl_quads to ksglBegin.
constexpr gl_enum gl_points = 0, gl_lines = 1, gl_line_loop = 2, gl_line_strip = 3, gl_triangles = 4,
                  gl_triangle_strip = 5, gl_triangle_fan = 6, gl_quads = 7, gl_quad_strip = 8, gl_polygon = 9;

constexpr gl_enum gl_float = 0x1406;
constexpr gl_enum gl_unsigned_byte = 0x1401;
constexpr gl_enum gl_unsigned_short = 0x1403;
constexpr gl_enum gl_rgb = 0x1907;
constexpr gl_enum gl_rgba = 0x1908;
constexpr gl_enum gl_texture_2d = 0x0DE1;
constexpr gl_enum gl_texture0 = 0x84C0;
constexpr gl_enum gl_texture_wrap_s = 0x2802, gl_texture_wrap_t = 0x2803;
constexpr gl_enum gl_texture_mag_filter = 0x2800, gl_texture_min_filter = 0x2801;
constexpr gl_enum gl_repeat = 0x2901, gl_nearest = 0x2600, gl_linear = 0x2601;
constexpr gl_enum gl_clamp_to_edge = 0x812F;
// Mip filters, valid only for gl_texture_min_filter.
constexpr gl_enum gl_nearest_mipmap_nearest = 0x2700, gl_linear_mipmap_nearest = 0x2701, gl_linear_mipmap_linear = 0x2703;
// Generic compressed internal formats: the GL chooses the actual format. gl_texture_compressed and
// gl_texture_compressed_image_size, read through GetTexLevelParameteriv, tell what it did, and
// cannot be read where that slot is nullptr.
constexpr gl_enum gl_compressed_rgb = 0x84ED, gl_compressed_rgba = 0x84EE;
constexpr gl_enum gl_texture_compressed_image_size = 0x86A0, gl_texture_compressed = 0x86A1;
constexpr gl_enum gl_texture_width = 0x1000, gl_texture_height = 0x1001;
constexpr gl_enum gl_unsigned_int = 0x1405, gl_int = 0x1404;
constexpr gl_enum gl_array_buffer = 0x8892, gl_element_array_buffer = 0x8893;
// Binding queries for GetIntegerv; each gives the name of the object currently bound.
constexpr gl_enum gl_array_buffer_binding = 0x8894, gl_element_array_buffer_binding = 0x8895;
constexpr gl_enum gl_vertex_array_binding = 0x85B5;
constexpr gl_enum gl_dynamic_draw = 0x88E8, gl_static_draw = 0x88E4;
constexpr gl_enum gl_vertex_shader = 0x8B31, gl_fragment_shader = 0x8B30;
constexpr gl_enum gl_compile_status = 0x8B81, gl_link_status = 0x8B82, gl_info_log_length = 0x8B84;
// Matrix modes; no entry point in this table takes them.
constexpr gl_enum gl_modelview = 0x1700, gl_projection = 0x1701, gl_texture = 0x1702;
constexpr gl_enum gl_depth_test = 0x0B71, gl_blend = 0x0BE2, gl_cull_face = 0x0B44;
constexpr gl_enum gl_src_alpha = 0x0302, gl_one_minus_src_alpha = 0x0303;
constexpr gl_enum gl_framebuffer = 0x8D40, gl_color_attachment0 = 0x8CE0;
constexpr gl_enum gl_framebuffer_complete = 0x8CD5;
constexpr gl_enum gl_no_error = 0;
// Single-channel and sized formats, used as TexImage2D internal formats.
constexpr gl_enum gl_red = 0x1903, gl_r8 = 0x8229, gl_r32f = 0x822E, gl_rgb8 = 0x8051;
// gl_texture_max_level caps the mip levels the GL expects, so a texture uploaded without its full
// chain can still be complete.
constexpr gl_enum gl_texture_min_lod = 0x813A, gl_texture_max_lod = 0x813B, gl_texture_max_level = 0x813D;
// Gives the source's row length in pixels, so TexSubImage2D can take a rectangle out of a wider
// image.
constexpr gl_enum gl_unpack_row_length = 0x0CF2;
// Comparisons for DepthFunc.
constexpr gl_enum gl_lequal = 0x0203, gl_always = 0x0207;

// Names as the GL spells them, without the "gl" prefix.
struct gl_table {
    const unsigned char* (*GetString)(gl_enum name);
    // The indexed form, the one a core profile offers for listing extensions.
    const unsigned char* (*GetStringi)(gl_enum name, gl_uint index);
    void (*GetIntegerv)(gl_enum name, int* out);
    // Each call returns and clears one error flag, and gl_no_error once none is left.
    gl_enum (*GetError)();
    void (*ClearColor)(float r, float g, float b, float a);
    void (*Clear)(gl_bitfield mask);
    void (*PixelStorei)(gl_enum name, int value);
    void (*Viewport)(int x, int y, int width, int height);
    void (*Finish)();
    void (*Flush)();
    void (*ReadPixels)(int x, int y, int width, int height, gl_enum format, gl_enum type, void* pixels);
    void (*Enable)(gl_enum cap);
    void (*Disable)(gl_enum cap);
    void (*BlendFunc)(gl_enum src, gl_enum dst);
    void (*DepthFunc)(gl_enum func);
    // unsigned char stands for GL's boolean here and in the transpose and normalized arguments,
    // with 0 for false.
    void (*DepthMask)(unsigned char flag);
    void (*ActiveTexture)(gl_enum unit);
    void (*BindTexture)(gl_enum target, gl_uint texture);
    void (*GenTextures)(int n, gl_uint* textures);
    void (*DeleteTextures)(int n, const gl_uint* textures);
    void (*TexParameteri)(gl_enum target, gl_enum name, int value);
    void (*TexImage2D)(gl_enum target, int level, int internal_format, int width, int height, int border,
                       gl_enum format, gl_enum type, const void* pixels);
    void (*TexSubImage2D)(gl_enum target, int level, int x, int y, int width, int height, gl_enum format,
                          gl_enum type, const void* pixels);
    // ES 3.0 lacks it; nullptr there.
    void (*GetTexLevelParameteriv)(gl_enum target, int level, gl_enum name, int* out);
    void (*GenerateMipmap)(gl_enum target);
    void (*DrawArrays)(gl_enum mode, int first, int count);
    void (*DrawElements)(gl_enum mode, int count, gl_enum type, const void* indices);
    // start and end bound the index values the call may read.
    void (*DrawRangeElements)(gl_enum mode, gl_uint start, gl_uint end, int count, gl_enum type,
                              const void* indices);
    gl_uint (*CreateShader)(gl_enum type);
    // With lengths nullptr, each source string is read up to its terminator.
    void (*ShaderSource)(gl_uint shader, int count, const char* const* sources, const int* lengths);
    void (*CompileShader)(gl_uint shader);
    void (*GetShaderiv)(gl_uint shader, gl_enum name, int* out);
    void (*GetShaderInfoLog)(gl_uint shader, int size, int* length, char* log);
    void (*DeleteShader)(gl_uint shader);
    gl_uint (*CreateProgram)();
    void (*AttachShader)(gl_uint program, gl_uint shader);
    void (*DetachShader)(gl_uint program, gl_uint shader);
    void (*BindAttribLocation)(gl_uint program, gl_uint index, const char* name);
    void (*LinkProgram)(gl_uint program);
    void (*GetProgramiv)(gl_uint program, gl_enum name, int* out);
    void (*GetProgramInfoLog)(gl_uint program, int size, int* length, char* log);
    void (*DeleteProgram)(gl_uint program);
    void (*UseProgram)(gl_uint program);
    // Gives -1 for a name that is not an active uniform; the Uniform calls ignore location -1.
    int (*GetUniformLocation)(gl_uint program, const char* name);
    void (*Uniform1i)(int location, int v);
    void (*Uniform1f)(int location, float v);
    void (*Uniform2fv)(int location, int count, const float* v);
    void (*Uniform3fv)(int location, int count, const float* v);
    void (*Uniform4fv)(int location, int count, const float* v);
    void (*UniformMatrix3fv)(int location, int count, unsigned char transpose, const float* v);
    void (*UniformMatrix4fv)(int location, int count, unsigned char transpose, const float* v);
    void (*GenBuffers)(int n, gl_uint* buffers);
    void (*DeleteBuffers)(int n, const gl_uint* buffers);
    void (*BindBuffer)(gl_enum target, gl_uint buffer);
    // A null data pointer allocates without filling, so BufferSubData can write parts later.
    void (*BufferData)(gl_enum target, gl_sizeiptr size, const void* data, gl_enum usage);
    void (*BufferSubData)(gl_enum target, gl_intptr offset, gl_sizeiptr size, const void* data);
    void (*GenVertexArrays)(int n, gl_uint* arrays);
    void (*DeleteVertexArrays)(int n, const gl_uint* arrays);
    void (*BindVertexArray)(gl_uint array);
    void (*EnableVertexAttribArray)(gl_uint index);
    void (*DisableVertexAttribArray)(gl_uint index);
    // With an array buffer bound, offset is a byte offset into it rather than an address;
    // DrawElements' indices work the same way with an element array buffer.
    void (*VertexAttribPointer)(gl_uint index, int size, gl_enum type, unsigned char normalized, int stride,
                                const void* offset);
    void (*VertexAttrib4f)(gl_uint index, float x, float y, float z, float w);
    void (*GenFramebuffers)(int n, gl_uint* framebuffers);
    void (*DeleteFramebuffers)(int n, const gl_uint* framebuffers);
    void (*BindFramebuffer)(gl_enum target, gl_uint framebuffer);
    void (*FramebufferTexture2D)(gl_enum target, gl_enum attachment, gl_enum texture_target, gl_uint texture,
                                 int level);
    // Gives gl_framebuffer_complete when the bound framebuffer can be drawn to.
    gl_enum (*CheckFramebufferStatus)(gl_enum target);
    // Optional (desktop 4.3, ES 3.2): nullptr when the GL lacks it.
    void (*CopyImageSubData)(gl_uint src, gl_enum src_target, int src_level, int src_x, int src_y, int src_z,
                             gl_uint dst, gl_enum dst_target, int dst_level, int dst_x, int dst_y, int dst_z,
                             int width, int height, int depth);
};

// False (and each missing name logged) when a required entry point is missing.
[[nodiscard]] bool gl_table_load(host& h, gl_table& gl);

// es marks an ES version, and {0, 0, false} marks text that could not be read.
struct gl_version_number {
    int major, minor;
    bool es;
};
// "OpenGL ES 3.2 Mesa ..." is ES; otherwise "4.5 (Core Profile) ..." is a
// desktop version. {0, 0} when unreadable.
gl_version_number gl_parse_version(const char* text);
