// The stock pictures the models wear: bike skins in each maker's colours
// (with the number plate colours in their ".info"), wheels, the rider's gear
// and helmet, the starting gate, the tree, the waving flag's frames and a few
// flat colours. Painted cell by cell into the layouts of bike_atlas.h.
#include "stock/stock_skins.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "content/image.h"
#include "content/png_file.h"
#include "stock/bike_atlas.h"
#include "stock/canvas.h"

namespace {

constexpr rgb white = {236, 236, 236}, near_black = {24, 24, 27}, rubber = {30, 30, 32};

struct scheme {
    const char* name;
    rgb main, accent, dark, frame, fender;
    rgb number_background, number_foreground;
};
// The makers' colours, and a black one every bike may wear.
constexpr scheme schemes[] = {
    {"red", {196, 18, 26}, white, {28, 28, 32}, {176, 178, 184}, white, {255, 255, 255}, {0, 0, 0}},
    {"green", {72, 176, 40}, {20, 20, 22}, {22, 22, 24}, {60, 64, 70}, {72, 176, 40}, {72, 176, 40}, {255, 255, 255}},
    {"yellow", {240, 200, 18}, {22, 44, 150}, {24, 24, 30}, {172, 174, 180}, {240, 200, 18}, {240, 200, 18}, {0, 0, 0}},
    {"blue", {22, 62, 190}, white, {20, 26, 44}, {24, 56, 170}, white, {22, 62, 190}, {255, 255, 255}},
    {"orange", {246, 108, 8}, {22, 22, 24}, {26, 26, 28}, {240, 104, 10}, {246, 108, 8}, {246, 108, 8}, {0, 0, 0}},
    {"white", {236, 236, 238}, {20, 40, 112}, {22, 30, 60}, {236, 236, 238}, white, {255, 255, 255}, {20, 40, 112}},
    {"black", {30, 30, 34}, {200, 200, 206}, {10, 10, 12}, {40, 40, 44}, {30, 30, 34}, {0, 0, 0}, {255, 255, 255}},
};
static_assert(sizeof(schemes) / sizeof(schemes[0]) == stock_scheme_count);

cell px(const atlas_cell& a) { return {a.x0, a.y0, a.x1, a.y1}; }

// Gloss: lighter towards the top of a cell, with a little grain.
rgb glossy(rgb c, int v, int x, int y, int seed)
{
    int light = 300 - v / 8 + (value_noise(x, y, 16, seed) - 128) / 24;
    return shade(c, light);
}

void paint_plastics(canvas& c, const scheme& s)
{
    namespace at = bike_atlas;
    paint_cell(c, px(at::plastic), [&](int, int v, int x, int y, int&) { return glossy(s.main, v, x, y, 1); });
    paint_cell(c, px(at::fender), [&](int, int v, int x, int y, int&) { return glossy(s.fender, v, x, y, 2); });
    // Shroud and tank graphics: the maker's colour, a sweeping band of the
    // accent over it with a pinstripe, and a dark lower edge.
    paint_cell(c, px(at::graphics), [&](int u, int v, int x, int y, int&) {
        rgb base = s.main;
        int sweep = v - (u * 3 / 5) - 160;              // a line falling to the right
        if (sweep > 0 && sweep < 190)
            base = s.accent;
        if (sweep >= 190 && sweep < 215)
            base = s.dark;
        if (sweep > -40 && sweep < -22)
            base = s.accent;
        int chevron = (u + 2048 - v / 2) % 256;
        if (v > 760 && chevron < 90)
            base = s.dark;
        if (v > 930)
            base = s.dark;
        return glossy(base, v, x, y, 3);
    });
    paint_cell(c, px(at::bar_pad), [&](int, int v, int x, int y, int&) {
        rgb base = v > 380 && v < 640 ? s.accent : s.main;
        return glossy(base, v, x, y, 4);
    });
}

void paint_metal(canvas& c, const scheme& s)
{
    namespace at = bike_atlas;
    auto brushed = [](rgb base, int x, int y, int seed) {
        return shade(base, 236 + (hash_noise(x / 9, y, seed) - 128) / 10 + (value_noise(x, y, 32, seed + 1) - 128) / 12);
    };
    paint_cell(c, px(at::frame_paint), [&](int, int v, int x, int y, int&) { return glossy(s.frame, v, x, y, 10); });
    paint_cell(c, px(at::alloy), [&](int, int, int x, int y, int&) { return brushed({182, 184, 190}, x, y, 11); });
    paint_cell(c, px(at::swingarm), [&](int, int, int x, int y, int&) { return brushed({190, 192, 198}, x, y, 12); });
    paint_cell(c, px(at::bar), [&](int u, int, int x, int y, int&) {
        rgb base = s.name[0] == 'b' && s.name[1] == 'l' && s.name[2] == 'a' ? rgb{40, 40, 44} : rgb{196, 198, 204};
        return shade(brushed(base, x, y, 13), 200 + 80 * (1024 - (u > 512 ? u - 512 : 512 - u)) / 1024);
    });
    paint_cell(c, px(at::cases), [&](int, int, int x, int y, int&) {
        return shade({78, 80, 86}, 230 + (value_noise(x, y, 6, 14) - 128) / 6);
    });
    // Cylinder and covers: cast grey with the dark gaps of cooling fins.
    paint_cell(c, px(at::fins), [&](int, int v, int x, int y, int&) {
        rgb base = {112, 114, 120};
        if ((v / 32) % 3 == 2)
            base = {48, 48, 52};
        return shade(base, 236 + (value_noise(x, y, 8, 15) - 128) / 8);
    });
    paint_cell(c, px(at::radiator), [&](int u, int v, int, int, int&) {
        bool gap = (u % 64) < 12 || (v % 48) < 10;
        return gap ? rgb{20, 20, 22} : rgb{66, 68, 72};
    });
    paint_cell(c, px(at::black), [&](int, int, int x, int y, int&) { return shade(near_black, 240 + hash_noise(x, y, 16) / 16); });
    paint_cell(c, px(at::plate_back), [&](int, int, int x, int y, int&) { return shade(near_black, 240 + hash_noise(x, y, 17) / 16); });
    // Fork tubes with a long highlight, the inner ones a gold coat.
    paint_cell(c, px(at::fork_tube), [&](int u, int, int x, int y, int&) {
        int h = u > 256 && u < 384 ? 330 : 220;
        return shade(brushed({58, 60, 68}, x, y, 18), h);
    });
    paint_cell(c, px(at::stanchion), [&](int u, int, int, int, int&) {
        int h = u > 240 && u < 330 ? 360 : 210 + (u % 512) / 16;
        return shade(rgb{196, 152, 54}, h);
    });
    // Exhaust: steel turned blue and gold by the heat, the silencer bare
    // aluminium with a black end band.
    paint_cell(c, px(at::header), [&](int, int v, int x, int y, int&) {
        rgb heat = v < 300 ? mix({70, 64, 110}, {176, 140, 70}, v * 256 / 300) : mix({176, 140, 70}, {150, 150, 156}, (v - 300) * 256 / 724);
        return brushed(heat, x, y, 19);
    });
    paint_cell(c, px(at::muffler), [&](int u, int v, int x, int y, int&) {
        rgb base = v > 880 || v < 60 ? rgb{34, 34, 38} : rgb{206, 208, 214};
        if (v > 380 && v < 560 && u > 600 && u < 900)
            base = s.main;
        return brushed(base, x, y, 20);
    });
    paint_cell(c, px(at::spring), [&](int, int v, int, int, int&) {
        rgb coil = s.name[0] == 'y' || s.name[0] == 'o' ? rgb{30, 30, 34} : rgb{236, 196, 30};
        return (v / 40) % 2 ? shade(coil, 120) : coil;
    });
    paint_cell(c, px(at::chain), [&](int u, int v, int, int, int&) {
        bool plate = (v / 32) % 2 == 0;
        return plate ? shade({120, 122, 126}, 200 + u / 16) : rgb{44, 44, 46};
    });
    paint_cell(c, px(at::grip), [&](int, int v, int, int, int&) {
        return (v / 28) % 2 ? rubber : shade(rubber, 180);
    });
    paint_cell(c, px(at::anodized), [&](int, int, int x, int y, int&) {
        rgb tint = s.name[0] == 'w' ? rgb{40, 60, 140} : s.name[0] == 'g' || s.name[0] == 'b' ? rgb{50, 52, 58} : shade(s.main, 150);
        return brushed(tint, x, y, 21);
    });
    paint_cell(c, px(at::seat), [&](int, int v, int x, int y, int&) {
        rgb base = (v / 48) % 2 ? rgb{30, 30, 34} : rgb{42, 42, 48};
        if (v < 90 || v > 934)
            base = s.main;
        return shade(base, 232 + hash_noise(x, y, 22) / 10);
    });
}

} // namespace

const char* stock_scheme_name(int scheme_index) { return schemes[scheme_index].name; }

bool stock_write_canvas(const char* path, const canvas& c)
{
    if (c.alpha)
        return png_write_rgba(path, c.pixels.data(), c.width, c.height);
    // The RGB writer takes its rows bottom-up, as the GL reads them.
    std::vector<uint8_t> flipped(c.pixels.size());
    size_t row = size_t(c.width) * 3;
    for (int y = 0; y < c.height; y++)
        std::copy(c.pixels.begin() + long(size_t(y) * row), c.pixels.begin() + long(size_t(y + 1) * row),
                  flipped.begin() + long(size_t(c.height - 1 - y) * row));
    return png_write_rgb(path, flipped.data(), c.width, c.height);
}

bool stock_make_bike_skin(const char* path, int scheme_index)
{
    const scheme& s = schemes[scheme_index];
    canvas c(bike_atlas_side, bike_atlas_side, false);
    paint_plastics(c, s);
    paint_metal(c, s);
    return stock_write_canvas(path, c);
}

bool stock_make_bike_skin_info(const char* path, int scheme_index)
{
    const scheme& s = schemes[scheme_index];
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fprintf(f, "[compress] [numberbackground:%d,%d,%d] [numberforeground:%d,%d,%d]\n", s.number_background.r,
                      s.number_background.g, s.number_background.b, s.number_foreground.r, s.number_foreground.g,
                      s.number_foreground.b) > 0;
    return (fclose(f) == 0) && ok;
}

namespace {

// Cut-out strips of the wheel discs: u runs around a disc, v from its
// outside in; alpha 0 where the disc has a hole or a gap.
int tooth_depth(int u, int teeth) // 0..256: how far in from the edge the gap between two teeth reaches
{
    int phase = (u * teeth) % 1024; // one tooth every 1024 / teeth of u
    int from_middle = phase > 512 ? phase - 512 : 512 - phase;
    return from_middle < 200 ? 0 : (from_middle - 200) * 256 / 312;
}

void paint_wheel_strips(canvas& c, rgb rim_colour, rgb sprocket_colour)
{
    namespace at = wheel_atlas;
    paint_cell(c, px(at::sidewall), [&](int u, int v, int x, int y, int&) {
        rgb base = shade(rubber, 236 + hash_noise(x, y, 30) / 12);
        bool tread = v > 300 && v < 724;
        if (tread)
            base = shade(base, 200);
        // Moulded marks on the sidewalls, no lettering.
        bool mark = (v > 90 && v < 150) || (v > 874 && v < 934);
        if (mark && (u / 24) % 5 < 3)
            base = {74, 74, 78};
        return base;
    });
    paint_cell(c, px(at::knob), [&](int u, int v, int x, int y, int&) {
        bool edge = u < 90 || u > 934 || v < 90 || v > 934;
        return shade(edge ? rgb{62, 58, 54} : rubber, 236 + hash_noise(x, y, 31) / 12);
    });
    paint_cell(c, px(at::tread), [&](int, int, int x, int y, int&) { return shade(rubber, 220 + hash_noise(x, y, 32) / 10); });
    paint_cell(c, px(at::rim), [&](int, int v, int x, int y, int&) {
        rgb base = v < 160 || v > 864 ? rgb{200, 200, 206} : rim_colour;
        return shade(base, 236 + hash_noise(x / 6, y, 33) / 12);
    });
    paint_cell(c, px(at::spoke), [&](int u, int, int, int, int&) { return shade({190, 192, 198}, 180 + u / 10); });
    paint_cell(c, px(at::hub), [&](int, int v, int x, int y, int&) {
        return shade(v > 400 && v < 620 ? rgb{60, 60, 66} : rgb{186, 188, 194}, 236 + hash_noise(x / 5, y, 34) / 12);
    });
    // Sprocket: 50 teeth at the outer edge, six lightening holes.
    paint_cell(c, px(at::sprocket), [&](int u, int v, int x, int y, int& a) {
        int gap = tooth_depth(u, 50);
        a = v * 256 / 180 < gap ? 0 : 255;
        int hole_u = (u * 6) % 1024 - 512, hole_v = v - 560;
        if (hole_u * hole_u / 4 + hole_v * hole_v < 190 * 190)
            a = 0;
        return shade(sprocket_colour, 232 + hash_noise(x, y, 35) / 10);
    });
    // Brake disc: a wavy edge, rows of holes, black carrier inside.
    paint_cell(c, px(at::disc), [&](int u, int v, int x, int y, int& a) {
        int wave = 70 + isin(u * 12) * 60 / 1024;
        a = v < wave ? 0 : 255;
        int hole_u = (u * 36) % 1024 - 512, hole_v = v - (((u * 36) / 1024) % 2 ? 380 : 560);
        if (hole_u * hole_u / 16 + hole_v * hole_v < 80 * 80)
            a = 0;
        rgb base = v > 820 ? rgb{30, 30, 32} : shade({160, 162, 168}, 230 + hash_noise(x / 4, y, 36) / 10);
        return base;
    });
    // From far away: the rim band, 24 spokes and the hub, the rest cut out.
    paint_cell(c, px(at::spoke_disc), [&](int u, int v, int, int, int& a) {
        int spoke = (u * 24) % 1024;
        bool on_spoke = spoke < 90 || spoke > 934;
        bool rim_band = v < 60, hub_band = v > 820;
        a = on_spoke || rim_band || hub_band ? 255 : 0;
        return rim_band ? rim_colour : hub_band ? rgb{180, 182, 188} : rgb{190, 192, 198};
    });
}

// The rider's gear: jersey rows run from the waist (v 0) to the collar.
void paint_gear(canvas& c, const scheme& s, rgb boot)
{
    namespace at = rider_atlas;
    auto cloth = [](rgb base, int x, int y, int seed) { return shade(base, 232 + (hash_noise(x, y, seed) & 31)); };
    paint_cell(c, px(at::jersey), [&](int u, int v, int x, int y, int&) {
        rgb base = s.main;
        int side = u % 512; // the sides at u 0 and 512: dark panels
        if (side < 70 || side > 442)
            base = s.dark;
        if (v > 560 && v < 620)
            base = s.accent;
        if (v > 640 && v < 660)
            base = s.accent;
        if (v > 900)
            base = s.dark;
        if (v < 60)
            base = s.dark;
        return cloth(base, x, y, 40);
    });
    paint_cell(c, px(at::sleeve), [&](int u, int v, int x, int y, int&) {
        rgb base = s.main;
        if (u > 420 && u < 600)
            base = s.accent;
        if (v > 880)
            base = s.dark;
        return cloth(base, x, y, 41);
    });
    paint_cell(c, px(at::collar), [&](int, int, int x, int y, int&) { return cloth(s.dark, x, y, 42); });
    paint_cell(c, px(at::pants), [&](int u, int v, int x, int y, int&) {
        rgb base = mix(s.dark, {40, 40, 46}, 128);
        int band = u % 512;
        if (band > 120 && band < 330)
            base = s.main;
        if (band > 330 && band < 370)
            base = s.accent;
        if (v > 760) // leather over the knee
            base = {70, 66, 62};
        return cloth(base, x, y, 43);
    });
    paint_cell(c, px(at::boot), [&](int, int v, int x, int y, int&) {
        rgb base = boot;
        int buckle = v % 256;
        if (buckle > 180 && buckle < 230)
            base = {32, 32, 34};
        if (v > 900)
            base = {26, 26, 28};
        return shade(base, 236 + hash_noise(x, y, 44) / 12);
    });
    paint_cell(c, px(at::glove), [&](int u, int v, int x, int y, int&) {
        rgb base = u < 512 ? s.main : rgb{40, 40, 44};
        if (v > 700 && (u / 64) % 2)
            base = s.dark;
        return cloth(base, x, y, 45);
    });
    paint_cell(c, px(at::brace), [&](int, int v, int x, int y, int&) {
        return cloth(v < 600 ? rgb{34, 34, 38} : rgb{90, 92, 98}, x, y, 46);
    });
}

// The helmet: the shell's rows run from its rim (v 0) to the crown; u 0
// is its right side, 1/4 the back, 3/4 the front.
void paint_helmet(canvas& c, const scheme& s)
{
    namespace at = helmet_atlas;
    auto gloss = [](rgb base, int v) { return shade(base, 250 + v / 16); };
    paint_cell(c, px(at::shell), [&](int u, int v, int, int, int&) {
        rgb base = s.main;
        int from_front = u > 768 ? u - 768 : 768 - u;
        if (from_front > 512)
            from_front = 1024 - from_front;
        // A stripe over the crown from front to back, a swept band low on the sides.
        if (v > 700 && (from_front < 60 || from_front > 452))
            base = s.accent;
        int sweep = v - 200 - (from_front / 3);
        if (sweep > 0 && sweep < 110)
            base = s.accent;
        if (sweep >= 110 && sweep < 130)
            base = s.dark;
        if (v < 70)
            base = near_black;
        return gloss(base, v);
    });
    paint_cell(c, px(at::peak), [&](int, int v, int, int, int&) { return gloss(v > 800 ? s.accent : s.main, v); });
    paint_cell(c, px(at::lens), [&](int u, int, int, int, int&) {
        rgb iridium = mix({250, 140, 40}, {120, 40, 160}, u / 4);
        return u > 420 && u < 520 ? shade(iridium, 330) : iridium;
    });
    paint_cell(c, px(at::strap), [&](int u, int, int, int, int&) { return (u / 80) % 3 == 0 ? s.accent : near_black; });
    paint_cell(c, px(at::chin), [&](int u, int v, int, int, int&) {
        bool vent = (u / 100) % 2 == 1 && v > 300 && v < 700;
        return vent ? near_black : shade(s.main, 220);
    });
    paint_cell(c, px(at::inside), [&](int, int, int, int, int&) { return near_black; });
}

// A rider's colours: jersey and pants (main, accent, dark panels), boots,
// and the helmet's shell, stripes and trim.
struct gear_scheme {
    const char* name;
    rgb main, accent, dark, boot;
    rgb helmet_main, helmet_accent, helmet_dark;
};
constexpr rgb boot_white = {226, 226, 228}, boot_black = {44, 44, 48};
constexpr gear_scheme rider_schemes[] = {
    {"", {232, 234, 238}, {206, 28, 38}, {26, 32, 62}, boot_white, {236, 236, 238}, {206, 28, 38}, {28, 28, 32}},
    {"red", {196, 18, 26}, white, {28, 28, 32}, boot_white, {196, 18, 26}, {236, 236, 238}, {28, 28, 32}},
    {"blue", {22, 62, 190}, white, {20, 26, 44}, boot_white, {22, 62, 190}, {240, 200, 18}, {20, 26, 44}},
    // The robots' gear: green and black, yellow and blue, orange and black.
    {"alt1", {72, 176, 40}, {20, 20, 22}, {22, 22, 24}, boot_black, {72, 176, 40}, {236, 236, 238}, {22, 22, 24}},
    {"alt2", {240, 200, 18}, {22, 44, 150}, {24, 24, 30}, {232, 196, 30}, {22, 44, 150}, {240, 200, 18}, {24, 24, 30}},
    {"alt3", {246, 108, 8}, {22, 22, 24}, {26, 26, 28}, {246, 108, 8}, {26, 26, 28}, {246, 108, 8}, {10, 10, 12}},
    {"black", {34, 34, 38}, {200, 200, 206}, {12, 12, 14}, boot_black, {30, 30, 34}, {200, 200, 206}, {10, 10, 12}},
    {"purple", {108, 40, 160}, {240, 200, 18}, {36, 18, 56}, boot_white, {236, 236, 238}, {108, 40, 160}, {36, 18, 56}},
    {"teal", {14, 150, 150}, white, {18, 44, 52}, boot_white, {14, 150, 150}, {246, 108, 8}, {18, 44, 52}},
    {"pink", {236, 64, 140}, {22, 22, 24}, {40, 20, 36}, boot_black, {22, 22, 24}, {236, 64, 140}, {40, 20, 36}},
};
static_assert(sizeof(rider_schemes) / sizeof(rider_schemes[0]) == stock_rider_scheme_count);

} // namespace

bool stock_make_wheels(const char* path, bool gold)
{
    canvas c(wheel_atlas_side, wheel_atlas_side, true);
    paint_wheel_strips(c, gold ? rgb{214, 170, 56} : rgb{34, 34, 38}, gold ? rgb{214, 170, 56} : rgb{226, 120, 30});
    return stock_write_canvas(path, c);
}

// Rider schemes: 0 the default grey and white, then red and blue.
bool stock_make_rider_gear(const char* path, int rider_scheme)
{
    const gear_scheme& r = rider_schemes[rider_scheme < 0 || rider_scheme >= stock_rider_scheme_count ? 0 : rider_scheme];
    scheme s = {};
    s.main = r.main;
    s.accent = r.accent;
    s.dark = r.dark;
    canvas c(rider_atlas_side, rider_atlas_side, false);
    paint_gear(c, s, r.boot);
    return stock_write_canvas(path, c);
}

bool stock_make_helmet(const char* path, int rider_scheme)
{
    const gear_scheme& r = rider_schemes[rider_scheme < 0 || rider_scheme >= stock_rider_scheme_count ? 0 : rider_scheme];
    scheme s = {};
    s.main = r.helmet_main;
    s.accent = r.helmet_accent;
    s.dark = r.helmet_dark;
    canvas c(helmet_atlas_side, helmet_atlas_side, false);
    paint_helmet(c, s);
    return stock_write_canvas(path, c);
}

const char* stock_rider_scheme_name(int scheme)
{
    return scheme >= 0 && scheme < stock_rider_scheme_count ? rider_schemes[scheme].name : "";
}

bool stock_make_alt_wheels(const char* path, int alt)
{
    // Blue rims with silver hubs, red rims, and black rims with a gold sprocket.
    static const rgb rims[stock_wheel_alt_count] = {{30, 70, 190}, {190, 24, 30}, {26, 26, 30}};
    static const rgb sprockets[stock_wheel_alt_count] = {{190, 192, 198}, {34, 34, 38}, {214, 170, 56}};
    int k = alt < 1 ? 0 : alt > stock_wheel_alt_count ? stock_wheel_alt_count - 1 : alt - 1;
    canvas c(wheel_atlas_side, wheel_atlas_side, true);
    paint_wheel_strips(c, rims[k], sprockets[k]);
    return stock_write_canvas(path, c);
}
