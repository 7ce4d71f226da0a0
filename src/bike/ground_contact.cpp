#include "bike/ground_contact.h"

#include <cmath>

#include "bike/vec3.h"
#include "terrain/terrain_load.h"

namespace {

constexpr double edge_depth_margin = 9.5367431640625e-07; // 2^-20: an edge touch is just under r deep
constexpr double least_horizontal = 1.0 / 1024;            // squared length of a usable sideways normal

struct triangle {
    vec3 v[3];
    vec3 normal; // unit, pointing out of the ground (y > 0)
};

// The two triangles of cell (i, j) by the checkerboard rule, with world
// positions as given and heights from the clamped grid indices, so that the
// ground continues past its edge as the edge profile.
void cell_triangles(const terrain& t, int i, int j, triangle out[2])
{
    auto vertex = [&](int col, int row) {
        int c = col < 0 ? 0 : col >= t.samples_per_side ? t.samples_per_side - 1 : col;
        int r = row < 0 ? 0 : row >= t.samples_per_side ? t.samples_per_side - 1 : row;
        return vec3{col * double(t.spacing), double(t.heights[size_t(r) * size_t(t.samples_per_side) + size_t(c)]),
                    row * double(t.spacing)};
    };
    vec3 p00 = vertex(i, j), p10 = vertex(i + 1, j), p01 = vertex(i, j + 1), p11 = vertex(i + 1, j + 1);
    if ((i + j) & 1) { // diagonal (i+1, j)-(i, j+1)
        out[0] = {{p00, p10, p01}, {}};
        out[1] = {{p10, p11, p01}, {}};
    } else { // diagonal (i, j)-(i+1, j+1)
        out[0] = {{p00, p10, p11}, {}};
        out[1] = {{p00, p11, p01}, {}};
    }
    for (int k = 0; k < 2; k++) {
        vec3 n = cross(out[k].v[2] - out[k].v[0], out[k].v[1] - out[k].v[0]);
        if (n.y < 0)
            n = n * -1;
        out[k].normal = n * (1 / length(n));
    }
}

bool inside(const triangle& tri, vec3 p)
{
    // p is inside when it lies on the same side of all three edges, whichever
    // way round the corners run.
    bool positive = false, negative = false;
    for (int k = 0; k < 3; k++) {
        vec3 a = tri.v[k], b = tri.v[(k + 1) % 3];
        double side = dot(cross(b - a, p - a), tri.normal);
        positive = positive || side > 1e-12;
        negative = negative || side < -1e-12;
    }
    return !(positive && negative);
}

// Any unit vector perpendicular to a unit vector.
vec3 perpendicular(vec3 a)
{
    vec3 other = std::fabs(a.x) < 0.9 ? vec3{1, 0, 0} : vec3{0, 1, 0};
    vec3 p = cross(a, other);
    return p * (1 / length(p));
}

ground_touch torus_triangle(const triangle& tri, vec3 c, vec3 axle, double R, double r)
{
    ground_touch none;
    vec3 n = tri.normal;
    double plane = dot(tri.v[0], n);
    auto height_above = [&](vec3 p) { return dot(p, n) - plane; };

    // The centre circle's point nearest the plane. A tyre lying flat on the
    // plane has every point equally near: any direction in its plane will do.
    vec3 d = cross(axle, cross(axle, n));
    double d_length = length(d);
    d = d_length > 1e-12 ? d * (1 / d_length) : perpendicular(axle);
    if (dot(d, n) > 0)
        d = d * -1;
    vec3 p = c + d * R;
    double p_height = height_above(p);

    vec3 normal, circle_point;
    double depth;
    if (p_height <= 0) {
        vec3 c_on_plane = c - n * height_above(c);
        double d_dot_n = dot(d, n);
        if (height_above(c - d * R) <= 0 && inside(tri, c_on_plane)) {
            normal = {0, 1, 0};
            depth = 2 * R;
            circle_point = p;
        } else if (std::fabs(d_dot_n) > 1e-12 && inside(tri, p - d * (p_height / d_dot_n))) {
            normal = n;
            depth = -p_height + r;
            circle_point = p;
        } else {
            // An edge crossing the tyre's plane within its radius.
            bool found = false;
            for (int k = 0; k < 3 && !found; k++) {
                vec3 a = tri.v[k], b = tri.v[(k + 1) % 3];
                double sa = dot(a - c, axle), sb = dot(b - c, axle);
                if ((sa > 0) == (sb > 0) || sa == sb)
                    continue;
                vec3 e = a + (b - a) * (sa / (sa - sb));
                vec3 radius = e - c;
                double radius_length = length(radius);
                if (!(radius_length < R) || radius_length < 1e-12)
                    continue;
                vec3 edge = (b - a) * (1 / length(b - a));
                vec3 away = (radius - edge * dot(radius, edge)) * -1;
                double away_length = length(away);
                normal = away_length > 1e-12 ? away * (1 / away_length) : n;
                depth = r - edge_depth_margin;
                circle_point = c + radius * (R / radius_length);
                found = true;
            }
            if (!found)
                return none;
        }
    } else {
        if (!inside(tri, p - n * p_height))
            return none;
        depth = r - p_height;
        if (depth <= 0)
            return none;
        normal = n;
        circle_point = p;
    }
    ground_touch g;
    g.touching = true;
    g.depth = depth;
    store(normal, g.normal);
    store(circle_point - normal * r, g.position);
    return g;
}

// The nearest point of a triangle to p.
vec3 nearest_on_triangle(const triangle& tri, vec3 p)
{
    vec3 a = tri.v[0], b = tri.v[1], c = tri.v[2];
    vec3 ab = b - a, ac = c - a, ap = p - a;
    double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    vec3 bp = p - b;
    double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    vec3 cp = p - c;
    double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    double denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

ground_touch sphere_triangle(const triangle& tri, vec3 c, double radius)
{
    ground_touch none;
    vec3 q = nearest_on_triangle(tri, c);
    vec3 to_centre = c - q;
    double distance = length(to_centre);
    // Only a centre under the face itself counts as buried; beside the face
    // its plane says nothing about the ground.
    double above = dot(c - tri.v[0], tri.normal);
    bool below = above < 0 && inside(tri, c - tri.normal * above);
    double depth = below ? radius + distance : radius - distance;
    if (depth <= 0)
        return none;
    ground_touch g;
    g.touching = true;
    g.depth = depth;
    vec3 normal = (!below && distance > 1e-9) ? to_centre * (1 / distance) : tri.normal;
    store(normal, g.normal);
    store(q, g.position);
    return g;
}

// Points the normal out of the ground: a downward normal keeps its sideways
// part when that is long enough, else becomes straight up.
void fix_normal(ground_touch& g)
{
    vec3 n = load(g.normal);
    if (n.y < 0) {
        double horizontal = n.x * n.x + n.z * n.z;
        n = horizontal >= least_horizontal ? vec3{n.x, 0, n.z} * (1 / std::sqrt(horizontal)) : vec3{0, 1, 0};
    } else {
        double l = length(n);
        n = l > 0 ? n * (1 / l) : vec3{0, 1, 0};
    }
    store(n, g.normal);
}

struct cell_range {
    int i0, i1, j0, j1; // inclusive
};

bool cells_under(const terrain& t, vec3 c, double reach, cell_range& out)
{
    if (!std::isfinite(c.x) || !std::isfinite(c.z) || !std::isfinite(reach))
        return false;
    double inv = t.inv_spacing;
    // Beyond its edge the ground continues as the edge profile, so the cells
    // are those under the shape wherever it is. Only a shape so far away that
    // its cell index would not fit an int finds no ground.
    constexpr double limit = 1 << 30;
    if (std::fabs(c.x * inv) + reach * inv > limit || std::fabs(c.z * inv) + reach * inv > limit)
        return false;
    out.i0 = int(std::floor((c.x - reach) * inv));
    out.i1 = int(std::ceil((c.x + reach) * inv)) - 1;
    out.j0 = int(std::floor((c.z - reach) * inv));
    out.j1 = int(std::ceil((c.z + reach) * inv)) - 1;
    return true;
}

// The highest sample under a range of cells: nothing lying wholly above it
// can touch them.
double cells_top(const terrain& t, const cell_range& cells)
{
    auto clamp_index = [&](int i) { return i < 0 ? 0 : i >= t.samples_per_side ? t.samples_per_side - 1 : i; };
    int c0 = clamp_index(cells.i0), c1 = clamp_index(cells.i1 + 1);
    int r0 = clamp_index(cells.j0), r1 = clamp_index(cells.j1 + 1);
    float top = t.heights[size_t(r0) * size_t(t.samples_per_side) + size_t(c0)];
    for (int r = r0; r <= r1; r++) {
        const float* row = t.heights + size_t(r) * size_t(t.samples_per_side);
        for (int c = c0; c <= c1; c++)
            top = row[c] > top ? row[c] : top;
    }
    return top;
}

// Offsets 0, +1, -1, +2, -2 ... around the middle of a range.
int middle_out(int lo, int hi, int k)
{
    int middle = (lo + hi) / 2;
    int step = (k + 1) / 2;
    return k % 2 ? middle + step : middle - step;
}

float curve(const float* speeds, const float* values, int stride, int used, float x, bool squared)
{
    if (used == 0 || x <= speeds[0])
        return values[0];
    for (int k = 1; k < used; k++)
        if (x < speeds[k]) {
            double a = speeds[k - 1], b = speeds[k], v = x;
            if (squared) {
                a *= a;
                b *= b;
                v *= v;
            }
            double f = (v - a) / (b - a);
            return float(values[(k - 1) * stride] + f * (values[k * stride] - values[(k - 1) * stride]));
        }
    return values[(used - 1) * stride];
}

} // namespace

ground_touch tyre_ground_collide(const terrain& t, const tyre_shape& tyre)
{
    ground_touch best;
    vec3 c = load(tyre.centre);
    cell_range cells;
    if (!cells_under(t, c, tyre.tyre_radius + tyre.tube_radius, cells) ||
        c.y - (tyre.tyre_radius + tyre.tube_radius) > cells_top(t, cells))
        return best;
    vec3 axle = load(tyre.axle);
    for (int j = cells.j0; j <= cells.j1; j++)
        for (int i = cells.i0; i <= cells.i1; i++) {
            triangle tris[2];
            cell_triangles(t, i, j, tris);
            for (const triangle& tri : tris) {
                ground_touch g = torus_triangle(tri, c, axle, tyre.tyre_radius, tyre.tube_radius);
                if (g.touching && g.depth > best.depth)
                    best = g;
            }
        }
    if (best.touching)
        fix_normal(best);
    return best;
}

ground_touch tyre_ground_query(const terrain& t, const tyre_shape& tyre)
{
    vec3 c = load(tyre.centre);
    cell_range cells;
    if (!cells_under(t, c, tyre.tyre_radius + tyre.tube_radius, cells) ||
        c.y - (tyre.tyre_radius + tyre.tube_radius) > cells_top(t, cells))
        return ground_touch{};
    vec3 axle = load(tyre.axle);
    int rows = cells.j1 - cells.j0 + 1, cols = cells.i1 - cells.i0 + 1;
    for (int rk = 0; rk < rows; rk++)
        for (int ck = 0; ck < cols; ck++) {
            triangle tris[2];
            cell_triangles(t, middle_out(cells.i0, cells.i1, ck), middle_out(cells.j0, cells.j1, rk), tris);
            for (const triangle& tri : tris) {
                ground_touch g = torus_triangle(tri, c, axle, tyre.tyre_radius, tyre.tube_radius);
                if (g.touching && g.depth > 0) {
                    fix_normal(g);
                    return g;
                }
            }
        }
    return ground_touch{};
}

bool sphere_above_ground(const terrain& t, const double centre[3], double radius)
{
    vec3 c = load(centre);
    cell_range cells;
    return cells_under(t, c, radius, cells) && c.y - radius > cells_top(t, cells);
}

ground_touch sphere_ground_collide(const terrain& t, const double centre[3], double radius)
{
    ground_touch best;
    vec3 c = load(centre);
    cell_range cells;
    if (!cells_under(t, c, radius, cells) || c.y - radius > cells_top(t, cells))
        return best;
    for (int j = cells.j0; j <= cells.j1; j++)
        for (int i = cells.i0; i <= cells.i1; i++) {
            triangle tris[2];
            cell_triangles(t, i, j, tris);
            for (const triangle& tri : tris) {
                ground_touch g = sphere_triangle(tri, c, radius);
                if (g.touching && g.depth > best.depth)
                    best = g;
            }
        }
    if (best.touching)
        fix_normal(best);
    return best;
}

float surface_friction(const surface& s, float d, int slip_function)
{
    int used = 0;
    while (used < surface_points && s.friction_speed[used] < empty_friction_speed)
        used++;
    if (used == 0)
        return s.friction_coef[0];
    bool squared = slip_function != 1 && slip_function != 2;
    return curve(s.friction_speed, s.friction_coef, 1, used, d, squared);
}

void surface_roll_resist(const surface& s, float w, float& g, float& f)
{
    int used = 0;
    while (used < surface_points && s.roll_speed[used] > 0)
        used++;
    g = curve(s.roll_speed, &s.roll_resist[0][0], 2, used, w, false);
    f = curve(s.roll_speed, &s.roll_resist[0][1], 2, used, w, false);
}

const surface& ground_surface_at(const terrain& t, double x, double z)
{
    return t.surfaces[terrain_surface_at(t, float(x), float(z))];
}
