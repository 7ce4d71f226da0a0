// The pyramid of texture levels: which levels a ground gets, where each
// stands for the camera, which one is painted next, and the work of a frame.
//
// A level of size S re-centres on the camera in steps of S/4 once the camera
// is more than a quarter of the level from its centre, so that a rebuild can
// copy the 3/4 (or less) that overlaps and paint only the rest.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/log.h"
#include "platform/progress.h"
#include "render/ground_internal.h"
#include "render/ksgl.h"
#include "render/texture.h"

namespace {

constexpr int camera_cell_limit = 1000000; // camera cells are clamped to this, far off the ground
constexpr int largest_finest_level = 1 << 24;

int torture_state = -1; // -1 not read yet

int abs_int(int v) { return v < 0 ? -v : v; }

bool never_placed(const terrain& t, const ground_level& l) { return l.origin[0] == t.samples_per_side - 1; }

int origin_along(const terrain& t, int size, int cell)
{
    int last = t.samples_per_side - 1 - size;
    if (last <= 0)
        return 0;
    int quarter = size / 4 > 0 ? size / 4 : 1;
    int p = cell + size / 8;
    int o = p - size / 2 - p % quarter;
    return o < 0 ? 0 : o > last ? last : o;
}

bool any_never_placed(const terrain& t)
{
    for (int i = 0; i < t.pyramid.count; i++)
        if (never_placed(t, t.pyramid.levels[i]))
            return true;
    return false;
}

// Passes over a whole level texture that one level's move takes, for its
// three maps: the base of the new strips, the copy of the old square, the new
// blocks' decals and the mipmaps.
constexpr float level_repaint_passes = 3;
// The most texture passes a frame spends on the levels: a quarter-level move
// of the finest level fits in one frame.
constexpr float most_passes_per_frame = 3;

// The painting the camera's travel asks for, in passes a foot: every level
// but the whole-ground one moves each quarter of its side.
float repaint_passes_per_foot(const terrain& t)
{
    float sum = 0;
    for (int i = 0; i + 1 < t.pyramid.count; i++) {
        float quarter = float(t.pyramid.levels[i].size) * t.spacing / 4;
        if (quarter > 0)
            sum += level_repaint_passes / quarter;
    }
    return sum;
}

// What the pyramid's next step costs, in passes over a whole level texture.
float next_step_passes(const terrain& t)
{
    const ground_pyramid& p = t.pyramid;
    if (p.rebuilding == ground_idle)
        return p.stamping >= 0 || t.gpu->pending.count > 0 ? 1.5f : 1.0f; // a stamp, or a new rebuild's base
    return ground_step_passes(t);
}

// A level moves once the camera is more than a quarter of it from its centre,
// so that a camera going to and fro over a cell edge does not repaint it.
bool must_move(const terrain& t, const ground_level& l)
{
    if (never_placed(t, l))
        return true;
    const int* cell = t.pyramid.camera_cell;
    int half = l.size / 2;
    return l.size < 4 * abs_int(l.origin[0] + half - cell[0]) || l.size < 4 * abs_int(l.origin[1] + half - cell[1]);
}

} // namespace

bool ground_torture()
{
    if (torture_state < 0) {
        const char* v = getenv("KS_TERRAIN_TEXTURE_TORTURE");
        torture_state = v && atoi(v) > 0;
        if (torture_state)
            fputs("Terrain texture torture test enabled!\n", stderr);
    }
    return torture_state == 1;
}

int ground_finest_level(float spacing)
{
    int size = 64;
    while (float(size) * spacing < 64 && size < largest_finest_level)
        size *= 2;
    return size;
}

int ground_level_sizes(int samples_per_side, float spacing, int level_bits, int sizes[ground_level_limit])
{
    int finest = ground_finest_level(spacing), count = 0;
    for (int k = 0; k < 4; k++) {
        int64_t size = int64_t(finest) << k;
        if ((level_bits >> k) & 1 && size < samples_per_side)
            sizes[count++] = int(size);
    }
    sizes[count++] = samples_per_side - 1;
    return count;
}

void ground_level_origin(const terrain& t, int size, int origin[2])
{
    origin[0] = origin_along(t, size, t.pyramid.camera_cell[0]);
    origin[1] = origin_along(t, size, t.pyramid.camera_cell[1]);
}

bool ground_level_wanted(const terrain& t, int index, int new_origin[2])
{
    const ground_level& l = t.pyramid.levels[index];
    ground_level_origin(t, l.size, new_origin);
    if (l.flags & level_redraw)
        return true;
    return must_move(t, l) && (new_origin[0] != l.origin[0] || new_origin[1] != l.origin[1]);
}

bool ground_levels_settled(const terrain& t)
{
    for (int i = 0; i < t.pyramid.count; i++) {
        int o[2];
        if (ground_level_wanted(t, i, o))
            return false;
    }
    return true;
}

bool ground_levels_fresh(const terrain& t)
{
    return t.pyramid.rebuilding == ground_idle && t.pyramid.stamping < 0 && ground_levels_settled(t);
}

bool ground_level_fresh(const terrain& t, int index)
{
    int o[2];
    return t.pyramid.rebuilding != index && t.pyramid.stamping != index && !ground_level_wanted(t, index, o);
}

bool ground_step(terrain& t)
{
    ground_pyramid& p = t.pyramid;
    if (p.rebuilding != ground_idle) {
        ground_rebuild_step(t);
        return true;
    }
    if (p.stamping < 0 && t.gpu->pending.count > 0) {
        for (int i = 0; i < p.count && p.stamping < 0; i++)
            if (!never_placed(t, p.levels[i]))
                p.stamping = i;
        p.step = 0;
        if (p.stamping < 0) // nothing placed to stamp on: the rebuilds will paint them
            t.gpu->pending.count = 0;
    }
    if (p.stamping >= 0) {
        ground_stamp_step(t);
        return true;
    }
    // The whole-ground level first while it was never painted (every patch
    // can draw from it), then the finest first: the ground near the camera
    // is where a stale level shows.
    int last = p.count - 1;
    bool whole_first = never_placed(t, p.levels[last]);
    for (int k = 0; k < p.count; k++) {
        int i = whole_first ? (k == 0 ? last : k - 1) : k;
        int origin[2];
        if (!ground_level_wanted(t, i, origin))
            continue;
        ground_level& spare = p.levels[ground_spare];
        spare.origin[0] = origin[0];
        spare.origin[1] = origin[1];
        spare.size = p.levels[i].size;
        p.rebuilding = i;
        p.step = 0;
        p.done_blocks = 0;
        ground_rebuild_step(t);
        return true;
    }
    return false;
}

bool ground_build_pyramid(terrain& t)
{
    ground_gpu& g = *t.gpu;
    progress_begin("Creating terrain texture pyramid");
    ground_pyramid& p = t.pyramid;
    p = ground_pyramid{};
    int sizes[ground_level_limit];
    p.count = ground_level_sizes(t.samples_per_side, t.spacing, g.settings.level_bits, sizes);
    int texels = g.settings.texture_size;
    // Every level's maps and the spare set, each RGB with its mipmaps, count
    // in the texture memory line.
    uint64_t map_bytes = 0;
    for (int side = texels; side >= 1; side /= 2) {
        map_bytes += uint64_t(side) * uint64_t(side) * 3;
        if (!g.settings.mipmaps)
            break;
    }
    texture_memory_add(map_bytes * uint64_t(p.count + 1) * uint64_t(ground_map::count));
    ksglGenFramebuffers(1, &g.framebuffer);
    for (int i = 0; i <= ground_level_limit; i++) {
        if (i < p.count)
            log_printf("Detail level %d is %dx%d covering %dx%d height elements\n", i, texels, texels, sizes[i], sizes[i]);
        else if (i == ground_spare)
            log_printf("Detail level %d is %dx%d covering %dx%d height elements\n", i, texels, texels,
                       t.samples_per_side - 1, t.samples_per_side - 1);
        else
            continue;
        ground_level& l = p.levels[i];
        l.size = i < p.count ? sizes[i] : t.samples_per_side - 1;
        l.origin[0] = t.samples_per_side - 1;
        l.origin[1] = 0;
        l.flags = level_changed;
        ksglGenTextures(int(ground_map::count), l.textures);
        for (gl_uint texture : l.textures) {
            ksglBindTexture(gl_texture_2d, texture);
            ksglTexImage2D(gl_texture_2d, 0, int(gl_rgb8), texels, texels, gl_rgb, gl_unsigned_byte, nullptr);
            // Filtered when magnified: the rider's eye is a few feet above
            // the ground, where a texel covers many pixels. Copies between
            // levels map texel centres onto texel centres and stay exact.
            ksglTexParameteri(gl_texture_2d, gl_texture_mag_filter, int(gl_linear));
            ksglTexParameteri(gl_texture_2d, gl_texture_min_filter,
                              int(g.settings.mipmaps ? gl_linear_mipmap_linear : gl_nearest));
            ksglTexParameteri(gl_texture_2d, gl_texture_wrap_s, int(gl_clamp_to_edge));
            ksglTexParameteri(gl_texture_2d, gl_texture_wrap_t, int(gl_clamp_to_edge));
            ground_clear_texture(g, texture, texels);
        }
        progress_step("Creating terrain texture pyramid");
    }
    p.levels[ground_spare].flags = 0;
    t.decal_regions.changed = ~uint64_t(0);
    progress_done("Creating terrain texture pyramid");
    return true;
}

void ground_texture_update(terrain& t)
{
    if (!t.gpu || t.pyramid.count == 0)
        return;
    bool torture = ground_torture();
    ground_pyramid& p = t.pyramid;
    if (torture)
        for (int i = 0; i < p.count; i++)
            if (!never_placed(t, p.levels[i]))
                p.levels[i].flags |= level_changed;
    // Decals change only between rebuilds, and once the levels stand still;
    // on a track's first frame too, so that the levels painted then show them.
    if (p.rebuilding == ground_idle && p.stamping < 0 && (any_never_placed(t) || ground_levels_settled(t)))
        ground_rebuild_decal_geometry(t);
    for (int k = 0; k < 2; k++) {
        float cell = floorf(t.view.camera[2 * k] * t.inv_spacing);
        cell = fminf(fmaxf(cell, -float(camera_cell_limit)), float(camera_cell_limit));
        p.camera_cell[k] = int(cell);
    }
    if (torture) {
        while (ground_step(t)) {
        }
        return;
    }
    // The first frame of a track paints the whole-ground level at once, so
    // that the ground shows whole from the start; the finer levels follow at
    // the pace below. A step that finds nothing to do ends it.
    bool worked = true, whole_painted = false;
    while (worked && never_placed(t, p.levels[p.count - 1])) {
        worked = ground_step(t);
        whole_painted = true;
    }
    float moved = 0;
    if (p.camera_known)
        moved = hypotf(t.view.camera[0] - p.last_camera[0], t.view.camera[2] - p.last_camera[1]);
    p.last_camera[0] = t.view.camera[0];
    p.last_camera[1] = t.view.camera[2];
    p.camera_known = true;
    // A level is painted anew each quarter of its side the camera travels:
    // the pace follows the camera, up to a frame's share, so that the levels
    // under the camera keep up while riding; levels not yet painted are owed
    // whole. What the travel asked for while no level was due is kept (up to
    // a move of every level), so that the move that falls due is painted in
    // the frame or two after. At least one step runs every frame.
    p.owed_passes = fminf(p.owed_passes + moved * repaint_passes_per_foot(t), level_repaint_passes * float(p.count));
    // The finest level's move is painted within the frame (a diagonal move
    // with decals takes up to twice a frame's share): the ground under and
    // ahead of the camera is where a stale level shows.
    int near_origin[2];
    bool near_due = p.rebuilding == 0 || (p.rebuilding == ground_idle && ground_level_wanted(t, 0, near_origin));
    float budget = near_due ? 2 * most_passes_per_frame
                   : any_never_placed(t) ? most_passes_per_frame
                                         : fminf(p.owed_passes, most_passes_per_frame);
    float spent = 0;
    while (worked && !whole_painted) {
        float cost = next_step_passes(t);
        if (spent > 0 && spent + cost > budget)
            break;
        worked = ground_step(t);
        if (worked)
            spent += cost;
    }
    p.owed_passes = fmaxf(0, p.owed_passes - spent);
}
