// The stock tracks' ground: heights laid out by code that describes each
// track's shape, and the surfaces painted on it. Only + - * / and sqrt are
// used, which IEEE arithmetic rounds the same on every machine, so the bytes
// (and the tracks' fingerprints) agree wherever the content is made.
#pragma once

#include <cstdint>
#include <vector>

#include "util/table.h"

struct stock_ground {
    int size_shift;        // samples per side 2^(size_shift+1) + 1
    float spacing;         // feet
    float min_height, max_height; // the header's range
    table<float> heights;  // samples row by row
    table<uint8_t> tiles;  // 2^size_shift squared surface numbers
};

void stock_ground_free(stock_ground& g);

// The suns of the stock tracks' lighting files (towards the sun). Copper
// Ridge in the late afternoon: some 30 degrees up, behind the riders on the
// start straight, so that the jumps and hills throw long shadows ahead. The
// harbour's stadium lights stand high over the south-east stands: short
// shadows below the walls and behind the jumps. The practice ground's is the
// default light, along (1, 1, 1).
constexpr double stock_ridge_sun[3] = {-0.55, 0.5, 0.62};
constexpr double stock_arena_sun[3] = {0.3, 1, 0.4};
constexpr double stock_practice_sun[3] = {0.5773502691896258, 0.5773502691896258, 0.5773502691896258};

// "Practice Ground": a wide flat area with a ramp, a bowl and a steep face.
[[nodiscard]] bool stock_practice_ground(stock_ground& g);

// A height as a 16-bit sample of the header's range, rounded and clamped.
uint16_t stock_sample(const stock_ground& g, size_t i);
// terrain.hf with the samples inline after ':'.
[[nodiscard]] bool stock_write_heights_inline(const stock_ground& g, const char* path);
// terrain.hf naming only the range: the heights come from terrain.png beside it.
[[nodiscard]] bool stock_write_heights_header(const stock_ground& g, const char* path);
// That terrain.png: the samples as a 16-bit grey picture.
[[nodiscard]] bool stock_write_heights_picture(const stock_ground& g, const char* path);
[[nodiscard]] bool stock_write_tilemap(const stock_ground& g, const char* path);
// A whole text file at a host path.
[[nodiscard]] bool stock_write_text(const char* path, const char* text);

// shadows.pgm: the light of every sample, 255 in full sun down to 0 in
// shadow, found by marching from the sample towards the sun (a unit vector
// pointing at it) and keeping the narrowest clearance of the ray over the
// ground; the edges of shadows are soft over a few degrees.
[[nodiscard]] bool stock_write_shadows(const stock_ground& g, const double sun[3], const char* path);

// One line of a track's decals file.
struct stock_decal {
    double x, z;       // centre, feet
    double angle;      // radians; a decal at a rider's angle has its picture's top ahead
    double size;       // the picture's height on the ground (along the angle), feet
    double aspect;     // its width across, as a multiple of size
    const char* texture;
};
[[nodiscard]] bool stock_write_decals(const char* path, const std::vector<stock_decal>& decals);
// The angle of a rider travelling along the unit (dx, dz): it faces -(sin a, cos a).
double stock_heading_angle(double dx, double dz);
// Patches scattered over a square of ground: `count` tries from the seed;
// pick() chooses the picture for a place and a roll of 0..255 (nullptr:
// none there). Sizes 20 to 60 ft, any angle.
void stock_scatter_patches(std::vector<stock_decal>& out, double x0, double z0, double x1, double z1, int count,
                           int seed, const char* (*pick)(double x, double z, int roll));
// The patches' pictures for dirt and for grass, by the roll.
const char* stock_dirt_patch(int roll);
const char* stock_grass_patch(int roll);
// The start's paint for riders at (x, z) facing the unit (dx, dz) with the
// decal angle `angle`: a line across in front of the gate and lane lines
// running ahead between every `lane` start positions.
void stock_start_paint(std::vector<stock_decal>& out, double x, double z, double dx, double dz, double angle,
                       int starts, double spacing, int lane);
