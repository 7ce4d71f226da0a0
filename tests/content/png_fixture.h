// PNG files written byte by byte, without libpng, so that the reader is
// tested against an encoder it does not share: every colour type and bit
// depth, palettes, transparency chunks, text chunks and Adam7 interlacing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct png_fixture {
    uint32_t width = 1, height = 1;
    int bit_depth = 8;   // 1, 2, 4, 8 or 16
    int colour_type = 2; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
    std::vector<uint16_t> samples; // width * height * channels, rows from the top; palette indices for type 3
    std::vector<uint8_t> palette;  // RGB triples
    std::vector<uint8_t> trns;     // the tRNS chunk's payload, empty for none
    std::vector<std::pair<std::string, std::string>> texts; // tEXt chunks: keyword, text
};

std::string png_fixture_bytes(const png_fixture& p);
