/*
 * Sets level_changed on each pyramid level whose square overlaps a changed box; decal boxes arrive
 * in feet and are scaled to height elements, while rectangles already come as columns and rows.
 */
#include <cmath>

#include "terrain/terrain.h"

namespace {

// Levels overlapping the box [x0, x1] x [z0, z1] in height elements.
void mark_box(terrain& t, float x0, float z0, float x1, float z1)
{
    ground_pyramid& p = t.pyramid;
    for (int i = 0; i < p.count; i++) {
        ground_level& l = p.levels[i];
        float c0 = float(l.origin[0]), r0 = float(l.origin[1]);
        float c1 = c0 + float(l.size), r1 = r0 + float(l.size);
        // The comparisons are inclusive, so a box that only touches a level's edge still marks
        // that level.
        if (x1 >= c0 && x0 <= c1 && z1 >= r0 && z0 <= r1)
            l.flags |= level_changed;
    }
}

} // namespace

void ground_mark_decal(terrain& t, int index)
{
    if (index < 0 || size_t(index) >= t.decals.count)
        return;
    const decal& d = t.decals[size_t(index)];
    float hx, hz;
    decal_half_extents(d, hx, hz);
    float inv = t.inv_spacing;
    mark_box(t, (d.x - hx) * inv, (d.z - hz) * inv, (d.x + hx) * inv, (d.z + hz) * inv);
}

void ground_mark_rect(terrain& t, int col0, int row0, int col1, int row1)
{
    mark_box(t, float(col0), float(row0), float(col1), float(row1));
}
