// What the stock tracks show beyond their ground: each track's sky box and
// environment map, fog and the sun's lens flare in its lighting file, and the
// flare's pictures.
#include <cmath>
#include <string>

#include "render/sky.h"
#include "stock/canvas.h"
#include "stock/stock_internal.h"
#include "stock/stock_scenery.h"
#include "stock/stock_skins.h"
#include "stock/stock_sky.h"
#include "stock/stock_tracks.h"

namespace {

constexpr const char* face_names[sky_face_count] = {"n", "e", "s", "w", "u"};

struct track_sky {
    const char* folder; // "tracks/copper_ridge"
    stock_sky_look look;
    const char* fog;    // the lighting file's fog line, "" none
    // Texels a side of the overhead face: the size whose detail the texture
    // loader keeps (a smooth sky stored larger is cut down with a warning).
    int up_side;
};

stock_sky_look::shade rgb01(double r, double g, double b) { return {r, g, b}; }

void unit(double v[3])
{
    double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; k++)
        v[k] /= l;
}

const track_sky* skies()
{
    static track_sky list[3];
    static bool made = false;
    if (made)
        return list;
    made = true;
    // Copper Ridge in the late afternoon: a warm low sun, fair-weather
    // clouds, hills all round.
    stock_sky_look& ridge = list[0].look;
    ridge = {{stock_ridge_sun[0], stock_ridge_sun[1], stock_ridge_sun[2]}, rgb01(0.2, 0.4, 0.74), rgb01(0.8, 0.8, 0.78), rgb01(1, 0.78, 0.5),
             rgb01(0.98, 0.95, 0.92), rgb01(0.56, 0.62, 0.7), rgb01(0.34, 0.42, 0.38), rgb01(0.36, 0.33, 0.27),
             0.5, 0.07, 301};
    list[0].folder = "tracks/copper_ridge";
    list[0].fog = "fog [ 0.8 0.8 0.78 ] 0.00035\n";
    list[0].up_side = 128;
    // The harbour's stadium under a high bright sun and a grey-blue sky, the
    // coast's low hills far off.
    stock_sky_look& arena = list[1].look;
    arena = {{stock_arena_sun[0], stock_arena_sun[1], stock_arena_sun[2]}, rgb01(0.3, 0.46, 0.72), rgb01(0.78, 0.82, 0.86), rgb01(0.9, 0.88, 0.8),
             rgb01(0.93, 0.93, 0.95), rgb01(0.6, 0.66, 0.74), rgb01(0.46, 0.52, 0.56), rgb01(0.4, 0.42, 0.44),
             0.6, 0.03, 517};
    list[1].folder = "tracks/harbor_arena";
    list[1].fog = "fog [ 0.78 0.82 0.86 ] 0.0008\n";
    list[1].up_side = 128;
    // The practice ground at midday, clear but for a few puffs.
    stock_sky_look& practice = list[2].look;
    practice = {{stock_practice_sun[0], stock_practice_sun[1], stock_practice_sun[2]}, rgb01(0.16, 0.38, 0.78), rgb01(0.74, 0.82, 0.9), rgb01(1, 0.95, 0.82),
                rgb01(1, 1, 1), rgb01(0.52, 0.6, 0.7), rgb01(0.3, 0.42, 0.32), rgb01(0.34, 0.34, 0.28),
                0.32, 0.05, 733};
    list[2].folder = "tracks/practice";
    list[2].fog = "";
    list[2].up_side = 512;
    for (track_sky& s : list)
        unit(s.look.sun);
    return list;
}

const track_sky* sky_of(const char* folder)
{
    for (int i = 0; i < 3; i++)
        if (std::string(skies()[i].folder) == folder)
            return &skies()[i];
    return nullptr;
}

// A soft round glow, white, its alpha falling from the middle; 64 x 64, as
// large as the default texture detail keeps it.
bool make_flare_glow(const char* path)
{
    constexpr int side = 64;
    canvas c(side, side, true);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            double dx = (x + 0.5) / side * 2 - 1, dy = (y + 0.5) / side * 2 - 1;
            double r2 = dx * dx + dy * dy;
            double a = r2 >= 1 ? 0 : (1 - r2) * (1 - r2) * (1 - r2);
            double core = r2 >= 0.04 ? 0 : (1 - r2 / 0.04);
            a = a * 0.7 + core * 0.3;
            c.set(x, y, {255, 255, 255}, int(a * 255 + 0.5));
        }
    return stock_write_canvas(path, c);
}

// A thin ring, brightest on its rim.
bool make_flare_ring(const char* path)
{
    constexpr int side = 64;
    canvas c(side, side, true);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            double dx = (x + 0.5) / side * 2 - 1, dy = (y + 0.5) / side * 2 - 1;
            double r = std::sqrt(dx * dx + dy * dy);
            double off = (r - 0.8) / 0.12;
            double a = off * off >= 1 ? 0 : (1 - off * off) * (1 - off * off);
            double fill = r < 0.8 ? 0.12 * (r / 0.8) : 0;
            c.set(x, y, {255, 255, 255}, int((a + fill) * 255 + 0.5));
        }
    return stock_write_canvas(path, c);
}

} // namespace

std::string stock_scenery_lighting(const char* folder)
{
    std::string text;
    for (int f = 0; f < sky_face_count; f++)
        text += std::string("sky_") + face_names[f] + " @" + folder + "/sky-" + face_names[f] + ".png\n";
    text += std::string("sky_env @") + folder + "/sky-env.png\n";
    const track_sky* s = sky_of(folder);
    if (s && s->fog[0])
        text += s->fog;
    // The sun's flare: its glow, then ghosts along the line through the
    // middle of the screen, some beyond it.
    text += "flare_element [ 0 1 ] [ 1 0.95 0.85 ] 0.5 @sprites/flare.png\n"
            "flare_element [ 0 1 ] [ 0.5 0.45 0.35 ] 0.16 @sprites/flare-ring.png\n"
            "flare_element [ 0 0.55 ] [ 0.18 0.22 0.12 ] 0.09 @sprites/flare.png\n"
            "flare_element [ 0 0.25 ] [ 0.14 0.1 0.2 ] 0.05 @sprites/flare-ring.png\n"
            "flare_element [ 0 -0.3 ] [ 0.12 0.16 0.22 ] 0.12 @sprites/flare.png\n"
            "flare_element [ 0 -0.75 ] [ 0.2 0.14 0.1 ] 0.22 @sprites/flare-ring.png\n";
    if (s) {
        char line[128];
        snprintf(line, sizeof line, "flare_vector [ %.6f %.6f %.6f ]\n", s->look.sun[0], s->look.sun[1], s->look.sun[2]);
        text += line;
    }
    return text;
}

void stock_add_scenery_items(std::vector<stock_item>& items)
{
    for (int i = 0; i < 3; i++) {
        const track_sky* s = &skies()[i];
        std::string folder = s->folder;
        for (int f = 0; f < sky_face_count; f++)
            items.push_back({folder + "/sky-" + face_names[f] + ".png",
                             [s, f](const char* path) {
                                 return stock_write_sky_face(path, s->look, f, f == stock_sky_up_face ? s->up_side : stock_sky_face_side);
                             }, nullptr, false,
                             false});
        items.push_back({folder + "/sky-env.png",
                         [s](const char* path) { return stock_write_sky_environment(path, s->look); }, nullptr, false,
                         false});
    }
    items.push_back({"sprites/flare.png", make_flare_glow, nullptr, false, false});
    items.push_back({"sprites/flare-ring.png", make_flare_ring, nullptr, false, false});
}
