#include "stock/stock_tracks.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "content/image.h"
#include "content/png_file.h"
#include "stock/canvas.h"
#include "stock/stock_internal.h"
#include "stock/stock_lines.h"
#include "stock/stock_maps.h"
#include "stock/stock_scenery.h"
#include "stock/track_builder.h"

namespace {

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
float smooth(float v)
{
    v = clamp01(v);
    return v * v * (3 - 2 * v);
}

// 1 inside [lo, hi], easing to 0 over `edge` feet outside it.
float band(float v, float lo, float hi, float edge) { return smooth((v - lo + edge) / edge) * smooth((hi + edge - v) / edge); }

bool allocate(stock_ground& g)
{
    int side = (1 << (g.size_shift + 1)) + 1;
    int tiles = 1 << g.size_shift;
    for (int i = 0; i < side * side; i++)
        if (!table_push(g.heights, 0.0f))
            return false;
    for (int i = 0; i < tiles * tiles; i++)
        if (!table_push(g.tiles, uint8_t(0)))
            return false;
    return true;
}

int side_of(const stock_ground& g) { return (1 << (g.size_shift + 1)) + 1; }

// Practice ground surfaces.
enum : uint8_t { hardpack = 0, loam = 1, grass = 2, sand = 3 };

// The practice ground's west side: a table-top and a whoop section, both
// ridden towards -z from z = 820, and a banked 180-degree turn.
constexpr float table_x0 = 120, table_x1 = 160, whoops_x0 = 200, whoops_x1 = 240, run_start = 820;
constexpr float berm_x = 200, berm_z = 600, berm_inner = 35, berm_outer = 55, berm_bank = 0.35f;

const jump_layout& practice_table()
{
    static const jump_layout j = jump_design(feature_kind::table_top, 0, 40, 0.6, 4, 0);
    return j;
}

float practice_extras(float x, float z)
{
    float h = 0;
    float u = run_start - z;
    h += band(x, table_x0, table_x1, 8) * float(jump_height(practice_table(), feature_kind::table_top, 0, u));
    if (u > 0 && u < 12 * 9) {
        float t = u / 9 - float(int(u / 9));
        h += band(x, whoops_x0, whoops_x1, 6) * 1.8f * 16 * t * t * (1 - t) * (1 - t);
    }
    // The turn's south half: its surface rises outwards, then falls back over 12 ft.
    float dx = x - berm_x, dz = z - berm_z;
    float r = std::sqrt(dx * dx + dz * dz);
    if (dz > 0 && r > berm_inner && r < berm_outer + 12) {
        float bank = r < berm_outer ? berm_bank * (r - berm_inner) : berm_bank * (berm_outer - berm_inner) * (1 - smooth((r - berm_outer) / 12));
        h += bank * smooth(dz / 10);
    }
    return h;
}

bool practice_extra_tile(float x, float z)
{
    float dx = x - berm_x, dz = z - berm_z;
    float r2 = dx * dx + dz * dz;
    bool berm = dz > 0 && r2 > (berm_inner - 4) * (berm_inner - 4) && r2 < (berm_outer + 4) * (berm_outer + 4);
    bool runs = z > 690 && z < run_start + 8 && ((x > table_x0 - 8 && x < table_x1 + 8) || (x > whoops_x0 - 6 && x < whoops_x1 + 6));
    return berm || runs;
}

} // namespace

bool stock_write_text(const char* path, const char* text)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fputs(text, f) >= 0;
    return (fclose(f) == 0) && ok;
}

void stock_ground_free(stock_ground& g)
{
    table_free(g.heights);
    table_free(g.tiles);
}

bool stock_practice_ground(stock_ground& g)
{
    g = stock_ground{};
    g.size_shift = 8; // 513 samples, 2 ft apart: 1024 ft on a side
    g.spacing = 2;
    // 65.535 ft of range: heights are whole thousandths of a foot, 0 exactly.
    g.min_height = -10;
    g.max_height = 55.535f;
    if (!allocate(g))
        return false;
    int side = side_of(g);
    for (int row = 0; row < side; row++)
        for (int col = 0; col < side; col++) {
            float x = col * g.spacing, z = row * g.spacing;
            float h = 0;
            // A kicker ramp, ridden towards -z: 5 ft high over 30 ft, a short back.
            float across = band(x, 496, 528, 4);
            if (z <= 600 && z >= 570)
                h += across * 5 * smooth((600 - z) / 30);
            else if (z < 570 && z >= 562)
                h += across * 5 * smooth((z - 562) / 8);
            // A round bowl, 8 ft deep and 120 ft across.
            float dx = x - 300, dz = z - 300;
            float r2 = (dx * dx + dz * dz) / (60 * 60);
            if (r2 < 1)
                h -= 8 * (1 - r2) * (1 - r2);
            // A steep face: 24 ft up over 30 ft, a plateau, a gentle way down.
            float along = band(z, 320, 700, 30);
            float face = 0;
            if (x >= 760 && x < 790)
                face = 24 * smooth((x - 760) / 30);
            else if (x >= 790 && x < 900)
                face = 24;
            else if (x >= 900 && x < 960)
                face = 24 * (1 - smooth((x - 900) / 60));
            h += along * face;
            h += practice_extras(x, z);
            g.heights[size_t(row) * size_t(side) + size_t(col)] = h;
        }
    int tiles = 1 << g.size_shift;
    float tile_size = 2 * g.spacing;
    for (int tz = 0; tz < tiles; tz++)
        for (int tx = 0; tx < tiles; tx++) {
            float x = (tx + 0.5f) * tile_size, z = (tz + 0.5f) * tile_size;
            uint8_t s = hardpack;
            if (x < 64 || z < 64 || x > 960 || z > 960)
                s = grass;
            else if (x > 600 && x < 720 && z > 140 && z < 260)
                s = sand; // the sand pit, flat and open
            else if ((x > 488 && x < 536 && z > 556 && z < 606) || (x - 300) * (x - 300) + (z - 300) * (z - 300) < 64 * 64 ||
                     (x > 752 && x < 964 && z > 308 && z < 712) || practice_extra_tile(x, z))
                s = loam;
            g.tiles[size_t(tz) * size_t(tiles) + size_t(tx)] = s;
        }
    return true;
}

uint16_t stock_sample(const stock_ground& g, size_t i)
{
    double range = double(g.max_height) - double(g.min_height);
    double v = (double(g.heights[i]) - g.min_height) / range * 65535 + 0.5;
    return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : int(v));
}

namespace {

// The header line, then with inline samples ':' and the samples, two bytes
// each, least significant first.
bool write_heights(const stock_ground& g, const char* path, bool inline_samples)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fprintf(f, "%d %f %f %f\n%s", g.size_shift, double(g.spacing), double(g.min_height),
                      double(g.max_height), inline_samples ? ":" : "") > 0;
    for (size_t i = 0; ok && inline_samples && i < g.heights.count; i++) {
        uint16_t s = stock_sample(g, i);
        ok = putc(s & 0xff, f) != EOF && putc(s >> 8, f) != EOF;
    }
    return (fclose(f) == 0) && ok;
}

} // namespace

bool stock_write_heights_inline(const stock_ground& g, const char* path) { return write_heights(g, path, true); }

bool stock_write_heights_header(const stock_ground& g, const char* path) { return write_heights(g, path, false); }

bool stock_write_heights_picture(const stock_ground& g, const char* path)
{
    int side = (1 << (g.size_shift + 1)) + 1;
    std::vector<uint16_t> samples(g.heights.count);
    for (size_t i = 0; i < g.heights.count; i++)
        samples[i] = stock_sample(g, i);
    return png_write_grey16(path, samples.data(), side, side);
}

bool stock_write_tilemap(const stock_ground& g, const char* path)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fwrite(g.tiles.items, 1, g.tiles.count, f) == g.tiles.count;
    return (fclose(f) == 0) && ok;
}

// --- The files of the practice ground ---

bool stock_make_practice_heights(const char* path)
{
    stock_ground g;
    bool ok = stock_practice_ground(g) && stock_write_heights_inline(g, path);
    stock_ground_free(g);
    return ok;
}

bool stock_make_practice_tilemap(const char* path)
{
    stock_ground g;
    bool ok = stock_practice_ground(g) && stock_write_tilemap(g, path);
    stock_ground_free(g);
    return ok;
}

// The default light, written out with the sky, fog and flare.
bool stock_make_practice_lighting(const char* path)
{
    return stock_write_text(path, ("sun_vector [ 1 1 1 ]\n" + stock_scenery_lighting("tracks/practice")).c_str());
}

bool stock_make_practice_desc(const char* path) { return stock_write_text(path, "Practice Ground\n"); }

// Fade rates are per second; the reader keeps them per tic (whole steps, so
// -200 is 1 a tic; the default is 2). Roost grows little while it flies, so
// that a pack's spray thrown at the camera reads as dirt, not as large dark
// blots.
const char stock_loam_effects[] =
    "roost count=12 dig=1.5 slip_threshold=5 slow_angle=1.6 fast_angle=0.9 fast_speed=90 size=0.4 grow=1.2 drag=1.2 "
    "vscale=0.55 randomize=10 r=124 g=96 b=68 fade_a=-200\n"
    "roost splash=1 count=2 size=0.2 grow=2 drag=1.5 r=98 g=76 b=54\n"
    "treadmark texture=@treadmark.png size=7 aspect=0.1 spacing=6\n"
    "erode_depth 2\nerode_radius 2.5\nerode_inner_depth 0.5\nerode_inner_radius 1.25\nerode_displacement 3\n"
    "erode_off_speed -2\nerode_on_speed 2\nerode_lower 30\nerode_upper 120\nerode_slip_lower 2\nerode_slip_upper 12\n"
    "erode_slip_scale 2\nerode_limit 0 1 1\nerode_limit 1 0.6 0.8\nerode_limit 2 0 0\n";
const char stock_hardpack_effects[] =
    "roost count=4 dig=0.5 slip_threshold=8 size=0.2 grow=2 r=170 g=148 b=118\n"
    "treadmark texture=@treadmark_light.png size=7 aspect=0.1 spacing=6\n"
    "erode_depth 0.15\nerode_radius 2\nerode_inner_depth 0.05\nerode_inner_radius 1\nerode_off_speed -2\n"
    "erode_on_speed 2\nerode_lower 60\nerode_upper 200\n"
    "erode_limit 0 1 1\nerode_limit 0.3 0.3 0.5\nerode_limit 0.6 0 0\n";
const char stock_grass_effects[] =
    "roost count=3 dig=0.2 slip_threshold=6 size=0.2 grow=1.5 r=92 g=128 b=62\n"
    "treadmark texture=@treadmark_light.png size=7 aspect=0.1 spacing=6 slip_threshold=3\n"
    "erode_depth 0.3\nerode_radius 2\nerode_inner_depth 0.1\nerode_inner_radius 1\nerode_lower 60\n"
    "erode_limit 0 1 1\nerode_limit 0.4 0 0\n";
const char stock_clay_effects[] =
    "roost count=8 dig=1 slip_threshold=5 size=0.3 grow=1.6 drag=0.8 vscale=0.8 r=132 g=86 b=60\n"
    "treadmark texture=@treadmark.png size=6 aspect=0.1 spacing=5\n"
    "erode_depth 1.5\nerode_radius 2.5\nerode_inner_depth 0.4\nerode_inner_radius 1.25\nerode_displacement 2.5\n"
    "erode_off_speed -2\nerode_on_speed 2\nerode_lower 30\nerode_upper 120\nerode_slip_lower 2\n"
    "erode_slip_upper 12\nerode_limit 0 1 1\nerode_limit 0.8 0.5 0.7\nerode_limit 1.5 0 0\n";
const char stock_sand_effects[] =
    "roost count=10 dig=2 slip_threshold=3 size=0.3 grow=3 drag=1 randomize=18 r=214 g=192 b=146\n"
    "roost splash=1 count=4 size=0.25 grow=3 drag=2 r=200 g=178 b=134\n"
    "treadmark texture=@treadmark.png size=6 aspect=0.12 spacing=5\n"
    "erode_depth 4\nerode_radius 3\nerode_inner_depth 1\nerode_inner_radius 1.5\nerode_displacement 2.5\n"
    "erode_off_speed -2\nerode_on_speed 2\nerode_lower 20\nerode_upper 100\nerode_slip_lower 1\n"
    "erode_slip_upper 8\nerode_downhill_scale 1\nerode_limit 0 1 1\nerode_limit 2 0.5 0.8\nerode_limit 3 0 0\n";
const char stock_concrete_effects[] = "erode_depth 0\nerode_inner_depth 0\n";

namespace {

std::string surface_text(const char* head, const char* effects) { return std::string(head) + effects + "addtile\n"; }

} // namespace

// Hard-pack grips well; loam grips best; grass slides early; the sand pit
// bogs the bike down.
bool stock_make_practice_tileinfo(const char* path)
{
    std::string text =
        surface_text("name hardpack\ntexture @ground/hardpack.png\nfriction 1.10 0\nfriction 1.00 10\n"
                     "friction 0.85 40\nslip_function 1\nroll_resist 3 8 1\nroll_resist 4 10 40\n",
                     stock_hardpack_effects) +
        surface_text("name loam\ntexture @ground/loam.png\nfriction 1.25 0\nfriction 1.05 15\nfriction 0.90 50\n"
                     "slip_function 2\nroll_resist 5 15 1\nroll_resist 7 20 40\n",
                     stock_loam_effects) +
        surface_text("name grass\ntexture @ground/grass.png\nfriction 0.90 0\nfriction 0.75 10\nfriction 0.60 40\n"
                     "slip_function 0\nroll_resist 6 12 1\n",
                     stock_grass_effects) +
        surface_text("name sand\ntexture @ground/sand.png\nfriction 0.85 0\nfriction 0.75 15\nfriction 0.65 40\n"
                     "slip_function 2\nroll_resist 14 30 1\nroll_resist 18 40 40\n",
                     stock_sand_effects);
    return stock_write_text(path, text.c_str());
}

// A lap on a circle of about 170 ft around (508, 787), clear of the features:
// the line a 250 holds at a steady quarter throttle and a light steer, so that
// a setup can be tried lap after lap. Eight start positions face north on the
// circle's west side.
namespace {

constexpr double loop_x = 508, loop_z = 787, loop_radius = 172;
constexpr course_gate practice_gates[] = {
    {440, 635, 0.866, -0.5, 40}, {598, 638, 0.866, 0.5, 40},   {681, 787, 0, 1, 40},
    {594, 936, -0.866, 0.5, 40}, {421, 935, -0.866, -0.5, 40}, {336, 785, 0, -1, 40},
};
constexpr int practice_starts = 8;

// The practice loop as a course: the circle ridden with the centre on the
// rider's right, from its west side.
course practice_course()
{
    static stock_ground ground;
    course c;
    if (!stock_practice_ground(ground))
        return c;
    double circumference = 2 * 3.141592653589793 * loop_radius;
    int steps = int(circumference / 0.5);
    for (int i = 0; i < steps; i++) {
        double a = 3.141592653589793 + 2 * 3.141592653589793 * i / steps; // from the west side, angle growing
        double ca = series_cos(a), sa = series_sin(a);
        c.path.push_back({loop_x + loop_radius * ca, loop_z + loop_radius * sa, -sa, ca,
                          circumference * i / steps, 0, true, 1});
    }
    c.length = circumference;
    c.gates.assign(std::begin(practice_gates), std::end(practice_gates));
    for (int i = 0; i < practice_starts; i++) {
        c.starts[0].push_back(400 + 8 * i);
        c.starts[1].push_back(740);
    }
    c.offsets = {-8, 0, 8};
    c.grip = 1.0;
    c.heights = ground.heights.items;
    c.side = side_of(ground);
    c.spacing = ground.spacing;
    return c;
}

} // namespace

const course& stock_practice_course()
{
    static const course c = practice_course();
    return c;
}

bool stock_make_practice_timing(const char* path)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fputs("startinggate:\n", f) >= 0;
    for (int i = 0; ok && i < practice_starts; i++)
        ok = fprintf(f, "[%d 0 740] 0\n", 400 + 8 * i) > 0;
    ok = ok && fputs("checkpoints:\n", f) >= 0;
    for (const course_gate& g : practice_gates)
        ok = ok && fprintf(f, "%g [%g 0 %g] [%g 0 %g]\n", g.radius, g.x, g.z, g.dx, g.dz) > 0;
    ok = ok && fputs("firstlap:\n0 1 2 3 4 5\nnormallap:\n0 1 2 3 4 5\n", f) >= 0;
    return (fclose(f) == 0) && ok;
}

// The marshals: the start marshal right of the gate, walking off east; the
// finish marshal at the lap's last gate; a course marshal at the far gate.
bool stock_make_practice_flaggers(const char* path)
{
    return stock_write_text(path, "[ 470 0 718 ] [ 492 0 718 ] 6 0.5 3\n"
                                  "@sprites/flagger-start-1.png @sprites/flagger-start-2.png @sprites/flagger-start-3.png\n"
                                  "@sprites/flagger-start-4.png @sprites/flagger-start-5.png\n"
                                  "[ 322 0 792 ] 6 0.5\n"
                                  "@sprites/flagger-finish-1.png @sprites/flagger-finish-2.png\n"
                                  "@sprites/flagger-finish-3.png @sprites/flagger-finish-4.png\n"
                                  "[ 696 0 790 ] 6 0.5 2 1 -1 -1 @sprites/flagger-course.png @sprites/flagger-course-warning.png\n");
}

// A belt of trees on the grass round the field.
bool stock_make_practice_billboards(const char* path)
{
    std::string text;
    const char* trees[] = {"@sprites/tree-conifer.png", "@sprites/tree-broadleaf.png", "@sprites/tree-conifer-2.png"};
    for (int i = 0; i < 120; i++) {
        int side = i % 4;
        double along = 20 + (hash_noise(i, 1, 171) * 256 + hash_noise(i, 2, 171)) * 984 / 65536.0;
        double in = 8 + hash_noise(i, 3, 171) * 40 / 255.0;
        double x = side == 0 ? in : side == 1 ? 1024 - in : along;
        double z = side < 2 ? along : side == 2 ? in : 1024 - in;
        int kind = hash_noise(i, 4, 171) % 3;
        char line[160];
        snprintf(line, sizeof line, "[%f -0.5 %f] %f %f %s\n", x, z, (kind == 1 ? 22.0 : 28.0) + hash_noise(i, 5, 171) % 12,
                 kind == 1 ? 1.0 : 0.5, trees[kind]);
        text += line;
    }
    return stock_write_text(path, text.c_str());
}

bool stock_make_practice_lines_novice(const char* path)
{
    return stock_write_lines(stock_practice_course(), robot_skill::novice, path);
}
bool stock_make_practice_lines_amateur(const char* path)
{
    return stock_write_lines(stock_practice_course(), robot_skill::amateur, path);
}
bool stock_make_practice_lines_expert(const char* path)
{
    return stock_write_lines(stock_practice_course(), robot_skill::expert, path);
}

// The starting gate: a grate hinged at its front edge, lying towards the rider.
// Raised it leans up to about a foot in front of the front wheel; dropped it
// lies flat for the wheels to roll over.
bool stock_make_startgate_shape(const char* path)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fputs("14\n", f) >= 0;
    for (int row = 0; ok && row < 2; row++)
        for (int i = 0; ok && i < 7; i++)
            ok = fprintf(f, "%f 0.15 %f 0.15 0.5 5000 100\n", -1.5 + 0.5 * i, 0.9 + 0.9 * row) > 0;
    return (fclose(f) == 0) && ok;
}

// The open field with its features, and the lap through the six gates.
bool stock_make_practice_map(const char* path)
{
    const map_surface surfaces[] = {map_surface::field, map_surface::track, map_surface::outside, map_surface::track};
    const std::vector<point2> lap = {{440, 635}, {598, 638}, {681, 787}, {594, 936}, {421, 935}, {336, 785}};
    stock_ground g;
    bool ok = stock_practice_ground(g) && stock_write_map(g, surfaces, 4, lap, path);
    stock_ground_free(g);
    return ok;
}

// --- Baked shadows and decals, shared by the stock tracks ---

bool stock_write_shadows(const stock_ground& g, const double sun[3], const char* path)
{
    int side = side_of(g);
    double spacing = g.spacing;
    double across = std::sqrt(sun[0] * sun[0] + sun[2] * sun[2]);
    std::vector<uint8_t> light(size_t(side) * size_t(side), 255);
    if (across > 1e-6 && sun[1] > 0) {
        double dx = sun[0] / across, dz = sun[2] / across, rise = sun[1] / across; // per foot across
        double highest = g.heights[0];
        for (size_t i = 0; i < g.heights.count; i++)
            highest = g.heights[i] > highest ? g.heights[i] : highest;
        auto ground = [&](double x, double z) {
            double u = x / spacing, v = z / spacing;
            int i = int(u), j = int(v);
            i = i < 0 ? 0 : i > side - 2 ? side - 2 : i;
            j = j < 0 ? 0 : j > side - 2 ? side - 2 : j;
            double fu = u - i, fv = v - j;
            const float* h = g.heights.items;
            size_t at = size_t(j) * size_t(side) + size_t(i);
            double top = h[at] + (h[at + 1] - h[at]) * fu;
            double bottom = h[at + size_t(side)] + (h[at + size_t(side) + 1] - h[at + size_t(side)]) * fu;
            return top + (bottom - top) * fv;
        };
        constexpr double softness = 0.06; // clearance (rise over run) across which a shadow's edge fades
        constexpr double lift = 0.05;     // ft: the ray starts clear of its own sample
        double extent = spacing * (side - 1);
        for (int row = 0; row < side; row++)
            for (int col = 0; col < side; col++) {
                double x0 = col * spacing, z0 = row * spacing;
                double h0 = g.heights[size_t(row) * size_t(side) + size_t(col)] + lift;
                double clearance = softness;
                for (int k = 1;; k++) {
                    double d = k * spacing;
                    double x = x0 + dx * d, z = z0 + dz * d, ray = h0 + rise * d;
                    if (ray > highest || x < 0 || z < 0 || x > extent || z > extent)
                        break;
                    double c = (ray - ground(x, z)) / d;
                    clearance = c < clearance ? c : clearance;
                }
                double t = (clearance + softness) / (2 * softness);
                t = t < 0 ? 0 : t > 1 ? 1 : t;
                light[size_t(row) * size_t(side) + size_t(col)] = uint8_t(int(t * t * (3 - 2 * t) * 255 + 0.5));
            }
    }
    return pgm_write(path, light.data(), side, side);
}

bool stock_write_decals(const char* path, const std::vector<stock_decal>& decals)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = true;
    for (const stock_decal& d : decals)
        ok = ok && fprintf(f, "[%f %f] %f %f %f %s\n", d.x, d.z, d.angle, d.size, d.aspect, d.texture) > 0;
    return (fclose(f) == 0) && ok;
}

double stock_heading_angle(double dx, double dz) { return std::atan2(-dx, -dz); }

void stock_start_paint(std::vector<stock_decal>& out, double x, double z, double dx, double dz, double angle,
                       int starts, double spacing, int lane)
{
    constexpr double ahead = 3, line = 1.2, lane_length = 40, lane_width = 0.4;
    double span = (starts - 1) * spacing + 2 * spacing;
    out.push_back({x + dx * ahead, z + dz * ahead, angle, line, span / line, "@decals/start_line.png"});
    // The rider's right is (-dz, dx); lanes run along the way of travel.
    for (int k = 0; k <= starts; k += lane) {
        double lateral = (k - starts / 2.0) * spacing;
        double along = ahead + line / 2 + lane_length / 2;
        out.push_back({x + dx * along - dz * lateral, z + dz * along + dx * lateral, angle + 1.5707963267948966,
                       lane_width, lane_length / lane_width, "@decals/start_line.png"});
    }
}

void stock_scatter_patches(std::vector<stock_decal>& out, double x0, double z0, double x1, double z1, int count,
                           int seed, const char* (*pick)(double x, double z, int roll))
{
    for (int i = 0; i < count; i++) {
        double x = x0 + (x1 - x0) * (hash_noise(i, 1, seed) * 256 + hash_noise(i, 2, seed)) / 65536.0;
        double z = z0 + (z1 - z0) * (hash_noise(i, 3, seed) * 256 + hash_noise(i, 4, seed)) / 65536.0;
        const char* texture = pick(x, z, hash_noise(i, 5, seed));
        if (!texture)
            continue;
        double size = 20 + hash_noise(i, 6, seed) * 40 / 255.0;
        double angle = (hash_noise(i, 7, seed) - 128) * 3.14159265358979 / 128;
        double aspect = 0.6 + hash_noise(i, 8, seed) * 0.8 / 255;
        out.push_back({x, z, angle, size, aspect, texture});
    }
}

const char* stock_dirt_patch(int roll) { return roll < 140 ? "@decals/damp.png" : "@decals/dust.png"; }

const char* stock_grass_patch(int roll) { return roll < 128 ? "@decals/lush.png" : "@decals/dry.png"; }

// --- The practice ground's light and paint ---

namespace {

constexpr const double* practice_sun = stock_practice_sun;

// The riders' worn line round the lap's ring of gates.
constexpr double ring_x = loop_x, ring_z = loop_z, ring_radius = 170;

// The field inside the grass border is dirt.
const char* practice_patch(double x, double z, int roll)
{
    bool dirt = x > 70 && z > 70 && x < 954 && z < 954;
    bool grass = x < 58 || z < 58 || x > 966 || z > 966;
    return dirt ? stock_dirt_patch(roll) : grass ? stock_grass_patch(roll) : nullptr;
}

} // namespace

bool stock_make_practice_shadows(const char* path)
{
    stock_ground g;
    bool ok = stock_practice_ground(g) && stock_write_shadows(g, practice_sun, path);
    stock_ground_free(g);
    return ok;
}

// The start line in front of the eight start positions, the finish at the
// lap's last gate, an arrow before every gate, the riders' worn line round
// the ring, and damp and dusty patches.
bool stock_make_practice_decals(const char* path)
{
    std::vector<stock_decal> d;
    constexpr double two_pi = 6.283185307179586;
    int ruts = int(two_pi * ring_radius / 14);
    for (int i = 0; i < ruts; i++) {
        double a = two_pi * i / ruts;
        double wander = (hash_noise(i, 0, 71) - 128) / 64.0;
        double r = ring_radius + wander, ca = std::cos(a), sa = std::sin(a);
        d.push_back({ring_x + r * ca, ring_z + r * sa, stock_heading_angle(-sa, ca), 24, 0.375, "@decals/rut.png"});
    }
    stock_scatter_patches(d, 0, 0, 1024, 1024, 70, 73, practice_patch);
    stock_start_paint(d, 428, 740, 0, -1, 0, 8, 8, 1);
    const course_gate& finish = practice_gates[5];
    d.push_back({finish.x, finish.z, stock_heading_angle(finish.dx, finish.dz), 4, 8, "@decals/finish_line.png"});
    for (const course_gate& g : practice_gates)
        d.push_back({g.x - g.dx * 14, g.z - g.dz * 14, stock_heading_angle(g.dx, g.dz), 8, 1, "@decals/arrow.png"});
    return stock_write_decals(path, d);
}
