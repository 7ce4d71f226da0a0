/*
 * Builds a track's statues from its statue file and its start positions, orients them, and poses
 * the starting gates as they fall. Each statue is pushed with its names into two parallel tables,
 * so an index into one names the same statue in the other. An orientation is three rows of four
 * doubles: the first three columns are the x, y and z axes, and the fourth is zero. A start
 * position keeps its gate statue's index, and posing and contact reads check that index against
 * the table first.
 */
#include "race/statues.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/shape.h"
#include "content/content_file.h"
#include "platform/messages.h"

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double gate_fall_angle = 0.5890486225480862; // 3 pi / 16: a raised gate's tilt
constexpr double gate_distance = 3;                    // ft ahead of the start position

void set_columns(double out[12], const double x[3], const double y[3], const double z[3])
{
    for (int row = 0; row < 3; row++) {
        out[row * 4 + 0] = x[row];
        out[row * 4 + 1] = y[row];
        out[row * 4 + 2] = z[row];
        out[row * 4 + 3] = 0;
    }
}

// Rotation about y by a: x axis (cos a, 0, -sin a), z axis (sin a, 0, cos a).
void turned(double a, double out[12])
{
    double c = std::cos(a), s = std::sin(a);
    const double x[3] = {c, 0, -s}, y[3] = {0, 1, 0}, z[3] = {s, 0, c};
    set_columns(out, x, y, z);
}

void copy_name(char (&out)[statue_name_size], const char* name)
{
    // "null" becomes an empty name, and longer names are cut to 255 characters.
    snprintf(out, sizeof out, "%.*s", statue_name_size - 1, strcmp(name, "null") == 0 ? "" : name);
}

const shape* load_shape(const char* name)
{
    // An empty name loads nothing and shows no warning.
    if (!name[0])
        return nullptr;
    const shape* s = shape_load(name);
    if (!s)
        message_show("Warning: missing shape file %.900s", name);
    return s;
}

} // namespace

void statue_orientation(const terrain& ground, double x, double z, float angle, double out[12])
{
    // At or above statue_upright_angle the statue stands unrotated whatever the angle.
    if (angle >= statue_upright_angle) {
        turned(0, out);
        return;
    }
    // At -2π or below, the angle is used unchanged and the statue gets no tilt to the ground.
    if (angle <= -two_pi) {
        turned(angle, out);
        return;
    }
    // Up is the ground's normal from the heights at (x, z), (x + 1, z), (x, z + 1).
    double h = terrain_height(ground, float(x), float(z));
    // Differences are taken over one unit; on flat ground both are zero and up is (0, 1, 0).
    double dx = terrain_height(ground, float(x + 1), float(z)) - h;
    double dz = terrain_height(ground, float(x), float(z + 1)) - h;
    double up[3] = {-dx, 1, -dz};
    double length = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    for (double& v : up)
        v /= length;
    // The turned z axis, made perpendicular to up; x completes the frame.
    double f[3] = {std::sin(angle), 0, std::cos(angle)};
    // This removes f's part along up; up is never horizontal (its y starts at 1) while f is, so f
    // never shrinks to zero here.
    double along = f[0] * up[0] + f[1] * up[1] + f[2] * up[2];
    for (int i = 0; i < 3; i++)
        f[i] -= along * up[i];
    length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f)
        v /= length;
    // right is up × f: with up (0, 1, 0) and f (0, 0, 1) it is (1, 0, 0), a right-handed frame.
    double right[3] = {up[1] * f[2] - up[2] * f[1], up[2] * f[0] - up[0] * f[2], up[0] * f[1] - up[1] * f[0]};
    set_columns(out, right, up, f);
}

void statue_place(statue& s, const terrain& ground, double x, double y_offset, double z, float angle)
{
    s.position[0] = x;
    s.y_offset = y_offset;
    s.position[2] = z;
    // The height is the ground at (x, z) plus the offset, so y in the file is measured from the
    // ground.
    s.position[1] = terrain_height(ground, float(x), float(z)) + y_offset;
    s.angle = angle;
    statue_orientation(ground, x, z, angle, s.orientation);
}

int statue_add(statue_set& set, table<statue_names>& names, const terrain& ground, const float at[3], float angle,
               const char* model, const char* texture, const char* shape_name)
{
    statue s;
    statue_place(s, ground, at[0], at[1], at[2], angle);
    statue_names n;
    copy_name(n.model, model);
    copy_name(n.texture, texture);
    copy_name(n.shape, shape_name);
    s.collision = load_shape(n.shape);
    if (!table_push(set.items, s))
        return -1;
    // When the names push fails, the statue just added is dropped, keeping the two tables the same
    // length.
    if (!table_push(names, n)) {
        set.items.count--;
        return -1;
    }
    return int(set.items.count) - 1;
}

void statues_read(statue_set& set, table<statue_names>& names, content_file* f, const terrain& ground)
{
    float at[3], angle;
    char model[1024], texture[1024], shape_name[1024];
    // Reading stops at the first entry that does not yield all seven fields, or when an add runs
    // out of memory; names of up to 1023 characters are read before copy_name cuts them.
    while (content_scanf(f, " [ %f %f %f ] %f %1023s %1023s %1023s ", &at[0], &at[1], &at[2], &angle, model, texture,
                         shape_name) == 7) {
        if (statue_add(set, names, ground, at, angle, model, texture, shape_name) < 0)
            return;
    }
}

void start_gate_statues_add(statue_set& set, table<statue_names>& names, timing_gates& gates, const terrain& ground)
{
    for (start_position& p : gates.starts) {
        statue s;
        // The statue is offset 3 against the (sin, cos) direction of the start angle; its height
        // is the ground's, with no offset.
        s.position[0] = p.position[0] - gate_distance * std::sin(p.angle);
        s.position[2] = p.position[2] - gate_distance * std::cos(p.angle);
        s.position[1] = terrain_height(ground, float(s.position[0]), float(s.position[2]));
        s.angle = p.angle;
        s.starting_gate = true;
        statue_names n;
        copy_name(n.model, p.model);
        copy_name(n.texture, p.texture);
        copy_name(n.shape, p.shape);
        s.collision = load_shape(n.shape);
        p.statue = int(set.items.count);
        if (!table_push(set.items, s) || !table_push(names, n))
            return;
    }
    // Posed at once, so each new gate shows its start position's current raise.
    start_gate_statues_pose(set, gates);
}

void start_gate_statues_pose(statue_set& set, const timing_gates& gates)
{
    for (const start_position& p : gates.starts) {
        if (p.statue < 0 || size_t(p.statue) >= set.items.count)
            continue;
        statue& s = set.items[size_t(p.statue)];
        if (s.angle >= statue_upright_angle) {
            turned(0, s.orientation);
            continue;
        }
        // Turned to the start position, then tilted about its hinge (the
        // statue's x axis): a raised gate leans back towards the rider.
        double base[12], tilt = -p.raise * gate_fall_angle;
        turned(p.angle, base);
        double c = std::cos(tilt), sn = std::sin(tilt);
        // Columns of the tilt about x: (1,0,0), (0,c,s), (0,-s,c).
        const double tx[3] = {1, 0, 0}, ty[3] = {0, c, sn}, tz[3] = {0, -sn, c};
        double x[3], y[3], z[3];
        // Each new axis is the base turn applied to one column of the tilt; the x axis, the hinge,
        // stays the base x.
        for (int row = 0; row < 3; row++) {
            const double* b = base + row * 4;
            x[row] = b[0] * tx[0] + b[1] * tx[1] + b[2] * tx[2];
            y[row] = b[0] * ty[0] + b[1] * ty[1] + b[2] * ty[2];
            z[row] = b[0] * tz[0] + b[1] * tz[1] + b[2] * tz[2];
        }
        set_columns(s.orientation, x, y, z);
    }
}

void start_gates_raise(statue_set& set, timing_gates& gates)
{
    for (start_position& p : gates.starts) {
        p.raise = 1;
        p.speed = 0;
    }
    // Every statue's contact is cleared, not only the gates'.
    for (statue& s : set.items)
        s.last_contact_tic = -1;
    start_gate_statues_pose(set, gates);
}

void start_gate_contact_tics(const statue_set& set, const timing_gates& gates, int32_t* out)
{
    for (size_t i = 0; i < gates.starts.count; i++) {
        int index = gates.starts[i].statue;
        // A start position without a valid statue reports -1, as never touched.
        out[i] = index >= 0 && size_t(index) < set.items.count ? set.items[size_t(index)].last_contact_tic : -1;
    }
}

void statue_models_digest(const table<statue_names>& names, sha1_state& digest)
{
    for (size_t i = 0; i < names.count; i++) {
        const char* model = names[i].model;
        if (!model[0])
            continue;
        bool seen = false;
        // Each model is compared with all earlier ones, so a file is fed once, at its first use.
        for (size_t k = 0; k < i && !seen; k++)
            seen = strcmp(names[k].model, model) == 0;
        if (seen)
            continue;
        (void)content_digest(model, digest);
    }
}
