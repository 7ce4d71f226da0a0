/*
 * Loads collision shapes, which are lists of spheres read from content files, and caches them by
 * name. shape_load looks the name up first and otherwise calls shape_read, whose read_spheres
 * checks every sphere and grows the bounding radius. A failed read is cached as null, so each bad
 * file warns only once. After shape_cache_free, pointers returned by shape_load must not be used.
 */
#include "bike/shape.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "platform/alloc.h"
#include "platform/messages.h"
#include "util/table.h"

namespace {

constexpr size_t shape_name_size = content_name_limit + 1;

struct cached_shape {
    char name[shape_name_size];
    shape* loaded; // null: the file could not be read
};

table<cached_shape> cache;

// A sphere index below 0 marks an error of the whole file. Returning false lets callers write
// return fail(...).
bool fail(const char* name, const char* why, int sphere)
{
    if (sphere >= 0)
        message_show("Warning: Can't load %.400s: sphere %d %s", name, sphere, why);
    else
        message_show("Warning: Can't load %.400s: %s", name, why);
    return false;
}

bool read_spheres(content_file* f, const char* name, shape& out)
{
    int count = 0;
    if (content_scanf(f, " %d", &count) != 1)
        return fail(name, "no sphere count", -1);
    if (count < 0 || count > shape_sphere_limit)
        return fail(name, "sphere count out of range", -1);
    out.count = count;
    // At least one entry is allocated, so a null result means out of memory even when the count is
    // 0.
    out.spheres = static_cast<shape_sphere*>(alloc_zeroed(size_t(count ? count : 1), sizeof(shape_sphere)));
    if (!out.spheres)
        return fail(name, "out of memory", -1);
    for (int i = 0; i < count; i++) {
        float v[7];
        if (content_scanf(f, " %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 7)
            return fail(name, "is short or malformed", i);
        for (float x : v)
            if (!std::isfinite(x))
                return fail(name, "is not a finite number", i);
        shape_sphere& s = out.spheres[i];
        s = {{v[0], v[1], v[2]}, v[3], v[4], v[5], v[6]};
        if (s.radius < 0 || s.spring < 0 || s.damping < 0)
            return fail(name, "has a negative radius, spring or damping", i);
        // The ground under a sphere is searched cell by cell: a giant would stall the tic.
        if (s.radius > shape_radius_limit || std::fabs(s.centre[0]) > shape_reach_limit ||
            std::fabs(s.centre[1]) > shape_reach_limit || std::fabs(s.centre[2]) > shape_reach_limit)
            return fail(name, "is too large or too far out", i);
        // A contact's softness is 1 / (h spring + damping): both 0 would divide by zero.
        if (s.spring == 0 && s.damping == 0)
            return fail(name, "has neither spring nor damping", i);
        // Reach is the centre's distance from the shape's origin plus the radius. A centre at (3,
        // 4, 0) with radius 1 reaches 6, and the largest reach becomes the bounding radius.
        double reach = std::sqrt(s.centre[0] * s.centre[0] + s.centre[1] * s.centre[1] + s.centre[2] * s.centre[2]) +
                       s.radius;
        if (reach > out.bounding_radius)
            out.bounding_radius = reach;
    }
    return true;
}

} // namespace

bool shape_read(const char* name, shape& out)
{
    // Cleared first so the bounding radius starts at 0 and shape_free after a partial read
    // releases only what this read allocated.
    out = shape{};
    content_file* f = content_open(name, "rb");
    if (!f) {
        message_show("Warning: Can't load %.900s", name);
        return false;
    }
    bool ok = read_spheres(f, name, out);
    content_close(f);
    if (!ok)
        shape_free(out);
    return ok;
}

void shape_free(shape& s)
{
    free_tracked(s.spheres);
    s = shape{};
}

const shape* shape_load(const char* name)
{
    for (const cached_shape& c : cache)
        if (strcmp(c.name, name) == 0)
            return c.loaded;
    cached_shape entry = {};
    // A name that does not fit is refused without a cache entry, so it warns on every call.
    if (strlen(name) >= sizeof entry.name) {
        message_show("Warning: Can't load %.900s", name);
        return nullptr;
    }
    memcpy(entry.name, name, strlen(name) + 1);
    shape read;
    if (shape_read(name, read)) {
        entry.loaded = static_cast<shape*>(alloc(sizeof(shape)));
        if (entry.loaded)
            *entry.loaded = read;
        else
            shape_free(read);
    }
    // If the entry cannot be stored, the shape is released and the name stays uncached, so a later
    // call reads the file again.
    if (!table_push(cache, entry)) {
        if (entry.loaded)
            shape_free(*entry.loaded);
        free_tracked(entry.loaded);
        return nullptr;
    }
    return entry.loaded;
}

void shape_cache_free()
{
    for (cached_shape& c : cache) {
        if (c.loaded)
            shape_free(*c.loaded);
        free_tracked(c.loaded);
    }
    table_free(cache);
}
