// The ground's pictures: one 256 x 256 picture per surface, the decals the
// stock tracks paint on their ground (with their "_tnorm" and "_tspec"
// maps), and the roost and treadmark sprites. Integer arithmetic only, so
// the bytes are the same on every machine.
//
// The game draws a surface picture on every tile of its surface, sampling
// only the inner 7/8 of it (texels 16 .. 239), so that neighbouring tiles of
// its atlas do not bleed in. Surface pictures therefore repeat every 224
// texels from texel 16: tile after tile, the ground shows no seams.
#include <cstdint>
#include <string>
#include <vector>

#include "stock/canvas.h"
#include "stock/stock_internal.h"
#include "stock/stock_skins.h"

namespace {

constexpr int surface_side = 256;
constexpr int period = 224;        // the part of a surface picture a tile shows
constexpr int period_start = 16;

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
int clamp_to(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int wrap(int v, int n) { return ((v % n) + n) % n; }

// 0..256 along a smooth step of f in 0..256.
int smooth256(int f) { return f * f * (768 - 2 * f) / 65536; }

// Value noise 0..255 on a lattice of cell_x x cell_y texels that repeats
// every repeat_x and repeat_y texels (multiples of the cells).
int stretched_noise(int x, int y, int cell_x, int cell_y, int repeat_x, int repeat_y, int seed)
{
    x = wrap(x, repeat_x);
    y = wrap(y, repeat_y);
    int gx = x / cell_x, gy = y / cell_y;
    int fx = smooth256((x % cell_x) * 256 / cell_x), fy = smooth256((y % cell_y) * 256 / cell_y);
    int x1 = (gx + 1) % (repeat_x / cell_x), y1 = (gy + 1) % (repeat_y / cell_y);
    int a = hash_noise(gx, gy, seed), b = hash_noise(x1, gy, seed);
    int c = hash_noise(gx, y1, seed), d = hash_noise(x1, y1, seed);
    int top = a + (b - a) * fx / 256, bottom = c + (d - c) * fx / 256;
    return top + (bottom - top) * fy / 256;
}

int tiled_noise(int x, int y, int cell, int repeat, int seed)
{
    return stretched_noise(x, y, cell, cell, repeat, repeat, seed);
}

// Octaves from `cell` down to 7 texels, each half as strong: 0..255.
int tiled_fbm(int x, int y, int cell, int repeat, int seed)
{
    int sum = 0, weight = 0, w = 256;
    for (int c = cell; c >= 7; c /= 2) {
        sum += tiled_noise(x, y, c, repeat, seed + c) * w;
        weight += w;
        w /= 2;
    }
    return sum / weight;
}

// How a surface looks: a base colour, broad blotches towards a second colour,
// fine grain, and raised lumps lit from the upper left.
struct surface_look {
    rgb base, blotch;
    int blotch_cell;   // texels; 0 none
    int grain;         // strength of the finest noise, 0..256
    int lump_cell;     // texels of the lumps; 0 none
    int lump_relief;   // shading of the lumps, 0..256
    rgb speck;         // small stones or seeds
    int speck_rate;    // per 1024 texels
    int streak;        // 0 none, else grass blades (1) or stretched smears (2)
    int seed;
};

rgb surface_texel(const surface_look& s, int x, int y)
{
    int u = x - period_start, v = y - period_start;
    rgb c = s.base;
    if (s.blotch_cell) {
        int b = tiled_fbm(u, v, s.blotch_cell, period, s.seed);
        c = mix(c, s.blotch, clamp_to((b - 96) * 2, 0, 256));
    }
    if (s.streak == 1) {
        // Blades: long along v, thin along u, some lighter and some darker.
        int blade = stretched_noise(u, v, 2, 16, period, period, s.seed + 11);
        c = shade(c, 200 + blade * 3 / 8);
    } else if (s.streak == 2) {
        int smear = stretched_noise(u, v, 28, 7, period, period, s.seed + 13);
        c = shade(c, 228 + smear / 8);
    }
    if (s.lump_cell) {
        // Light from the upper left: the height's slope across the diagonal.
        int here = tiled_fbm(u, v, s.lump_cell, period, s.seed + 3);
        int before = tiled_fbm(u - 2, v - 2, s.lump_cell, period, s.seed + 3);
        c = shade(c, 256 + (here - before) * s.lump_relief / 16 + (here - 128) / 4);
    }
    if (s.grain) {
        int g = hash_noise(wrap(u, period), wrap(v, period), s.seed + 5) - 128;
        c = shade(c, 256 + g * s.grain / 512);
    }
    if (s.speck_rate && hash_noise(wrap(u, period), wrap(v, period), s.seed + 7) * 4 < s.speck_rate)
        c = mix(c, s.speck, 160);
    return c;
}

bool write_surface(const char* path, const surface_look& look)
{
    canvas c(surface_side, surface_side, false);
    for (int y = 0; y < surface_side; y++)
        for (int x = 0; x < surface_side; x++)
            c.set(x, y, surface_texel(look, x, y));
    return stock_write_canvas(path, c);
}

// --- Decal pictures: a colour, a normal and a shine map of one shape ---

// What a decal picture holds at a texel: its colour, coverage, bump height
// (0..255, for the normal map) and shine.
struct decal_texel {
    rgb colour;
    int alpha;
    int bump;
    int shine, sharpness; // specular strength and exponent, 0..255
};

using decal_paint = decal_texel (*)(int x, int y, int width, int height);

enum class decal_layer { colour, normal, specular };

bool write_decal(const char* path, int width, int height, decal_paint paint, decal_layer map)
{
    canvas c(width, height, true);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            decal_texel d = paint(x, y, width, height);
            if (map == decal_layer::colour) {
                c.set(x, y, d.colour, d.alpha);
            } else if (map == decal_layer::specular) {
                c.set(x, y, {d.shine, d.sharpness, 0}, d.alpha);
            } else {
                // The game reads red as minus the slope along the picture's
                // width, green as the slope along its height, blue as up.
                int right = paint(x + 1 < width ? x + 1 : x, y, width, height).bump;
                int left = paint(x > 0 ? x - 1 : x, y, width, height).bump;
                int below = paint(x, y + 1 < height ? y + 1 : y, width, height).bump;
                int above = paint(x, y > 0 ? y - 1 : y, width, height).bump;
                int sx = (right - left) / 2, sy = (below - above) / 2; // slopes, bump units per texel
                c.set(x, y, {128 + clamp_to(sx, -100, 100), 128 - clamp_to(sy, -100, 100), 240}, d.alpha);
            }
        }
    return stock_write_canvas(path, c);
}

// Worn white paint: ragged along its long edges, thinned where it is scuffed.
decal_texel line_paint(int x, int y, int width, int height)
{
    int edge = tiled_noise(x, 0, 8, width, 41) * 3 / 256;        // 0..2 texels eaten from each edge
    int edge2 = tiled_noise(x, 0, 8, width, 43) * 3 / 256;
    bool inside = y >= edge && y < height - edge2;
    int wear = tiled_fbm(x, y * 4, 16, width * 4, 45);
    int alpha = inside ? clamp255(250 - clamp_to(wear - 150, 0, 255) * 3) : 0;
    int dirt = hash_noise(x, y, 47) < 24 ? 70 : 0;
    return {shade({238, 236, 228}, 256 - dirt), alpha, inside ? 160 + wear / 8 : 128, 70, 40};
}

// Black and white squares, two rows, scuffed like the line.
decal_texel finish_paint(int x, int y, int width, int height)
{
    int square = height / 2;
    bool white = ((x / square) + (y / square)) % 2 == 0;
    decal_texel d = line_paint(x, y, width, height);
    if (!white)
        d.colour = shade({30, 30, 32}, 256 + (hash_noise(x, y, 49) - 128) / 4);
    return d;
}

// A chevron pointing up the picture (the way of travel when the decal
// takes the rider's angle).
decal_texel arrow_paint(int x, int y, int width, int height)
{
    int cx = x * 2 - width + 1, py = y * 2 - height + 1; // -size .. size
    int ax = cx < 0 ? -cx : cx;
    int arm = py - ax;  // constant along each arm of the chevron
    int band = width / 4;
    bool inside = arm > -band && arm < band && ax < width * 3 / 4 && py > -height * 3 / 4;
    decal_texel d = line_paint(x, y % 16, width, 16);
    d.alpha = inside ? d.alpha : 0;
    return d;
}

// Yellow and black diagonal stripes of a keep-off area.
decal_texel hatch_paint(int x, int y, int width, int height)
{
    bool yellow = ((x + y) / 16) % 2 == 0;
    decal_texel d = line_paint(x, y % 16, width, 16);
    d.alpha = y < 2 || y >= height - 2 ? 0 : (d.alpha ? 235 : 0);
    if (yellow)
        d.colour = shade({232, 186, 40}, 240);
    else
        d.colour = {34, 32, 30};
    return d;
}

// A soft blotch of ground: alpha falls off from the middle with a ragged rim.
int blotch_alpha(int x, int y, int width, int height, int seed)
{
    int dx = (x * 2 - width + 1) * 256 / width, dy = (y * 2 - height + 1) * 256 / height; // -256..256
    int r2 = (dx * dx + dy * dy) / 256;                        // 0..512
    int rim = 150 + tiled_noise(x, y, 16, 256, seed) / 3;      // 150..235
    return clamp255((rim - r2) * 255 / 90);
}

// Damp dark soil, lumpy and a little shiny.
decal_texel damp_paint(int x, int y, int width, int height)
{
    int lumps = tiled_fbm(x, y, 16, 256, 51);
    int alpha = blotch_alpha(x, y, width, height, 53) * 110 / 255;
    return {shade({62, 46, 32}, 210 + lumps / 5), alpha, lumps, 90, 30};
}

// Pale dry dust over dirt.
decal_texel dust_paint(int x, int y, int width, int height)
{
    int grain = tiled_fbm(x, y, 8, 256, 55);
    int alpha = blotch_alpha(x, y, width, height, 57) * 100 / 255;
    return {shade({176, 150, 112}, 216 + grain / 6), alpha, 128 + (grain - 128) / 3, 0, 8};
}

// Grass growing thicker and darker, in clumps.
decal_texel lush_paint(int x, int y, int width, int height)
{
    int clumps = tiled_fbm(x, y, 8, 256, 61);
    int alpha = blotch_alpha(x, y, width, height, 63) * (60 + clumps / 3) / 255;
    return {shade({34, 72, 24}, 200 + clumps / 4), alpha, 128 + (clumps - 128) / 2, 0, 8};
}

// Grass dried yellow and thin.
decal_texel dry_paint(int x, int y, int width, int height)
{
    int tufts = tiled_fbm(x, y, 8, 256, 65);
    int alpha = blotch_alpha(x, y, width, height, 67) * (50 + tufts / 3) / 255;
    return {shade({128, 120, 56}, 210 + tufts / 4), alpha, 128 + (tufts - 128) / 3, 0, 8};
}

// The worn line riders take: packed darker dirt with three grooves along it.
// Its ends fade over 10/24 of its length, so that pieces laid every 14 ft
// along a 24 ft length add up to an even line.
decal_texel rut_paint(int x, int y, int width, int height)
{
    int across = (x * 2 - width + 1) * 256 / width;            // -256..256
    int end = (y < height - 1 - y ? y : height - 1 - y) * 256 * 24 / (height * 10); // 0 at the ends, 256 inside
    int fade = clamp255((256 - (across < 0 ? -across : across)) * 2) * (end < 256 ? end : 256) / 256;
    int along = tiled_noise(x, y, 16, height, 59);
    int groove = isin(x * 1024 * 3 / width) / 8;              // three grooves, -128..128
    int alpha = fade * (110 + along / 4) / 255;
    return {shade({70, 52, 38}, 230 + groove / 6 + along / 16), alpha * 190 / 255, 128 + groove / 2, 50, 20};
}

// Dirt worn over a lane's edge: a band whose rim is ragged along its length,
// laid across the step where the lane's tiles meet the ground beside it, so
// that the edge reads as dirt spilled and worn, not as a staircase of tiles.
// Its ends fade over a quarter of its length, so that pieces laid every 12 ft
// along a 20 ft length run into one edge.
decal_texel edge_paint(int x, int y, int width, int height)
{
    int across = (x * 2 - width + 1) * 256 / width;            // -256..256
    int side = across < 0 ? -across : across;
    int rim = 120 + tiled_noise(x / 4, y, 16, height, 69) * 100 / 256; // 120..220, wandering along
    int end = (y < height - 1 - y ? y : height - 1 - y) * 256 * 4 / height; // 0 at the ends, 256 inside
    int grain = tiled_fbm(x, y, 8, height, 71);
    int alpha = clamp255((rim - side) * 3) * (end < 256 ? end : 256) / 256;
    return {shade({96, 72, 50}, 214 + grain / 5), alpha * (170 + grain / 4) / 255, 128 + (grain - 128) / 3, 20, 12};
}

struct decal_picture {
    const char* name; // "decals/NAME": the colour picture, then NAME_tnorm and NAME_tspec
    int width, height;
    decal_paint paint;
};

constexpr decal_picture decal_pictures[] = {
    {"start_line", 512, 16, line_paint},  {"finish_line", 512, 64, finish_paint},
    {"arrow", 128, 128, arrow_paint},     {"hatch", 256, 64, hatch_paint},
    {"damp", 128, 128, damp_paint},       {"dust", 128, 128, dust_paint},
    {"lush", 128, 128, lush_paint},       {"dry", 128, 128, dry_paint},
    {"rut", 64, 256, rut_paint},          {"edge", 64, 256, edge_paint},
};

const surface_look surface_looks[] = {
    // Loam: dark moist soil in crumbly clods.
    {{86, 62, 42}, {64, 46, 32}, 56, 180, 14, 96, {120, 100, 80}, 14, 0, 101},
    // Hard-pack: pale packed dirt, smooth, small stones.
    {{138, 116, 88}, {118, 100, 78}, 112, 120, 28, 40, {168, 160, 150}, 18, 0, 202},
    // Grass: blades over soil, with drier patches.
    {{58, 92, 36}, {92, 104, 44}, 56, 150, 0, 0, {60, 48, 30}, 20, 1, 303},
    // Clay: tacky red-brown, smeared smooth.
    {{134, 76, 46}, {112, 64, 40}, 56, 90, 28, 48, {150, 100, 70}, 6, 2, 404},
    // Concrete floor: grey with speckle and stains.
    {{120, 120, 116}, {100, 100, 98}, 112, 110, 0, 0, {80, 80, 80}, 30, 0, 505},
    // Walls: darker concrete streaked by the weather.
    {{96, 96, 100}, {76, 76, 80}, 56, 80, 0, 0, {60, 60, 62}, 12, 2, 606},
    // Sand: pale and fine, in soft wind ripples, with a few shells and pebbles.
    {{202, 182, 138}, {184, 162, 118}, 56, 70, 12, 36, {236, 226, 206}, 10, 2, 707},
};

enum class look : int { loam, hardpack, grass, clay, floor, wall, sand };

bool make_look(const char* path, look l) { return write_surface(path, surface_looks[int(l)]); }

} // namespace

bool stock_make_surface_loam(const char* path) { return make_look(path, look::loam); }
bool stock_make_surface_hardpack(const char* path) { return make_look(path, look::hardpack); }
bool stock_make_surface_grass(const char* path) { return make_look(path, look::grass); }
bool stock_make_surface_clay(const char* path) { return make_look(path, look::clay); }
bool stock_make_surface_floor(const char* path) { return make_look(path, look::floor); }
bool stock_make_surface_sand(const char* path) { return make_look(path, look::sand); }
bool stock_make_surface_wall(const char* path) { return make_look(path, look::wall); }

void stock_add_ground_items(std::vector<stock_item>& items)
{
    for (const decal_picture& d : decal_pictures) {
        const decal_picture* p = &d;
        std::string base = std::string("decals/") + d.name;
        items.push_back({base + ".png", [p](const char* path) {
                             return write_decal(path, p->width, p->height, p->paint, decal_layer::colour);
                         }, nullptr, false, false});
        items.push_back({base + "_tnorm.png", [p](const char* path) {
                             return write_decal(path, p->width, p->height, p->paint, decal_layer::normal);
                         }, nullptr, false, false});
        items.push_back({base + "_tspec.png", [p](const char* path) {
                             return write_decal(path, p->width, p->height, p->paint, decal_layer::specular);
                         }, nullptr, false, false});
    }
}

// A spray of thrown dirt: a few crumbs in a soft puff of dust, light grey so
// that the roost type's colour gives it the colour of its ground.
bool stock_make_roost(const char* path)
{
    constexpr int side = 64;
    canvas c(side, side, true);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            int dx = x * 2 - side + 1, dy = y * 2 - side + 1;
            int r2 = (dx * dx + dy * dy) * 256 / (side * side); // 0 in the middle, 256 at the edge
            int ragged = r2 + (tiled_fbm(x, y, 16, side, 71) - 128) / 2;
            int dust = clamp255((200 - ragged) * 2) * 90 / 255;
            // Crumbs: lumps of the noise above a threshold, denser towards the middle.
            int lump = tiled_fbm(x, y, 8, side, 73) + (256 - r2) / 4;
            int crumb = clamp255((lump - 180) * 8);
            int grain = hash_noise(x, y, 75) / 8;
            rgb colour = mix(rgb{236, 232, 224}, rgb{128, 118, 106}, crumb);
            c.set(x, y, shade(colour, 240 + grain / 2), clamp255(dust + crumb));
        }
    return stock_write_canvas(path, c);
}

namespace {

// A tyre's print: two staggered rows of knob imprints pressed into a band of
// packed dirt, the dirt pushed up into low rims at its sides. Across the
// picture's width, along its height; both ends fade over an eighth of the
// length so that prints laid one after another run into one track.
decal_texel tread_print(int x, int y, int width, int height, int strength)
{
    int across = (x * 2 - width + 1) * 256 / width;          // -256..256
    int side = across < 0 ? -across : across;
    int end = (y < height - 1 - y ? y : height - 1 - y) * 256 * 8 / height;
    int fade = end < 256 ? end : 256;
    int pitch = height / 12;                                 // twelve knob rows along a print
    int row = y / pitch, in_row = y % pitch;
    int lane = across < 0 ? 0 : 1;
    // The lanes' knobs alternate: a chevron of blocks.
    int offset = (lane + row) % 2 ? pitch / 2 : 0;
    int along = (in_row + offset) % pitch;
    bool knob = along >= pitch / 5 && along < pitch * 4 / 5 && side > 40 && side < 210;
    bool band = side < 215;
    int rim = side >= 200 && side < 250 ? 170 : 128;
    int bump = knob ? 70 : band ? 118 : rim;
    int wet = tiled_noise(x, y, 8, height, 77);
    rgb dirt = knob ? rgb{52, 38, 26} : rgb{78, 58, 40};
    int alpha = knob ? 210 : band ? 120 : rim > 128 ? 60 : 0;
    alpha = alpha * fade / 256 * strength / 256;
    return {shade(dirt, 228 + wet / 8), alpha, bump, knob ? 60 : 20, 24};
}

decal_texel deep_tread(int x, int y, int width, int height) { return tread_print(x, y, width, height, 256); }
decal_texel light_tread(int x, int y, int width, int height) { return tread_print(x, y, width, height, 110); }

struct tread_picture {
    const char* name; // NAME.png, NAME_tnorm.png and NAME_tspec.png
    decal_paint paint;
};
constexpr tread_picture tread_pictures[] = {{"treadmark", deep_tread}, {"treadmark_light", light_tread}};
constexpr int tread_width = 32, tread_length = 192;

} // namespace

void stock_add_treadmark_items(std::vector<stock_item>& items)
{
    for (const tread_picture& t : tread_pictures) {
        const tread_picture* p = &t;
        const decal_layer layers[3] = {decal_layer::colour, decal_layer::normal, decal_layer::specular};
        const char* suffixes[3] = {".png", "_tnorm.png", "_tspec.png"};
        for (int k = 0; k < 3; k++) {
            decal_layer layer = layers[k];
            items.push_back({std::string(t.name) + suffixes[k], [p, layer](const char* path) {
                                 return write_decal(path, tread_width, tread_length, p->paint, layer);
                             }, nullptr, false, false});
        }
    }
}
