// The things that stand round the stock tracks: the flag marshals' pictures
// (the start marshal's boards, the finish marshal's flags, the course
// marshals' yellow flag furled and waving), trees and a crowd as sprites,
// and the statues (a straw bale, a plastic tuff block, a banner on posts and
// a concrete wall) with their models, pictures and collision shapes. Models
// are boxes only: statue models go into a track's fingerprint, so their bytes
// must never depend on a maths library.
#include <cstdio>
#include <string>

#include "stock/canvas.h"
#include "stock/shapes.h"
#include "stock/stock_internal.h"
#include "stock/stock_meshes.h"
#include "stock/stock_skins.h"
#include "stock/stock_track_objects.h"

namespace {

// --- The marshals: 64 x 128 pictures, the figure standing on the bottom edge ---

constexpr int marshal_w = 64, marshal_h = 128;
const rgb skin = {222, 178, 138}, vest = {238, 118, 24}, stripe = {230, 230, 210}, trousers = {44, 46, 58},
          boots = {28, 24, 22}, cap = {30, 34, 40}, pole = {90, 70, 50};

enum class arms { down, up, out_right, board_side, walking };

void marshal(canvas& c, arms pose, double shift = 0)
{
    double x = 32 + shift;
    bool walking = pose == arms::walking;
    // Legs, then the body over them.
    fill_line(c, {x - 3, 76}, {x - (walking ? 9 : 5), 121}, 8.5, trousers);
    fill_line(c, {x + 3, 76}, {x + (walking ? 9 : 5), 121}, 8.5, trousers);
    fill_rounded_box(c, x - (walking ? 14 : 10), 119, x - (walking ? 4 : 0), 126, 2, boots);
    fill_rounded_box(c, x + (walking ? 4 : 0), 119, x + (walking ? 14 : 10), 126, 2, boots);
    fill_rounded_box(c, x - 11, 38, x + 11, 80, 5, vest);
    fill_rounded_box(c, x - 11, 60, x + 11, 64, 1, stripe);
    fill_disc(c, x, 28, 8.5, skin);
    fill_polygon(c, {{x - 9, 27}, {x - 8, 20}, {x, 17}, {x + 8, 20}, {x + 9, 27}}, cap);
    fill_line(c, {x + 6, 24}, {x + 13, 25}, 3, cap);
    point2 left_shoulder = {x - 10, 43}, right_shoulder = {x + 10, 43};
    point2 left_hand, right_hand;
    switch (pose) {
    case arms::down: left_hand = {x - 14, 78}; right_hand = {x + 14, 78}; break;
    case arms::up: left_hand = {x - 12, 8}; right_hand = {x + 12, 8}; break;
    case arms::out_right: left_hand = {x - 14, 78}; right_hand = {x + 25, 12}; break;
    case arms::board_side: left_hand = {x - 20, 30}; right_hand = {x + 20, 30}; break;
    case arms::walking: left_hand = {x - 16, 74}; right_hand = {x + 16, 74}; break;
    }
    fill_line(c, left_shoulder, left_hand, 6.5, vest);
    fill_line(c, right_shoulder, right_hand, 6.5, vest);
    fill_disc(c, left_hand.x, left_hand.y, 3.5, skin);
    fill_disc(c, right_hand.x, right_hand.y, 3.5, skin);
}

// A board held overhead (its face to the riders) or edge on.
void board(canvas& c, double x0, double y0, double x1, double y1, rgb face, rgb band)
{
    fill_rounded_box(c, x0 - 1.5, y0 - 1.5, x1 + 1.5, y1 + 1.5, 2, {20, 20, 20});
    fill_rounded_box(c, x0, y0, x1, y1, 1.5, face);
    double h = (y1 - y0) / 3;
    fill_rounded_box(c, x0 + 3, y0 + h, x1 - 3, y1 - h, 1, band);
}

// A flag on its pole from the hand at (x, y) up to the top; waving, the
// cloth ripples out to the right.
template <typename Cloth>
void flag(canvas& c, double x, double y, double top, bool waving, Cloth cloth)
{
    fill_line(c, {x, y + 4}, {x, top}, 2.5, pole);
    if (!waving) {
        fill_polygon(c, {{x - 0.5, top + 2}, {x + 4, top + 4}, {x + 3, top + 30}, {x - 0.5, top + 32}}, cloth(0, 0));
        return;
    }
    const double w = 30, h = 22;
    fill_shape(c, int(x), int(top), int(x + w + 2), int(top + h + 8), {255, 255, 255}, 255, [&](double px, double py) {
        double u = (px - x) / w;
        double wave = 3 * (u * (1 - u) * 4) * ((px - x) < w / 2 ? 1 : -1);
        double v = (py - top - wave) / h;
        return u >= 0 && u <= 1 && v >= 0 && v <= 1;
    });
    // Paint the cloth again in its own colours over the white.
    for (int py = int(top); py < int(top + h + 8) && py < c.height; py++)
        for (int px = int(x); px < int(x + w + 2) && px < c.width; px++) {
            double u = (px + 0.5 - x) / w;
            double wave = 3 * (u * (1 - u) * 4) * ((px - x) < w / 2 ? 1 : -1);
            double v = (py + 0.5 - top - wave) / h;
            if (u < 0 || u > 1 || v < 0 || v > 1 || c.get_alpha(px, py) == 0)
                continue;
            int a = c.get_alpha(px, py);
            rgb colour = cloth(u, v);
            // Folds: darker where the cloth turns away.
            int fold = 200 + int(56 * (0.5 + 0.5 * (u * 4 - int(u * 4)))) ;
            c.set(px, py, shade(colour, fold), a);
        }
}

canvas start_marshal(int frame)
{
    canvas c(marshal_w, marshal_h, true);
    const rgb green = {40, 150, 60}, white = {240, 240, 235}, red = {200, 30, 30};
    switch (frame) {
    case 0: // the board up, facing the riders
        marshal(c, arms::up);
        board(c, 6, 1, 58, 19, white, green);
        break;
    case 1: // turning it
        marshal(c, arms::up);
        board(c, 22, 1, 42, 19, white, green);
        break;
    case 2: // edge on: the gate is about to drop
        marshal(c, arms::board_side);
        board(c, 8, 26, 56, 33, white, red);
        break;
    case 3: // walking off, the board under the arm
        marshal(c, arms::walking, 2);
        board(c, 36, 56, 52, 84, white, green);
        break;
    default: // standing clear
        marshal(c, arms::down);
        board(c, 44, 84, 60, 120, white, green);
        break;
    }
    return c;
}

canvas finish_marshal(int frame)
{
    canvas c(marshal_w, marshal_h, true);
    const rgb green = {40, 150, 60}, white = {240, 240, 235}, black = {20, 20, 20};
    auto chequer = [&](double u, double v) { return (int(u * 6) + int(v * 4)) % 2 ? black : white; };
    switch (frame) {
    case 0: // the furled flag
        marshal(c, arms::down);
        flag(c, 46, 78, 30, false, [&](double, double) { return black; });
        break;
    case 1: // halfway: two flags crossed overhead
        marshal(c, arms::up);
        fill_line(c, {20, 8}, {46, 0}, 2.5, pole);
        fill_line(c, {44, 8}, {18, 0}, 2.5, pole);
        fill_polygon(c, {{2, 0}, {20, 2}, {18, 14}, {2, 12}}, green);
        fill_polygon(c, {{44, 2}, {62, 0}, {62, 12}, {46, 14}}, white);
        break;
    case 2: // the last lap: the white flag
        marshal(c, arms::out_right);
        flag(c, 57, 12, 0, true, [&](double, double) { return white; });
        break;
    default: // the chequered flag
        marshal(c, arms::out_right);
        flag(c, 57, 12, 0, true, chequer);
        break;
    }
    return c;
}

canvas course_marshal(bool warning)
{
    canvas c(marshal_w, marshal_h, true);
    const rgb yellow = {245, 205, 20};
    if (warning) {
        marshal(c, arms::out_right);
        flag(c, 57, 12, 0, true, [&](double, double) { return yellow; });
    } else {
        marshal(c, arms::down);
        flag(c, 46, 78, 30, false, [&](double, double) { return yellow; });
    }
    return c;
}

// --- Trees and the crowd ---

// A conifer, 128 x 256: skirts of needles narrowing to the tip over a short trunk.
canvas conifer(int seed)
{
    canvas c(128, 256, true);
    fill_line(c, {64, 250}, {64, 190}, 9, {78, 56, 40});
    const int layers = 7;
    for (int i = 0; i < layers; i++) {
        double f = double(i) / layers;
        double base = 236 - f * 200, half = 60 * (1 - 0.8 * f), height = 70 - 30 * f;
        int jag = hash_noise(i, 1, seed) % 9;
        fill_polygon(c, {{64 - half, base + jag * 0.5}, {64 + half, base - jag * 0.3}, {64, base - height}},
                     {28 + i * 3, 70 + i * 5, 40 + i * 2});
    }
    // Needle texture and the light from the top left.
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 128; x++) {
            int a = c.get_alpha(x, y);
            if (a == 0 || y > 192)
                continue;
            int n = value_noise(x, y, 3, seed) - 128;
            int light = 256 + n / 2 + (64 - x) / 2;
            if (hash_noise(x, y, seed + 1) < 20)
                a = a * 3 / 4; // ragged holes let the sky through
            c.set(x, y, shade(c.get(x, y), light), a);
        }
    return c;
}

// A leafy tree, 128 x 128: a crown of overlapping rounds on a trunk.
canvas broadleaf(int seed)
{
    canvas c(128, 128, true);
    fill_line(c, {64, 125}, {62, 72}, 9, {84, 62, 44});
    fill_line(c, {63, 88}, {42, 64}, 4.5, {84, 62, 44});
    for (int i = 0; i < 14; i++) {
        double cx = 26 + hash_noise(i, 2, seed) * 76 / 255.0, cy = 20 + hash_noise(i, 3, seed) * 50 / 255.0;
        double r = 14 + hash_noise(i, 4, seed) % 9;
        fill_disc(c, cx, cy, r, {54 + i * 2, 100 + i * 3, 40});
    }
    for (int y = 0; y < 96; y++)
        for (int x = 0; x < 128; x++) {
            int a = c.get_alpha(x, y);
            if (a == 0)
                continue;
            int light = 240 + (value_noise(x, y, 4, seed) - 128) / 2 + (48 - y) / 2;
            c.set(x, y, shade(c.get(x, y), light), a);
        }
    return c;
}

// Spectators shoulder to shoulder, 256 x 64: two rows, heads and shirts of
// every colour.
canvas crowd(int seed)
{
    canvas c(256, 64, true);
    const rgb shirts[] = {{200, 40, 40}, {40, 80, 190}, {240, 240, 235}, {30, 30, 34}, {250, 200, 30},
                          {60, 150, 70}, {230, 120, 30}, {120, 120, 130}};
    const rgb skins[] = {{224, 180, 140}, {190, 140, 100}, {140, 96, 64}, {236, 196, 160}};
    for (int row = 0; row < 2; row++) {
        double base = row == 0 ? 40 : 64;
        for (int i = 0; i < 18; i++) {
            double x = 6 + i * 14.2 + (hash_noise(i, row, seed) % 7) - 3 + row * 7;
            double tall = 18 + hash_noise(i, row + 4, seed) % 8;
            rgb shirt = shirts[hash_noise(i, row + 8, seed) % 8];
            rgb face = skins[hash_noise(i, row + 12, seed) % 4];
            fill_rounded_box(c, x - 6.5, base - tall, x + 6.5, base, 4, shade(shirt, row == 0 ? 200 : 256));
            fill_disc(c, x, base - tall - 4, 5, shade(face, row == 0 ? 210 : 256));
            if (hash_noise(i, row + 16, seed) < 90)
                fill_polygon(c, {{x - 5.5, base - tall - 5}, {x, base - tall - 10}, {x + 5.5, base - tall - 5}},
                             shirts[hash_noise(i, row + 20, seed) % 8]);
            if (hash_noise(i, row + 24, seed) < 40) // an arm waving
                fill_line(c, {x + 5, base - tall + 3}, {x + 9, base - tall - 12}, 3.5, shirt);
        }
    }
    return c;
}

// --- Statues ---

// A straw bale, 4 x 1.5 x 2 ft, standing on the ground.
kit_model bale()
{
    kit_submesh s;
    s.shininess = 2;
    s.rgb[0] = s.rgb[1] = s.rgb[2] = 0.05;
    kit_box(s, kit_at({0, 0.75, 0}), {2, 0.75, 1}, {0.01, 0.01, 0.99, 0.99});
    kit_model m;
    m.submeshes = {s};
    return m;
}

// A tuff block: a hollow plastic block 3 x 2 x 1.5 ft marking a corner.
kit_model tuff()
{
    kit_submesh s;
    s.shininess = 40;
    s.rgb[0] = s.rgb[1] = s.rgb[2] = 0.35;
    kit_box(s, kit_at({0, 1, 0}), {1.5, 1, 0.75}, {0.01, 0.01, 0.99, 0.99});
    kit_model m;
    m.submeshes = {s};
    return m;
}

// A banner 12 ft wide and 3 ft high on two posts, its face towards +z.
kit_model banner()
{
    kit_submesh cloth, posts;
    cloth.shininess = 8;
    cloth.rgb[0] = cloth.rgb[1] = cloth.rgb[2] = 0.1;
    kit_box(cloth, kit_at({0, 3.5, 0}), {6, 1.5, 0.04}, {0.005, 0.01, 0.995, 0.74});
    posts.shininess = 30;
    posts.rgb[0] = posts.rgb[1] = posts.rgb[2] = 0.4;
    for (double x : {-6.1, 6.1})
        kit_box(posts, kit_at({x, 2.5, 0}), {0.12, 2.5, 0.12}, {0.01, 0.76, 0.2, 0.99});
    kit_model m;
    m.submeshes = {cloth, posts};
    return m;
}

// A concrete wall section, 10 ft long, 3 ft high: a wide foot and a narrower top.
kit_model wall()
{
    kit_submesh s;
    s.shininess = 6;
    s.rgb[0] = s.rgb[1] = s.rgb[2] = 0.08;
    kit_box(s, kit_at({0, 0.5, 0}), {5, 0.5, 1}, {0.01, 0.51, 0.99, 0.99});
    kit_box(s, kit_at({0, 2, 0}), {5, 1, 0.6}, {0.01, 0.01, 0.99, 0.49});
    kit_model m;
    m.submeshes = {s};
    return m;
}

canvas straw()
{
    canvas c(128, 128, false);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            int streak = value_noise(x / 6, y * 3, 2, 71) - 128;
            int grain = hash_noise(x, y, 73) / 4 - 32;
            rgb colour = shade({214, 180, 96}, 230 + streak / 3 + grain);
            if ((y > 30 && y < 35) || (y > 92 && y < 97)) // the twine
                colour = {150, 120, 70};
            c.set(x, y, colour);
        }
    return c;
}

canvas plastic(rgb base)
{
    canvas c(64, 64, false);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int scuff = hash_noise(x, y, 81) < 6 ? -50 : 0;
            int ribs = (y % 16 < 2) ? -30 : 0;
            c.set(x, y, shade(base, 240 + (value_noise(x, y, 8, 83) - 128) / 8 + scuff + ribs));
        }
    return c;
}

// The banner's cloth (the top three quarters): bold stripes between
// chequered borders; the posts' steel below.
canvas banner_picture()
{
    canvas c(256, 64, false);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 256; x++) {
            rgb colour;
            if (y >= 48) {
                colour = shade({150, 150, 156}, 230 + hash_noise(x, y, 91) / 8);
            } else if (y < 6 || y >= 42) {
                colour = ((x / 6) + (y / 3)) % 2 ? rgb{20, 20, 20} : rgb{240, 240, 240};
            } else {
                int band = (x + y * 2) / 32 % 3;
                colour = band == 0 ? rgb{200, 30, 30} : band == 1 ? rgb{245, 205, 20} : rgb{30, 60, 170};
                if (x > 96 && x < 160 && y > 12 && y < 36)
                    colour = {245, 245, 240}; // the plain panel in the middle
            }
            c.set(x, y, colour);
        }
    return c;
}

// Concrete: grey with pores and stains, the top part lighter than the foot.
canvas concrete()
{
    canvas c(128, 128, false);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            int light = 230 + (value_noise(x, y, 16, 95) - 128) / 6 + (hash_noise(x, y, 97) < 12 ? -40 : 0);
            if (y >= 64)
                light -= 24;
            if (x % 64 < 2) // the join between sections
                light -= 60;
            c.set(x, y, shade({176, 174, 168}, light));
        }
    return c;
}

struct ball {
    double x, y, z, radius;
};

// Collision spheres of a statue: the shape file's lines, with the friction,
// spring and damping of a solid object.
bool write_balls(const char* path, const std::vector<ball>& balls)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fprintf(f, "%d\n", int(balls.size())) > 0;
    for (const ball& b : balls)
        ok = ok && fprintf(f, "%f %f %f %f 0.600000 2500.000000 250.000000\n", b.x, b.y, b.z, b.radius) > 0;
    return (fclose(f) == 0) && ok;
}

std::vector<ball> row_of(double x0, double x1, double y, double radius, int count)
{
    std::vector<ball> out;
    for (int i = 0; i < count; i++)
        out.push_back({x0 + (x1 - x0) * i / (count - 1), y, 0, radius});
    return out;
}

} // namespace

void stock_add_track_object_items(std::vector<stock_item>& items)
{
    auto picture = [&](const std::string& name, canvas (*make)(int), int arg) {
        items.push_back({name, [make, arg](const char* path) { return stock_write_canvas(path, make(arg)); },
                         "objects.saf", false, false});
    };
    for (int f = 0; f < 5; f++)
        picture("sprites/flagger-start-" + std::to_string(f + 1) + ".png", start_marshal, f);
    for (int f = 0; f < 4; f++)
        picture("sprites/flagger-finish-" + std::to_string(f + 1) + ".png", finish_marshal, f);
    picture("sprites/flagger-course.png", [](int) { return course_marshal(false); }, 0);
    picture("sprites/flagger-course-warning.png", [](int) { return course_marshal(true); }, 0);
    picture("sprites/tree-conifer.png", conifer, 11);
    picture("sprites/tree-conifer-2.png", conifer, 23);
    picture("sprites/tree-broadleaf.png", broadleaf, 37);
    picture("sprites/crowd.png", crowd, 41);
    picture("sprites/crowd-2.png", crowd, 43);
    for (const char* name : {"sprites/tree-conifer.png", "sprites/tree-conifer-2.png", "sprites/tree-broadleaf.png",
                             "sprites/crowd.png", "sprites/crowd-2.png"})
        items.push_back({std::string(name) + ".info", [](const char* path) { return stock_make_info(path, "[mip_max_alpha]"); },
                         "objects.saf", false, false});

    struct statue_item {
        const char* name;
        kit_model (*model)();
        canvas (*picture)();
        std::vector<ball> balls;
    };
    static const statue_item statues[] = {
        {"objects/bale", bale, straw, row_of(-1.4, 1.4, 0.75, 0.8, 3)},
        {"objects/tuff", tuff, [] { return plastic({40, 90, 200}); }, row_of(-1, 1, 1, 0.85, 3)},
        {"objects/banner", banner, banner_picture, {{-6.1, 1, 0, 0.3}, {6.1, 1, 0, 0.3}}},
        {"objects/wall", wall, concrete, row_of(-4.2, 4.2, 1.2, 1.2, 5)},
    };
    for (const statue_item& s : statues) {
        const statue_item* p = &s;
        std::string base = s.name;
        items.push_back({base + ".jm", [p](const char* path) { return kit_write_jm(path, p->model()); }, "objects.saf",
                         false, false});
        items.push_back({base + ".png", [p](const char* path) { return stock_write_canvas(path, p->picture()); },
                         "objects.saf", false, false});
        items.push_back({base + ".shp", [p](const char* path) { return write_balls(path, p->balls); }, nullptr, false,
                         false});
    }
}
