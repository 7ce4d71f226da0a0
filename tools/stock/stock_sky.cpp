// The stock skies: every face of a track's sky box and its environment map
// painted from one function of the direction: a gradient from the zenith to
// a hazy horizon, a glow round the track's sun, soft clouds on a plane high
// above, and a ring of distant hills standing on the horizon. Only + - * /
// and sqrt are used, so that the pictures are the same wherever they are made.
#include "stock/stock_sky.h"

#include <cmath>

#include "render/sky.h"
#include "stock/canvas.h"
#include "stock/stock_skins.h"

namespace {

constexpr int env_side = 256;

using colour = stock_sky_look::shade;
colour lerp(colour a, colour b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
double smooth(double t) { return t * t * (3 - 2 * t); }

// Smooth noise of the plane, 0..1: hashed lattice values blended with a
// smoothstep. Cells of 1 unit.
double lattice(int x, int y, int seed) { return hash_noise(x, y, seed) / 255.0; }
double value_noise(double x, double y, int seed)
{
    double fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    double tx = smooth(x - fx), ty = smooth(y - fy);
    double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty;
}
double fbm(double x, double y, int octaves, int seed)
{
    double sum = 0, weight = 0.5, total = 0;
    for (int o = 0; o < octaves; o++) {
        sum += value_noise(x, y, seed + o * 13) * weight;
        total += weight;
        x = x * 2.03 + 17.1;
        y = y * 2.03 - 5.3;
        weight *= 0.5;
    }
    return sum / total;
}

double power_of_two(double v, int doublings)
{
    for (int i = 0; i < doublings; i++)
        v *= v;
    return v;
}

// The height of the hills' skyline (as the y of a unit direction) towards
// the horizontal direction (x, z), itself a unit vector: noise round a circle.
double skyline(const stock_sky_look& look, double x, double z)
{
    double broad = fbm(x * 2.2 + 40, z * 2.2 + 40, 3, look.seed + 101);
    double fine = fbm(x * 9 + 80, z * 9 + 80, 3, look.seed + 131);
    return look.hill_height * (0.25 + 0.9 * broad * broad + 0.12 * fine);
}

colour sky_colour(const stock_sky_look& look, const double dir[3])
{
    double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    double d[3] = {dir[0] / length, dir[1] / length, dir[2] / length};
    double up = d[1];
    double flat = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    double hx = flat > 1e-9 ? d[0] / flat : 1, hz = flat > 1e-9 ? d[2] / flat : 0;

    // Deep blue overhead, paler and warmer down to the haze at the horizon.
    double height = clamp01(up);
    colour c = lerp(look.horizon, look.zenith, 1 - (1 - height) * (1 - height) * (1 - height));
    // The sun: a soft halo, a brighter glow and the disc itself.
    double toward = d[0] * look.sun[0] + d[1] * look.sun[1] + d[2] * look.sun[2];
    double lit = clamp01(toward);
    double halo = power_of_two(lit, 3) * 0.35, glow = power_of_two(lit, 7) * 0.6, disc = power_of_two(lit, 11);
    double warm = halo + glow;
    c = {c.r + look.sun_colour.r * warm, c.g + look.sun_colour.g * warm, c.b + look.sun_colour.b * warm};
    c = lerp(c, {1, 1, 0.96}, clamp01(disc * 3));

    // Clouds on a plane high above: thin near the horizon, where they crowd.
    if (up > 0.02) {
        double px = d[0] / up * 1.6, pz = d[2] / up * 1.6;
        double n = fbm(px + 3.7, pz - 8.1, 5, look.seed + 7);
        double cover = clamp01((n - (1 - look.cloud_cover)) * 3.2);
        cover *= clamp01((up - 0.02) * 6);
        double shade = 0.82 + 0.18 * fbm(px * 2 + 1, pz * 2 + 9, 3, look.seed + 29) + 0.25 * power_of_two(lit, 4);
        colour cloud = {look.cloud.r * shade, look.cloud.g * shade, look.cloud.b * shade};
        c = lerp(c, cloud, cover * 0.85);
    }

    // The distant hills, bluish with the haze between, darker at their feet.
    double top = skyline(look, hx, hz);
    if (up < top) {
        double below = clamp01((top - up) / (top + 0.08));
        double texture = fbm(hx * 40 + 5, (up + 1) * 60, 3, look.seed + 211);
        colour hill = lerp(look.hills_far, look.hills_near, clamp01(below * 1.6));
        hill = {hill.r * (0.9 + 0.2 * texture), hill.g * (0.9 + 0.2 * texture), hill.b * (0.9 + 0.2 * texture)};
        // A soft edge of one pixel's width or so.
        double edge = clamp01((top - up) * 300);
        c = lerp(c, hill, edge);
    }
    if (up < 0)
        c = lerp(c, look.ground, clamp01(-up * 4));
    return {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
}

rgb to_rgb(colour c) { return {int(c.r * 255 + 0.5), int(c.g * 255 + 0.5), int(c.b * 255 + 0.5)}; }

} // namespace

bool stock_write_sky_face(const char* path, const stock_sky_look& look, int face, int side)
{
    canvas c(side, side, false);
    // Texture coordinates run from the inset to 1 - inset across the face:
    // each texel centre's direction is found where the drawn face puts it.
    const double span = 1 - 2 * double(sky_inset);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            double s = ((x + 0.5) / side - sky_inset) / span, t = ((y + 0.5) / side - sky_inset) / span;
            float dir[3];
            sky_face_direction(face, float(s), float(t), dir);
            const double d[3] = {dir[0], dir[1], dir[2]};
            c.set(x, y, to_rgb(sky_colour(look, d)));
        }
    return stock_write_canvas(path, c);
}

bool stock_write_sky_environment(const char* path, const stock_sky_look& look)
{
    // A polar picture: the middle looks straight up, the rim straight down,
    // the angle from the zenith growing with the distance from the middle
    // (2 pi per picture width). The reflecting parts look it up by the
    // reflected direction's x and z.
    canvas c(env_side, env_side, false);
    constexpr double two_pi = 6.283185307179586;
    for (int y = 0; y < env_side; y++)
        for (int x = 0; x < env_side; x++) {
            double qx = (x + 0.5) / env_side - 0.5, qz = (y + 0.5) / env_side - 0.5;
            double r = std::sqrt(qx * qx + qz * qz);
            double angle = r * two_pi;
            // cos and sin of the angle from its series: the picture needs no
            // more than a few parts in a thousand.
            double a2 = angle * angle;
            double cosine = 1 - a2 / 2 * (1 - a2 / 12 * (1 - a2 / 30 * (1 - a2 / 56 * (1 - a2 / 90 * (1 - a2 / 132)))));
            double sine = angle * (1 - a2 / 6 * (1 - a2 / 20 * (1 - a2 / 42 * (1 - a2 / 72 * (1 - a2 / 110)))));
            double d[3] = {r > 1e-9 ? qx / r * sine : 0, cosine, r > 1e-9 ? qz / r * sine : 0};
            c.set(x, y, to_rgb(sky_colour(look, d)));
        }
    return stock_write_canvas(path, c);
}
