/*
 * Builds triangle meshes for the stock models and writes them as ".jm" text. Every primitive
 * appends vertices and triangles to a kit_submesh, mapping its local coordinates through a
 * kit_place. Each new vertex copies the submesh's current bind, so bind must be set before adding.
 * Rings, lathes, cylinders, capsules and tubes all become rows of rings that ring_surface stitches
 * together, while slabs go through ear clipping. kit_add_triangle silently drops near-degenerate
 * triangles.
 */
#include "stock/mesh_kit.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double pi = 3.14159265358979323846;
// This is compared with the squared length of the edge cross product, which is four times the
// squared area, so triangles with an area under 5e-8 are dropped.
constexpr double tiny_area = 1e-14; // squared cross product below which a triangle is left out

// Six decimals as the reader takes them, and never a "-0.000000".
double clean(double v)
{
    // Trace: -0.0000004 rounds to -0.0, which compares equal to 0, so the literal positive 0 is
    // returned instead.
    double r = std::round(v * 1e6) / 1e6;
    return r == 0 ? 0 : r;
}

kit_vec any_perpendicular(kit_vec d)
{
    // Starts from the x axis unless d is nearly along it (|d.x| of at least 0.9), otherwise from
    // z, then removes the part along d. The result is perpendicular only for a unit d, and both
    // callers pass unit()'s result.
    kit_vec a = std::fabs(d.x) < 0.9 ? kit_vec{1, 0, 0} : kit_vec{0, 0, 1};
    return unit(a - d * dot(a, d));
}

// One ring of a surface: its centre and frame (x across, y along, z third)
// and its two radii.
struct ring {
    // x and z span the ring's plane and y is the way the rows advance; rx is the radius along x
    // and rz the radius along z.
    kit_vec centre, x, y, z;
    double rx, rz;
    // Copied into the submesh's bind before that ring's vertices are added, so a tube can change
    // bones along its length.
    kit_binding bind;
};

bool same_ring(const ring& a, const ring& b)
{
    // Only the centre and the radii count, since the frames are not compared; the 1e-9 tolerance
    // absorbs rounding.
    return length(a.centre - b.centre) < 1e-9 && std::fabs(a.rx - b.rx) < 1e-9 && std::fabs(a.rz - b.rz) < 1e-9;
}

// Rows of rings joined side by side; the normal at each vertex is the
// surface's own from the rows' slope (a repeated ring makes a crease).
void ring_surface(kit_submesh& s, const std::vector<ring>& rings, int sides, kit_rect uv, bool cap_start,
                  bool cap_end)
{
    // Fewer than two rings or fewer than three sides add nothing.
    int n = int(rings.size());
    if (n < 2 || sides < 3)
        return;
    std::vector<int> first(static_cast<size_t>(n));
    for (int j = 0; j < n; j++) {
        // The slope's neighbours skip an identical ring. For rings A, B, B, C, the first B takes
        // its slope from A to B and the second from B to C, giving two rows at one place with
        // different normals: a crease.
        int lo = j > 0 && !same_ring(rings[size_t(j - 1)], rings[size_t(j)]) ? j - 1 : j;
        int hi = j + 1 < n && !same_ring(rings[size_t(j + 1)], rings[size_t(j)]) ? j + 1 : j;
        // When both neighbours are ruled out (an end ring followed by its duplicate, or a ring
        // between two duplicates), the plain neighbours are used instead.
        if (lo == hi) {
            lo = j > 0 ? j - 1 : j;
            hi = j + 1 < n ? j + 1 : j;
        }
        const ring& a = rings[size_t(lo)];
        const ring& b = rings[size_t(hi)];
        const ring& r = rings[size_t(j)];
        // The slope along the rows' own direction (a lathe's rows may run
        // down its axis as well as up it).
        double along = length(b.centre - a.centre);
        double step = along > 1e-12 ? along : 1e-12;
        double drx = (b.rx - a.rx) / step, drz = (b.rz - a.rz) / step;
        // dy is how far the centre moves along this ring's own y per unit of travel; it is 0 when
        // the neighbouring centres coincide.
        double dy = along > 1e-12 ? dot(b.centre - a.centre, r.y) / step : 0;
        s.bind = r.bind;
        // Each row has sides + 1 vertices. The first and last share a position, since kit_cos and
        // kit_sin round 2π back onto angle 0, but they take u 0 and u 1, so the texture does not
        // wrap.
        first[size_t(j)] = int(s.vertices.size());
        for (int i = 0; i <= sides; i++) {
            double c = kit_cos(i, sides), sn = kit_sin(i, sides);
            kit_vec p = r.centre + r.x * (r.rx * c) + r.z * (r.rz * sn);
            // The unnormalised cross product of the row-wise tangent with the around tangent. A
            // unit cylinder (dy 1, drx = drz = 0) gives (c, 0, sn), straight out. A cone of radius
            // 1 widening by 1 per unit gives ny = -1, tilting the normal back against the rows.
            double nx = dy * r.rz * c, ny = -(r.rx * drz * sn * sn + r.rz * drx * c * c), nz = dy * r.rx * sn;
            if (dy == 0) // a flat step between two rings of one place: the step's own normal
                ny = b.rx < a.rx ? 1 : -1;
            kit_vec normal = unit(r.x * nx + r.y * ny + r.z * nz);
            // v runs from 0 at the first ring to 1 at the last; n of at least 2 keeps n - 1
            // non-zero.
            kit_add_vertex(s, p, normal, uv.u(double(i) / sides), uv.v(double(j) / (n - 1)));
        }
    }
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i < sides; i++) {
            // a and b are the same corner on neighbouring rows. The next corner always exists
            // because each row carries the duplicated seam vertex.
            int a = first[size_t(j)] + i, b = first[size_t(j + 1)] + i;
            kit_add_quad(s, a, b, b + 1, a + 1);
        }
    // Caps get their own vertices with a flat normal, -y at the start and +y at the end, so the
    // side normals stay smooth. The disc maps outward from the rect's centre.
    for (int end = 0; end < 2; end++) {
        if (!(end == 0 ? cap_start : cap_end))
            continue;
        const ring& r = rings[end == 0 ? 0 : size_t(n - 1)];
        s.bind = r.bind;
        kit_vec normal = end == 0 ? r.y * -1 : r.y;
        int centre = kit_add_vertex(s, r.centre, normal, uv.u(0.5), uv.v(0.5));
        int around = int(s.vertices.size());
        for (int i = 0; i < sides; i++) {
            double c = kit_cos(i, sides), sn = kit_sin(i, sides);
            kit_add_vertex(s, r.centre + r.x * (r.rx * c) + r.z * (r.rz * sn), normal, uv.u(0.5 + 0.5 * c),
                           uv.v(0.5 + 0.5 * sn));
        }
        // There are only `sides` rim vertices here, so the last triangle wraps to the first
        // through the modulo. The winding is reversed at the start so that each cap faces along
        // its normal.
        for (int i = 0; i < sides; i++) {
            int p = around + i, q = around + (i + 1) % sides;
            if (end == 0)
                kit_add_triangle(s, centre, p, q);
            else
                kit_add_triangle(s, centre, q, p);
        }
    }
}

// Whether b lies inside the triangle (p, q, r), counter-clockwise.
bool inside(std::pair<double, double> p, std::pair<double, double> q, std::pair<double, double> r,
            std::pair<double, double> b)
{
    auto side = [](std::pair<double, double> a, std::pair<double, double> c, std::pair<double, double> d) {
        return (c.first - a.first) * (d.second - a.second) - (c.second - a.second) * (d.first - a.first);
    };
    // Every side must be strictly positive, so a point on an edge or corner does not count as
    // inside.
    return side(p, q, b) > 0 && side(q, r, b) > 0 && side(r, p, b) > 0;
}

// Ear clipping of a simple counter-clockwise outline.
std::vector<int> triangulate(const std::vector<std::pair<double, double>>& o)
{
    std::vector<int> left, out;
    for (int i = 0; i < int(o.size()); i++)
        left.push_back(i);
    int guard = 0;
    // Each pass cuts one ear at b, the triangle (previous, b, next), and removes b. For the square
    // (0,0), (1,0), (1,1), (0,1), the first cut is (3, 0, 1), leaving 1, 2, 3 as the last
    // triangle. The guard bounds the number of passes.
    while (left.size() > 3 && guard++ < 10000) {
        bool cut = false;
        for (size_t k = 0; k < left.size() && !cut; k++) {
            int a = left[(k + left.size() - 1) % left.size()], b = left[k], c = left[(k + 1) % left.size()];
            double turn = (o[size_t(b)].first - o[size_t(a)].first) * (o[size_t(c)].second - o[size_t(a)].second) -
                          (o[size_t(b)].second - o[size_t(a)].second) * (o[size_t(c)].first - o[size_t(a)].first);
            // turn is twice the signed area of (a, b, c). Zero or below means b is a reflex or
            // collinear corner of a counter-clockwise outline, so it cannot be an ear.
            if (turn <= 0)
                continue;
            bool ear = true;
            for (int p : left)
                if (p != a && p != b && p != c && inside(o[size_t(a)], o[size_t(b)], o[size_t(c)], o[size_t(p)]))
                    ear = false;
            if (!ear)
                continue;
            out.insert(out.end(), {a, b, c});
            left.erase(left.begin() + long(k));
            cut = true;
        }
        // When no ear is found, for instance with a clockwise outline, the loop stops and the
        // vertices still left get no triangles.
        if (!cut)
            break;
    }
    // With fewer than three input points, left stays below three and no triangles are returned.
    if (left.size() == 3)
        out.insert(out.end(), {left[0], left[1], left[2]});
    return out;
}

} // namespace

kit_vec operator+(kit_vec a, kit_vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
kit_vec operator-(kit_vec a, kit_vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
kit_vec operator*(kit_vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(kit_vec a, kit_vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
kit_vec cross(kit_vec a, kit_vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(kit_vec a) { return std::sqrt(dot(a, a)); }
kit_vec unit(kit_vec a)
{
    double l = length(a);
    return l > 1e-12 ? a * (1 / l) : kit_vec{0, 1, 0};
}
kit_vec lerp(kit_vec a, kit_vec b, double t) { return a + (b - a) * t; }

kit_binding kit_bone(int bone)
{
    kit_binding b;
    // The second slot keeps bone 0 with weight 0, so only the first bone moves the vertex.
    b.bone[0] = bone;
    return b;
}

kit_binding kit_blend(int a, int b, double weight_of_b)
{
    kit_binding k;
    k.bone[0] = a;
    k.bone[1] = b;
    // The weights sum to 1: kit_blend(1, 2, 0.25) gives bone 1 a weight of 0.75 and bone 2 a
    // weight of 0.25.
    k.weight[0] = 1 - weight_of_b;
    k.weight[1] = weight_of_b;
    return k;
}

kit_place kit_at(kit_vec origin)
{
    kit_place p;
    p.origin = origin;
    return p;
}

kit_place kit_along(kit_vec origin, kit_vec dir, kit_vec across)
{
    kit_place p;
    p.origin = origin;
    p.y = unit(dir);
    // across loses its part along y. If across is parallel to dir, nothing is left and any
    // perpendicular is used instead.
    kit_vec x = across - p.y * dot(across, p.y);
    p.x = length(x) > 1e-9 ? unit(x) : any_perpendicular(p.y);
    // z = x × y keeps the default right-handed frame: x (1,0,0) and y (0,1,0) give z (0,0,1).
    p.z = cross(p.x, p.y);
    return p;
}

kit_place kit_tilted(kit_place p, double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    // Rotates y and z about x: an angle of π/2 takes y to z and z to -y.
    kit_vec y = p.y * c + p.z * s, z = p.z * c - p.y * s;
    p.y = y;
    p.z = z;
    return p;
}

double kit_cos(int i, int n) { return std::round(std::cos(2 * pi * i / n) * 1e9) / 1e9; }
double kit_sin(int i, int n) { return std::round(std::sin(2 * pi * i / n) * 1e9) / 1e9; }

int kit_add_vertex(kit_submesh& s, kit_vec p, kit_vec n, double u, double v)
{
    kit_vertex vertex;
    vertex.p = p;
    vertex.n = n;
    vertex.u = u;
    vertex.v = v;
    vertex.bind = s.bind;
    s.vertices.push_back(vertex);
    // The index of the new vertex, used by later triangles.
    return int(s.vertices.size()) - 1;
}

void kit_add_triangle(kit_submesh& s, int a, int b, int c)
{
    kit_vec pa = s.vertices[size_t(a)].p;
    kit_vec n = cross(s.vertices[size_t(b)].p - pa, s.vertices[size_t(c)].p - pa);
    if (dot(n, n) < tiny_area)
        return;
    s.triangles.insert(s.triangles.end(), {a, b, c});
}

void kit_add_quad(kit_submesh& s, int a, int b, int c, int d)
{
    kit_add_triangle(s, a, b, c);
    kit_add_triangle(s, a, c, d);
}

void kit_box(kit_submesh& s, const kit_place& at, kit_vec h, kit_rect uv, unsigned leave_out)
{
    struct face {
        kit_vec n, u, v;
    };
    // Each face has an outward normal n and axes u, v with u × v = n, so the corners (0,0), (1,0),
    // (1,1), (0,1) run counter-clockwise seen from outside.
    const face faces[] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    auto scaled = [&h](kit_vec a) { return kit_vec{a.x * h.x, a.y * h.y, a.z * h.z}; };
    for (int k = 0; k < 6; k++) {
        // Bit k matches faces[k], so kit_no_bottom (8 = 1 << 3) drops the -y face.
        if (leave_out & (1u << k))
            continue;
        const face& f = faces[k];
        int first = int(s.vertices.size());
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            // Corner (s, t) lies at n + u(2s - 1) + v(2t - 1) on the unit cube, scaled by the half
            // sizes. v uses 1 - t so the face's top edge takes the rect's top.
            kit_vec local = scaled(f.n + f.u * (2 * c[0] - 1) + f.v * (2 * c[1] - 1));
            kit_add_vertex(s, at.point(local), at.direction(f.n), uv.u(c[0]), uv.v(1 - c[1]));
        }
        kit_add_quad(s, first, first + 1, first + 2, first + 3);
    }
}

void kit_rings(kit_submesh& s, const kit_place& at, const std::vector<kit_row>& rows, int sides, kit_rect uv,
               bool cap_start, bool cap_end)
{
    std::vector<ring> rings;
    for (const kit_row& r : rows)
        rings.push_back({at.point({0, r.y, 0}), at.x, at.y, at.z, r.rx, r.rz, s.bind});
    ring_surface(s, rings, sides, uv, cap_start, cap_end);
}

void kit_lathe(kit_submesh& s, const kit_place& at, const std::vector<std::pair<double, double>>& profile, int sides,
               kit_rect uv, bool cap_start, bool cap_end)
{
    std::vector<kit_row> rows;
    for (const auto& p : profile)
        rows.push_back({p.first, p.first, p.second});
    kit_rings(s, at, rows, sides, uv, cap_start, cap_end);
}

void kit_cylinder(kit_submesh& s, const kit_place& at, double radius, double y0, double y1, int sides, kit_rect uv,
                  bool caps)
{
    kit_rings(s, at, {{radius, radius, y0}, {radius, radius, y1}}, sides, uv, caps, caps);
}

void kit_capsule(kit_submesh& s, const kit_place& at, double radius, double y0, double y1, int sides, int rings,
                 kit_rect uv)
{
    std::vector<kit_row> rows;
    for (int k = 0; k <= rings; k++) {
        // The first half runs from -π/2 (the bottom pole) to 0 about y0, and the second from 0 to
        // π/2 about y1; the two rows at angle 0 bound the straight part.
        double a = -pi / 2 + (pi / 2) * k / rings;
        rows.push_back({radius * std::cos(a), radius * std::cos(a), y0 + radius * std::sin(a)});
    }
    for (int k = 0; k <= rings; k++) {
        double a = (pi / 2) * k / rings;
        rows.push_back({radius * std::cos(a), radius * std::cos(a), y1 + radius * std::sin(a)});
    }
    // The pole rows get a radius of 0.02 × radius rather than the cosine's near-zero value, and
    // the caps close them.
    rows.front().rx = rows.front().rz = rows.back().rx = rows.back().rz = radius * 0.02;
    kit_rings(s, at, rows, sides, uv, true, true);
}

void kit_tube(kit_submesh& s, const std::vector<kit_section>& path, kit_vec across, int sides, kit_rect uv,
              bool cap_start, bool cap_end, const std::vector<kit_binding>& bindings)
{
    std::vector<ring> rings;
    int n = int(path.size());
    for (int k = 0; k < n; k++) {
        // The ring's direction is the difference between its neighbours, one-sided at the ends. A
        // single point gives before == after, and unit then returns (0, 1, 0).
        kit_vec before = path[size_t(k > 0 ? k - 1 : k)].at, after = path[size_t(k + 1 < n ? k + 1 : k)].at;
        kit_vec along = unit(after - before);
        kit_vec x = across - along * dot(across, along);
        x = length(x) > 1e-9 ? unit(x) : any_perpendicular(along);
        // A non-empty bindings list is read at every path index, so it needs one entry per point.
        kit_binding bind = bindings.empty() ? s.bind : bindings[size_t(k)];
        rings.push_back({path[size_t(k)].at, x, along, cross(x, along), path[size_t(k)].rx, path[size_t(k)].rz, bind});
    }
    // ring_surface leaves the last ring's binding in s.bind; saving it and restoring it keeps the
    // caller's binding.
    kit_binding kept = s.bind;
    ring_surface(s, rings, sides, uv, cap_start, cap_end);
    s.bind = kept;
}

void kit_slab(kit_submesh& s, const kit_place& at, const std::vector<std::pair<double, double>>& outline,
              double thickness, kit_rect uv, bool mirror_back)
{
    // Reads outline[0], so the outline must not be empty.
    double x0 = outline[0].first, x1 = x0, y0 = outline[0].second, y1 = y0;
    for (const auto& p : outline) {
        x0 = std::fmin(x0, p.first);
        x1 = std::fmax(x1, p.first);
        y0 = std::fmin(y0, p.second);
        y1 = std::fmax(y1, p.second);
    }
    // Maps the bounding box to 0..1; a zero width or height divides by 1 instead. tv is 0 at the
    // outline's largest y, its top.
    auto su = [&](double x) { return (x - x0) / (x1 - x0 > 0 ? x1 - x0 : 1); };
    auto tv = [&](double y) { return (y1 - y) / (y1 - y0 > 0 ? y1 - y0 : 1); };
    std::vector<int> tris = triangulate(outline);
    double half = thickness / 2;
    int n = int(outline.size());
    int front = int(s.vertices.size());
    for (const auto& p : outline)
        kit_add_vertex(s, at.point({p.first, p.second, half}), at.z, uv.u(su(p.first)), uv.v(tv(p.second)));
    int back = int(s.vertices.size());
    for (const auto& p : outline)
        kit_add_vertex(s, at.point({p.first, p.second, -half}), at.z * -1,
                       uv.u(mirror_back ? 1 - su(p.first) : su(p.first)), uv.v(tv(p.second)));
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        kit_add_triangle(s, front + tris[i], front + tris[i + 1], front + tris[i + 2]);
        // The back face reuses the same triangles with two corners swapped, so it faces -z.
        kit_add_triangle(s, back + tris[i], back + tris[i + 2], back + tris[i + 1]);
    }
    for (int i = 0; i < n; i++) {
        auto p = outline[size_t(i)], q = outline[size_t((i + 1) % n)];
        // (dy, -dx) of a counter-clockwise edge points out of the outline: an edge running +x
        // along the bottom gets the normal -y. Each edge gets its own four vertices so the wall
        // normals stay flat.
        kit_vec normal = at.direction(unit({q.second - p.second, p.first - q.first, 0}));
        int a = kit_add_vertex(s, at.point({p.first, p.second, -half}), normal, uv.u(su(p.first)), uv.v(tv(p.second)));
        int b = kit_add_vertex(s, at.point({q.first, q.second, -half}), normal, uv.u(su(q.first)), uv.v(tv(q.second)));
        int c = kit_add_vertex(s, at.point({q.first, q.second, half}), normal, uv.u(su(q.first)), uv.v(tv(q.second)));
        int d = kit_add_vertex(s, at.point({p.first, p.second, half}), normal, uv.u(su(p.first)), uv.v(tv(p.second)));
        kit_add_quad(s, a, b, c, d);
    }
}

void kit_transform(kit_submesh& s, const kit_place& at, size_t first_vertex)
{
    // Only vertices from first_vertex on are moved, so a part can be built at the origin after
    // noting the vertex count and placed afterwards; triangles need no change.
    for (size_t i = first_vertex; i < s.vertices.size(); i++) {
        kit_vertex& v = s.vertices[i];
        v.p = at.point(v.p);
        v.n = at.direction(v.n);
    }
}

int kit_triangle_count(const kit_model& m)
{
    size_t n = 0;
    for (const kit_submesh& s : m.submeshes)
        n += s.triangles.size() / 3;
    return int(n);
}

void kit_bounds(const kit_model& m, kit_vec& lo, kit_vec& hi)
{
    // lo and hi keep their incoming values when the model has no vertices.
    bool any = false;
    for (const kit_submesh& s : m.submeshes)
        for (const kit_vertex& v : s.vertices) {
            if (!any) {
                lo = hi = v.p;
                any = true;
            }
            lo = {std::fmin(lo.x, v.p.x), std::fmin(lo.y, v.p.y), std::fmin(lo.z, v.p.z)};
            hi = {std::fmax(hi.x, v.p.x), std::fmax(hi.y, v.p.y), std::fmax(hi.z, v.p.z)};
        }
}

std::string kit_jm_text(const kit_model& m, const char* word)
{
    std::string text;
    char line[512];
    if (m.bones > 0)
        snprintf(line, sizeof line, "JM2 %d %s\n", m.bones, word);
    else
        snprintf(line, sizeof line, "JM1\n");
    text += line;
    for (const kit_submesh& s : m.submeshes) {
        snprintf(line, sizeof line, "%f %f %f %f %f %d %d\n", clean(s.shininess), clean(s.reflectivity),
                 clean(s.rgb[0]), clean(s.rgb[1]), clean(s.rgb[2]), int(s.vertices.size()),
                 int(s.triangles.size() / 3));
        text += line;
        for (const kit_vertex& v : s.vertices) {
            // The normal is normalised again here, so primitives may store it unscaled.
            kit_vec n = unit(v.n);
            snprintf(line, sizeof line, "%f %f %f %f %f %f %f %f", clean(v.p.x), clean(v.p.y), clean(v.p.z),
                     clean(n.x), clean(n.y), clean(n.z), clean(v.u), clean(1 - v.v));
            text += line;
            // One weight per bone, summing both slots that name it. kit_blend(1, 2, 0.25) in a
            // three-bone model writes 0.000000 0.750000 0.250000, and kit_bone(2) writes 1 for
            // bone 2 and 0 elsewhere.
            for (int b = 0; b < m.bones; b++) {
                double w = 0;
                for (int k = 0; k < 2; k++)
                    if (v.bind.bone[k] == b)
                        w += v.bind.weight[k];
                snprintf(line, sizeof line, " %f", clean(w));
                text += line;
            }
            text += "\n";
        }
        for (size_t t = 0; t < s.triangles.size(); t += 3) {
            snprintf(line, sizeof line, "%d %d %d\n", s.triangles[t], s.triangles[t + 1], s.triangles[t + 2]);
            text += line;
        }
    }
    return text;
}

bool kit_write_jm(const char* path, const kit_model& m, const char* word)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    std::string text = kit_jm_text(m, word);
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // The write succeeds only if every byte was written and fclose also succeeded, so a failed
    // flush is reported.
    return (fclose(f) == 0) && ok;
}
