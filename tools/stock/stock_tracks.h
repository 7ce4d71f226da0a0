// The stock tracks' ground: heights laid out by code that describes each
// track's shape, and the surfaces painted on it. Only + - * / and sqrt are
// used, which IEEE arithmetic rounds the same on every machine, so the bytes
// (and the tracks' fingerprints) agree wherever the content is made.
#pragma once

#include <cstdint>

#include "util/table.h"

struct stock_ground {
    int size_shift;        // samples per side 2^(size_shift+1) + 1
    float spacing;         // feet
    float min_height, max_height; // the header's range
    table<float> heights;  // samples row by row
    table<uint8_t> tiles;  // 2^size_shift squared surface numbers
};

void stock_ground_free(stock_ground& g);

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
