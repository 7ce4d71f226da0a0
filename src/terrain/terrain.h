// The ground of a track: a square grid of height samples 2^(size_shift+1) + 1
// on a side, with the tile map of surfaces on top (one tile per 2 x 2 cells).
// Sample (col, row) stands at x = col * spacing, z = row * spacing; arrays are
// row by row. One terrain record exists while a track is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "terrain/decals.h"
#include "terrain/ground_state.h"
#include "terrain/surface.h"

struct ground_gpu;

struct terrain {
    float* heights = nullptr;        // samples_per_side^2 feet, changed by erosion
    float* loaded_heights = nullptr; // the heights as loaded: the second half of the same block
    int size_shift = 0;
    int samples_per_side = 0;        // 2^(size_shift+1) + 1
    float extent = 0;                // spacing * (samples_per_side - 1)
    float spacing = 0;               // feet between samples
    float inv_spacing = 0;
    float double_spacing = 0;
    float min_height = 0, max_height = 0; // the header's range; the export rewrites it
    float loaded_min_height = 0, loaded_max_height = 0; // the range as loaded
    uint8_t* shadows = nullptr;      // per sample, 0 fully lit .. 255 fully shadowed
    uint32_t* resync_blocks = nullptr; // one bit per 128 x 128 block of the GPU heights
    int resync_block_count = 0;      // blocks per side, squared
    int resync_cursor = 0;           // next block the uploader examines

    uint8_t* tilemap = nullptr;      // tiles_per_side^2 surface numbers
    int tiles_per_side = 0;          // 2^size_shift
    int tile_count = 0;              // surfaces defined
    surface* surfaces = nullptr;     // surface_limit records

    uint32_t heights_texture = 0;    // GPU mirrors, 0 without a GPU side: heights as 32-bit floats,
    uint32_t shadows_texture = 0;    // shadows as bytes (mipmapped),
    uint32_t tilemap_texture = 0;    // the tile map as bytes
    uint32_t change_count = 0;       // grows whenever heights change (erosion, the editor)

    table<decal> decals;             // in drawing order
    int treadmarks_laid = 0;         // since the ground was loaded or the marks cleared
    int treadmark_count = 0;         // treadmarks in decals now
    uint32_t treadmark_textures[3] = {}; // the treadmark atlas: colours, normals, specular; 0 none
    decal_map decal_regions;

    ground_pyramid pyramid;          // the ground's texture levels
    ground_view view;                // the camera of the frame
    ground_lod lod;                  // the quadtree's refinement distances
    ground_gpu* gpu = nullptr;       // the renderer's own GPU objects for this ground
};

constexpr int resync_block_samples = 128;

// Allocates the grid, shadows, resync bits, tile map and surface tables for a
// size_shift and spacing. False (nothing allocated) when the parameters are
// unusable: a negative size_shift, a grid that cannot be addressed or
// allocated, a spacing that is not a positive finite number.
[[nodiscard]] bool terrain_create(terrain& t, int size_shift, float spacing);
void terrain_destroy(terrain& t);

// Height of the ground at (x, z) on the checkerboard triangulation: no
// division, three samples. Outside the grid the edge profile continues.
float terrain_height(const terrain& t, float x, float z);
// The same on the heights as loaded, before any rut.
float terrain_loaded_height(const terrain& t, float x, float z);
// The upward normal of the triangle under (x, z), not normalised: its y
// component is spacing^2.
void terrain_normal(const terrain& t, float x, float z, float out[3]);

// Samples as 16-bit values between min_height and max_height.
void terrain_set_samples(terrain& t, const uint16_t* samples, int width, int height);
// Copies heights to loaded_heights, after loading.
void terrain_keep_loaded(terrain& t);
// The heights as loaded again, every rut gone; the GPU copy and the level of
// detail follow.
void terrain_restore_loaded(terrain& t);

// Marks the 128-sample blocks touched by a change of samples [col0..col1] x [row0..row1].
void terrain_mark_changed(terrain& t, int col0, int row0, int col1, int row1);
// Walks the blocks from resync_cursor and hands at most budget marked ones to
// upload (block column, block row), clearing their bits. budget < 0: no limit.
// Returns the number handed over.
int terrain_resync(terrain& t, int budget, void (*upload)(terrain& t, int block_col, int block_row, void* user),
                   void* user);
int terrain_resync_blocks_per_side(const terrain& t);
