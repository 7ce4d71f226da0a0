// What the ground's drawing keeps in the terrain record, as plain data: the
// pyramid of camera-centred texture levels, the camera of the frame and the
// quadtree's level-of-detail arrays. The drawing itself (and every GPU call)
// lives with the renderer; the simulation and the editor only mark levels
// whose ground changed, which is all this file offers.
#pragma once

#include <cstdint>

struct terrain;

constexpr int ground_level_limit = 16;         // texture levels at most
constexpr int ground_spare = ground_level_limit; // index of the spare set among the levels
constexpr int ground_idle = ground_level_limit;  // no level under rebuild
constexpr int ground_blocks_per_side = 4;      // a level is drawn in 4 x 4 blocks
constexpr int ground_all_blocks = 0xffff;

// Level flags.
constexpr int level_changed = 1; // something under it changed since the last rebuild
constexpr int level_redraw = 2;  // drawn anew (no copy of the old content) at its next rebuild

enum class ground_map : int { colour, normal, specular, count };

struct ground_level {
    int origin[2];        // column and row of the low corner, height elements; (samples_per_side - 1, 0): never placed
    int size;             // height elements along each side (a power of two)
    uint32_t textures[int(ground_map::count)]; // GPU names, I x I texels each
    int flags;            // level_changed, level_redraw
};

struct ground_pyramid {
    ground_level levels[ground_level_limit + 1]; // finest first, the last covers the whole ground; then the spare set
    int count = 0;              // levels, the spare set not counted
    int rebuilding = ground_idle; // level whose rebuild runs; the spare set holds its new origin and size
    int step = 0;               // of the rebuild (0 .. 11) or of the stamp (0 .. 2)
    uint16_t done_blocks = 0;   // blocks of the new square finished in this step
    int stamping = -1;          // level the appended decals are stamped on, -1 none
    int camera_cell[2] = {-1000000, -1000000}; // column and row under the camera
    int pending_decals = 0;     // decals appended since the last rebuild, -1 after any other change
    // The repaint pace: where the camera stood last frame (feet) and the
    // painting its moves have asked for and the frames have not yet done,
    // in passes over a whole level texture.
    float last_camera[2] = {};
    bool camera_known = false;
    float owed_passes = 0;
};

// The view of the frame, stored by the view renderer before the ground's work.
struct ground_view {
    float camera[3] = {};      // feet
    float direction[3] = {0, 0, -1}; // unit, the way the camera looks
};

// Quadtree nodes: depth 0 is the whole ground; a node at depth d has columns
// and rows 0 .. 2^d - 1 and is stored at (4^d - 1) / 3 + row * 2^d + column.
struct ground_lod {
    float detail = 0;         // height error (ft) per foot of distance at which a node splits
    int mesh_shift = 0;       // a drawn node is a grid of 2^mesh_shift cells ...
    bool submesh = true;      // ... or, without sub-meshes, a fan
    float* distance[2] = {};  // per node, the squared distance within which it is refined
    // Per node, the squared distance within which its height error alone
    // needs its grid: the same as `distance` but none for a node without
    // error, which is split only to keep the camera's node small.
    float* geometry[2] = {};
    int in_use = 0;           // the array drawing reads; the other one is being recomputed
    uint32_t* refined = nullptr; // bit per node, made anew every frame
    // Bit per node: within its `geometry` distance; made with `refined`.
    // Patches under a node that is not need no more grid steps a foot than
    // that node would have.
    uint32_t* detailed = nullptr;
    uint8_t* coarse = nullptr; // per drawn patch, its grid's density halved this many times; made with `refined`
    int node_count = 0;
    // The refresh's place in its pass: node, triangle of the node, row of the
    // triangle, and the largest error seen so far in the node and triangle.
    int depth = 0, row = 0, col = 0;
    int triangle = 0, scan_row = 0;
    float node_error = 0, triangle_error = 0;
    bool running = false;
    uint32_t pass_change = 0; // the terrain's change counter when the running pass began
    uint32_t done_change = 0; // ... when the last finished pass began
    bool done_any = false;    // a pass has finished since the ground was built
    // Screen pixels a radian of the view, over the scale at which the detail
    // is one pixel: errors count by their size on screen (1: as in feet).
    float error_scale = 1;
};

inline int ground_node_index(int depth, int col, int row)
{
    return ((1 << (2 * depth)) - 1) / 3 + (row << depth) + col;
}

// Sets level_changed on every level whose square overlaps the decal's box.
void ground_mark_decal(terrain& t, int index);
// ... on every level overlapping columns col0..col1 and rows row0..row1.
void ground_mark_rect(terrain& t, int col0, int row0, int col1, int row1);
