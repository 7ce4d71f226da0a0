/*
 * Builds and reads the billboards, flaggers and cameras of a track. Each billboard's height is the
 * terrain height under its x and z plus its `y_offset`, set through `place`. The billboard table
 * starts with the roost pool, which `billboards_from_roost` overwrites from the particles each
 * time it is called; flagger sprites and file billboards are appended after the pool by
 * `add_billboard`. `flaggers_read` and `cameras_read` free what they held before reading, and
 * every reader stops at the first malformed entry or failed push, keeping what it has read so far.
 */
#include "race/track_objects.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "platform/log.h"

namespace {

void place(billboard& b, const terrain& ground)
{
    // Only y changes: x and z stay as read, so moving a billboard then calling this puts it back
    // on the ground.
    b.position[1] = terrain_height(ground, b.position[0], b.position[2]) + b.y_offset;
}

// `at[1]` is an offset above the ground, not a height. The billboard starts opaque white, and the
// result is its index or -1 when the push fails.
int add_billboard(table<billboard>& list, const terrain& ground, const float at[3], float size, float aspect,
                  const char* texture)
{
    billboard b = {};
    b.position[0] = at[0];
    b.y_offset = at[1];
    b.position[2] = at[2];
    b.size = size;
    b.aspect = aspect;
    snprintf(b.texture, sizeof b.texture, "%s", texture);
    b.colour[0] = b.colour[1] = b.colour[2] = b.colour[3] = 255;
    place(b, ground);
    return table_push(list, b) ? int(list.count) - 1 : -1;
}

// -1 means no gate. For example, with 10 gates 12 becomes 9, -5 becomes -1 and 3 stays 3; with 0
// gates every value becomes -1.
int clamp_gate(int g, int gate_count) { return g < -1 ? -1 : g > gate_count - 1 ? gate_count - 1 : g; }

} // namespace

bool colour_tag(const char* text, uint8_t colour[3], const char*& name)
{
    // Example: "#ff8000#cone" gives the colour 255, 128, 0 and the name "cone". On false, neither
    // `colour` nor `name` is touched, so callers set their defaults first.
    if (text[0] != '#' || text[7] != '#')
        return false;
    for (int i = 1; i < 7; i++)
        if (!isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    unsigned rgb = 0;
    // All six digits were checked above, so `sscanf` reads exactly six hex digits.
    sscanf(text + 1, "%6x", &rgb);
    colour[0] = uint8_t(rgb >> 16);
    colour[1] = uint8_t(rgb >> 8);
    colour[2] = uint8_t(rgb);
    name = text + 8;
    return true;
}

bool billboards_make_pool(table<billboard>& b)
{
    for (int i = 0; i < roost_billboard_pool; i++) {
        billboard pool = {};
        pool.size = 1;
        pool.aspect = 1;
        pool.colour[0] = pool.colour[1] = pool.colour[2] = pool.colour[3] = 255;
        // A failure can leave part of the pool pushed; the loader then unloads the track.
        if (!table_push(b, pool))
            return false;
    }
    return true;
}

// Pool index i and roost node i are the same particle.
static_assert(roost_pool_size == roost_billboard_pool);

void billboards_from_roost(table<billboard>& b, const roost_pool& roost)
{
    // The smaller of the table size and the pool size, so a table shorter than the pool is only
    // filled up to its count.
    int n = b.count < size_t(roost_pool_size) ? int(b.count) : roost_pool_size;
    for (int i = 0; i < n; i++) {
        billboard& out = b[size_t(i)];
        const roost_particle& r = roost.nodes[i];
        // A free node keeps its slot but gets an empty texture, which means "none".
        if (!r.type) {
            out.texture[0] = 0;
            continue;
        }
        // A billboard stands on its position: the clod is its middle.
        for (int k = 0; k < 3; k++)
            out.position[k] = r.position[k];
        // Example: a clod of size 2 centred at y 10 gets its billboard base at y 9.
        out.position[1] -= r.size / 2;
        out.size = r.size;
        out.aspect = 1;
        for (int k = 0; k < 4; k++)
            out.colour[k] = uint8_t(r.colour[k]);
        snprintf(out.texture, sizeof out.texture, "%s", r.type->texture);
    }
}

int billboard_add_tagged(table<billboard>& b, const terrain& ground, const float at[3], float size, float aspect,
                         const char* texture)
{
    uint8_t colour[3] = {255, 255, 255};
    const char* name = texture;
    // With no tag the colour stays white and the whole text is the texture name.
    colour_tag(texture, colour, name);
    int i = add_billboard(b, ground, at, size, aspect, name);
    // Only red, green and blue are copied; alpha stays at 255 from `add_billboard`.
    if (i >= 0)
        memcpy(b[size_t(i)].colour, colour, 3);
    return i;
}

void billboard_place(billboard& b, const terrain& ground) { place(b, ground); }

void billboards_read(table<billboard>& b, content_file* f, const terrain& ground)
{
    float at[3], size, aspect;
    char texture[1024];
    // Spaces in the format skip any whitespace, newlines included, so entries may span lines. The
    // `%1023s` width fits `texture`, and the loop ends at the first entry that does not yield all
    // six fields.
    while (content_scanf(f, " [ %f %f %f ] %f %f %1023s ", &at[0], &at[1], &at[2], &size, &aspect, texture) == 6) {
        int i = billboard_add_tagged(b, ground, at, size, aspect, texture);
        if (i < 0)
            return;
        // Only file billboards are marked, so `billboards_write` saves exactly these and never the
        // pool or flagger sprites.
        b[size_t(i)].from_file = true;
    }
}

void flaggers_read(flaggers& fl, table<billboard>& b, content_file* f, const terrain& ground, int gate_count)
{
    // Freed first, so a read that fails early leaves `has_start` and `has_finish` false and the
    // course empty.
    flaggers_free(fl);
    auto read_names = [f](char (*out)[object_name_size], int count) {
        char name[1024];
        for (int i = 0; i < count; i++) {
            if (content_scanf(f, " %1023s ", name) != 1)
                return false;
            // Names longer than `object_name_size - 1` are cut to fit.
            snprintf(out[i], object_name_size, "%.*s", object_name_size - 1, name);
        }
        return true;
    };
    start_flagger& s = fl.start;
    float size, aspect;
    // The file holds the start flagger, then the finish flagger, then course flaggers; a malformed
    // start ends the read with no finish and no course.
    if (content_scanf(f, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &s.rest[0], &s.rest[1], &s.rest[2], &s.walk_off[0],
                      &s.walk_off[1], &s.walk_off[2], &size, &aspect, &s.walk_duration) != 9 ||
        !read_names(s.frames, 5))
        return;
    // The sprite starts at the rest position, showing the first frame.
    s.billboard = add_billboard(b, ground, s.rest, size, aspect, s.frames[0]);
    fl.has_start = s.billboard >= 0;

    finish_flagger& e = fl.finish;
    float at[3];
    if (content_scanf(f, " [ %f %f %f ] %f %f ", &at[0], &at[1], &at[2], &size, &aspect) != 5 ||
        !read_names(e.frames, 4))
        return;
    e.billboard = add_billboard(b, ground, at, size, aspect, e.frames[0]);
    fl.has_finish = e.billboard >= 0;

    // Course flaggers are read until the first entry that lacks its nine numbers or its two
    // texture names.
    for (;;) {
        course_flagger c = {};
        if (content_scanf(f, " [ %f %f %f ] %f %f %d %d %d %d", &at[0], &at[1], &at[2], &size, &aspect, &c.gates[0],
                          &c.gates[1], &c.gates[2], &c.gates[3]) != 9)
            return;
        char textures[2][object_name_size];
        if (!read_names(textures, 2))
            return;
        memcpy(c.normal, textures[0], sizeof c.normal);
        memcpy(c.warning, textures[1], sizeof c.warning);
        for (int& g : c.gates)
            g = clamp_gate(g, gate_count);
        c.billboard = add_billboard(b, ground, at, size, aspect, c.normal);
        // Reading also stops at the first push that fails.
        if (c.billboard < 0 || !table_push(fl.course, c))
            return;
    }
}

void flaggers_free(flaggers& fl)
{
    table_free(fl.course);
    // Assigning a default-built `flaggers` clears both flags and every index after the course
    // table is freed.
    fl = flaggers{};
}

void cameras_read(track_cameras& c, content_file* f, const terrain& ground, int verbosity)
{
    cameras_free(c);
    // `fov` and `autofovsize` apply to the next `addcamera` only, and go back to 90 and 0 after
    // it.
    float fov = 90, autofovsize = 0;
    int pending_gates[camera_gate_limit];
    int pending = 0;
    char line[1024];
    while (content_gets(f, line, sizeof line)) {
        float v[3];
        // The sign is dropped, so "fov -60" is read as 60.
        if (sscanf(line, " fov %f", &v[0]) == 1) {
            fov = std::fabs(v[0]);
        } else if (sscanf(line, " autofovsize %f", &v[0]) == 1) {
            autofovsize = std::fabs(v[0]);
        } else if (sscanf(line, " addcamera %f %f %f", &v[0], &v[1], &v[2]) == 3) {
            track_camera cam = {};
            cam.position[0] = v[0];
            cam.y_offset = v[1];
            cam.position[2] = v[2];
            cam.position[1] = terrain_height(ground, v[0], v[2]) + v[1];
            cam.fov = fov;
            cam.autofovsize = autofovsize;
            if (!table_push(c.list, cam))
                break;
            // Every gate listed since the previous camera now selects this one. For example, "gate
            // 3 4" followed by "addcamera 10 2 5" sets `gate_camera[3]` and `gate_camera[4]` to
            // the new index. Gates listed after the last camera select nothing.
            for (int i = 0; i < pending; i++)
                c.gate_camera[pending_gates[i]] = int(c.list.count) - 1;
            pending = 0;
            fov = 90;
            autofovsize = 0;
        } else {
            const char* p = line + strspn(line, " \t");
            // "gate" must be followed by a space, tab, line end or the end of the string (`strchr`
            // finds the terminator for '\0'), so a word such as "gates" is skipped.
            if (strncmp(p, "gate", 4) != 0 || !strchr(" \t\r\n", p[4]))
                continue;
            p += 4;
            int gate, used;
            // Every number is a gate index of the table; the list stops at the
            // first word that is not one, or a number past the table.
            while (sscanf(p, " %d%n", &gate, &used) == 1 && gate >= 0 && gate < camera_gate_limit) {
                // At most `camera_gate_limit` gates wait at a time, and a repeated gate takes a
                // place each time; any more are dropped.
                if (pending < camera_gate_limit)
                    pending_gates[pending++] = gate;
                p += used;
            }
        }
    }
    if (verbosity >= 1)
        log_printf("%d cameras found\n", int(c.list.count));
}

void cameras_free(track_cameras& c)
{
    table_free(c.list);
    // -1 in every entry means no gate selects a camera.
    for (int& g : c.gate_camera)
        g = -1;
}
