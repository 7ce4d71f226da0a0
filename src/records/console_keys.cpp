// Camera keyframes: the free camera laid down at tics, kept in tic order,
// read from and written to "@keycam/" files, and played back as a smooth
// path by the keyframe camera.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "platform/messages.h"
#include "records/config.h"
#include "records/config_file.h"
#include "records/console_internal.h"

namespace {

constexpr double tic_length = 1.0 / 128; // seconds
constexpr int key_line_size = 512;

int32_t current_tic(const console& c) { return c.links.race_tic ? *c.links.race_tic : 0; }

// After every key of the same or an earlier tic, so that keys of equal tics
// keep the order they were added in.
bool insert_by_tic(table<camera_key>& keys, const camera_key& k)
{
    if (!table_push(keys, k))
        return false;
    size_t i = keys.count - 1;
    for (; i > 0 && keys[i - 1].tic > k.tic; i--)
        keys[i] = keys[i - 1];
    keys[i] = k;
    return true;
}

// A keycam file's line: all nine numbers finite, a position anywhere and a
// quaternion of some length, which is then made a unit one.
bool parse_key(const char* line, camera_key& k)
{
    float* p = k.position;
    float* q = k.rotation;
    if (sscanf(line, "%f %f %f %f %f %f %f %f %d", &p[0], &p[1], &p[2], &q[0], &q[1], &q[2], &q[3], &k.fov,
               &k.tic) != 9)
        return false;
    for (float v : {p[0], p[1], p[2], q[0], q[1], q[2], q[3], k.fov})
        if (!std::isfinite(v))
            return false;
    double length = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]);
    if (!(length > 1e-6) || !std::isfinite(length))
        return false;
    for (int i = 0; i < 4; i++)
        q[i] = float(q[i] / length);
    return true;
}

bool blank(const char* line)
{
    while (*line == ' ' || *line == '\t' || *line == '\r' || *line == '\n')
        line++;
    return *line == 0;
}

bool read_keys(const char* name, table<camera_key>& out)
{
    content_file* f = content_open(name, "rb");
    if (!f)
        return false;
    char line[key_line_size];
    bool ok = true;
    while (ok && content_gets(f, line, sizeof line)) {
        camera_key k;
        if (!blank(line))
            ok = parse_key(line, k) && insert_by_tic(out, k);
    }
    content_close(f);
    return ok;
}

bool write_keys(const void* record, content_file* f)
{
    const table<camera_key>& keys = *static_cast<const table<camera_key>*>(record);
    for (const camera_key& k : keys) {
        const float* p = k.position;
        const float* q = k.rotation;
        if (content_printf(f, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.2f %d\n", double(p[0]), double(p[1]),
                           double(p[2]), double(q[0]), double(q[1]), double(q[2]), double(q[3]), double(k.fov),
                           int(k.tic)) < 0)
            return false;
    }
    return true;
}

// One coordinate of the path between k1 and k2 at f, with k0 before and k3
// after: tangents from the neighbours scaled to the segment's length, zero
// where a neighbour is the segment's own end.
float hermite(float p0, float p1, float p2, float p3, double e, double g, double f)
{
    double m1 = e > 0 ? ((p1 - p0) / e + (p2 - p1)) / 2 : 0;
    double m2 = g > 0 ? ((p3 - p2) / g + (p2 - p1)) / 2 : 0;
    double v = p1 + m1 * f + (3.0 * (p2 - p1) - 2 * m1 - m2) * f * f + (2.0 * (p1 - p2) + m1 + m2) * f * f * f;
    return float(v);
}

} // namespace

bool keycam_at(const table<camera_key>& keys, double tic, camera_key& out)
{
    size_t n = keys.count;
    if (n == 0)
        return false;
    size_t i = 0;
    while (i < n && double(keys[i].tic) <= tic)
        i++;
    if (i == 0 || i == n) {
        out = keys[i == 0 ? 0 : n - 1];
        return true;
    }
    const camera_key& k1 = keys[i - 1];
    const camera_key& k2 = keys[i];
    const camera_key& k0 = keys[i >= 2 ? i - 2 : 0];
    const camera_key& k3 = keys[std::min(i + 1, n - 1)];
    double t0 = k0.tic, t1 = k1.tic, t2 = k2.tic, t3 = k3.tic;
    out = k1;
    out.tic = int32_t(std::floor(tic));
    if (t2 <= t1)
        return true;
    double span = t2 - t1;
    double f = std::clamp((tic - t1) / span, 0.0, 1.0);
    double e = (t1 - t0) / span, g = (t3 - t2) / span;
    for (int k = 0; k < 3; k++)
        out.position[k] = hermite(k0.position[k], k1.position[k], k2.position[k], k3.position[k], e, g, f);
    // q and -q are one orientation: the neighbours take the sign nearer k2's,
    // so that the path turns the short way.
    const float* q2 = k2.rotation;
    float q[3][4];
    const camera_key* others[3] = {&k0, &k1, &k3};
    for (int j = 0; j < 3; j++) {
        const float* r = others[j]->rotation;
        float dot = r[0] * q2[0] + r[1] * q2[1] + r[2] * q2[2] + r[3] * q2[3];
        for (int k = 0; k < 4; k++)
            q[j][k] = dot < 0 ? -r[k] : r[k];
    }
    double length = 0;
    float turned[4];
    for (int k = 0; k < 4; k++) {
        turned[k] = hermite(q[0][k], q[1][k], q2[k], q[2][k], e, g, f);
        length += double(turned[k]) * turned[k];
    }
    length = std::sqrt(length);
    if (length > 1e-12)
        for (int k = 0; k < 4; k++)
            out.rotation[k] = float(turned[k] / length);
    out.fov = float(k1.fov + f * (k2.fov - k1.fov));
    return true;
}

void camera_key_describe(const camera_key& k, char* out, size_t size)
{
    const float* p = k.position;
    const float* q = k.rotation;
    snprintf(out, size, "pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f", double(p[0]),
             double(p[1]), double(p[2]), double(q[0]), double(q[1]), double(q[2]), double(q[3]),
             k.tic * tic_length);
}

bool keys_add(console& c, const char*)
{
    camera_key k = {};
    if (!c.links.free_camera || !c.links.free_camera(c.links.user, k.position, k.rotation))
        return true; // no track: nothing to lay a key on
    k.fov = c.links.config ? float(c.links.config->fov.value) : 90;
    k.tic = current_tic(c);
    if (!insert_by_tic(c.keys, k))
        return true; // memory: the key is not added and nothing claims it was
    message_show("Keyframe added");
    return true;
}

bool keys_delete(console& c, const char*)
{
    table<camera_key>& keys = c.keys;
    if (keys.count < 2) {
        keys.count = 0;
        message_show("Keyframe deleted");
        return true;
    }
    int32_t now = current_tic(c);
    size_t at = keys.count;
    for (size_t i = 0; i < keys.count && keys[i].tic <= now; i++)
        at = i;
    if (at == keys.count)
        return true; // every key lies ahead: none is at or before this tic
    for (size_t i = at; i + 1 < keys.count; i++)
        keys[i] = keys[i + 1];
    keys.count--;
    message_show("Keyframe deleted");
    return true;
}

bool keys_clear(console& c, const char*)
{
    c.keys.count = 0;
    message_show("Keyframes cleared");
    return true;
}

bool keys_list(console& c, const char*)
{
    char line[256];
    for (const camera_key& k : c.keys) {
        camera_key_describe(k, line, sizeof line);
        message_show("%s", line);
    }
    return true;
}

bool keys_read(console& c, const char* arguments)
{
    char name[1100];
    table<camera_key> read = {};
    if (!home_file_name("@keycam/", arguments, name, sizeof name) || !read_keys(name, read)) {
        table_free(read);
        message_show("Error reading camera keys");
        return true;
    }
    table_free(c.keys);
    c.keys = read;
    message_show("Camera keys updated");
    return true;
}

bool keys_write(console& c, const char* arguments)
{
    char name[1100];
    bool ok = home_file_name("@keycam/", arguments, name, sizeof name) && write_whole(name, write_keys, &c.keys);
    message_show(ok ? "Camera keys saved" : "Error saving camera keys");
    return true;
}
