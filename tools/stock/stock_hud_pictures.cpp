// The HUD's pictures: the tachometer dial, the gear atlas, the pit board and
// the title picture.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "stock/glyphs.h"
#include "stock/shapes.h"
#include "stock/stock_internal.h"
#include "stock/stock_skins.h"

namespace {

constexpr double dial_sweep = 135;   // degrees either side of straight up
constexpr int dial_top_rpm = 16000;
constexpr int dial_red_rpm = 13000;

double rpm_degrees(int rpm) { return (double(rpm) / dial_top_rpm * 2 - 1) * dial_sweep; }


// Text centred on (x, y): half its width left, half its ink's height up.
bool centred_text(canvas& c, const char* text, const glyph_style& style, double x, double y, rgb colour,
                  int alpha = 255)
{
    int width, ascent, descent;
    return glyph_measure(text, style, width, ascent, descent) &&
           glyph_paint(c, text, style, int(x - width / 2.0 + 0.5), int(y + (ascent - descent) / 2.0 + 0.5), colour,
                       alpha);
}

} // namespace

// A dark dial with a bright rim: ticks every 500 rpm, figures every 1000
// (in thousands), the red zone from 13,000, the middle left clear for the
// gear atlas.
bool stock_make_tach(const char* path)
{
    constexpr int side = 256;
    canvas c(side, side, true);
    point2 o = {side / 2.0, side / 2.0};
    double r = side / 2.0 - 2;
    fill_disc(c, o.x, o.y, r, {24, 26, 30}, 255);
    fill_ring(c, o.x, o.y, r - 7, r, {150, 156, 166}, 255);
    fill_ring(c, o.x, o.y, r - 9, r - 7, {60, 64, 72}, 255);
    // A soft darker centre.
    fill_disc(c, o.x, o.y, r * 0.42, {12, 13, 16}, 200);
    // The red zone: a band inside the ticks.
    for (int rpm = dial_red_rpm; rpm < dial_top_rpm; rpm += 50) {
        point2 a = on_dial(o, r * 0.80, rpm_degrees(rpm)), b = on_dial(o, r * 0.80, rpm_degrees(rpm + 50));
        fill_line(c, a, b, r * 0.09, {210, 30, 24}, 255);
    }
    for (int rpm = 0; rpm <= dial_top_rpm; rpm += 500) {
        bool major = rpm % 1000 == 0;
        double degrees = rpm_degrees(rpm);
        rgb colour = rpm >= dial_red_rpm ? rgb{255, 90, 80} : rgb{236, 238, 242};
        fill_line(c, on_dial(o, r * (major ? 0.70 : 0.76), degrees), on_dial(o, r * 0.87, degrees),
                  major ? 4.0 : 2.0, colour);
        if (major) {
            char figure[8];
            snprintf(figure, sizeof figure, "%d", rpm / 1000);
            glyph_style style;
            style.pixel_size = 21;
            point2 at = on_dial(o, r * 0.55, degrees);
            if (!centred_text(c, figure, style, at.x, at.y, colour))
                return false;
        }
    }
    glyph_style small;
    small.pixel_size = 13;
    if (!centred_text(c, "RPM x1000", small, o.x, o.y + r * 0.62, {170, 176, 186}))
        return false;
    return stock_write_canvas(path, c);
}

// Gears 1 to 6 in a 3 x 3 atlas, left to right and top to bottom: a bright
// figure on a dark disc with an amber ring. The last row stays empty.
bool stock_make_shifter(const char* path)
{
    constexpr int side = 512;
    constexpr double cell = side / 3.0;
    canvas c(side, side, true);
    for (int gear = 0; gear < 6; gear++) {
        double cx = (gear % 3) * cell + cell / 2.0, cy = (gear / 3) * cell + cell / 2.0;
        fill_disc(c, cx, cy, cell * 0.46, {14, 15, 18}, 235);
        fill_ring(c, cx, cy, cell * 0.40, cell * 0.46, {255, 176, 32}, 255);
        char figure[2] = {char('1' + gear), 0};
        glyph_style style;
        style.pixel_size = 108;
        if (!centred_text(c, figure, style, cx + 3, cy + 3, {0, 0, 0}, 160) ||
            !centred_text(c, figure, style, cx, cy, {250, 250, 250}))
            return false;
    }
    return stock_write_canvas(path, c);
}

// A pit board held on a pole: a white board with a black rim, a chequered
// corner and a yellow strip where the rider's number goes. The lap board
// shows rows 0.1875 to 0.875 of it.
bool stock_make_pitboard(const char* path)
{
    constexpr int side = 512;
    canvas c(side, side, true);
    auto px = [](double f) { return f * side; };
    // The pole the board is held up on, behind it.
    fill_rounded_box(c, px(0.090), px(0.190), px(0.135), px(0.875), 6, {70, 70, 74});
    fill_rounded_box(c, px(0.100), px(0.190), px(0.114), px(0.875), 3, {120, 120, 126});
    // The board: a black rim around white.
    fill_rounded_box(c, px(0.115), px(0.205), px(0.975), px(0.795), 18, {16, 16, 18});
    fill_rounded_box(c, px(0.135), px(0.225), px(0.955), px(0.775), 12, {244, 244, 238});
    // The number's strip.
    fill_rounded_box(c, px(0.345), px(0.240), px(0.935), px(0.335), 8, {255, 206, 0});
    // A chequered corner beside the number and the lap.
    constexpr int squares = 4;
    double x0 = px(0.160), y0 = px(0.245), size = px(0.040);
    for (int j = 0; j < squares; j++)
        for (int i = 0; i < squares; i++)
            if ((i + j) % 2 == 0)
                fill_rounded_box(c, x0 + i * size, y0 + j * size, x0 + (i + 1) * size, y0 + (j + 1) * size, 0,
                                 {16, 16, 18});
    // Rule lines between the lap, the gap and the lap times.
    for (double t : {0.463, 0.551})
        fill_line(c, {px(0.16), px(t)}, {px(0.93), px(t)}, 2, {200, 200, 196});
    return stock_write_canvas(path, c);
}

namespace {

// A point of the rider's silhouette, in a frame 1 unit = 1 pixel facing
// right, turned nose-up by the jump's pitch and placed.
struct pose {
    point2 at;
    double cos_a, sin_a;
    point2 operator()(double x, double y) const { return {at.x + x * cos_a + y * sin_a, at.y - x * sin_a + y * cos_a}; }
};

void silhouette_polygon(canvas& c, const pose& p, std::initializer_list<point2> local, rgb colour)
{
    std::vector<point2> corners;
    for (const point2& q : local)
        corners.push_back(p(q.x, q.y));
    fill_polygon(c, corners, colour);
}

void silhouette_line(canvas& c, const pose& p, point2 a, point2 b, double width, rgb colour)
{
    fill_line(c, p(a.x, a.y), p(b.x, b.y), width, colour);
}

void wheel(canvas& c, const pose& p, double x, rgb colour)
{
    point2 centre = p(x, 0);
    fill_ring(c, centre.x, centre.y, 23, 35, colour);
    for (int k = 0; k < 18; k++) { // knobs
        point2 a = on_dial(centre, 34, k * 20.0), b = on_dial(centre, 37.5, k * 20.0 + 4);
        fill_line(c, a, b, 4, colour);
    }
    fill_disc(c, centre.x, centre.y, 7, colour);
    for (int k = 0; k < 12; k++)
        fill_line(c, on_dial(centre, 6, k * 30.0), on_dial(centre, 24, k * 30.0 + 14), 1.2, colour);
}

// A rider over the handlebars of a bike in the air, as a black cut-out.
void rider_silhouette(canvas& c, const pose& p, rgb ink)
{
    wheel(c, p, -70, ink);
    wheel(c, p, 72, ink);
    silhouette_line(c, p, {-70, 0}, {-8, -20}, 8, ink);              // swingarm
    silhouette_line(c, p, {72, 0}, {40, -60}, 9, ink);               // fork
    silhouette_line(c, p, {34, -66}, {50, -64}, 5, ink);             // handlebar
    silhouette_polygon(c, p, {{-10, -16}, {22, -8}, {40, -30}, {36, -50}, {-4, -48}, {-30, -44}, {-34, -30}}, ink);
    silhouette_polygon(c, p, {{-64, -50}, {-30, -58}, {30, -62}, {44, -58}, {36, -46}, {-20, -44}, {-60, -44}},
                       ink);                                          // seat and tank
    silhouette_polygon(c, p, {{-64, -50}, {-112, -60}, {-108, -54}, {-60, -44}}, ink); // rear fender
    silhouette_polygon(c, p, {{-62, -46}, {-28, -44}, {-36, -28}, {-66, -36}}, ink);    // side plate
    silhouette_polygon(c, p, {{56, -36}, {100, -30}, {98, -26}, {60, -30}}, ink);       // front fender
    silhouette_polygon(c, p, {{8, -32}, {30, -14}, {28, -6}, {0, -20}}, ink);           // radiator shroud
    silhouette_line(c, p, {-26, -30}, {-84, -40}, 8, ink);                               // silencer
    // The rider, standing on the pegs, leaning over the bars.
    silhouette_line(c, p, {-12, -22}, {14, -58}, 15, ink);   // shin
    silhouette_line(c, p, {14, -58}, {-16, -86}, 19, ink);   // thigh
    silhouette_line(c, p, {-20, -24}, {0, -22}, 10, ink);    // boot
    silhouette_polygon(c, p, {{-30, -92}, {-8, -80}, {24, -110}, {14, -126}, {-2, -122}}, ink); // torso
    silhouette_line(c, p, {14, -116}, {34, -98}, 12, ink);   // upper arm
    silhouette_line(c, p, {34, -98}, {44, -68}, 10, ink);    // forearm
    point2 head = p(24, -136);
    fill_disc(c, head.x, head.y, 15, ink);
    silhouette_polygon(c, p, {{26, -148}, {50, -142}, {38, -134}}, ink); // helmet peak
    silhouette_polygon(c, p, {{32, -132}, {44, -124}, {30, -120}}, ink); // chin guard
}

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

rgb lerp(rgb a, rgb b, double t)
{
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return {int(a.r + (b.r - a.r) * t + 0.5), int(a.g + (b.g - a.g) * t + 0.5), int(a.b + (b.b - a.b) * t + 0.5)};
}

// The skyline of a range of hills at column x: a sum of smooth noise.
double hill_line(int x, double base, double height, int cell, int seed)
{
    return base - height * (value_noise(x + 4096, 17, cell, seed) * 0.65 + value_noise(x + 4096, 23, cell / 3, seed + 1) * 0.35) / 255;
}

// The game's name: a slanted bold word with a dark rim and a warm fill
// that lightens towards the top.
bool title_word(canvas& c, const char* word, int size, double centre_x, int baseline)
{
    glyph_style style;
    style.pixel_size = size;
    style.shear = 0.22;
    int width, ascent, descent;
    if (!glyph_measure(word, style, width, ascent, descent))
        return false;
    int x = int(centre_x - width / 2.0);
    std::vector<uint8_t> plane(size_t(c.width) * size_t(c.height), 0);
    if (!glyph_coverage(plane, c.width, c.height, word, style, x, baseline))
        return false;
    auto at = [&](int px, int py) -> int {
        return px < 0 || py < 0 || px >= c.width || py >= c.height ? 0 : plane[size_t(py) * size_t(c.width) + size_t(px)];
    };
    constexpr int rim = 5, drop = 7;
    for (int y = 0; y < c.height; y++)
        for (int px = 0; px < c.width; px++) {
            int shadow = at(px - drop, y - drop), outline = 0;
            for (int dy = -rim; dy <= rim; dy++)
                for (int dx = -rim; dx <= rim; dx++)
                    if (dx * dx + dy * dy <= rim * rim + 1)
                        outline = outline > at(px + dx, y + dy) ? outline : at(px + dx, y + dy);
            blend_over(c, px, y, {0, 0, 0}, shadow * 150 / 255);
            blend_over(c, px, y, {22, 10, 12}, outline);
            int fill = at(px, y);
            if (fill) {
                double t = double(baseline - y) / ascent;
                rgb colour = lerp({255, 112, 24}, {255, 236, 150}, t);
                blend_over(c, px, y, colour, fill);
            }
        }
    return true;
}

} // namespace

// Dusk over the hills: a rider jumps across the setting sun, the name below.
// The middle two thirds hold everything that matters, since a 4:3 screen
// shows the picture's full height and cuts its sides.
bool stock_make_title(const char* path)
{
    constexpr int width = 1024, height = 512;
    canvas c(width, height, false);
    const rgb zenith = {12, 18, 46}, dusk = {92, 56, 112}, horizon = {250, 146, 62};
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            double t = double(y) / 340;
            rgb sky = t < 0.55 ? lerp(zenith, dusk, t / 0.55) : lerp(dusk, horizon, (t - 0.55) / 0.45);
            c.set(x, y, sky);
        }
    // The sun's glow, then the sun.
    const point2 sun = {652, 300};
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            double dx = (x - sun.x) / 1.6, dy = y - sun.y, d2 = dx * dx + dy * dy;
            int glow = clamp255(int(150 * 90.0 * 90.0 / (90.0 * 90.0 + d2)));
            blend_over(c, x, y, {255, 206, 120}, glow);
        }
    fill_disc(c, sun.x, sun.y, 62, {255, 232, 168});
    fill_disc(c, sun.x, sun.y, 56, {255, 244, 200});
    // Thin clouds lit from below.
    const double clouds[][4] = {{300, 150, 170, 9}, {520, 120, 120, 6}, {820, 180, 190, 10}, {160, 232, 140, 7}, {760, 246, 110, 5}};
    for (const auto& k : clouds)
        fill_shape(c, int(k[0] - k[2]), int(k[1] - 3 * k[3]), int(k[0] + k[2]), int(k[1] + 3 * k[3]), {255, 170, 150},
                   110, [&](double x, double y) {
                       double u = (x - k[0]) / k[2], v = (y - k[1]) / k[3];
                       return u * u + v * v <= 1;
                   });
    // Three ranges of hills, nearer ones darker.
    const struct {
        double base, height;
        int cell, seed;
        rgb colour;
    } ranges[] = {{350, 70, 160, 3, {134, 78, 104}}, {388, 60, 110, 7, {78, 42, 66}}, {430, 44, 80, 11, {34, 20, 30}}};
    for (const auto& r : ranges)
        for (int x = 0; x < width; x++) {
            double top = hill_line(x, r.base, r.height, r.cell, r.seed);
            for (int y = int(top); y < height; y++)
                blend_over(c, x, y, r.colour, y == int(top) ? int(255 * (1 - (top - int(top)))) : 255);
        }
    // The jump the rider took off from, and the ground in front.
    const rgb ground = {18, 11, 16};
    fill_polygon(c, {{250, 512}, {300, 470}, {400, 430}, {468, 396}, {476, 398}, {480, 512}}, ground);
    fill_polygon(c, {{0, 470}, {1024, 458}, {1024, 512}, {0, 512}}, ground);
    // Roost flung off the lip.
    for (int k = 0; k < 40; k++) {
        double x = 470 + hash_noise(k, 1, 5) * 0.45, y = 380 - hash_noise(k, 2, 5) * 0.35;
        fill_disc(c, x, y, 1 + hash_noise(k, 3, 5) / 110.0, {40, 26, 24}, 110 + hash_noise(k, 4, 5) / 3);
    }
    const double pitch = 0.24; // radians nose-up
    pose rider = {{628, 268}, 1 - pitch * pitch / 2, pitch - pitch * pitch * pitch / 6};
    rider_silhouette(c, rider, {8, 6, 10});
    if (!title_word(c, "KESSRUN", 112, 512, 452))
        return false;
    glyph_style tagline;
    tagline.pixel_size = 20;
    int w, a, d;
    const char* words = "O F F - R O A D   R A C I N G";
    if (!glyph_measure(words, tagline, w, a, d) || !glyph_paint(c, words, tagline, 512 - w / 2, 486, {236, 214, 196}))
        return false;
    return stock_write_canvas(path, c);
}
