/*
 * Keeps the statues' coarse 8 x 8 collision grid and the bone blocks of posed statues. Building
 * the grid and querying it both map coordinates through statue_region, so a query matches only a
 * grid built for the same extent.
 */
#include "bike/statue.h"

#include <algorithm>
#include <cmath>

#include "platform/alloc.h"

namespace {

void clear_grid(statue_set& s)
{
    for (auto& row : s.regions)
        for (table<int>& r : row)
            table_free(r);
}

} // namespace

int statue_region(double c, float extent)
{
    if (!(extent > 0))
        return 0;
    // With extent 1024: c = 128 gives 0, c = 512 gives 0.375 x 4/3 x 8 = 4, and c = 896 gives 8,
    // clamped to region 7.
    double f = std::floor((c / extent - 0.125) * 4.0 / 3.0 * statue_regions);
    // NaN compares false both ways and lands in region 0.
    return f >= statue_regions - 1 ? statue_regions - 1 : f > 0 ? int(f) : 0;
}

bool statue_grid_build(statue_set& s, float extent)
{
    // A rebuild starts from empty lists, so no statue is listed twice in a region.
    clear_grid(s);
    s.extent = extent;
    for (size_t i = 0; i < s.items.count; i++) {
        const statue& st = s.items[i];
        if (!st.collision)
            continue;
        double r = st.collision->bounding_radius;
        int x0 = statue_region(st.position[0] - r, extent), x1 = statue_region(st.position[0] + r, extent);
        int z0 = statue_region(st.position[2] - r, extent), z1 = statue_region(st.position[2] + r, extent);
        // Indices go in by ascending i, which keeps each region's list sorted.
        for (int z = z0; z <= z1; z++)
            for (int x = x0; x <= x1; x++)
                if (!table_push(s.regions[z][x], int(i))) {
                    clear_grid(s);
                    return false;
                }
    }
    return true;
}

bool statue_candidates(const statue_set& s, double x0, double x1, double z0, double z1, table<int>& out)
{
    out.count = 0;
    int rx0 = statue_region(x0, s.extent), rx1 = statue_region(x1, s.extent);
    int rz0 = statue_region(z0, s.extent), rz1 = statue_region(z1, s.extent);
    for (int z = rz0; z <= rz1; z++)
        for (int x = rx0; x <= rx1; x++)
            for (int index : s.regions[z][x])
                if (!table_push(out, index))
                    return false;
    // A statue spanning several regions appears once per region, so the merged list is sorted and
    // repeats dropped.
    std::sort(out.begin(), out.end());
    out.count = size_t(std::unique(out.begin(), out.end()) - out.begin());
    return true;
}

void statue_set_free(statue_set& s)
{
    clear_grid(s);
    for (statue& st : s.items)
        free_tracked(st.bones);
    table_free(s.items);
    s = statue_set{};
}

bool statue_bones_take(statue& s, int32_t count)
{
    if (count < 1 || count > statue_bone_limit)
        return false;
    // A later posing reuses the block only with the same count.
    if (s.bones)
        return s.bone_count == count;
    // For 2 bones, 30 floats: rest centres 0..5, centres 6..11, rotations 12..29, the offsets the
    // accessors below use.
    s.bones = static_cast<float*>(alloc_zeroed(size_t(count) * statue_bone_floats, sizeof(float)));
    if (!s.bones)
        return false;
    s.bone_count = count;
    return true;
}

float* statue_bone_rest(const statue& s) { return s.bones; }
float* statue_bone_centres(const statue& s) { return s.bones + 3 * s.bone_count; }
float* statue_bone_rotations(const statue& s) { return s.bones + 6 * s.bone_count; }
