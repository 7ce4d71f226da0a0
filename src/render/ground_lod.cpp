// The quadtree's level of detail: how near the camera must be before a node
// splits (recomputed in the background, a budget at a time, whenever the
// heights change), which nodes are split this frame, and how a patch joins a
// larger neighbour.
#include <cmath>
#include <cstdint>
#include <cstring>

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
// into `out` this pass).
float node_value(const terrain& t, const float* out, int depth, int col, int row, float error)
{
    float detail = fmaxf(t.lod.detail / fmaxf(t.lod.error_scale, least_detail), least_detail);
    float feet = float((t.samples_per_side - 1) >> depth) * t.spacing;
    float value = error / detail + half_diagonal * feet;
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

void mark_by_distance(terrain& t, const float* distance, int depth, int col, int row, int leaf)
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
    if (!refined || depth >= leaf)
        return;
    for (int k = 0; k < 4; k++)
        mark_by_distance(t, distance, depth + 1, 2 * col + (k & 1), 2 * row + (k >> 1), leaf);
}

} // namespace

bool ground_lod_create(terrain& t, float detail, int mesh_shift, bool submesh)
{
    ground_lod& l = t.lod;
    free_tracked(l.distance[0]);
    free_tracked(l.distance[1]);
    free_tracked(l.refined);
    l = ground_lod{};
    l.detail = detail;
    l.mesh_shift = mesh_shift < 0 ? 0 : mesh_shift > t.size_shift ? t.size_shift : mesh_shift;
    l.submesh = submesh;
    l.node_count = int(((int64_t(1) << (2 * (t.size_shift + 1))) - 1) / 3);
    l.distance[0] = static_cast<float*>(alloc_zeroed(size_t(l.node_count), sizeof(float)));
    l.distance[1] = static_cast<float*>(alloc_zeroed(size_t(l.node_count), sizeof(float)));
    l.refined = static_cast<uint32_t*>(alloc_zeroed(size_t(l.node_count + 31) / 32, sizeof(uint32_t)));
    begin_node(l);
    return l.distance[0] && l.distance[1] && l.refined;
}

void ground_lod_refresh(terrain& t, int budget)
{
    ground_lod& l = t.lod;
    if (!l.distance[0] || !t.heights)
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
        out[ground_node_index(l.depth, l.col, l.row)] = node_value(t, out, l.depth, l.col, l.row, l.node_error);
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

void ground_mark_refined(terrain& t)
{
    ground_lod& l = t.lod;
    if (!l.refined)
        return;
    memset(l.refined, 0, size_t(l.node_count + 31) / 32 * sizeof(uint32_t));
    mark_levels(t);
    mark_by_distance(t, l.distance[l.in_use], 0, 0, 0, ground_leaf_depth(t));
}

bool ground_refined(const terrain& t, int depth, int col, int row)
{
    int per = 1 << depth;
    if (col < 0 || row < 0 || col >= per || row >= per)
        return false;
    int index = ground_node_index(depth, col, row);
    return (t.lod.refined[index >> 5] >> (index & 31)) & 1;
}

int ground_stitch_flags(const terrain& t, int depth, int col, int row)
{
    if (depth <= 0)
        return 0;
    int parent = depth - 1, per = 1 << parent;
    int a = col / 2, b = row / 2, flags = 0;
    if (row % 2 == 0 && row >= 2 && !ground_refined(t, parent, a, b - 1))
        flags |= 1;
    if (col % 2 == 0 && col >= 2 && !ground_refined(t, parent, a - 1, b))
        flags |= 2;
    if (row % 2 == 1 && b + 1 < per && !ground_refined(t, parent, a, b + 1))
        flags |= 4;
    if (col % 2 == 1 && a + 1 < per && !ground_refined(t, parent, a + 1, b))
        flags |= 8;
    return flags;
}
