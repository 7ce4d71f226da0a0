// A small kit for the stock models: boxes, cylinders, lathes, capsules,
// swept tubes and extruded outlines added to a submesh through a placement,
// and a ".jm" writer. Texture coordinates are given as rectangles of the
// picture in image terms (u to the right, v down from the top row); the
// writer turns v into the file's convention. Numbers are written with "%f",
// so the bytes are the same on every run.
#pragma once

#include <string>
#include <vector>

struct kit_vec {
    double x = 0, y = 0, z = 0;
};
kit_vec operator+(kit_vec a, kit_vec b);
kit_vec operator-(kit_vec a, kit_vec b);
kit_vec operator*(kit_vec a, double k);
double dot(kit_vec a, kit_vec b);
kit_vec cross(kit_vec a, kit_vec b);
double length(kit_vec a);
kit_vec unit(kit_vec a); // (0, 1, 0) for a zero vector
kit_vec lerp(kit_vec a, kit_vec b, double t);

// Up to two bones a vertex follows, with their weights.
struct kit_binding {
    int bone[2] = {0, 0};
    double weight[2] = {1, 0};
};
kit_binding kit_bone(int bone);
kit_binding kit_blend(int a, int b, double weight_of_b);

struct kit_vertex {
    kit_vec p, n;
    double u = 0, v = 0; // image terms: v from the top row
    kit_binding bind;
};

struct kit_submesh {
    double shininess = 16; // the material values of the ".jm" header
    double reflectivity = 1;
    double rgb[3] = {1, 1, 1};
    std::vector<kit_vertex> vertices;
    std::vector<int> triangles; // 3 indices each
    kit_binding bind;           // what added vertices follow
};

struct kit_model {
    int bones = 0; // 0 writes "JM1"
    std::vector<kit_submesh> submeshes;
};

// Where a primitive goes: origin and three orthonormal axes.
struct kit_place {
    kit_vec origin;
    kit_vec x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1};
    kit_vec point(kit_vec p) const { return origin + x * p.x + y * p.y + z * p.z; }
    kit_vec direction(kit_vec d) const { return x * d.x + y * d.y + z * d.z; }
};
kit_place kit_at(kit_vec origin);
// Axes turned so that local y runs along dir; local x stays as near to
// `across` as it can.
kit_place kit_along(kit_vec origin, kit_vec dir, kit_vec across = {1, 0, 0});
// Turned about local x by an angle (radians).
kit_place kit_tilted(kit_place p, double angle);

struct kit_rect {
    double u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    double u(double s) const { return u0 + (u1 - u0) * s; }
    double v(double t) const { return v0 + (v1 - v0) * t; }
};

// Points on the unit circle, kept to 9 decimals so that the last bits of the
// maths library never reach the files.
double kit_cos(int i, int n);
double kit_sin(int i, int n);

int kit_add_vertex(kit_submesh& s, kit_vec p, kit_vec n, double u, double v);
void kit_add_triangle(kit_submesh& s, int a, int b, int c);
void kit_add_quad(kit_submesh& s, int a, int b, int c, int d); // a b c d counter-clockwise seen from outside

// A box of half sizes h about the place's origin; every face maps the rect.
// Faces are +x, -x, +y, -y, +z, -z; a bit set in `leave_out` leaves that face out.
void kit_box(kit_submesh& s, const kit_place& at, kit_vec h, kit_rect uv, unsigned leave_out = 0);
constexpr unsigned kit_no_bottom = 8; // the -y face
// A closed ring of `sides` around local y at each of the rows: (radius x,
// radius z, y). The rect's u runs around, v along the rows. Caps close the
// first and last rows when asked.
struct kit_row {
    double rx, rz, y;
};
void kit_rings(kit_submesh& s, const kit_place& at, const std::vector<kit_row>& rows, int sides, kit_rect uv,
               bool cap_start, bool cap_end);
// A solid of revolution about local y: profile points (radius, y).
void kit_lathe(kit_submesh& s, const kit_place& at, const std::vector<std::pair<double, double>>& profile, int sides,
               kit_rect uv, bool cap_start = false, bool cap_end = false);
void kit_cylinder(kit_submesh& s, const kit_place& at, double radius, double y0, double y1, int sides, kit_rect uv,
                  bool caps = true);
// A cylinder with half-sphere ends of `rings` rows each.
void kit_capsule(kit_submesh& s, const kit_place& at, double radius, double y0, double y1, int sides, int rings,
                 kit_rect uv);
// A tube along a path of points, each with its elliptic section: rx along
// `across` (kept perpendicular to the path), rz along the third axis. Each
// point may carry its own bone binding (bindings empty: the submesh's).
struct kit_section {
    kit_vec at;
    double rx, rz;
};
void kit_tube(kit_submesh& s, const std::vector<kit_section>& path, kit_vec across, int sides, kit_rect uv,
              bool cap_start, bool cap_end, const std::vector<kit_binding>& bindings = {});
// A flat outline in the place's x-y plane (counter-clockwise, convex or
// simple), extruded from z = -thickness/2 to +thickness/2. The faces map
// the outline's bounding box onto the rect, the front face (+z) as seen from
// the front; mirror_back maps the back face mirrored too.
void kit_slab(kit_submesh& s, const kit_place& at, const std::vector<std::pair<double, double>>& outline,
              double thickness, kit_rect uv, bool mirror_back = true);

// Moves every vertex of a submesh by a place (origin and axes).
void kit_transform(kit_submesh& s, const kit_place& at, size_t first_vertex = 0);

int kit_triangle_count(const kit_model& m);
void kit_bounds(const kit_model& m, kit_vec& lo, kit_vec& hi);
// The ".jm" text: "JM1", or "JM2 B word" with B weights a vertex.
std::string kit_jm_text(const kit_model& m, const char* word = "skeleton");
[[nodiscard]] bool kit_write_jm(const char* path, const kit_model& m, const char* word = "skeleton");
