// The track maps the HUD shows in its top-right corner: the ground seen from
// above, x to the right and z downwards, the whole extent in the picture.
// The track is a light ribbon with a dark rim over darker, see-through ground
// shaded by its slopes, so that the riders' squares stand out on it.
#include <cmath>

#include "stock/shapes.h"
#include "stock/stock_internal.h"
#include "stock/stock_maps.h"
#include "stock/stock_skins.h"

namespace {

constexpr int map_side = 256;

struct look {
    rgb colour;
    int alpha;
};

look look_of(map_surface s)
{
    switch (s) {
    case map_surface::track:
        return {{236, 212, 168}, 240};
    case map_surface::field:
        return {{98, 92, 74}, 150};
    case map_surface::wall:
        return {{150, 152, 162}, 215};
    case map_surface::outside:
    default:
        return {{34, 48, 34}, 120};
    }
}

int clamp_to(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

} // namespace

bool stock_write_map(const stock_ground& g, const map_surface* surfaces, int surface_count,
                     const std::vector<point2>& route, const char* path)
{
    int side = (1 << (g.size_shift + 1)) + 1, tiles = 1 << g.size_shift;
    double extent = double(side - 1) * g.spacing;
    auto height_at = [&](int col, int row) {
        col = clamp_to(col, 0, side - 1);
        row = clamp_to(row, 0, side - 1);
        return double(g.heights[size_t(row) * size_t(side) + size_t(col)]);
    };
    auto surface_at = [&](int px, int py) {
        int tx = clamp_to(px * tiles / map_side, 0, tiles - 1), tz = clamp_to(py * tiles / map_side, 0, tiles - 1);
        int s = g.tiles[size_t(tz) * size_t(tiles) + size_t(tx)];
        return s < surface_count ? surfaces[s] : map_surface::outside;
    };
    // A ribbon a few feet wide is a pixel or two here: the track is drawn
    // a pixel wider on each side, and its rim one more.
    auto track_within = [&](int px, int py, int reach) {
        for (int oy = -reach; oy <= reach; oy++)
            for (int ox = -reach; ox <= reach; ox++)
                if (surface_at(clamp_to(px + ox, 0, map_side - 1), clamp_to(py + oy, 0, map_side - 1)) ==
                    map_surface::track)
                    return true;
        return false;
    };
    canvas c(map_side, map_side, true);
    double feet_per_pixel = extent / map_side;
    for (int py = 0; py < map_side; py++)
        for (int px = 0; px < map_side; px++) {
            map_surface s = surface_at(px, py);
            if (s != map_surface::wall && track_within(px, py, 1))
                s = map_surface::track;
            look l = look_of(s);
            // Light from the top left: slopes facing it brighten.
            int col = int((px + 0.5) * feet_per_pixel / g.spacing), row = int((py + 0.5) * feet_per_pixel / g.spacing);
            int step = clamp_to(int(feet_per_pixel / g.spacing), 1, 8);
            double dx = (height_at(col + step, row) - height_at(col - step, row)) / (2 * step * g.spacing);
            double dz = (height_at(col, row + step) - height_at(col, row - step)) / (2 * step * g.spacing);
            int light = s == map_surface::track ? clamp_to(int(256 - 120 * (dx + dz)), 216, 296)
                                                : clamp_to(int(256 - 300 * (dx + dz)), 150, 360);
            rgb colour = shade(l.colour, light);
            int alpha = l.alpha;
            // The track's rim: ground next to the track goes dark.
            if (s != map_surface::track && track_within(px, py, 2)) {
                colour = {26, 18, 12};
                alpha = 230;
            }
            c.set(px, py, colour, alpha);
        }
    for (size_t i = 0; i < route.size(); i++) {
        const point2 &a = route[i], &b = route[(i + 1) % route.size()];
        point2 pa = {a.x / feet_per_pixel, a.y / feet_per_pixel}, pb = {b.x / feet_per_pixel, b.y / feet_per_pixel};
        fill_line(c, pa, pb, 7, {26, 18, 12}, 230);
        fill_line(c, pa, pb, 4, look_of(map_surface::track).colour, 255);
    }
    // A thin frame holds the map together against any background.
    for (int i = 0; i < map_side; i++)
        for (int k : {0, map_side - 1}) {
            c.set(i, k, {16, 16, 16}, 200);
            c.set(k, i, {16, 16, 16}, 200);
        }
    return stock_write_canvas(path, c);
}
