// The two race tracks of the stock content, described by their shape.
//
// Copper Ridge, an outdoor motocross track: twelve legs around a grass
// field, a 130 ft wide start straight for 40 riders, a table-top, doubles, a
// triple, whoops, a rhythm section, a step-up over a hill, berms and one
// off-camber corner; loam and hard-pack on the track. About 4,400 ft a lap.
//
// Harbor Arena, a supercross stadium: four lanes of dirt joined by tight
// bermed hairpins on a flat floor inside walls, with whoops, rhythm lanes and
// a finish-line jump. About 1,400 ft a lap.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>


#include "stock/canvas.h"
#include "stock/stock_internal.h"
#include "stock/stock_lines.h"
#include "stock/stock_maps.h"
#include "stock/stock_scenery.h"
#include "stock/stock_tracks.h"
#include "stock/stock_track_objects.h"
#include "stock/track_builder.h"

namespace {

constexpr double mx_offset = 150;
constexpr int ridge_finish_leg = 11; // Copper Ridge's lap ends on its last leg

// The starting gates: positions, how far along leg 0 and how far apart.
constexpr int ridge_starts = 40, arena_starts = 12;
constexpr double ridge_start_at = 25, arena_start_at = 10, start_spacing = 3;

track_shape copper_ridge_shape()
{
    track_shape s;
    s.size_shift = 9;
    s.spacing = 1.5f; // 1536 ft
    const double corners[][4] = {
        // x, z, radius, bank (outside up; negative: off-camber)
        {165, 1017, 40, 0.0}, {165, 632, 45, 0.40}, {440, 632, 40, 0.35}, {440, 220, 40, 0.35},
        {220, 220, 45, 0.30},  {220, 110, 45, 0.35}, {935, 110, 50, 0.35}, {935, 495, 40, 0.30},
        {660, 495, 40, -0.12}, {660, 825, 40, 0.35}, {962, 825, 40, 0.35}, {962, 1017, 45, 0.35},
    };
    for (const auto& c : corners)
        s.corners.push_back({c[0] + mx_offset, c[1] + mx_offset, c[2], c[3]});
    s.width = 26;
    s.shoulder = 14;
    s.start_width = 130;
    s.start_taper_at = 80;
    //                 kind                         leg  at    speed slope height land  deck count spacing
    s.features = {
        {feature_kind::table_top,      1,  90,  45, 0.55, 5,   0,   0, 0,  0},
        {feature_kind::kicker_double,  2,  60,  48, 0.60, 5,   5.5, 0, 0,  0},
        {feature_kind::rollers,        2, 260,  0,  0,    2.5, 0,   0, 3,  30},
        {feature_kind::whoops,         5,  60,  0,  0,    2,   0,   0, 12, 9},
        {feature_kind::kicker_double,  5, 330,  58, 0.60, 6,   8,   0, 0,  0},
        {feature_kind::step_up,        6, 200,  45, 0.70, 4,   7,   0, 0,  0},
        {feature_kind::kicker_double,  8,  40,  40, 0.60, 4,   4.5, 0, 0,  0},
        {feature_kind::kicker_double,  8, 150,  40, 0.60, 4,   4.5, 0, 0,  0},
        {feature_kind::table_top,      9,  80,  42, 0.50, 4,   0,   0, 0,  0},
        {feature_kind::rollers,       11, 100,  0,  0,    3,   0,   0, 4,  35},
        {feature_kind::table_top,     11, 500,  55, 0.60, 6,   0,   0, 0,  0},
    };
    s.hills = {
        {1085, 450, 200, 25}, {700, 1167, 150, 12}, {300, 350, 120, 10}, {1350, 1300, 180, 18}, {900, 700, 90, 6},
    };
    return s;
}

track_shape harbor_arena_shape()
{
    track_shape s;
    s.size_shift = 8;
    s.spacing = 1; // 512 ft
    const double corners[][4] = {
        {60, 150, 20, 0.0},   {420, 150, 25, 0.45}, {420, 200, 25, 0.45}, {120, 200, 25, 0.45},
        {120, 250, 25, 0.45}, {420, 250, 25, 0.45}, {420, 300, 25, 0.45}, {60, 300, 20, 0.30},
    };
    for (const auto& c : corners)
        s.corners.push_back({c[0], c[1], c[2], c[3]});
    s.width = 16;
    s.shoulder = 10;
    s.start_width = 40;
    s.start_taper_at = 40;
    // The double 20 ft out of the hairpin onto leg 4 is built for the 40 ft/s
    // a bike reaches by its lip; built for 45 it was cased by nearly everyone.
    s.features = {
        {feature_kind::table_top,     0, 170, 42, 0.55, 5,   0, 0, 0,  0},
        {feature_kind::whoops,        2,  30, 0,  0,    1.5, 0, 0, 13, 10},
        {feature_kind::kicker_double, 2, 175, 36, 0.60, 3.5, 4, 0, 0,  0},
        {feature_kind::kicker_double, 4,  20, 40, 0.65, 4.5, 5, 0, 0,  0},
        {feature_kind::table_top,     4, 160, 35, 0.50, 3.5, 0, 0, 0,  0},
        {feature_kind::step_up,       6,  30, 35, 0.60, 3,   5, 0, 0,  0},
        {feature_kind::kicker_double, 6, 150, 40, 0.60, 4,   4, 0, 0,  0},
        {feature_kind::rollers,       6, 255, 0,  0,    2,   0, 0, 2,  25},
        {feature_kind::rollers,       7,  20, 0,  0,    2,   0, 0, 3,  25},
    };
    return s;
}

// The arena's floor and the walls around it.
constexpr double floor_x0 = 25, floor_x1 = 480, floor_z0 = 110, floor_z1 = 340;
constexpr double wall_height = 18;

bool inside_floor(double x, double z) { return x >= floor_x0 && x <= floor_x1 && z >= floor_z0 && z <= floor_z1; }

void raise_walls(const track_shape& s, laid_track& laid)
{
    int side = (1 << (s.size_shift + 1)) + 1;
    for (int row = 0; row < side; row++)
        for (int col = 0; col < side; col++) {
            double x = col * double(s.spacing), z = row * double(s.spacing);
            if (!inside_floor(x, z))
                laid.heights[size_t(row) * size_t(side) + size_t(col)] = float(wall_height);
        }
}

// Surfaces by where a tile lies: on the track (by leg), or beside it.
struct painting {
    uint8_t track;     // the track's surface
    uint8_t track_alt; // on the legs listed in alt_legs
    uint8_t outside;
    uint8_t wall;      // 255: no walls
    unsigned alt_legs; // bit per leg
};

bool paint_tiles(const track_shape& s, const laid_track& laid, const painting& p, stock_ground& g)
{
    int tiles = 1 << s.size_shift, side = (1 << (s.size_shift + 1)) + 1;
    for (int tz = 0; tz < tiles; tz++)
        for (int tx = 0; tx < tiles; tx++) {
            size_t at = size_t(2 * tz + 1) * size_t(side) + size_t(2 * tx + 1); // the tile's middle sample
            double x = (2 * tx + 1) * double(s.spacing), z = (2 * tz + 1) * double(s.spacing);
            uint8_t surface = p.outside;
            double lateral = std::fabs(laid.lateral[at]);
            if (p.wall != 255 && !inside_floor(x, z)) {
                surface = p.wall;
            } else if (lateral < s.width / 2 + 1 || (laid.along[at] < 200 && lateral < s.start_width / 2 + 1)) {
                // The leg of the nearest centre-line point.
                int leg = 0;
                for (size_t i = 0; i < laid.leg_start.size(); i++)
                    if (laid.along[at] >= laid.leg_start[i])
                        leg = int(i);
                surface = (p.alt_legs >> leg) & 1 ? p.track_alt : p.track;
            }
            if (!table_push(g.tiles, surface))
                return false;
        }
    return true;
}

bool to_ground(const track_shape& s, const laid_track& laid, stock_ground& g, float low, float high)
{
    g = stock_ground{s.size_shift, s.spacing, low, high, {}, {}};
    for (float h : laid.heights)
        if (!table_push(g.heights, h))
            return false;
    return true;
}

// The legs that have a gate, in lap order: every leg with a straight part,
// ending with `finish_leg`. Gate g stands on leg gate_legs[g].
std::vector<int> gate_legs(const laid_track& laid, int finish_leg)
{
    std::vector<int> legs;
    for (size_t leg = 0; leg < laid.leg_start.size(); leg++)
        if (laid.leg_length[leg] > 40)
            legs.push_back(int(leg));
    std::vector<int> order;
    size_t finish = size_t(std::find(legs.begin(), legs.end(), finish_leg) - legs.begin());
    for (size_t k = 0; k < legs.size(); k++)
        order.push_back(legs[(k + 1 + finish) % legs.size()]);
    return order;
}

// The start line across leg 0, start_at feet along it.
const path_sample* start_sample(const laid_track& laid, double start_at)
{
    for (const path_sample& p : laid.path)
        if (p.s >= start_at)
            return &p;
    return nullptr;
}

// Facing (tx, tz) means angle a with -(sin a, cos a) = (tx, tz); leg 0 runs along an axis.
double start_angle(const path_sample& start)
{
    return start.tz < -0.5 ? 0 : start.tz > 0.5 ? 3.141592653589793 : start.tx > 0 ? -1.5707963267948966
                                                                                 : 1.5707963267948966;
}

// The centre-line sample at the middle of a leg's straight part: where its gate stands.
const path_sample& gate_sample(const laid_track& laid, int leg)
{
    double mid = laid.leg_start[size_t(leg)] + laid.leg_length[size_t(leg)] / 2;
    for (const path_sample& q : laid.path)
        if (q.s >= mid)
            return q;
    return laid.path[0];
}

// Gates at the middle of every leg with a straight part, in lap order; the
// lap ends at the gate of `finish_leg` (the first lap and every lap after it
// alike).
std::vector<course_gate> race_gates(const track_shape& s, const laid_track& laid, int finish_leg)
{
    std::vector<course_gate> gates;
    for (int leg : gate_legs(laid, finish_leg)) {
        const path_sample& p = gate_sample(laid, leg);
        gates.push_back({p.x, p.z, p.tx, p.tz, s.width / 2 + 6});
    }
    return gates;
}

// The start line across leg 0, start_at feet along it, `starts` positions
// `spacing` apart: their x and z, and the centre-line sample there.
const path_sample* start_line(const laid_track& laid, int starts, double start_at, double spacing,
                              std::vector<double> out[2])
{
    const path_sample* start = start_sample(laid, start_at);
    if (!start)
        return nullptr;
    for (int i = 0; i < starts; i++) {
        double lateral = (i - (starts - 1) / 2.0) * spacing;
        // The rider's right is (-tz, tx).
        out[0].push_back(start->x - start->tz * lateral);
        out[1].push_back(start->z + start->tx * lateral);
    }
    return start;
}

bool write_timing(const track_shape& s, const laid_track& laid, int starts, double start_at, double start_spacing,
                  int finish_leg, const char* path)
{
    std::vector<double> spots[2];
    const path_sample* start = start_line(laid, starts, start_at, start_spacing, spots);
    if (!start)
        return false;
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fputs("startinggate:\n", f) >= 0;
    double angle = start_angle(*start);
    for (int i = 0; ok && i < starts; i++)
        ok = fprintf(f, "[%f 0 %f] %f\n", spots[0][size_t(i)], spots[1][size_t(i)], angle) > 0;
    ok = ok && fputs("checkpoints:\n", f) >= 0;
    std::vector<course_gate> gates = race_gates(s, laid, finish_leg);
    for (const course_gate& g : gates)
        ok = ok && fprintf(f, "%f [%f 0 %f] [%f 0 %f]\n", g.radius, g.x, g.z, g.dx, g.dz) > 0;
    ok = ok && fputs("firstlap:\n", f) >= 0;
    for (size_t i = 0; ok && i < gates.size(); i++)
        ok = fprintf(f, "%d ", int(i)) > 0;
    ok = ok && fputs("\nnormallap:\n", f) >= 0;
    for (size_t i = 0; ok && i < gates.size(); i++)
        ok = fprintf(f, "%d ", int(i)) > 0;
    ok = ok && fputs("\n", f) >= 0;
    return (fclose(f) == 0) && ok;
}

// The paint of a race track: a start line in front of the gate, a
// chequered finish at the lap's last gate, an arrow before every gate, the
// riders' worn line all round the loop, and damp and dusty patches.
struct track_paint {
    int starts;
    double start_at, start_spacing;
    int finish_leg;
    int patches, seed;
    const char* (*pick)(double x, double z, int roll);
};

void paint_track(const track_shape& s, const laid_track& laid, const track_paint& p, std::vector<stock_decal>& d)
{
    constexpr double rut_step = 14, rut_length = 24, rut_width = 9;
    double next = 0;
    int k = 0;
    for (const path_sample& q : laid.path) {
        if (q.s < next)
            continue;
        next = q.s + rut_step;
        double wander = (hash_noise(k++, 0, p.seed) - 128) / 48.0; // feet to the rider's right
        d.push_back({q.x - q.tz * wander, q.z + q.tx * wander, stock_heading_angle(q.tx, q.tz), rut_length,
                     rut_width / rut_length, "@decals/rut.png"});
    }
    // Both edges of the lane, where its tiles step onto the ground beside it
    // (the start area is wider for its first 200 ft, as the tiles have it).
    constexpr double edge_step = 12, edge_length = 20, edge_width = 6;
    next = 0;
    for (const path_sample& q : laid.path) {
        if (q.s < next)
            continue;
        next = q.s + edge_step;
        double half = (q.s < 200 ? std::fmax(s.width, s.start_width) : s.width) / 2 + 1;
        for (double sign : {-1.0, 1.0})
            d.push_back({q.x - q.tz * half * sign, q.z + q.tx * half * sign, stock_heading_angle(q.tx, q.tz),
                         edge_length, edge_width / edge_length, "@decals/edge.png"});
    }
    double extent = s.spacing * double(1 << (s.size_shift + 1));
    stock_scatter_patches(d, 0, 0, extent, extent, p.patches, p.seed + 1, p.pick);
    if (const path_sample* start = start_sample(laid, p.start_at))
        stock_start_paint(d, start->x, start->z, start->tx, start->tz, start_angle(*start), p.starts, p.start_spacing, 4);
    std::vector<int> gates = gate_legs(laid, p.finish_leg);
    for (int leg : gates) {
        const path_sample& g = gate_sample(laid, leg);
        double angle = stock_heading_angle(g.tx, g.tz);
        d.push_back({g.x - g.tx * 20, g.z - g.tz * 20, angle, 8, 1, "@decals/arrow.png"});
        if (leg == p.finish_leg)
            d.push_back({g.x, g.z, angle, 4, (s.width + 4) / 4, "@decals/finish_line.png"});
    }
}

// A track is laid once per run; every file of it comes from the same lay.
struct built_track {
    track_shape shape;
    laid_track laid;
    stock_ground ground = {};
    bool ok = false;
};

const built_track& copper_ridge()
{
    static built_track t;
    static bool built = false;
    if (!built) {
        built = true;
        t.shape = copper_ridge_shape();
        t.ok = track_lay(t.shape, t.laid) && to_ground(t.shape, t.laid, t.ground, -5, 60.535f) &&
               paint_tiles(t.shape, t.laid, {0, 1, 2, 255, (1u << 0) | (1u << 5) | (1u << 11)}, t.ground);
    }
    return t;
}

const built_track& harbor_arena()
{
    static built_track t;
    static bool built = false;
    if (!built) {
        built = true;
        t.shape = harbor_arena_shape();
        t.ok = track_lay(t.shape, t.laid);
        if (t.ok)
            raise_walls(t.shape, t.laid);
        t.ok = t.ok && to_ground(t.shape, t.laid, t.ground, -5, 60.535f) &&
               paint_tiles(t.shape, t.laid, {0, 0, 1, 2, 0}, t.ground);
    }
    return t;
}

// What the robots' lines are seeded from: the centre line, the gates and the
// start as the track's files have them, the jumps' lips and design speeds,
// the rough sections, the surface's grip and the ground.
course course_of(const built_track& t, int starts, double start_at, int finish_leg, std::vector<double> offsets,
                 double grip, double whoops_speed, double rollers_speed)
{
    course c;
    c.path = t.laid.path;
    c.length = t.laid.length;
    c.gates = race_gates(t.shape, t.laid, finish_leg);
    if (const path_sample* start = start_line(t.laid, starts, start_at, start_spacing, c.starts)) {
        c.start_heading[0] = start->tx;
        c.start_heading[1] = start->tz;
    }
    c.start_on_loop = true;
    c.offsets = offsets;
    c.grip = grip;
    size_t jump = 0;
    for (const feature& f : t.shape.features) {
        double at = t.laid.leg_start[size_t(f.leg)] + f.at;
        switch (f.kind) {
        case feature_kind::kicker_double:
        case feature_kind::table_top:
        case feature_kind::step_up: {
            const jump_layout& j = t.laid.jumps[jump++];
            c.jumps.push_back({t.laid.leg_start[size_t(f.leg)] + j.lip_at, j.lip_slope, j.speed});
            break;
        }
        case feature_kind::whoops:
            c.rough.push_back({at - 10, at + f.count * f.spacing, whoops_speed});
            break;
        case feature_kind::rollers:
            c.rough.push_back({at - 10, at + f.count * f.spacing, rollers_speed});
            break;
        case feature_kind::hill:
            break;
        }
    }
    c.heights = t.ground.heights.items;
    c.side = (1 << (t.shape.size_shift + 1)) + 1;
    c.spacing = t.shape.spacing;
    return c;
}

} // namespace

const course& stock_ridge_course()
{
    static const course c = course_of(copper_ridge(), ridge_starts, ridge_start_at, ridge_finish_leg, {-7, 0, 7},
                                      1.05, 40, 60);
    return c;
}

const course& stock_arena_course()
{
    static const course c = course_of(harbor_arena(), arena_starts, arena_start_at, 0, {-4, 0, 4}, 1.10, 35, 50);
    return c;
}

const track_shape& stock_copper_ridge_shape() { return copper_ridge().shape; }
const laid_track& stock_copper_ridge_laid() { return copper_ridge().laid; }
const track_shape& stock_harbor_arena_shape() { return harbor_arena().shape; }
const laid_track& stock_harbor_arena_laid() { return harbor_arena().laid; }

// --- Copper Ridge ---

bool stock_make_ridge_heights(const char* path)
{
    return copper_ridge().ok && stock_write_heights_header(copper_ridge().ground, path);
}

bool stock_make_ridge_picture(const char* path)
{
    return copper_ridge().ok && stock_write_heights_picture(copper_ridge().ground, path);
}

bool stock_make_ridge_tilemap(const char* path)
{
    return copper_ridge().ok && stock_write_tilemap(copper_ridge().ground, path);
}

bool stock_make_ridge_timing(const char* path)
{
    const built_track& t = copper_ridge();
    return t.ok && write_timing(t.shape, t.laid, ridge_starts, ridge_start_at, start_spacing, ridge_finish_leg, path);
}

bool stock_make_ridge_desc(const char* path) { return stock_write_text(path, "Copper Ridge\n"); }

// Loam grips and digs; the hard-packed straights grip a little less and wear
// slowly; the grass beside the track slides.
bool stock_make_ridge_tileinfo(const char* path)
{
    std::string text = std::string("name loam\ntexture @ground/loam.png\nfriction 1.25 0\nfriction 1.05 15\n"
                                   "friction 0.90 50\nslip_function 2\nroll_resist 5 15 1\nroll_resist 7 20 40\n") +
                       stock_loam_effects +
                       "addtile\nname hardpack\ntexture @ground/hardpack.png\nfriction 1.10 0\nfriction 1.00 10\n"
                       "friction 0.85 40\nslip_function 1\nroll_resist 3 8 1\nroll_resist 4 10 40\n" +
                       stock_hardpack_effects +
                       "addtile\nname grass\ntexture @ground/grass.png\nfriction 0.90 0\nfriction 0.75 10\n"
                       "friction 0.60 40\nslip_function 0\nroll_resist 6 12 1\n" +
                       stock_grass_effects + "addtile\n";
    return stock_write_text(path, text.c_str());
}

constexpr const double* ridge_sun = stock_ridge_sun;

// A lighting file whose sun_vector line is the sun given, then the lines
// given, then the track's sky, fog and flare.
bool write_lighting(const char* path, const char* folder, const double sun[3], const char* rest)
{
    char text[512];
    snprintf(text, sizeof text, "sun_vector [ %g %g %g ]\n%s", sun[0], sun[1], sun[2], rest);
    return stock_write_text(path, (text + stock_scenery_lighting(folder)).c_str());
}

bool stock_make_ridge_lighting(const char* path)
{
    return write_lighting(path, "tracks/copper_ridge", ridge_sun,
                          "sun_color [ 1.0 0.93 0.8 ]\nambient [ 0.42 0.45 0.52 ]\nglobal_ambient [ 0.2 0.2 0.22 ]\n"
                          "far_plane 6000\n");
}

// The sun of a lighting file, as the game normalises it.
void unit_sun(const double sun[3], double out[3])
{
    double length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (int k = 0; k < 3; k++)
        out[k] = sun[k] / length;
}

bool stock_make_ridge_shadows(const char* path)
{
    double sun[3];
    unit_sun(ridge_sun, sun);
    return copper_ridge().ok && stock_write_shadows(copper_ridge().ground, sun, path);
}

// Feet from the centre line at (x, z) on a laid track.
double lateral_at(const track_shape& s, const laid_track& laid, double x, double z)
{
    int side = (1 << (s.size_shift + 1)) + 1;
    int col = int(x / s.spacing + 0.5), row = int(z / s.spacing + 0.5);
    col = col < 0 ? 0 : col >= side ? side - 1 : col;
    row = row < 0 ? 0 : row >= side ? side - 1 : row;
    double l = laid.lateral[size_t(row) * size_t(side) + size_t(col)];
    return l < 0 ? -l : l;
}

// Dirt on the track, grass beside it; nothing on the track's edges.
const char* ridge_patch(double x, double z, int roll)
{
    const built_track& t = copper_ridge();
    double lateral = lateral_at(t.shape, t.laid, x, z);
    if (lateral < t.shape.width / 2 - 4)
        return stock_dirt_patch(roll);
    return lateral > t.shape.width / 2 + t.shape.shoulder + 20 ? stock_grass_patch(roll) : nullptr;
}

bool stock_make_ridge_decals(const char* path)
{
    const built_track& t = copper_ridge();
    if (!t.ok)
        return false;
    std::vector<stock_decal> d;
    paint_track(t.shape, t.laid, {40, 25, 3, ridge_finish_leg, 260, 81, ridge_patch}, d);
    return stock_write_decals(path, d);
}

// Where the television cameras stand: outside every other corner.
static std::vector<std::pair<double, double>> ridge_camera_spots(const built_track& t)
{
    std::vector<std::pair<double, double>> spots;
    for (size_t i = 0; i < t.shape.corners.size(); i += 2)
        spots.push_back({t.shape.corners[i].x - 30, t.shape.corners[i].z - 30});
    return spots;
}

// Television cameras above every other corner, each taking the gate of the
// leg that arrives at its corner: riders heading for that gate come towards
// it. A leg too short for a gate gives its camera the gate before it. They
// stand 35 ft up, over the trees' crowns, and zoom so that the rider they
// follow stays about a quarter of the picture high.
bool stock_make_ridge_cameras(const char* path)
{
    const built_track& t = copper_ridge();
    if (!t.ok)
        return false;
    std::vector<int> gates = gate_legs(t.laid, ridge_finish_leg);
    size_t corners = t.shape.corners.size();
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = true;
    for (size_t i = 0; ok && i < corners; i += 2) {
        const waypoint& w = t.shape.corners[i];
        int gate = -1;
        for (size_t back = 1; gate < 0 && back <= corners; back++) {
            int leg = int((i + corners - back) % corners);
            auto found = std::find(gates.begin(), gates.end(), leg);
            if (found != gates.end())
                gate = int(found - gates.begin());
        }
        ok = gate >= 0 &&
             fprintf(f, "fov 70\nautofovsize 12\ngate %d\naddcamera %f 35 %f\n", gate, w.x - 30, w.z - 30) > 0;
    }
    return (fclose(f) == 0) && ok;
}

// --- Harbor Arena ---

bool stock_make_arena_heights(const char* path)
{
    return harbor_arena().ok && stock_write_heights_inline(harbor_arena().ground, path);
}

bool stock_make_arena_tilemap(const char* path)
{
    return harbor_arena().ok && stock_write_tilemap(harbor_arena().ground, path);
}

bool stock_make_arena_timing(const char* path)
{
    const built_track& t = harbor_arena();
    return t.ok && write_timing(t.shape, t.laid, arena_starts, arena_start_at, start_spacing, 0, path);
}

bool stock_make_arena_desc(const char* path) { return stock_write_text(path, "Harbor Arena\n"); }

// Stadium clay is tacky and even; the concrete floor and walls grip poorly.
bool stock_make_arena_tileinfo(const char* path)
{
    std::string text = std::string("name clay\ntexture @ground/clay.png\nfriction 1.30 0\nfriction 1.10 15\n"
                                   "friction 0.95 45\nslip_function 2\nroll_resist 4 12 1\nroll_resist 6 16 40\n") +
                       stock_clay_effects +
                       "addtile\nname floor\ntexture @ground/floor.png\nfriction 0.80 0\nfriction 0.70 20\n"
                       "slip_function 1\nroll_resist 2 5 1\n" +
                       stock_concrete_effects +
                       "addtile\nname wall\ntexture @ground/wall.png\nfriction 0.50 0\nslip_function 1\n"
                       "roll_resist 2 5 1\n" +
                       stock_concrete_effects + "addtile\n";
    return stock_write_text(path, text.c_str());
}

constexpr const double* arena_sun = stock_arena_sun;

bool stock_make_arena_lighting(const char* path)
{
    return write_lighting(path, "tracks/harbor_arena", arena_sun,
                          "sun_color [ 0.8 0.8 0.86 ]\nambient [ 0.44 0.44 0.47 ]\nglobal_ambient [ 0.3 0.3 0.3 ]\n"
                          "far_plane 1500\n");
}

bool stock_make_arena_shadows(const char* path)
{
    double sun[3];
    unit_sun(arena_sun, sun);
    return harbor_arena().ok && stock_write_shadows(harbor_arena().ground, sun, path);
}

// Damp clay on the lanes only.
const char* arena_patch(double x, double z, int roll)
{
    const built_track& t = harbor_arena();
    return roll < 140 && inside_floor(x, z) && lateral_at(t.shape, t.laid, x, z) < t.shape.width / 2 - 3
               ? "@decals/damp.png"
               : nullptr;
}

// The race paint, and yellow and black keep-off bands along the foot of the walls.
bool stock_make_arena_decals(const char* path)
{
    const built_track& t = harbor_arena();
    if (!t.ok)
        return false;
    std::vector<stock_decal> d;
    constexpr double band = 5, piece = 20;
    for (double x = floor_x0 + 8 + piece / 2; x + piece / 2 <= floor_x1 - 8; x += piece) {
        d.push_back({x, floor_z0 + 5, 0, band, piece / band, "@decals/hatch.png"});
        d.push_back({x, floor_z1 - 5, 0, band, piece / band, "@decals/hatch.png"});
    }
    for (double z = floor_z0 + 8 + piece / 2; z + piece / 2 <= floor_z1 - 8; z += piece) {
        d.push_back({floor_x0 + 5, z, 1.5707963267948966, band, piece / band, "@decals/hatch.png"});
        d.push_back({floor_x1 - 5, z, 1.5707963267948966, band, piece / band, "@decals/hatch.png"});
    }
    paint_track(t.shape, t.laid, {12, 10, 3, 0, 120, 91, arena_patch}, d);
    return stock_write_decals(path, d);
}

bool stock_make_arena_cameras(const char* path)
{
    return stock_write_text(path, "fov 60\nautofovsize 12\ngate 0 4\naddcamera 250 30 100\n"
                                  "fov 60\nautofovsize 12\ngate 1 2 3\naddcamera 250 30 345\n");
}

// --- The tracks' objects: marshals, trees, crowds, bales, blocks, banners, walls ---

// What a track file places. Positions in feet; y above the ground.
struct placed {
    double x, y, z;
    double size, aspect; // sprites
    double angle;        // statues: turned about the vertical (tilted to the ground)
    std::string what;    // a sprite's picture, or a statue's kind ("bale")
};

// The angle that turns a statue's z axis onto (dx, dz), for directions along
// the axes (the stock tracks' straights), exact without a maths library.
double angle_facing(double dx, double dz)
{
    constexpr double half_pi = 1.5707963267948966;
    if (dz > 0.5)
        return 0;
    if (dz < -0.5)
        return 2 * half_pi;
    return dx > 0 ? half_pi : -half_pi;
}

bool write_sprites(const char* path, const std::vector<placed>& list)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = true;
    for (const placed& p : list)
        ok = ok && fprintf(f, "[%f %f %f] %f %f %s\n", p.x, p.y, p.z, p.size, p.aspect, p.what.c_str()) > 0;
    return (fclose(f) == 0) && ok;
}

bool write_statues(const char* path, const std::vector<placed>& list)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = true;
    for (const placed& p : list) {
        const char* k = p.what.c_str();
        ok = ok && fprintf(f, "[%f %f %f] %f @objects/%s.jm @objects/%s.png @objects/%s.shp\n", p.x, p.y, p.z, p.angle,
                           k, k, k) > 0;
    }
    return (fclose(f) == 0) && ok;
}

// A point beside the centre line: lateral feet to the rider's right.
void beside(const path_sample& p, double lateral, double ahead, double& x, double& z)
{
    x = p.x + p.tx * ahead - p.tz * lateral;
    z = p.z + p.tz * ahead + p.tx * lateral;
}

// The marshals: the start marshal in front of the gate's right end, walking
// off to the side; the finish marshal at the last gate; a course marshal
// beside every other gate, watching it and the gate before.
bool write_marshals(const track_shape& s, const laid_track& laid, int starts, double start_at, double spacing,
                    int finish_leg, const char* path)
{
    const path_sample* start = start_sample(laid, start_at);
    if (!start)
        return false;
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    double gate_end = (starts - 1) / 2.0 * spacing;
    double ax, az, bx, bz;
    beside(*start, gate_end + 6, 22, ax, az);
    beside(*start, gate_end + 26, 22, bx, bz);
    const double size = stock_marshal_size, aspect = 0.5;
    bool ok = fprintf(f, "[ %f 0 %f ] [ %f 0 %f ] %f %f 3\n", ax, az, bx, bz, size, aspect) > 0;
    for (int frame = 1; ok && frame <= 5; frame++)
        ok = fprintf(f, "@sprites/flagger-start-%d.png\n", frame) > 0;
    std::vector<int> legs = gate_legs(laid, finish_leg);
    const path_sample& finish = gate_sample(laid, legs.back());
    double fx, fz;
    beside(finish, s.width / 2 + 7, -4, fx, fz);
    ok = ok && fprintf(f, "[ %f 0 %f ] %f %f\n", fx, fz, size, aspect) > 0;
    for (int frame = 1; ok && frame <= 4; frame++)
        ok = fprintf(f, "@sprites/flagger-finish-%d.png\n", frame) > 0;
    int gates = int(legs.size());
    for (int g = 0; ok && g + 1 < gates; g += 2) {
        const path_sample& p = gate_sample(laid, legs[size_t(g)]);
        double x, z;
        beside(p, -(s.width / 2 + 7), 6, x, z);
        ok = fprintf(f, "[ %f 0 %f ] %f %f %d %d -1 -1 @sprites/flagger-course.png @sprites/flagger-course-warning.png\n",
                     x, z, size, aspect, g, (g + gates - 1) % gates) > 0;
    }
    return (fclose(f) == 0) && ok;
}

// Bales along the outside of every corner's approach, a tuff block on its
// inside, both beyond the shoulder: a rider who runs wide or cuts the corner
// has the shoulder to get back on the track, and robots their room to turn.
void corner_guards(const track_shape& s, const laid_track& laid, std::vector<placed>& out)
{
    for (size_t leg = 0; leg < laid.leg_start.size(); leg++) {
        double end = laid.leg_start[leg] + laid.leg_length[leg];
        const path_sample* before = nullptr;
        for (const path_sample& p : laid.path)
            if (p.s <= end - 6)
                before = &p;
        const path_sample* corner = nullptr;
        for (const path_sample& p : laid.path)
            if (p.corner && p.leg == int(leg)) {
                corner = &p;
                break;
            }
        if (!before || !corner || laid.leg_length[leg] < 40)
            continue;
        double outside = corner->turn > 0 ? -1 : 1; // a right turn's outside is on the left
        double along = angle_facing(-before->tz, before->tx);
        for (int k = 0; k < 4; k++) {
            double x, z;
            beside(*before, outside * (s.width / 2 + s.shoulder + 3), -k * (stock_bale_length + 0.5), x, z);
            out.push_back({x, 0, z, 0, 0, along, "bale"});
        }
        double x, z;
        beside(*before, -outside * (s.width / 2 + s.shoulder + 2), 2, x, z);
        out.push_back({x, 0, z, 0, 0, along, "tuff"});
    }
}

bool stock_make_ridge_flaggers(const char* path)
{
    const built_track& t = copper_ridge();
    return t.ok && write_marshals(t.shape, t.laid, 40, 25, 3, ridge_finish_leg, path);
}

// Trees on the open ground well clear of the track, and spectators along the
// start straight and the finish.
bool stock_make_ridge_billboards(const char* path)
{
    const built_track& t = copper_ridge();
    if (!t.ok)
        return false;
    std::vector<placed> list;
    double extent = double((1 << (t.shape.size_shift + 1))) * t.shape.spacing;
    const std::vector<std::pair<double, double>> cameras = ridge_camera_spots(t);
    const path_sample* gate_at = start_sample(t.laid, 25);
    const char* trees[] = {"@sprites/tree-conifer.png", "@sprites/tree-conifer-2.png", "@sprites/tree-broadleaf.png"};
    for (int i = 0; i < 900 && list.size() < 260; i++) {
        double x = 20 + (extent - 40) * (hash_noise(i, 1, 151) * 256 + hash_noise(i, 2, 151)) / 65536.0;
        double z = 20 + (extent - 40) * (hash_noise(i, 3, 151) * 256 + hash_noise(i, 4, 151)) / 65536.0;
        if (lateral_at(t.shape, t.laid, x, z) < t.shape.width / 2 + t.shape.shoulder + 40)
            continue;
        // No tree stands in front of a television camera, nor between it
        // and the starting gate, which every camera shows at the start.
        bool in_view = false;
        for (const auto& [cx, cz] : cameras) {
            in_view = in_view || (x - cx) * (x - cx) + (z - cz) * (z - cz) < 120.0 * 120.0;
            if (gate_at) {
                double gx = gate_at->x - cx, gz = gate_at->z - cz, length2 = gx * gx + gz * gz;
                double u = length2 > 0 ? std::clamp(((x - cx) * gx + (z - cz) * gz) / length2, 0.0, 1.0) : 0;
                double ox = x - (cx + u * gx), oz = z - (cz + u * gz);
                in_view = in_view || ox * ox + oz * oz < 30.0 * 30.0;
            }
        }
        if (in_view)
            continue;
        int kind = hash_noise(i, 5, 151) % 3;
        double size = (kind == 2 ? 22 : 30) + hash_noise(i, 6, 151) % 14;
        list.push_back({x, -0.5, z, size, kind == 2 ? 1.0 : 0.5, 0, trees[kind]});
    }
    const path_sample* start = start_sample(t.laid, 25);
    const path_sample& finish = gate_sample(t.laid, gate_legs(t.laid, ridge_finish_leg).back());
    for (int k = 0; start && k < 8; k++) {
        double x, z;
        beside(*start, -(t.shape.start_width / 2 + 16), 30 + k * 23, x, z);
        list.push_back({x, 0, z, 6, 4, 0, k % 2 ? "@sprites/crowd.png" : "@sprites/crowd-2.png"});
    }
    for (int k = -3; k <= 3; k++) {
        double x, z;
        beside(finish, -(t.shape.width / 2 + 18), k * 23, x, z);
        list.push_back({x, 0, z, 6, 4, 0, k % 2 ? "@sprites/crowd.png" : "@sprites/crowd-2.png"});
    }
    return write_sprites(path, list);
}

bool stock_make_ridge_statues(const char* path)
{
    const built_track& t = copper_ridge();
    if (!t.ok)
        return false;
    std::vector<placed> list;
    corner_guards(t.shape, t.laid, list);
    // Banners beside the start straight, facing the riders' line.
    const path_sample* start = start_sample(t.laid, 25);
    for (int k = 0; start && k < 3; k++) {
        double x, z;
        beside(*start, t.shape.start_width / 2 + 6, 40 + k * 16, x, z);
        list.push_back({x, 0, z, 0, 0, angle_facing(start->tz, -start->tx), "banner"});
    }
    return write_statues(path, list);
}

bool stock_make_arena_flaggers(const char* path)
{
    const built_track& t = harbor_arena();
    return t.ok && write_marshals(t.shape, t.laid, 12, 10, 3, 0, path);
}

// The stands on top of the arena's walls are full.
bool stock_make_arena_billboards(const char* path)
{
    std::vector<placed> list;
    for (int k = 0; k < 18; k++) {
        double x = floor_x0 + 20 + k * 24.5;
        const char* picture = k % 2 ? "@sprites/crowd.png" : "@sprites/crowd-2.png";
        list.push_back({x, 0, floor_z0 - 8, 6, 4, 0, picture});
        list.push_back({x, 0, floor_z1 + 8, 6, 4, 0, picture});
    }
    for (int k = 0; k < 8; k++) {
        double z = floor_z0 + 16 + k * 28;
        list.push_back({floor_x0 - 8, 0, z, 6, 4, 0, "@sprites/crowd.png"});
        list.push_back({floor_x1 + 8, 0, z, 6, 4, 0, "@sprites/crowd-2.png"});
    }
    return write_sprites(path, list);
}

// Concrete walls lining the foot of the stands, banners on them facing the
// floor, and bales and blocks at the corners.
bool stock_make_arena_statues(const char* path)
{
    const built_track& t = harbor_arena();
    if (!t.ok)
        return false;
    std::vector<placed> list;
    for (double x = floor_x0 + 10; x + 5 <= floor_x1; x += stock_wall_length + 1) {
        list.push_back({x, 0, floor_z0 + 2, 0, 0, 0, "wall"});
        list.push_back({x, 0, floor_z1 - 2, 0, 0, 0, "wall"});
    }
    for (int k = 0; k < 6; k++) {
        double x = floor_x0 + 60 + k * 70;
        list.push_back({x, 3, floor_z0 + 3.5, 0, 0, 0, "banner"});
        list.push_back({x, 3, floor_z1 - 3.5, 0, 0, 2 * 1.5707963267948966, "banner"});
    }
    corner_guards(t.shape, t.laid, list);
    return write_statues(path, list);
}
bool stock_make_ridge_lines_novice(const char* path) { return stock_write_lines(stock_ridge_course(), robot_skill::novice, path); }
bool stock_make_ridge_lines_amateur(const char* path) { return stock_write_lines(stock_ridge_course(), robot_skill::amateur, path); }
bool stock_make_ridge_lines_expert(const char* path) { return stock_write_lines(stock_ridge_course(), robot_skill::expert, path); }
bool stock_make_arena_lines_novice(const char* path) { return stock_write_lines(stock_arena_course(), robot_skill::novice, path); }
bool stock_make_arena_lines_amateur(const char* path) { return stock_write_lines(stock_arena_course(), robot_skill::amateur, path); }
bool stock_make_arena_lines_expert(const char* path) { return stock_write_lines(stock_arena_course(), robot_skill::expert, path); }

// --- Maps ---

bool stock_make_ridge_map(const char* path)
{
    // Loam and hard-pack are the track, grass lies around it.
    const map_surface surfaces[] = {map_surface::track, map_surface::track, map_surface::outside};
    return copper_ridge().ok && stock_write_map(copper_ridge().ground, surfaces, 3, {}, path);
}

bool stock_make_arena_map(const char* path)
{
    const map_surface surfaces[] = {map_surface::track, map_surface::field, map_surface::wall};
    return harbor_arena().ok && stock_write_map(harbor_arena().ground, surfaces, 3, {}, path);
}
