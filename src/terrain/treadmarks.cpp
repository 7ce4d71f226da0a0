/*
 * Lays treadmark decals as wheels move, and builds the texture atlas their pictures come from.
 * treadmarks_lay keeps each wheel's step start in a treadmark_wheel. It lays at most one decal per
 * call once the wheel has moved a type's spacing, and trims the oldest marks when the terrain's
 * count passes the limit. treadmark_atlas_build stacks each distinct picture's colour, normal and
 * shine maps into three textures and writes every type's atlas_rect. treadmarks_lay copies that
 * rectangle into the decal's corners and uses it to decide whether the mark gets textures.
 */
#include "terrain/treadmarks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "content/image.h"
#include "platform/alloc.h"
#include "platform/log.h"
#include "terrain/terrain.h"
#include "terrain/terrain_gpu.h"
#include "terrain/terrain_load.h"

namespace {

constexpr int atlas_gap = 4; // texels between pictures, so that mip levels do not bleed
// Room for every type slot of up to surface_limit surfaces: the most names the build can collect
// before duplicates are removed.
constexpr int name_limit = surface_limit * treadmark_type_limit;

float length2(float x, float z) { return x * x + z * z; }

// The type's threshold test: a value >= 0 asks v >= threshold, a negative one v < -threshold.
bool passes(float threshold, float v) { return threshold >= 0 ? v >= threshold : v < -threshold; }

// Smallest power of two not below v, stopping at 16384; 104 gives 128, and 0 or 1 gives 1. A
// larger v returns 16384, which the build's size check then refuses.
int next_power(int v)
{
    int p = 1;
    while (p < v && p < (1 << 14))
        p <<= 1;
    return p;
}

// A side picture read with the PNG first, then the PPM; found tells which.
bool read_side(const char* name, const char* png, const char* ppm, image_pixels& out)
{
    char side[surface_path_size + 16];
    decal_side_name(side, sizeof side, name, png);
    // The PPM is tried only when the PNG cannot be read; the result says whether either one was
    // read.
    if (image_read_rgba(side, out))
        return true;
    decal_side_name(side, sizeof side, name, ppm);
    return image_read_rgba(side, out);
}

// The base level of image scaled by nearest sampling into a w x h cell of
// atlas (width aw) at row y0.
void copy_scaled(const image_pixels& image, uint8_t* atlas, int aw, int y0, int w, int h)
{
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Picks the nearest source texel by integer scaling, widened to 64 bits so that x
            // times width cannot overflow; a 32-wide image in a 64-wide cell maps x 63 to 31.
            int sx = int(int64_t(x) * image.width / w), sy = int(int64_t(y) * image.height / h);
            const uint8_t* from = image.pixels + (size_t(sy) * size_t(image.width) + size_t(sx)) * 4;
            memcpy(atlas + (size_t(y0 + y) * size_t(aw) + size_t(x)) * 4, from, 4);
        }
}

struct atlas_entry {
    const char* name;
    image_pixels maps[3]; // colours, normals, shine; pixels null when missing
    // Cell size is the largest width and height among the maps found, so smaller maps are
    // stretched to fill it; y is the cell's top row in the atlas.
    int width, height, y;
};

} // namespace

bool treadmarks_lay(terrain& t, treadmark_wheel& w, const wheel_sample& s, int key, int limit)
{
    // Losing contact arms a restart, so the next touching tic only records a start point instead
    // of laying a mark across the gap.
    if (!s.touching) {
        w.restart = true;
        return false;
    }
    float cx = s.position[0], cz = s.position[2];
    if (w.restart) {
        w.last_x = cx;
        w.last_z = cz;
        w.restart = false;
        return false;
    }
    if (!t.surfaces)
        return false;
    float dx = cx - w.last_x, dz = cz - w.last_z;
    float d = sqrtf(length2(dx, dz));
    float slip = sqrtf(length2(s.slip[0], s.slip[2]) + s.slip[1] * s.slip[1]);
    float speed = sqrtf(length2(s.velocity[0], s.velocity[2]) + s.velocity[1] * s.velocity[1]);
    // The surface is looked up at the step's start, not at the wheel's present position.
    const surface& under = t.surfaces[terrain_surface_at(t, w.last_x, w.last_z)];
    float widest = 0;
    // Types are tried in order, and the first that qualifies lays the only mark of this call;
    // widest collects the spacing of every defined type seen, including those later skipped by the
    // thresholds.
    for (int i = 0; i < treadmark_type_limit; i++) {
        const treadmark_type& type = under.treadmark_types[i];
        if (!type.defined)
            continue;
        widest = fmaxf(widest, type.spacing);
        // A spacing of nothing (or less) would lay marks without end.
        if (!(type.spacing > 0) || d < type.spacing)
            continue;
        if (!passes(type.slip_threshold, slip) || !passes(type.speed_threshold, speed))
            continue;
        if (type.front != -1 && type.front != key)
            continue;
        // Here d is at least the type's positive spacing, so the division is defined.
        float ux = dx / d, uz = dz / d;
        // The mark's centre sits half a spacing along the step from its start, pulled back by
        // offset; spacing 2 and offset 0.25 put it 0.75 along.
        float along = type.spacing / 2 - type.offset;
        decal mark = {};
        mark.x = w.last_x + ux * along;
        mark.z = w.last_z + uz * along;
        decal_set_angle(mark, atan2f(-ux, -uz));
        mark.size = type.size;
        mark.aspect = type.aspect;
        const float* r = type.atlas_rect;
        // A zero rectangle (no colour picture, or no atlas built yet) leaves the textures unset.
        if (r[2] > r[0]) {
            mark.texture = t.treadmark_textures[0];
            mark.normal_map = t.treadmark_textures[1];
            mark.specular_map = t.treadmark_textures[2];
        }
        float corners[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
        memcpy(mark.corners, corners, sizeof corners);
        // The oldest marks make room in one go: removing one at a time would
        // move the whole list for every new mark.
        if (t.treadmark_count > limit) {
            // An eighth of the limit is dropped at once, at least one: limit 100 drops 12, limit 5
            // drops 1.
            int room = limit / 8 > 1 ? limit / 8 : 1;
            int dropped = decals_drop_treadmarks(t, room);
            t.treadmark_count = dropped < room ? 0 : t.treadmark_count - dropped; // fewer: none was left
        }
        // When the append fails, the start point stays put, so the next call tries the same step
        // again.
        if (!decal_append(t, mark))
            return false;
        // The start advances by exactly one spacing, not to the wheel, so a long step is filled by
        // one mark per call over later tics.
        w.last_x += ux * type.spacing;
        w.last_z += uz * type.spacing;
        t.treadmarks_laid++;
        t.treadmark_count++;
        return true;
    }
    // When no mark was laid and the wheel has gone further than any defined spacing, the start
    // jumps to the wheel, so a stretch that met no threshold is never marked later; with no
    // defined types, widest is 0 and any movement moves the start.
    if (d > widest) {
        w.last_x = cx;
        w.last_z = cz;
    }
    return false;
}

void treadmarks_clear(terrain& t)
{
    (void)decals_drop_treadmarks(t, -1);
    t.treadmarks_laid = 0;
    t.treadmark_count = 0;
}

bool treadmark_atlas_build(terrain& t, int verbosity)
{
    // Static, so its size does not weigh on the stack; it holds pointers into the types' own names
    // and is refilled on each call.
    static const char* names[name_limit];
    int count = 0;
    for (int s = 0; s < t.tile_count; s++)
        for (treadmark_type& type : t.surfaces[s].treadmark_types) {
            // Every rectangle is cleared first, so a type whose picture has no colours keeps a
            // zero rect and its marks stay untextured.
            memset(type.atlas_rect, 0, sizeof type.atlas_rect);
            if (type.defined && type.texture_name[0])
                names[count++] = type.texture_name;
        }
    // Sorting by strcmp and then applying unique leaves each name once, in order.
    std::sort(names, names + count, [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    count = int(std::unique(names, names + count, [](const char* a, const char* b) { return strcmp(a, b) == 0; }) -
                names);
    // With no named types there is nothing to load, and no texture handle is touched.
    if (count == 0)
        return true;
    atlas_entry* entries = static_cast<atlas_entry*>(alloc_zeroed(size_t(count), sizeof(atlas_entry)));
    if (!entries)
        return false;
    static const char* const kinds[3] = {"colors", "normals", "specs"};
    int width = 1, height = 0;
    for (int i = 0; i < count; i++) {
        atlas_entry& e = entries[i];
        e.name = names[i];
        bool found[3] = {image_read_rgba(e.name, e.maps[0]), read_side(e.name, "_tnorm.png", "_tnorm.ppm", e.maps[1]),
                         read_side(e.name, "_tspec.png", "_tspec.ppm", e.maps[2])};
        for (int k = 0; k < 3; k++) {
            if (verbosity >= 1)
                log_printf("treadmark %s %s %s\n", e.name, kinds[k], found[k] ? "found" : "not found");
            if (found[k]) {
                e.width = std::max(e.width, int(e.maps[k].width));
                e.height = std::max(e.height, int(e.maps[k].height));
            }
        }
        // Cells are stacked top to bottom with atlas_gap rows after each; pictures of 64x32 and
        // 128x64 get y 0 and 36, with height 104 and width 128, so the atlas is 128x128. An entry
        // with no map found has a 0x0 cell but still takes the gap.
        e.y = height;
        width = std::max(width, e.width);
        height += e.height + atlas_gap;
    }
    // std::max keeps the height at least 1; ok fails when either size went past the 16384 cap.
    int aw = next_power(width), ah = next_power(std::max(height, 1));
    bool ok = height <= ah && width <= aw;
    image_pixels atlas[3];
    for (int k = 0; ok && k < 3; k++) {
        ok = image_allocate(atlas[k], aw, ah, 4);
        if (ok)
            memset(atlas[k].pixels, 0, size_t(aw) * size_t(ah) * 4);
    }
    for (int i = 0; ok && i < count; i++) {
        atlas_entry& e = entries[i];
        for (int k = 0; k < 3; k++)
            if (e.maps[k].pixels)
                copy_scaled(e.maps[k], atlas[k].pixels, aw, e.y, e.width, e.height);
        if (!e.maps[0].pixels)
            continue; // no colours: marks of this picture are not drawn
        // Texture coordinates are inset half a texel from the cell's edges; the first cell of the
        // example above, in 128x128, gets 0.5/128, 0.5/128, 63.5/128, 31.5/128.
        float rect[4] = {0.5f / float(aw), (float(e.y) + 0.5f) / float(ah), (float(e.width) - 0.5f) / float(aw),
                         (float(e.y + e.height) - 0.5f) / float(ah)};
        // Every defined type naming this picture gets the same rectangle.
        for (int s = 0; s < t.tile_count; s++)
            for (treadmark_type& type : t.surfaces[s].treadmark_types)
                if (type.defined && strcmp(type.texture_name, e.name) == 0)
                    memcpy(type.atlas_rect, rect, sizeof rect);
    }
    const terrain_gpu_ops* gpu = terrain_gpu();
    for (int k = 0; ok && k < 3; k++) {
        // Mips are built only while ok holds; an upload happens only when the GPU side offers
        // pixels_upload, and otherwise the texture handles are left as they were.
        image_build_mips_rgba(atlas[k].pixels, aw, ah);
        if (gpu && gpu->pixels_upload)
            t.treadmark_textures[k] = gpu->pixels_upload(atlas[k].pixels, aw, ah);
    }
    // Atlases and source maps are released on every path, after any upload.
    for (int k = 0; k < 3; k++)
        image_free(atlas[k]);
    for (int i = 0; i < count; i++)
        for (image_pixels& m : entries[i].maps)
            image_free(m);
    free_tracked(entries);
    return ok;
}
