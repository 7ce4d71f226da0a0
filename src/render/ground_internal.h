// What the ground's drawing files share: the GPU objects of one ground and
// the steps that call each other across files. No other folder includes it.
#pragma once

#include <cstdint>

#include "render/gl_table.h"
#include "render/ground.h"
#include "terrain/terrain.h"
#include "util/table.h"

constexpr int stitch_combinations = 16; // bit 0 low-z, 1 low-x, 2 high-z, 3 high-x edge joins a larger patch
constexpr int decal_vertex_floats = 5;  // x, y, z, u, v
constexpr int decal_chunk = 1024;       // decals written to a buffer at a time
constexpr int fan_flush_vertices = 16380;
constexpr int ground_steps_per_map = 4;  // base, copy, decal blocks, mipmaps
constexpr int patch_quarters = 4;        // 0 low x and z, 1 high x, 2 high z, 3 high x and z
constexpr int grid_coarsenings = 4;      // a patch's grid at its full density, a half, a quarter, an eighth

// Consecutive listed decals with the same colour texture: one texture bind each pass.
struct decal_run {
    int first, count; // decals from the start of the geometry (6 vertices each)
    gl_uint colour, normal, specular;
};

// Two triangles per listed decal, and its runs.
struct decal_geometry {
    gl_uint vao = 0, vbo = 0;
    int capacity = 0; // decals the buffer has room for
    int count = 0;    // decals in it
    table<decal_run> runs;
    table<float> boxes; // per decal its x0, z0, x1, z1 on the ground, feet
};

struct ground_gpu {
    ground_settings settings;  // as they were when the ground was built
    gl_uint framebuffer = 0;
    gl_uint atlas = 0;         // 256 x 256, cells x cells surface pictures
    int atlas_cells = 1;
    decal_geometry regions[decal_region_count];
    decal_geometry pending;    // decals appended since the last rebuild, to be stamped
    // Sub-mesh patches: one grid of positions and, per coarsening and stitch
    // combination, its triangles and its lines, all in one index buffer.
    gl_uint mesh_vao = 0, mesh_vbo = 0, mesh_ibo = 0;
    int mesh_first[grid_coarsenings][stitch_combinations], mesh_count[grid_coarsenings][stitch_combinations];
    int quarter_first[grid_coarsenings][stitch_combinations][patch_quarters];
    int quarter_count[grid_coarsenings][stitch_combinations][patch_quarters];
    int line_first[grid_coarsenings][stitch_combinations]; // two line indices follow for each triangle index
    int mesh_vertices = 0;
    table<ground_patch> patches; // the sub-mesh patches of the frame, in drawing order
    // Fan patches: a streaming buffer of (x, z) positions, filled from a
    // table per texture level.
    gl_uint fan_vao = 0, fan_vbo = 0;
    table<float> fan_vertices[ground_level_limit];
    bool heights_linear = true; // the GL filters float textures
};

// Units of the ground program.
constexpr int unit_colour = 0, unit_normal = 1, unit_specular = 2, unit_heights = 3;

// --- ground_levels.cpp ---
// The origin (column, row) a level of the given size would take for the camera cell.
void ground_level_origin(const terrain& t, int size, int origin[2]);
// True when level `index` must be rebuilt: it must move to another origin, was
// never placed, or its redraw bit is set. new_origin gets where it goes.
bool ground_level_wanted(const terrain& t, int index, int new_origin[2]);
// True when no level is wanted.
bool ground_levels_settled(const terrain& t);
// The finest level size for the spacing: 64 height elements, doubled while under 64 ft.
int ground_finest_level(float spacing);
// Sizes of the levels the settings make, finest first; returns their count.
int ground_level_sizes(int samples_per_side, float spacing, int level_bits, int sizes[ground_level_limit]);
// One step of the pyramid's work; false when there was nothing to do.
bool ground_step(terrain& t);

// --- ground_rebuild.cpp ---
// Steps of the rebuild of t.pyramid.rebuilding into the spare set.
void ground_rebuild_step(terrain& t);
// What the rebuild's next step costs, in passes over a whole level texture.
float ground_step_passes(const terrain& t);
// Steps of stamping the pending decals on t.pyramid.stamping.
void ground_stamp_step(terrain& t);
// Binds the ground framebuffer to a texture and the viewport to all of it;
// false (with the message shown, the framebuffer unbound) when incomplete.
bool ground_target(ground_gpu& g, gl_uint texture, int size);
void ground_target_end();
// Projection and model-view that put the ground's x, z square
// [x0, x1] x [z0, z1] (feet) on the viewport.
void ground_square_projection(float x0, float z0, float x1, float z1);
// Clears a texture to (0, 0, 0, 0) and makes its mipmaps.
void ground_clear_texture(ground_gpu& g, gl_uint texture, int size);

// --- decals_draw.cpp ---
// Region geometry of the changed regions, the level flags shifted, and the
// pending list from the decals appended since the last rebuild.
void ground_rebuild_decal_geometry(terrain& t);
// Draws the decal blocks of the new square (origin, size) that are not in
// `done`, for one map, into the bound target: at most `limit` blocks with
// something in them. Returns the blocks done afterwards.
uint16_t ground_draw_decal_blocks(terrain& t, ground_map map, const int origin[2], int size, uint16_t done,
                                  int limit);
// Draws the pending decals over a whole level for one map.
void ground_draw_pending(terrain& t, ground_map map, const int origin[2], int size);
// Sets the program and textures a map's decal pass uses (shadows for normals).
void ground_decal_pass_begin(terrain& t, ground_map map);
void ground_decal_pass_end(ground_map map);
void decal_geometry_free(decal_geometry& d);
// The runs of the decals at indices[0 .. count): consecutive decals with the
// same colour texture, the normal and shine maps of each run's first.
[[nodiscard]] bool decal_runs_build(const terrain& t, const int* indices, int count, table<decal_run>& runs);

// --- ground_mesh.cpp ---
[[nodiscard]] bool ground_mesh_build(ground_gpu& g, int mesh_shift);
void ground_mesh_free(ground_gpu& g);
// Triangle indices of a patch grid 2^(mesh_shift+1) steps a side for the
// stitch flags, as the buffer holds them (for tests). A coarsened grid uses
// every 2^coarse-th position of the full one each way.
[[nodiscard]] bool ground_mesh_triangles(int mesh_shift, int flags, table<uint16_t>& out, int coarse = 0);
// The same for one quarter of the grid (patch_quarters order); the four in
// turn make the whole list.
[[nodiscard]] bool ground_mesh_quarter(int mesh_shift, int flags, int quarter, table<uint16_t>& out,
                                       int coarse = 0);

// --- ground_lod.cpp ---
// Refined bits for the camera and the placed levels.
void ground_mark_refined(terrain& t);
bool ground_refined(const terrain& t, int depth, int col, int row);
// Errors weighed by `scale` (screen pixels a radian over the detail's own
// scale); a change recomputes every refinement distance at once.
void ground_lod_set_error_scale(terrain& t, float scale);
// Deepest depth drawn as a patch.
int ground_leaf_depth(const terrain& t);
// The most a patch grid of 2^mesh_shift cells is coarsened: it keeps two
// cells a side, so that a stitched edge still holds its midpoint.
int ground_coarsest(int mesh_shift);
// How many times a drawn patch's grid density is halved this frame (made by
// ground_mark_refined): a patch that exists only because the camera's node is
// kept small or a texture level split the nodes above it needs no more grid
// steps a foot than its height error asks for.
int ground_patch_coarsening(const terrain& t, int depth, int col, int row);
// Stitch flags of a patch: the sides along which a coarser patch meets it
// (by grid steps a foot), where it drops its edge midpoints.
int ground_stitch_flags(const terrain& t, int depth, int col, int row);
