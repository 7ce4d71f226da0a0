// The height brushes. Every brush works against the reference heights (the
// last snapshot): a sample moves to reference + weight x offset, and only
// when that moves it further than it already is, so that holding a brush
// still never drives the ground beyond its largest weighted offset.
#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/editor_internal.h"
#include "platform/alloc.h"

namespace {

struct sample_box {
    int col0, row0, col1, row1; // inclusive; empty when col0 > col1 or row0 > row1
};

// The samples within radius of the segment's bounding box, clipped to the grid.
sample_box box_around(const terrain& t, const float from[2], const float to[2], float radius)
{
    int last = t.samples_per_side - 1;
    auto lo = [&](float a, float b) {
        float v = std::floor((std::min(a, b) - radius) * t.inv_spacing);
        return int(std::clamp(v, -1.0f, float(last + 1)));
    };
    auto hi = [&](float a, float b) {
        float v = std::ceil((std::max(a, b) + radius) * t.inv_spacing);
        return int(std::clamp(v, -1.0f, float(last + 1)));
    };
    sample_box b = {lo(from[0], to[0]), lo(from[1], to[1]), hi(from[0], to[0]), hi(from[1], to[1])};
    b.col0 = std::max(b.col0, 0);
    b.row0 = std::max(b.row0, 0);
    b.col1 = std::min(b.col1, last);
    b.row1 = std::min(b.row1, last);
    return b;
}

// Distance from p to the segment a -> b, feet.
float segment_distance(const float a[2], const float b[2], float px, float pz)
{
    float dx = b[0] - a[0], dz = b[1] - a[1];
    float length2 = dx * dx + dz * dz;
    float t = length2 > 0 ? std::clamp(((px - a[0]) * dx + (pz - a[1]) * dz) / length2, 0.0f, 1.0f) : 0.0f;
    float ex = px - (a[0] + t * dx), ez = pz - (a[1] + t * dz);
    return std::sqrt(ex * ex + ez * ez);
}

// 1 inside the inner radius, a smooth step down to 0 at the outer one.
float falloff(float d, float inner, float outer)
{
    if (d <= inner)
        return 1;
    float t = (d - inner) / (outer - inner);
    return 1 - 3 * t * t + 2 * t * t * t;
}

// Smooth's disc means from running sums along the rows of the reference
// heights: one subtraction per disc row rather than a sum over the disc.
struct disc_sums {
    int n = 0;                  // disc radius in samples
    int col0 = 0, row0 = 0;     // grid position of the window's first entry
    int width = 0;              // window columns + 1 (each row's sums start at 0)
    const double* sums = nullptr;
    int half[2048] = {};        // per disc row dz + n - 1: half its width
    double count = 0;           // samples in the disc
};

bool disc_prepare(editor& e, disc_sums& d, const sample_box& b)
{
    const terrain& t = e.tr->ground;
    d.n = std::clamp(int(std::floor(editor_strength(e))), 1, 1024);
    d.col0 = b.col0 - d.n;
    d.row0 = b.row0 - d.n + 1;
    int cols = b.col1 + d.n - d.col0 + 1, rows = b.row1 + d.n - 1 - d.row0 + 1;
    d.width = cols + 1;
    size_t need = size_t(rows) * size_t(d.width);
    if (e.scratch.capacity < need) {
        void* grown = realloc_tracked(e.scratch.items, need * sizeof(double));
        if (!grown)
            return false;
        e.scratch.items = static_cast<double*>(grown);
        e.scratch.capacity = need;
    }
    double* s = e.scratch.items;
    int last = t.samples_per_side - 1;
    for (int r = 0; r < rows; r++) {
        const float* line = e.reference + size_t(std::clamp(d.row0 + r, 0, last)) * size_t(t.samples_per_side);
        double* out = s + size_t(r) * size_t(d.width);
        out[0] = 0;
        for (int c = 0; c < cols; c++)
            out[c + 1] = out[c] + double(line[std::clamp(d.col0 + c, 0, last)]);
    }
    d.count = 0;
    for (int dz = -d.n + 1; dz <= d.n - 1; dz++) {
        int w = int(std::floor(std::sqrt(double(d.n) * d.n - double(dz) * dz)));
        d.half[dz + d.n - 1] = w;
        d.count += 2 * w + 1;
    }
    d.sums = s;
    return true;
}

double disc_mean(const disc_sums& d, int col, int row)
{
    double total = 0;
    int c = col - d.col0;
    const double* line = d.sums + size_t(row - d.n + 1 - d.row0) * size_t(d.width);
    for (int k = 0; k < 2 * d.n - 1; k++, line += d.width) {
        int w = d.half[k];
        total += line[c + w + 1] - line[c - w];
    }
    return total / d.count;
}

// Smudge: the mean of the current ground behind the sample, every half
// spacing over s spacings, "behind" being the way from the cursor to the
// trailing point, so the ground the stroke came over is dragged along.
float smudge_mean(const editor& e, float x, float z)
{
    const terrain& t = e.tr->ground;
    float dx = e.trail[0] - e.cursor[0], dz = e.trail[1] - e.cursor[1];
    float length = std::sqrt(dx * dx + dz * dz);
    dx /= length;
    dz /= length;
    int steps = std::max(1, int(std::lround(2 * editor_strength(e))));
    float step = t.spacing * 0.5f;
    double sum = 0;
    for (int k = 1; k <= steps; k++)
        sum += terrain_height(t, x + dx * step * float(k), z + dz * step * float(k));
    return float(sum / steps);
}

bool gradient_tool(editor_tool tool)
{
    return tool >= editor_tool::linear_paint && tool <= editor_tool::radial_add;
}

} // namespace

void brush_stroke(editor& e, const float from[2], const float to[2])
{
    terrain& t = editor_ground(e);
    editor_tool tool = e.tool;
    const gradient* g = nullptr;
    if (gradient_tool(tool)) {
        if (e.selected_gradient < 0 || size_t(e.selected_gradient) >= e.gradients.count)
            return;
        g = &e.gradients[size_t(e.selected_gradient)];
        if (gradient_length(*g) < gradient_shortest)
            return; // no direction to measure along
    }
    if (tool == editor_tool::smudge) {
        float dx = e.cursor[0] - e.trail[0], dz = e.cursor[1] - e.trail[1];
        float d = std::sqrt(dx * dx + dz * dz);
        if (d <= 1)
            return;
        e.trail[0] = e.cursor[0] - dx / d;
        e.trail[1] = e.cursor[1] - dz / d;
    }
    float outer = editor_brush_radius(e), inner = widget_value(e, editor_widget::focus) * outer;
    float s = editor_strength(e);
    sample_box b = box_around(t, from, to, outer);
    if (b.col0 > b.col1 || b.row0 > b.row1 || !(outer > 0))
        return;
    static thread_local disc_sums disc;
    if (tool == editor_tool::smooth && !disc_prepare(e, disc, b))
        return;
    // Smudge reads the ground it changes: its new heights wait until the
    // whole box is read, so that the result does not depend on the order.
    float* pending = nullptr;
    size_t box_width = size_t(b.col1 - b.col0 + 1);
    if (tool == editor_tool::smudge) {
        size_t need = box_width * size_t(b.row1 - b.row0 + 1);
        pending = static_cast<float*>(alloc(need * sizeof(float)));
        if (!pending)
            return;
        for (size_t i = 0; i < need; i++)
            pending[i] = std::numeric_limits<float>::quiet_NaN();
    }
    int submode = widget_index(e, editor_widget::submode);
    bool radial = tool == editor_tool::radial_paint || tool == editor_tool::radial_add;
    bool paint = tool == editor_tool::linear_paint || tool == editor_tool::radial_paint;
    float rate = std::clamp(s, 0.0f, 1.0f);
    int n = t.samples_per_side;
    int changed[4] = {b.col1 + 1, b.row1 + 1, -1, -1};
    float low = t.min_height, high = t.max_height;
    for (int row = b.row0; row <= b.row1; row++) {
        float z = float(row) * t.spacing;
        for (int col = b.col0; col <= b.col1; col++) {
            float x = float(col) * t.spacing;
            float d = segment_distance(from, to, x, z);
            if (d >= outer)
                continue;
            float k = falloff(d, inner, outer);
            size_t at = size_t(row) * size_t(n) + size_t(col);
            float l = e.reference[at], q = t.heights[at], v;
            if (g) {
                float gv = gradient_value(*g, radial ? gradient_radial_distance(*g, x, z)
                                                     : gradient_linear_distance(*g, x, z));
                float target = k * (paint ? gv - l : gv);
                if (!(std::fabs(target) > std::fabs(q - l)))
                    continue;
                v = q + target * rate;
                v = target > 0 ? std::min(v, l + target) : std::max(v, l + target);
            } else {
                float m;
                switch (tool) {
                case editor_tool::raise: m = s; break;
                case editor_tool::lower: m = -s; break;
                case editor_tool::smooth: m = float(disc_mean(disc, col, row)) - l; break;
                default: m = smudge_mean(e, x, z) - l; break;
                }
                if (!(std::fabs(k * m) > std::fabs(q - l)))
                    continue;
                v = l + k * m;
            }
            if (submode == submode_raise_only)
                v = std::max(v, l);
            else if (submode == submode_lower_only)
                v = std::min(v, l);
            if (!std::isfinite(v) || v == q)
                continue;
            if (pending)
                pending[size_t(row - b.row0) * box_width + size_t(col - b.col0)] = v;
            else
                t.heights[at] = v;
            low = std::min(low, v);
            high = std::max(high, v);
            changed[0] = std::min(changed[0], col);
            changed[1] = std::min(changed[1], row);
            changed[2] = std::max(changed[2], col);
            changed[3] = std::max(changed[3], row);
        }
    }
    if (pending) {
        for (int row = b.row0; row <= b.row1; row++)
            for (int col = b.col0; col <= b.col1; col++) {
                float v = pending[size_t(row - b.row0) * box_width + size_t(col - b.col0)];
                if (!std::isnan(v))
                    t.heights[size_t(row) * size_t(n) + size_t(col)] = v;
            }
        free_tracked(pending);
    }
    if (changed[2] < 0)
        return;
    t.min_height = low;
    t.max_height = high;
    editor_heights_changed(e, changed[0], changed[1], changed[2], changed[3]);
}

void snap_cell(editor& e)
{
    terrain& t = editor_ground(e);
    int last = t.samples_per_side - 1;
    float s = editor_strength(e);
    int c = 1;
    while (float(c) * t.spacing < s && c < last)
        c *= 2;
    // The cursor may be off the ground: the cell is the nearest whole one.
    int cells = last / c;
    auto cell_of = [&](float v) {
        float i = std::floor(v / (float(c) * t.spacing));
        return int(std::clamp(i, 0.0f, float(cells - 1)));
    };
    if (!std::isfinite(e.cursor[0]) || !std::isfinite(e.cursor[1]))
        return;
    int ci = cell_of(e.cursor[0]), cj = cell_of(e.cursor[1]);
    int col0 = ci * c, row0 = cj * c;
    size_t n = size_t(t.samples_per_side);
    auto ref = [&](int dc, int dr) { return e.reference[size_t(row0 + dr) * n + size_t(col0 + dc)]; };
    float h00 = ref(0, 0), h10 = ref(c, 0), h01 = ref(0, c), h11 = ref(c, c);
    bool even = ((ci + cj) & 1) == 0; // the diagonal joins (0,0)-(1,1)
    bool any = false;
    float low = t.min_height, high = t.max_height;
    for (int dr = 0; dr <= c; dr++)
        for (int dc = 0; dc <= c; dc++) {
            float u = float(dc) / float(c), v = float(dr) / float(c), h;
            if (even)
                h = u >= v ? h00 + u * (h10 - h00) + v * (h11 - h10) : h00 + v * (h01 - h00) + u * (h11 - h01);
            else
                h = u + v <= 1 ? h00 + u * (h10 - h00) + v * (h01 - h00)
                               : h11 + (1 - u) * (h01 - h11) + (1 - v) * (h10 - h11);
            float& q = t.heights[size_t(row0 + dr) * n + size_t(col0 + dc)];
            if (q != h) {
                q = h;
                any = true;
                low = std::min(low, h);
                high = std::max(high, h);
            }
        }
    if (!any)
        return;
    t.min_height = low;
    t.max_height = high;
    editor_heights_changed(e, col0, row0, col0 + c, row0 + c);
}

void tiles_paint(editor& e, const float from[2], const float to[2])
{
    terrain& t = editor_ground(e);
    if (t.tile_count < 1 || !t.tilemap)
        return;
    // Only the surfaces the tileinfo defines can be painted.
    int tile = std::clamp(widget_index(e, editor_widget::tile), 0, t.tile_count - 1);
    float radius = editor_brush_radius(e), size = 2 * t.spacing;
    int n = t.tiles_per_side;
    auto range = [&](float a, float b, int& lo, int& hi) {
        lo = int(std::clamp(std::floor((std::min(a, b) - radius) / size), 0.0f, float(n)));
        hi = int(std::clamp(std::ceil((std::max(a, b) + radius) / size), -1.0f, float(n - 1)));
    };
    int tx0, tx1, tz0, tz1;
    range(from[0], to[0], tx0, tx1);
    range(from[1], to[1], tz0, tz1);
    int painted[4] = {n, n, -1, -1};
    for (int tz = tz0; tz <= tz1; tz++)
        for (int tx = tx0; tx <= tx1; tx++) {
            if (segment_distance(from, to, (float(tx) + 0.5f) * size, (float(tz) + 0.5f) * size) >= radius)
                continue;
            t.tilemap[size_t(tz) * size_t(n) + size_t(tx)] = uint8_t(tile);
            painted[0] = std::min(painted[0], tx);
            painted[1] = std::min(painted[1], tz);
            painted[2] = std::max(painted[2], tx);
            painted[3] = std::max(painted[3], tz);
        }
    if (painted[2] < 0)
        return;
    ground_mark_rect(t, painted[0] * 2, painted[1] * 2, painted[2] * 2 + 2, painted[3] * 2 + 2);
    if (const editor_ops* ops = editor_installed_ops(); ops && ops->tilemap_rows)
        ops->tilemap_rows(t, painted[1], painted[3]);
}
