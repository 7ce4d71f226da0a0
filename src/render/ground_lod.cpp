// The quadtree's level of detail: how near the camera must be before a node
// splits (recomputed in the background, a budget at a time, whenever the
// heights change), which nodes are split this frame, how dense each patch's
// grid is, and how a patch joins a coarser neighbour.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/alloc.h"
#include "render/ground_internal.h"

namespace {

constexpr float half_diagonal = 0.7071067811865476f;  // a node's centre to its corner, per side length
constexpr float neighbour_reach = 1.5826829301659018f; // keeps neighbouring patches within one depth
constexpr int triangle_cost = 10;                       // budget units to begin a triangle
constexpr float least_detail = 1e-6f;

struct lod_triangle {
    int col, row; // the right-angle corner, height elements
    int dx, dz;   // direction of the legs along x and z
    int legs;     // length of both legs, height elements
};

// Triangles whose error a node measures: without sub-meshes the two halves
// of its square; with sub-meshes the two halves of each grid step of its
// patch, and none for nodes deeper than a patch.
int node_triangles(const terrain& t, int depth)
{
    const ground_lod& l = t.lod;
    if (!l.submesh)
        return 2;
    if (depth > t.size_shift - l.mesh_shift)
        return 0;
    int steps = 1 << (l.mesh_shift + 1);
    return 2 * steps * steps;
}

// The squares alternate their diagonal in a checkerboard, as the ground's
// own triangles do: an even square joins its low and high corners.
lod_triangle node_triangle(const terrain& t, int depth, int col, int row, int index)
{
    const ground_lod& l = t.lod;
    int node = (t.samples_per_side - 1) >> depth;
    int c0, r0, g, parity;
    if (!l.submesh) {
        g = node;
        c0 = col * node;
        r0 = row * node;
        parity = (col + row) & 1;
    } else {
        int steps = 1 << (l.mesh_shift + 1);
        g = node / steps;
        int step = index / 2, i = step % steps, j = step / steps;
        c0 = col * node + i * g;
        r0 = row * node + j * g;
        parity = (i + j) & 1;
    }
    bool second = index & 1;
    if (parity == 0)
        return second ? lod_triangle{c0, r0 + g, 1, -1, g} : lod_triangle{c0 + g, r0, -1, 1, g};
    return second ? lod_triangle{c0 + g, r0 + g, -1, -1, g} : lod_triangle{c0, r0, 1, 1, g};
}

float height(const terrain& t, int col, int row) { return t.heights[size_t(row) * size_t(t.samples_per_side) + size_t(col)]; }

// Scans rows from `row` on, each from the corner outwards, keeping the
// largest distance from the triangle's plane; stops (false) at a row
// boundary once the budget is spent.
bool scan(const terrain& t, const lod_triangle& tr, int& row, float& worst, int64_t& left)
{
    float h0 = height(t, tr.col, tr.row);
    float along_x = height(t, tr.col + tr.dx * tr.legs, tr.row) - h0;
    float along_z = height(t, tr.col, tr.row + tr.dz * tr.legs) - h0;
    float inv = 1.0f / float(tr.legs);
    for (; row <= tr.legs; row++) {
        if (left <= 0)
            return false;
        int r = tr.row + tr.dz * row;
        float base = h0 + float(row) * inv * along_z;
        int n = tr.legs - row + 1;
        for (int u = 0; u < n; u++) {
            float plane = base + float(u) * inv * along_x;
            worst = fmaxf(worst, fabsf(height(t, tr.col + tr.dx * u, r) - plane));
        }
        left -= n;
    }
    return true;
}

// The node's squared refinement distance from its own error and, above the
// deepest depth, its children and their outer neighbours (already written
// into `out` this pass). For the geometry alone a node without error adds
// nothing of its own.
float node_value(const terrain& t, const float* out, int depth, int col, int row, float error, bool geometry)
{
    float detail = fmaxf(t.lod.detail / fmaxf(t.lod.error_scale, least_detail), least_detail);
    float feet = float((t.samples_per_side - 1) >> depth) * t.spacing;
    float value = geometry && error <= 0 ? 0 : error / detail + half_diagonal * feet;
    value *= value;
    if (depth >= t.size_shift)
        return value;
    int child = depth + 1, per = 1 << child;
    auto at = [&](int c, int r) {
        return c < 0 || r < 0 || c >= per || r >= per ? 0.0f : out[ground_node_index(child, c, r)];
    };
    int c = 2 * col, r = 2 * row;
    value = fmaxf(value, fmaxf(fmaxf(at(c, r), at(c + 1, r)), fmaxf(at(c, r + 1), at(c + 1, r + 1))));
    float outer = fmaxf(fmaxf(fmaxf(at(c - 1, r), at(c - 1, r + 1)), fmaxf(at(c + 2, r), at(c + 2, r + 1))),
                        fmaxf(fmaxf(at(c, r - 1), at(c + 1, r - 1)), fmaxf(at(c, r + 2), at(c + 1, r + 2))));
    // For the geometry alone, neighbours need not be within a depth of each
    // other: the patches' densities are balanced afterwards.
    if (geometry)
        return value;
    float reach = std::sqrt(outer) + neighbour_reach * feet / 2;
    return fmaxf(value, reach * reach);
}

void begin_node(ground_lod& l)
{
    l.triangle = 0;
    l.scan_row = -1;
    l.node_error = 0;
}

void set_bit(uint32_t* bits, int index) { bits[index >> 5] |= 1u << (index & 31); }

void mark_range(terrain& t, int depth, int c0, int r0, int c1, int r1)
{
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++)
            set_bit(t.lod.refined, ground_node_index(depth, c, r));
}

int clamp_index(int v, int per) { return v < 0 ? 0 : v >= per ? per - 1 : v; }

// Nodes of half a level's size under every placed level, and their parents
// (a node wider on each side at every depth up to the root), so that patches
// inside a level are never larger than the step by which it moves.
void mark_levels(terrain& t)
{
    int n = t.samples_per_side - 1;
    const ground_pyramid& p = t.pyramid;
    for (int i = 0; i < p.count; i++) {
        const ground_level& l = p.levels[i];
        // A level never placed lies past the grid: it marks nothing.
        if (l.origin[0] == n || l.size < 2)
            continue;
        int half = l.size / 2, depth = 0;
        while ((n >> depth) > half)
            depth++;
        // Patches are never split below the deepest drawn depth: the nodes
        // whose split makes the level's leaves are those one above it, and
        // marking the leaves' own depth would only widen the ring of their
        // parents (at the finest level, nine nodes split instead of four).
        // The plain way of the benchmark marks down to the leaves.
        int deepest = ground_config().screen_detail ? ground_leaf_depth(t) - 1 : t.size_shift;
        if (deepest < 0)
            continue;
        if (depth > deepest)
            depth = deepest;
        int node = n >> depth, per = 1 << depth;
        int c0 = clamp_index(l.origin[0] / node, per), r0 = clamp_index(l.origin[1] / node, per);
        int c1 = clamp_index((l.origin[0] + l.size + node - 1) / node - 1, per);
        int r1 = clamp_index((l.origin[1] + l.size + node - 1) / node - 1, per);
        mark_range(t, depth, c0, r0, c1, r1);
        for (int d = depth - 1; d >= 0; d--) {
            per = 1 << d;
            c0 = clamp_index((c0 - 1) / 2, per);
            r0 = clamp_index((r0 - 1) / 2, per);
            c1 = clamp_index((c1 + 1) / 2, per);
            r1 = clamp_index((r1 + 1) / 2, per);
            mark_range(t, d, c0, r0, c1, r1);
        }
    }
}

void mark_by_distance(terrain& t, const float* distance, const float* geometry, int depth, int col, int row,
                      int leaf)
{
    int index = ground_node_index(depth, col, row);
    float feet = float((t.samples_per_side - 1) >> depth) * t.spacing;
    float dx = (float(col) + 0.5f) * feet - t.view.camera[0];
    float dz = (float(row) + 0.5f) * feet - t.view.camera[2];
    bool refined = (t.lod.refined[index >> 5] >> (index & 31)) & 1;
    if (!refined && distance[index] > dx * dx + dz * dz) {
        set_bit(t.lod.refined, index);
        refined = true;
    }
    if (geometry[index] > dx * dx + dz * dz)
        set_bit(t.lod.detailed, index);
    if (!refined || depth >= leaf)
        return;
    for (int k = 0; k < 4; k++)
        mark_by_distance(t, distance, geometry, depth + 1, 2 * col + (k & 1), 2 * row + (k >> 1), leaf);
}

} // namespace

bool ground_lod_create(terrain& t, float detail, int mesh_shift, bool submesh)
{
    ground_lod& l = t.lod;
    free_tracked(l.distance[0]);
    free_tracked(l.distance[1]);
    free_tracked(l.geometry[0]);
    free_tracked(l.geometry[1]);
    free_tracked(l.refined);
    free_tracked(l.detailed);
    free_tracked(l.coarse);
    l = ground_lod{};
    l.detail = detail;
    l.mesh_shift = mesh_shift < 0 ? 0 : mesh_shift > t.size_shift ? t.size_shift : mesh_shift;
    l.submesh = submesh;
    l.node_count = int(((int64_t(1) << (2 * (t.size_shift + 1))) - 1) / 3);
    l.distance[0] = static_cast<float*>(alloc_zeroed(size_t(l.node_count), sizeof(float)));
    l.distance[1] = static_cast<float*>(alloc_zeroed(size_t(l.node_count), sizeof(float)));
    l.geometry[0] = static_cast<float*>(alloc_zeroed(size_t(l.node_count), sizeof(float)));
    l.geometry[1] = static_cast<float*>(alloc_zeroed(size_t(l.node_count), sizeof(float)));
    l.refined = static_cast<uint32_t*>(alloc_zeroed(size_t(l.node_count + 31) / 32, sizeof(uint32_t)));
    l.detailed = static_cast<uint32_t*>(alloc_zeroed(size_t(l.node_count + 31) / 32, sizeof(uint32_t)));
    l.coarse = static_cast<uint8_t*>(alloc_zeroed(size_t(l.node_count), 1));
    begin_node(l);
    return l.distance[0] && l.distance[1] && l.geometry[0] && l.geometry[1] && l.refined && l.detailed && l.coarse;
}

void ground_lod_refresh(terrain& t, int budget)
{
    ground_lod& l = t.lod;
    if (!l.distance[0] || !l.geometry[0] || !t.heights)
        return;
    if (!l.running) {
        if (l.done_any && l.done_change == t.change_count)
            return;
        l.running = true;
        l.pass_change = t.change_count;
        l.depth = t.size_shift;
        l.row = l.col = 0;
        begin_node(l);
    }
    int64_t left = budget < 0 ? INT64_MAX : budget;
    float* out = l.distance[1 - l.in_use];
    float* geometry = l.geometry[1 - l.in_use];
    for (;;) {
        int count = node_triangles(t, l.depth);
        while (l.triangle < count) {
            if (left <= 0)
                return;
            if (l.scan_row < 0) {
                left -= triangle_cost;
                l.scan_row = 0;
                l.triangle_error = 0;
            }
            lod_triangle tr = node_triangle(t, l.depth, l.col, l.row, l.triangle);
            if (!scan(t, tr, l.scan_row, l.triangle_error, left))
                return;
            l.node_error = fmaxf(l.node_error, l.triangle_error);
            l.triangle++;
            l.scan_row = -1;
        }
        if (count == 0) {
            if (left <= 0)
                return;
            left -= 1;
        }
        int index = ground_node_index(l.depth, l.col, l.row);
        out[index] = node_value(t, out, l.depth, l.col, l.row, l.node_error, false);
        geometry[index] = node_value(t, geometry, l.depth, l.col, l.row, l.node_error, true);
        begin_node(l);
        int per = 1 << l.depth;
        if (++l.col < per)
            continue;
        l.col = 0;
        if (++l.row < per)
            continue;
        l.row = 0;
        if (--l.depth >= 0)
            continue;
        // The pass is whole: drawing takes the new array.
        l.in_use = 1 - l.in_use;
        l.done_change = l.pass_change;
        l.done_any = true;
        l.running = false;
        l.depth = t.size_shift;
        return;
    }
}

void ground_lod_set_error_scale(terrain& t, float scale)
{
    ground_lod& l = t.lod;
    if (!l.distance[0] || fabsf(scale - l.error_scale) <= 0.02f * l.error_scale)
        return;
    // Every distance depends on the scale: a whole pass at once, so that the
    // mesh never mixes the two.
    l.error_scale = scale;
    l.running = false;
    l.done_any = false;
    ground_lod_refresh(t, -1);
}

int ground_leaf_depth(const terrain& t)
{
    if (!t.lod.submesh)
        return t.size_shift;
    int d = t.size_shift - t.lod.mesh_shift;
    return d < 0 ? 0 : d;
}

bool ground_refined(const terrain& t, int depth, int col, int row)
{
    int per = 1 << depth;
    if (col < 0 || row < 0 || col >= per || row >= per)
        return false;
    int index = ground_node_index(depth, col, row);
    return (t.lod.refined[index >> 5] >> (index & 31)) & 1;
}

int ground_coarsest(int mesh_shift)
{
    int most = mesh_shift - 1;
    return most < 0 ? 0 : most < grid_coarsenings - 1 ? most : grid_coarsenings - 1;
}

namespace {

// Whether a node is drawn as more than one patch.
bool split(const terrain& t, int depth, int col, int row)
{
    return depth < ground_leaf_depth(t) && ground_refined(t, depth, col, row);
}

// The coarsening the height error allows a patch: down to the density of its
// first ancestor that the error leaves whole, never finer than a step per
// height element, and no more than the coarsest grid.
int wanted_coarsening(const terrain& t, int depth, int col, int row)
{
    int whole = 0;
    while (whole < depth) {
        int index = ground_node_index(whole, col >> (depth - whole), row >> (depth - whole));
        if (!((t.lod.detailed[index >> 5] >> (index & 31)) & 1))
            break;
        whole++;
    }
    // The depth whose grid has a step per height element: a finer grid's
    // vertices fall on the same heights (the vertex shader takes the nearest),
    // so it only adds thin triangles.
    int finest = t.size_shift - t.lod.mesh_shift - 1;
    int coarse = std::max(depth - whole, depth - finest);
    return std::clamp(coarse, 0, ground_coarsest(t.lod.mesh_shift));
}

// A patch's grid steps a foot, as a power of two: its depth less its coarsening.
int density(const terrain& t, int depth, int col, int row)
{
    return depth - ground_patch_coarsening(t, depth, col, row);
}

// Calls fn(depth, col, row) for each patch of a drawn or split node along one
// of its sides (0 low z, 1 low x, 2 high z, 3 high x).
template <typename F> void side_patches(const terrain& t, int depth, int col, int row, int side, F&& fn)
{
    if (!split(t, depth, col, row)) {
        fn(depth, col, row);
        return;
    }
    int c = 2 * col, r = 2 * row;
    if (side == 0 || side == 2) {
        int rr = side == 0 ? r : r + 1;
        side_patches(t, depth + 1, c, rr, side, fn);
        side_patches(t, depth + 1, c + 1, rr, side, fn);
    } else {
        int cc = side == 1 ? c : c + 1;
        side_patches(t, depth + 1, cc, r, side, fn);
        side_patches(t, depth + 1, cc, r + 1, side, fn);
    }
}

const int side_step[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};

// The drawn or split node across a patch's side, no deeper than the patch;
// false at the ground's edge.
bool across_side(const terrain& t, int depth, int col, int row, int side, int node[3])
{
    int nc = col + side_step[side][0], nr = row + side_step[side][1], per = 1 << depth;
    if (nc < 0 || nr < 0 || nc >= per || nr >= per)
        return false;
    int d = 0;
    while (d < depth && split(t, d, nc >> (depth - d), nr >> (depth - d)))
        d++;
    node[0] = d;
    node[1] = nc >> (depth - d);
    node[2] = nr >> (depth - d);
    return true;
}

// Calls fn for every patch along the longer of the two edges that meet at a
// patch's side, on both sides of it (the patch itself among them); false at
// the ground's edge.
template <typename F> bool edge_patches(const terrain& t, int depth, int col, int row, int side, F&& fn)
{
    int node[3];
    if (!across_side(t, depth, col, row, side, node))
        return false;
    if (node[0] < depth) {
        // A larger patch, against this side of the node of its size that
        // holds this patch.
        int up = depth - node[0];
        fn(node[0], node[1], node[2]);
        side_patches(t, node[0], col >> up, row >> up, side, fn);
    } else {
        fn(depth, col, row);
        side_patches(t, node[0], node[1], node[2], (side + 2) % 4, fn);
    }
    return true;
}

// Every patch of the frame's tree, culled or not.
std::vector<int> frame_patches; // depth, col, row of each

void gather_patches(const terrain& t, int depth, int col, int row)
{
    if (!split(t, depth, col, row)) {
        frame_patches.insert(frame_patches.end(), {depth, col, row});
        return;
    }
    for (int k = 0; k < 4; k++)
        gather_patches(t, depth + 1, 2 * col + (k & 1), 2 * row + (k >> 1));
}

void set_coarsening(terrain& t, int depth, int col, int row, int coarse)
{
    t.lod.coarse[ground_node_index(depth, col, row)] = uint8_t(coarse);
}

// Each patch's coarsening: what its height error allows, then made finer
// until no patch along an edge is more than twice as dense as another, so
// that a stitched edge (which halves the density of one side) always meets.
void choose_coarsening(terrain& t)
{
    frame_patches.clear();
    gather_patches(t, 0, 0, 0);
    size_t n = frame_patches.size();
    bool coarse = ground_config().coarse_patches && t.lod.submesh;
    for (size_t i = 0; i < n; i += 3) {
        const int* p = &frame_patches[i];
        set_coarsening(t, p[0], p[1], p[2], coarse ? wanted_coarsening(t, p[0], p[1], p[2]) : 0);
    }
    if (!coarse)
        return;
    // A density only rises, and never past the patch's own depth.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < n; i += 3) {
            const int* p = &frame_patches[i];
            int own = density(t, p[0], p[1], p[2]), need = own;
            for (int side = 0; side < 4; side++)
                edge_patches(t, p[0], p[1], p[2], side,
                             [&](int d, int c, int r) { need = std::max(need, density(t, d, c, r) - 1); });
            if (need > own) {
                set_coarsening(t, p[0], p[1], p[2], std::max(p[0] - need, 0));
                changed = true;
            }
        }
    }
}

} // namespace

void ground_mark_refined(terrain& t)
{
    ground_lod& l = t.lod;
    if (!l.refined || !l.detailed || !l.coarse)
        return;
    memset(l.refined, 0, size_t(l.node_count + 31) / 32 * sizeof(uint32_t));
    memset(l.detailed, 0, size_t(l.node_count + 31) / 32 * sizeof(uint32_t));
    mark_levels(t);
    mark_by_distance(t, l.distance[l.in_use], l.geometry[l.in_use], 0, 0, 0, ground_leaf_depth(t));
    choose_coarsening(t);
}

int ground_patch_coarsening(const terrain& t, int depth, int col, int row)
{
    if (!t.lod.coarse)
        return 0;
    return t.lod.coarse[ground_node_index(depth, col, row)];
}

int ground_stitch_flags(const terrain& t, int depth, int col, int row)
{
    // Along each side, the density of the coarsest patch on the longer edge
    // there: the patch drops its midpoints on that side when it is finer,
    // and then every vertex on the edge is a vertex of both sides.
    int own = density(t, depth, col, row), flags = 0;
    for (int side = 0; side < 4; side++) {
        int least = own;
        edge_patches(t, depth, col, row, side,
                     [&](int d, int c, int r) { least = std::min(least, density(t, d, c, r)); });
        if (own > least)
            flags |= 1 << side;
    }
    return flags;
}
