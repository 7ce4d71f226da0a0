/*
 * Keeps a square grid of heights plus a saved copy of it, answers height and normal queries by
 * planar interpolation over a checkerboard triangulation, and records which blocks of samples
 * changed so they can be uploaded a few at a time. terrain_create allocates every buffer and
 * derives the spacing values that locate() and terrain_normal() read; terrain_destroy releases
 * them and zeroes the record. terrain_mark_changed sets one bit per touched block, and
 * terrain_resync later clears those bits in a round-robin walk, passing each block to the caller's
 * upload function. terrain_keep_loaded and terrain_restore_loaded copy between the live and the
 * saved grid.
 */
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/alloc.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gpu.h"

namespace {

// The triangle of the checkerboard split under (x, z): the right-angle corner
// (column a, row c), the other column b and row d, and the distances s and t
// from the corner, in cells. Diagonals join (i, j)-(i+1, j+1) when i + j is
// even and (i+1, j)-(i, j+1) when it is odd.
struct ground_triangle {
    int a, b, c, d; // unclamped indices
    float s, t;
};

// Example: u = 2.25, v = 1.5 gives i = 2, j = 1. As i + j is odd, a = 2, b = 3, s = 0.25 and t =
// 0.5. Since s + t ≤ 1, the near triangle is kept with c = 1, d = 2.
ground_triangle locate(const terrain& tr, float x, float z)
{
    // Far outside the grid every index clamps to the edge anyway; bounding u
    // and v first keeps floor() inside int, also for NaN.
    float limit = float(tr.samples_per_side);
    float u = fminf(fmaxf(x * tr.inv_spacing, -1), limit);
    float v = fminf(fmaxf(z * tr.inv_spacing, -1), limit);
    // floor() without a library call: the conversion truncates towards zero.
    int i = int(u), j = int(v);
    // Example: u = -0.5 truncates to 0, which is above u, so i becomes -1.
    i -= float(i) > u;
    j -= float(j) > v;
    ground_triangle g;
    if ((i + j) & 1) {
        g.a = i;
        g.b = i + 1;
        g.s = u - float(i);
    } else {
        g.a = i + 1;
        g.b = i;
        g.s = float(i + 1) - u;
    }
    g.t = v - float(j);
    // Past the diagonal the corner moves to the opposite vertex. Columns and rows swap, and s and
    // t are measured back from that vertex, so s + t ≤ 1 holds afterwards.
    if (g.s + g.t > 1) {
        g.c = j + 1;
        g.d = j;
        g.s = 1 - g.s;
        g.t = float(j + 1) - v;
        int swap = g.a;
        g.a = g.b;
        g.b = swap;
    } else {
        g.c = j;
        g.d = j + 1;
    }
    return g;
}

int clamp_index(const terrain& t, int i) { return i < 0 ? 0 : i >= t.samples_per_side ? t.samples_per_side - 1 : i; }

float sample(const terrain& t, const float* heights, int col, int row)
{
    // Out-of-grid indices read the nearest edge sample, so the surface beyond the edge continues
    // flat at edge height. Rows are stored one after another.
    return heights[size_t(clamp_index(t, row)) * size_t(t.samples_per_side) + size_t(clamp_index(t, col))];
}

float height_on(const terrain& t, const float* heights, float x, float z)
{
    ground_triangle g = locate(t, x, z);
    float h0 = sample(t, heights, g.a, g.c);
    float hb = sample(t, heights, g.b, g.c);
    float hd = sample(t, heights, g.a, g.d);
    // Plane through the three corners: s moves along the row towards column b, t along the column
    // towards row d.
    return h0 + g.s * (hb - h0) + g.t * (hd - h0);
}

int blocks_per_side(const terrain& t)
{
    int n = (t.samples_per_side - 1) / resync_block_samples;
    return n < 1 ? 1 : n;
}

} // namespace

bool terrain_create(terrain& t, int size_shift, float spacing)
{
    // Reset first, so a call that fails leaves an empty record; buffers t held before are not
    // freed here.
    t = terrain{};
    // Indices are ints: the grid must have fewer than 2^31 samples.
    if (size_shift < 0 || size_shift > 14 || !(spacing > 0) || !std::isfinite(spacing))
        return false;
    // Example: size_shift 8 gives 513 samples a side and 256 tiles a side, each tile spanning two
    // cells each way.
    int side = (1 << (size_shift + 1)) + 1;
    size_t count = size_t(side) * size_t(side);
    if (count > size_t(INT_MAX))
        return false;
    int tiles = 1 << size_shift;
    int blocks = (side - 1) / resync_block_samples;
    blocks = blocks < 1 ? 1 : blocks;
    // One bit per block, rounded up to whole 32-bit words.
    size_t block_words = (size_t(blocks) * size_t(blocks) + 31) / 32;

    // Twice the sample count: the first half is the live grid, the second becomes loaded_heights
    // below.
    t.heights = static_cast<float*>(alloc_zeroed(count * 2, sizeof(float)));
    t.shadows = static_cast<uint8_t*>(alloc_zeroed(count, 1));
    t.tilemap = static_cast<uint8_t*>(alloc_zeroed(size_t(tiles) * size_t(tiles), 1));
    t.surfaces = static_cast<surface*>(alloc_zeroed(surface_limit, sizeof(surface)));
    t.resync_blocks = static_cast<uint32_t*>(alloc_zeroed(block_words, sizeof(uint32_t)));
    // On any failed allocation, terrain_destroy releases what did succeed and zeroes t.
    if (!t.heights || !t.shadows || !t.tilemap || !t.surfaces || !t.resync_blocks) {
        terrain_destroy(t);
        return false;
    }
    t.loaded_heights = t.heights + count;
    t.size_shift = size_shift;
    t.samples_per_side = side;
    t.spacing = spacing;
    t.inv_spacing = 1 / spacing;
    t.double_spacing = 2 * spacing;
    t.extent = spacing * float(side - 1);
    t.tiles_per_side = tiles;
    t.resync_block_count = blocks * blocks;
    return true;
}

void terrain_destroy(terrain& t)
{
    // The GPU release receives t, so it runs while the buffers and fields are still in place.
    const terrain_gpu_ops* gpu = terrain_gpu();
    if (gpu && gpu->release)
        gpu->release(t);
    decals_free(t);
    free_tracked(t.lod.distance[0]);
    free_tracked(t.lod.distance[1]);
    free_tracked(t.lod.geometry[0]);
    free_tracked(t.lod.geometry[1]);
    free_tracked(t.lod.refined);
    free_tracked(t.lod.detailed);
    free_tracked(t.lod.coarse);
    // loaded_heights points into this block, so it gets no free of its own.
    free_tracked(t.heights);
    free_tracked(t.shadows);
    free_tracked(t.tilemap);
    free_tracked(t.surfaces);
    free_tracked(t.resync_blocks);
    t = terrain{};
}

float terrain_height(const terrain& t, float x, float z) { return height_on(t, t.heights, x, z); }

float terrain_loaded_height(const terrain& t, float x, float z) { return height_on(t, t.loaded_heights, x, z); }

void terrain_normal(const terrain& t, float x, float z, float out[3])
{
    ground_triangle g = locate(t, x, z);
    float h0 = sample(t, t.heights, g.a, g.c);
    float hb = sample(t, t.heights, g.b, g.c);
    float hd = sample(t, t.heights, g.a, g.d);
    // dx and dz are each ±spacing. The result is the cross product of the two legs, turned to
    // point up and not normalised: flat ground gives (0, spacing², 0), and with spacing 2 and hb -
    // h0 = 1 along +x it gives (-2, 4, 0).
    float dx = float(g.b - g.a) * t.spacing;
    float dz = float(g.d - g.c) * t.spacing;
    float sigma = dx * dz < 0 ? -1.0f : 1.0f;
    out[0] = -sigma * (hb - h0) * dz;
    out[1] = fabsf(dx * dz);
    out[2] = -sigma * (hd - h0) * dx;
}

void terrain_set_samples(terrain& t, const uint16_t* samples, int width, int height)
{
    // 0 maps to min_height and 65535 to max_height, computed in double. Past the source's width or
    // height the last column or row repeats, so both must be at least 1. No resync blocks are
    // marked here.
    double low = t.min_height;
    double range = double(t.max_height) - low;
    int n = t.samples_per_side;
    for (int row = 0; row < n; row++) {
        const uint16_t* source = samples + size_t(row < height ? row : height - 1) * size_t(width);
        float* out = t.heights + size_t(row) * size_t(n);
        for (int col = 0; col < n; col++)
            out[col] = float(low + range * source[col < width ? col : width - 1] * (1.0 / 65535));
    }
}

void terrain_keep_loaded(terrain& t)
{
    size_t n = size_t(t.samples_per_side) * size_t(t.samples_per_side);
    // Saves the live grid and its height range as the state that terrain_restore_loaded returns
    // to.
    memcpy(t.loaded_heights, t.heights, n * sizeof(float));
    t.loaded_min_height = t.min_height;
    t.loaded_max_height = t.max_height;
}

void terrain_restore_loaded(terrain& t)
{
    // A destroyed or never-created terrain has no heights, so there is nothing to copy.
    if (!t.heights)
        return;
    size_t n = size_t(t.samples_per_side) * size_t(t.samples_per_side);
    memcpy(t.heights, t.loaded_heights, n * sizeof(float));
    t.min_height = t.loaded_min_height;
    t.max_height = t.loaded_max_height;
    // The whole grid may differ, so every block is queued for upload and change_count moves on.
    terrain_mark_changed(t, 0, 0, t.samples_per_side - 1, t.samples_per_side - 1);
    t.change_count++;
}

int terrain_resync_blocks_per_side(const terrain& t) { return blocks_per_side(t); }

void terrain_mark_changed(terrain& t, int col0, int row0, int col1, int row1)
{
    int per_side = blocks_per_side(t);
    auto block_of = [&](int sample) {
        int b = sample / resync_block_samples;
        // Division truncates towards zero, so negative samples land in block 0. The last samples,
        // past the final whole block, clamp into that block.
        return b < 0 ? 0 : b >= per_side ? per_side - 1 : b;
    };
    // Bits are laid out block row by block row: bit = block row × per_side + block column. A
    // rectangle partly off the grid marks the edge blocks.
    for (int br = block_of(row0); br <= block_of(row1); br++)
        for (int bc = block_of(col0); bc <= block_of(col1); bc++) {
            int bit = br * per_side + bc;
            t.resync_blocks[bit / 32] |= 1u << (bit % 32);
        }
}

int terrain_resync(terrain& t, int budget, void (*upload)(terrain& t, int block_col, int block_row, void* user),
                   void* user)
{
    int per_side = blocks_per_side(t);
    int uploaded = 0;
    // A negative budget means no limit. A budget of 0 uploads nothing and leaves the cursor where
    // it is. At most one full lap of blocks is examined per call.
    for (int examined = 0; examined < t.resync_block_count && (budget < 0 || uploaded < budget); examined++) {
        // The cursor persists across calls, so a small budget works its way round the grid instead
        // of restarting at block 0 each time.
        int bit = t.resync_cursor;
        t.resync_cursor = (t.resync_cursor + 1) % t.resync_block_count;
        uint32_t mask = 1u << (bit % 32);
        if (!(t.resync_blocks[bit / 32] & mask))
            continue;
        // The bit is cleared before upload, so a block marked again during upload stays queued for
        // a later pass.
        t.resync_blocks[bit / 32] &= ~mask;
        upload(t, bit % per_side, bit / per_side, user);
        uploaded++;
    }
    return uploaded;
}
