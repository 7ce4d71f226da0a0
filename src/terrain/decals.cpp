/*
 * Keeps a terrain's decal list and its 8 × 8 region map in step while decals are read, edited,
 * pruned, hidden and written. Appending enters the new decal only into the lists of the regions
 * its box overlaps. Replacing, inserting and removing change or shift indices, so they rebuild
 * every list through rebuild_map. Each change marks the affected ground through ground_mark_decal.
 * Every change except an append sets pyramid.pending_decals to -1; an append counts it up only
 * when it is not -1. While the map is hidden every list stays empty.
 */
#include "terrain/decals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/content_file.h"
#include "platform/intern.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gpu.h"
#include "terrain/terrain_load.h"

namespace {

constexpr int decal_path_size = 1024;

// Maps a coordinate to region 0 .. 7: with extent 1024, 300 gives floor(2.34) = 2, -5 gives 0 and
// 5000 gives 7; NaN lands in 0, as fmaxf returns its other operand.
int region_of(const terrain& t, float v)
{
    // Clamped as a float first: a decal far off the ground must not overflow the conversion.
    float r = floorf(v * float(decal_regions_per_side) / t.extent);
    r = fminf(fmaxf(r, 0), float(decal_regions_per_side - 1));
    return int(r);
}

// Puts decal `index` into the lists of the regions it overlaps; the lists
// stay ascending when indices are entered in ascending order, as here.
bool enter(terrain& t, int index)
{
    int x0, z0, x1, z1;
    decal_regions(t, t.decals[size_t(index)], x0, z0, x1, z1);
    decal_map& m = t.decal_regions;
    for (int rz = z0; rz <= z1; rz++)
        for (int rx = x0; rx <= x1; rx++) {
            int r = rz * decal_regions_per_side + rx;
            table<int>& list = m.regions[r];
            // Room is reserved first, so the shift below stays within the list's storage.
            if (!table_reserve_one(list))
                return false;
            // Insertion keeps the order for an index that is not the largest.
            size_t at = list.count;
            // Example: list {2, 5, 9} and index 6 stop at 2, shift 9 right and give {2, 5, 6, 9};
            // the largest index stops at once and is appended.
            while (at > 0 && list.items[at - 1] > index)
                at--;
            memmove(list.items + at + 1, list.items + at, (list.count - at) * sizeof(int));
            list.items[at] = index;
            list.count++;
            // One bit per region, 64 in all, so the mask fits a uint64_t exactly.
            m.changed |= uint64_t(1) << r;
        }
    ground_mark_decal(t, index);
    return true;
}

// Every list made anew from the decals (none while hidden); every region is
// marked changed.
bool rebuild_map(terrain& t)
{
    decal_map& m = t.decal_regions;
    for (table<int>& list : m.regions)
        list.count = 0;
    // Every region is marked even while hidden, so regions that showed decals are redrawn without
    // them.
    m.changed = ~uint64_t(0);
    if (m.hidden)
        return true;
    // Visiting decals in index order keeps each list ascending.
    for (size_t i = 0; i < t.decals.count; i++) {
        int x0, z0, x1, z1;
        decal_regions(t, t.decals[i], x0, z0, x1, z1);
        for (int rz = z0; rz <= z1; rz++)
            for (int rx = x0; rx <= x1; rx++)
                if (!table_push(m.regions[rz * decal_regions_per_side + rx], int(i)))
                    return false;
    }
    return true;
}

bool in_range(const terrain& t, int index)
{
    if (index >= 0 && size_t(index) < t.decals.count)
        return true;
    message_show("Out of range decal index");
    return false;
}

} // namespace

void decal_side_name(char* out, size_t size, const char* name, const char* suffix)
{
    const char* slash = strrchr(name, '/');
    const char* dot = strrchr(name, '.');
    // Only a dot after the last slash starts an extension: "marks/skid.png" with "_tnorm.png"
    // gives "marks/skid_tnorm.png", while "v1.2/skid" keeps its whole name before the suffix.
    size_t keep = dot && (!slash || dot > slash) ? size_t(dot - name) : strlen(name);
    snprintf(out, size, "%.*s%s", int(keep), name, suffix);
}

namespace {

uint32_t side_texture(const terrain_gpu_ops& gpu, const char* name, const char* png, const char* ppm)
{
    // The 16 extra bytes leave room for a suffix such as "_tnorm.png" after a full-length name.
    char side[decal_path_size + 16];
    decal_side_name(side, sizeof side, name, png);
    // The PNG side picture is tried first, the PPM one only when that gives 0; 0 when neither
    // loads.
    if (uint32_t found = gpu.texture_load(side))
        return found;
    decal_side_name(side, sizeof side, name, ppm);
    return gpu.texture_load(side);
}

// A whole word that is a number (finite or not).
bool read_number(const char* word, float& out)
{
    char* end = nullptr;
    double v = strtod(word, &end);
    // Rejects an empty word and one with trailing characters such as "1.5x"; "nan" and "inf" pass
    // and are caught by finite_decal.
    if (end == word || *end)
        return false;
    out = float(v);
    return true;
}

bool finite_decal(const decal& d)
{
    float hx, hz;
    decal_half_extents(d, hx, hz);
    // The half extents are checked too, since finite size and aspect can still multiply to
    // infinity, as 1e30 × 1e30 does.
    return std::isfinite(d.x) && std::isfinite(d.z) && std::isfinite(d.angle) && std::isfinite(d.size) &&
           std::isfinite(d.aspect) && std::isfinite(hx) && std::isfinite(hz);
}

} // namespace

void decal_set_whole_picture(decal& d)
{
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    memcpy(d.corners, corners, sizeof corners);
}

void decal_set_angle(decal& d, float angle)
{
    d.angle = angle;
    d.sin = sinf(angle);
    d.cos = cosf(angle);
}

void decal_half_extents(const decal& d, float& hx, float& hz)
{
    // Example: size 2 and aspect 3 at angle 0 give hx 3 and hz 1; a quarter turn swaps them, and
    // angles between grow the box to hold the turned rectangle.
    float c = fabsf(d.cos), s = fabsf(d.sin), w = fabsf(d.size), l = fabsf(d.size * d.aspect);
    hx = c * l / 2 + s * w / 2;
    hz = c * w / 2 + s * l / 2;
}

void decal_regions(const terrain& t, const decal& d, int& x0, int& z0, int& x1, int& z1)
{
    float hx, hz;
    decal_half_extents(d, hx, hz);
    x0 = region_of(t, d.x - hx);
    x1 = region_of(t, d.x + hx);
    z0 = region_of(t, d.z - hz);
    z1 = region_of(t, d.z + hz);
}

bool decals_load(terrain& t, const char* folder, int verbosity)
{
    char name[decal_path_size];
    // No file name or no file is not an error: nothing is added and loaded is not set.
    if (!track_file_name(name, sizeof name, folder, "decals"))
        return true;
    content_file* f = content_open(name, "rb");
    if (!f)
        return true;
    progress_begin("Loading decals");
    const terrain_gpu_ops* gpu = terrain_gpu();
    bool ok = true;
    for (;;) {
        // Numbers are read as words, so that "nan" and "inf" are seen (and
        // their decal skipped) rather than ending the file.
        char words[5][64], texture[decal_path_size];
        // The bracketed x and z are words ending at ']' or whitespace; the format's trailing space
        // swallows the line end before the next entry.
        if (content_scanf(f, "[ %63[^] \t\r\n] %63[^] \t\r\n] ] %63s %63s %63s %1023s ", words[0], words[1],
                          words[2], words[3], words[4], texture) != 6)
            break;
        decal d = {};
        float* fields[5] = {&d.x, &d.z, &d.angle, &d.size, &d.aspect};
        bool numbers = true;
        for (int k = 0; k < 5 && numbers; k++)
            numbers = read_number(words[k], *fields[k]);
        // A word that is not a number ends reading quietly, without failing the load.
        if (!numbers)
            break;
        decal_set_angle(d, d.angle);
        decal_set_whole_picture(d);
        if (!finite_decal(d))
            continue;
        // Without a GPU side the texture names stay 0 and the decal is still kept.
        if (gpu) {
            d.texture = gpu->texture_load(texture);
            if (!d.texture)
                continue;
            d.normal_map = side_texture(*gpu, texture, "_tnorm.png", "_tnorm.ppm");
            d.specular_map = side_texture(*gpu, texture, "_tspec.png", "_tspec.ppm");
        }
        d.name = intern_string(texture);
        // A null interned name or a failed push fails the load; decals already added stay.
        if (!d.name || !table_push(t.decals, d)) {
            ok = false;
            break;
        }
        // A new decal has the largest index, so enter appends it to each list.
        if (!t.decal_regions.hidden && !enter(t, int(t.decals.count - 1))) {
            ok = false;
            break;
        }
        progress_step("Loading decals");
    }
    content_close(f);
    // These run after a failure too, so the decals entered so far are drawn.
    t.decal_regions.loaded = true;
    t.decal_regions.changed = ~uint64_t(0);
    t.pyramid.pending_decals = -1;
    if (verbosity >= 1)
        decal_map_log(t);
    if (ok)
        progress_done("Loading decals");
    return ok;
}

void decals_free(terrain& t)
{
    // Only storage is freed; loaded, hidden and changed keep their values.
    table_free(t.decals);
    for (table<int>& list : t.decal_regions.regions)
        table_free(list);
}

bool decal_append(terrain& t, const decal& d)
{
    if (!table_push(t.decals, d))
        return false;
    // While hidden the decal is only stored; showing the map again rebuilds the lists from the
    // decal list.
    if (t.decal_regions.hidden)
        return true;
    if (!enter(t, int(t.decals.count - 1)))
        return false;
    if (t.pyramid.pending_decals >= 0)
        t.pyramid.pending_decals++;
    return true;
}

bool decal_replace(terrain& t, int index, const decal& d)
{
    if (!in_range(t, index))
        return false;
    // The old footprint is marked before the swap and the new one after, so both areas are
    // redrawn.
    ground_mark_decal(t, index);
    t.decals[size_t(index)] = d;
    ground_mark_decal(t, index);
    t.pyramid.pending_decals = -1;
    return rebuild_map(t);
}

bool decal_insert(terrain& t, int index, const decal& d)
{
    if (index < 0 || size_t(index) > t.decals.count) {
        message_show("Out of range decal index");
        return false;
    }
    if (!table_push(t.decals, d))
        return false;
    // The push grew the list by one; the shift moves the tail over the pushed copy. Example: with
    // 3 decals and index 1, decals 1 .. 2 move to 2 .. 3 and d is written at 1.
    memmove(t.decals.items + index + 1, t.decals.items + index, (t.decals.count - size_t(index) - 1) * sizeof(decal));
    t.decals[size_t(index)] = d;
    ground_mark_decal(t, index);
    t.pyramid.pending_decals = -1;
    // Every index after the inserted one grew by one, so all lists are made anew.
    return rebuild_map(t);
}

bool decal_remove(terrain& t, int index)
{
    if (!in_range(t, index))
        return false;
    // Marked while the decal still sits at index, before the shift overwrites it.
    ground_mark_decal(t, index);
    memmove(t.decals.items + index, t.decals.items + index + 1, (t.decals.count - size_t(index) - 1) * sizeof(decal));
    t.decals.count--;
    t.pyramid.pending_decals = -1;
    return rebuild_map(t);
}

int decals_drop_treadmarks(terrain& t, int count)
{
    size_t kept = 0;
    int dropped = 0;
    for (size_t i = 0; i < t.decals.count; i++) {
        // Treadmarks are decals without a name, lowest index oldest. Example: [A, t, t, B, t] with
        // count 2 leaves [A, B, t]; count 0 drops nothing.
        if (!t.decals[i].name && (count < 0 || dropped < count)) {
            // Decal i is still intact here, since compaction has only written to positions below
            // i.
            ground_mark_decal(t, int(i));
            dropped++;
            continue;
        }
        t.decals[kept++] = t.decals[i];
    }
    if (dropped == 0)
        return 0;
    t.decals.count = kept;
    t.pyramid.pending_decals = -1;
    if (!rebuild_map(t))
        log_printf("Out of memory for the decal map\n");
    return dropped;
}

void decals_toggle(terrain& t)
{
    decal_map& m = t.decal_regions;
    m.hidden = !m.hidden;
    if (!rebuild_map(t))
        log_printf("Out of memory for the decal map\n");
    int last = t.samples_per_side - 1;
    // The whole ground, samples 0 .. samples_per_side - 1 on both axes, is marked for redrawing.
    ground_mark_rect(t, 0, 0, last, last);
    t.pyramid.pending_decals = -1;
}

void decal_map_log(const terrain& t)
{
    log_printf("Decal map counts:\n");
    for (int rz = 0; rz < decal_regions_per_side; rz++) {
        // An int takes up to 11 characters, so each " %4d" fits in 12 bytes, leaving room for the
        // terminator.
        char line[decal_regions_per_side * 12 + 2]; // " %4d" of any int
        int n = 0;
        for (int rx = 0; rx < decal_regions_per_side; rx++)
            n += snprintf(line + n, sizeof line - size_t(n), " %4d",
                          int(t.decal_regions.regions[rz * decal_regions_per_side + rx].count));
        log_printf("%s\n", line);
    }
}

bool decals_write(const terrain& t, const char* name)
{
    content_file* f = content_open(name, "wb");
    if (!f)
        return false;
    bool ok = true;
    for (const decal& d : t.decals)
        if (d.name)
            ok = ok && content_printf(f, "[%f %f] %f %f %f %s\n", double(d.x), double(d.z), double(d.angle),
                                      double(d.size), double(d.aspect), d.name) > 0;
    // The flush runs even after a failed line, and its result joins ok.
    ok = content_flush(f) && ok;
    content_close(f);
    return ok;
}
