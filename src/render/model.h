// Models: the polygon meshes of bikes, riders and track objects, read from
// ".jm" text files. A model is a list of submeshes, each with its own
// material, optionally with per-vertex bone weights for skinning (riders and
// posed statues), and with coarser detail levels found by file name
// ("NAME_lodN.jm", switched to from 2^N feet away). Models are cached by name
// (letter case ignored) and stamped with the generation of the track load
// that last asked for them, like textures.
//
// The ".jm" format, text read with the content layer's formatted reader:
//   "JM1", or "JM2" followed by the bone count B and one word, then submeshes
//   until no further submesh header can be read:
//     "m1 m2 r g b V T": m1 the shininess exponent (-1 environment-mapped,
//       -2 self-coloured), m2 the reflectivity (read only when m1 < 0), the
//       colour, the vertex and triangle counts;
//     V vertices: position, normal, texture coordinate u v, then B weights;
//     T triangles: three vertex indices.
//   Files without "JM" are the old form: "V T", vertices and triangles of one
//   submesh with shininess 32 and white colour.
//
// Everything that touches the GL runs on the thread that owns the context.
#pragma once

#include <cstdint>

#include "render/gl_table.h"

struct content_file;

constexpr int model_bone_limit = 32;             // the model shaders' MAX_BONE
constexpr int model_influence_slots = 4;         // bone influences kept per vertex
constexpr int32_t model_vertex_limit = 1 << 22;  // per submesh; larger counts are taken for a broken file
constexpr int32_t model_triangle_limit = 1 << 22;
constexpr float model_environment_material = -1; // material value 1 of an environment-mapped submesh
constexpr float model_unlit_material = -2;       // of a self-coloured one

struct model_submesh {
    float shininess;    // material value 1: specular exponent, or one of the two kinds above
    float reflectivity; // material value 2; 1 for lit submeshes
    float rgb[3];       // specular tint (lit), colour (self-coloured) or reflection tint (environment)
    int32_t vertex_count, triangle_count;
    float* positions;   // tracked, 3 per vertex, feet in the model's own coordinates
    float* normals;     // tracked, 3 per vertex
    float* tangents;    // tracked, 3 per vertex, unit, computed at load
    float* texcoords;   // tracked, 2 per vertex; v is 1 - v of the file
    float* weights;     // tracked, 4 per vertex summing to 1; nullptr without bones
    int32_t* bones;     // tracked, 4 per vertex; nullptr without bones
    uint32_t* triangles; // tracked, 3 vertex indices per triangle
    gl_uint vao, vbo, ibo;
};

struct model {
    char* name;            // tracked: the name that was asked for
    uint32_t generation;   // of the track load that last asked for it; 0 = from before the first
    int version;           // 0 the old form, 1 or 2
    int32_t bone_count;
    bool environment;      // some submesh is environment-mapped
    model_submesh* submeshes; // tracked
    int32_t submesh_count;
    model* next_level;     // the next coarser detail level, or nullptr
    float switch_distance; // feet from which next_level is drawn
    float bounds[6];       // x0 y0 z0 x1 y1 z1 of every vertex
};

// The light of a lit pass: set by the scene before it draws models.
struct model_lighting {
    float ambient[3] = {0.4f, 0.4f, 0.4f}; // the sum of the track's two ambient colours
    float alpha = 1;                        // the scene's alpha (below 1 for a fading ghost)
    float sun[3] = {1, 1, 1};               // the sun's colour
    float diffuse[3] = {0.6f, 0.6f, 0.6f};  // the sun's diffuse colour
    bool specular_map = false;              // a specular map is bound at unit 2
};

// Settings. Model detail 0..100 gives the detail scale and offset of the
// level choice; the command line may set them directly.
void model_set_detail(int detail);
void model_set_lod(float scale, float offset);
void model_lod_of_detail(int detail, float& scale, float& offset);
void model_set_reflections(bool on);   // the environment-mapping setting
void model_set_verbosity(int level);
void model_set_lighting(const model_lighting& light);
void model_set_viewer(const float camera[3]); // the camera position that levels are chosen for
// The view's size on screen: pixels a radian at the middle of the view. A
// level is chosen by how large the object shows, so that a camera zoomed in
// on a far bike draws its close-up level; 0 (the default, and views that do
// not say: model_set_viewer resets it) counts distances in feet as they are.
void model_set_view_pixels(float pixels_per_radian);
// Pixels a radian at which distances count as they are: the default field of
// view (110 degrees) in the default window (480 pixels tall).
constexpr float model_lod_reference_pixels = 224.1f;

// A track load begins: a new generation for the stamps.
void model_new_generation();
uint32_t model_generation();

// A ".jm" read into CPU memory, repaired (bone influences, tangents,
// degenerate triangles), without GPU buffers and not cached. False when it
// cannot be read; the reason is in model_error().
[[nodiscard]] bool model_read(const char* name, model& out);
const char* model_error();
// Frees what model_read or model_load made of one level (its buffers too).
void model_free(model& m);

// Cached model, else read, uploaded and cached with its detail levels ('@'
// names). nullptr when it cannot be read.
model* model_load(const char* name);
model* model_find(const char* name);

// The level drawn for an object at position: the coarsest whose switch
// distance the camera is beyond, by the detail scale and offset, the
// distance scaled by how much smaller the view shows it than the reference.
const model* model_level(const model* m, const float position[3]);

// Draw passes; the caller has made the program current (3 lit, 2
// environment) and bound the textures and matrices. Without bones count is 0;
// centres and translations hold 3 floats a bone, rotations 9 (column-major).
void model_draw_lit(const model* m, const float position[3], int bone_count, const float* centres,
                    const float* translations, const float* rotations);
void model_draw_env(const model* m, const float position[3], int bone_count, const float* centres,
                    const float* translations, const float* rotations);
// The environment-mapping setting is on and the model has such a submesh.
bool model_needs_env_pass(const model* m);
// Every triangle edge of the coarsest level as lines (immediate mode).
void model_draw_wire(const model* m);
// The model as ray-tracer "mesh2" blocks, in a "union" when it has several.
[[nodiscard]] bool model_export_pov(const model* m, content_file* out);

// Frees every model of an older generation (0 stays), or every model with
// all, with its levels and buffers. all also frees the cache.
void model_cleanup(bool all);
