// The GL command layer's state, shared by its files (ksgl.cpp, ksgl_batch.cpp,
// ksgl_shaders.cpp). No other folder includes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/ksgl.h"
#include "render/matrix_stack.h"

constexpr size_t queue_words = 0x100000;  // 32-bit words of queued commands
constexpr int batch_vertex_limit = 8192;
constexpr int batch_index_limit = 24576;  // three per vertex covers every conversion

enum class ksgl_op : uint32_t {
    active_texture = 1,
    bind_texture,
    blend_func,
    depth_func,
    depth_mask,
    disable,
    draw_arrays,
    draw_triangles, // first index, index count, lowest vertex, vertex count
    enable,
    frustum,
    load_matrix,
    load_identity,
    matrix_mode,
    mult_matrix,
    ortho,
    pop_matrix,
    push_matrix,
    rotate,
    scale,
    translate,
};

struct batch_vertex {
    float position[4]; // x, y, z, w
    float texcoord[4]; // s, t, r, q
    float colour[4];   // r, g, b, a
};
static_assert(sizeof(batch_vertex) == 48);
constexpr size_t batch_vertex_bytes = batch_vertex_limit * sizeof(batch_vertex); // 393216
constexpr size_t batch_index_bytes = batch_index_limit * sizeof(uint16_t);      // 49152

enum class uniform_name : uint8_t {
    modelview, projection, texture0, texture1, texture2, texture3, texture4, texture5, texture6, texture7,
    fog_color, fog_density, ambient, diffuse, shininess, specular_color, light_position, spacing, spacing_inv,
    meshoffset, meshscale, texoffset, texscale, heights_dim_inv, tilemap_dim_inv, atlas_dim_inv, nbones,
    bone_c, bone_t, bone_r, envmat, tex, nmap, smap, shadows, heights, tilemap, count
};
constexpr int uniform_count = int(uniform_name::count);
constexpr int uniform_unknown = -2; // not looked up yet; -1 is "the program lacks it"

struct ksgl_program {
    gl_uint program, vertex, fragment;
    int location[uniform_count];
};

struct ksgl_state {
    gl_table gl;
    ksgl_info info;
    char* extensions; // owned: the joined extension names

    uint32_t queue[queue_words];
    size_t queue_count;

    matrix_stacks matrices;

    batch_vertex vertices[batch_vertex_limit];
    uint16_t indices[batch_index_limit];
    gl_enum mode;               // of the primitive being built
    int current;                // its vertices, after the committed ones
    int committed_vertices;     // of earlier primitives in this batch
    int committed_indices;
    float texcoord[4], colour[4];
    bool loop_split;            // a line loop carried across a split
    batch_vertex loop_first;    // its first vertex, to close it at the end
    gl_uint vao, vbo, ibo;

    ksgl_program programs[ksgl_program_slots];
    int program;                // current slot
    int program_switches;
    gl_uint default_textures[int(ksgl_default_texture::count)];
};

extern ksgl_state ksgl;

// Room for a command of `words` words; a full queue runs first, keeping the
// primitive being built.
void ksgl_reserve(size_t words);
void ksgl_put(uint32_t word);
void ksgl_put_float(float value);
// Runs the queue and keeps the vertices of the primitive being built, moved to
// the start of the batch.
void ksgl_flush_keep_current();
// Uploads the dirty matrices to the current program; a draw without one is fatal.
void ksgl_upload_matrices();
int ksgl_uniform_location(int slot, uniform_name name);
// Deletes every program and its shaders; their uniform locations are unknown again.
void ksgl_delete_programs();
[[noreturn]] void ksgl_fatal(const char* message);
void ksgl_batch_reset();
