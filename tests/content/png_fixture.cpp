/*
 * Builds a complete PNG file in memory from a png_fixture. Each row becomes a filter-0 scanline
 * with samples packed at the fixture's bit depth; for interlaced images, each Adam7 pass
 * contributes its own rows. The joined scanlines are deflated by zlib at level 9 and wrapped in
 * length-prefixed, CRC-checked chunks. The chunks come in a fixed order: IHDR, any tEXt, PLTE,
 * tRNS, one IDAT, IEND. samples is indexed as width * height * channels values, with channels
 * taken from the colour type.
 */
#include "content/png_fixture.h"

#include <zlib.h>

namespace {

int channels_of(int colour_type)
{
    // Types 2, 4 and 6 give 3, 2 and 4 samples per pixel; grey (0), palette (3) and any other
    // value give 1.
    switch (colour_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// Appends v big-endian, so 0x01020304 becomes the bytes 01 02 03 04.
void put32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(v >> shift);
}

void chunk(std::string& out, const char* type, const std::string& data)
{
    put32(out, uint32_t(data.size()));
    // The CRC covers the type and data but not the length, so type and data are joined first and
    // checksummed together.
    std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// One scanline (filter 0) of the pixels x0, x0 + dx, ... of row y.
void scanline(const png_fixture& p, uint32_t y, uint32_t x0, uint32_t dx, std::string& out)
{
    int channels = channels_of(p.colour_type);
    // Every scanline opens with its filter-type byte; 0 stores the bytes unfiltered.
    out += char(0);
    uint32_t bits = 0, held = 0;
    for (uint32_t x = x0; x < p.width; x += dx) {
        for (int c = 0; c < channels; c++) {
            // Samples always come from the full-resolution row, so a pass takes every dx-th pixel
            // from x0 on.
            uint16_t v = p.samples[(size_t(y) * p.width + x) * size_t(channels) + size_t(c)];
            if (p.bit_depth == 16) {
                out += char(v >> 8);
                out += char(v);
            } else if (p.bit_depth == 8) {
                out += char(v);
            } else {
                // Depths below 8 pack the first sample into the high bits; at depth 2, four
                // samples fill a byte before it is emitted.
                held = held << p.bit_depth | v;
                bits += uint32_t(p.bit_depth);
                if (bits == 8) {
                    out += char(held);
                    bits = held = 0;
                }
            }
        }
    }
    // A partial last byte is padded on the right: three 2-bit samples fill 6 bits and are shifted
    // left by 2.
    if (bits)
        out += char(held << (8 - bits));
}

} // namespace

std::string png_fixture_bytes(const png_fixture& p)
{
    std::string raw;
    if (p.interlaced) {
        // Each pass is {first column, first row, column step, row step}; the first takes pixels 0,
        // 8, 16... of rows 0, 8, 16...
        const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& pass : passes) {
            if (pass[0] >= p.width || pass[1] >= p.height)
                continue; // an empty pass has no scanlines
            for (uint32_t y = pass[1]; y < p.height; y += pass[3])
                scanline(p, y, pass[0], pass[2], raw);
        }
    } else {
        for (uint32_t y = 0; y < p.height; y++)
            scanline(p, y, 0, 1, raw);
    }
    // compressBound gives the worst-case size; compress2 lowers size to the real length, which
    // resize then keeps.
    uLongf size = compressBound(uLong(raw.size()));
    std::string deflated(size, '\0');
    compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 9);
    deflated.resize(size);

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, p.width);
    put32(header, p.height);
    header += char(p.bit_depth);
    header += char(p.colour_type);
    // The compression and filter method bytes are both 0.
    header += std::string(2, '\0');
    header += char(p.interlaced ? 1 : 0);
    chunk(out, "IHDR", header);
    // A tEXt payload is the keyword, one NUL separator, then the text.
    for (const auto& [key, text] : p.texts)
        chunk(out, "tEXt", key + std::string(1, '\0') + text);
    if (!p.palette.empty())
        chunk(out, "PLTE", std::string(p.palette.begin(), p.palette.end()));
    if (!p.trns.empty())
        chunk(out, "tRNS", std::string(p.trns.begin(), p.trns.end()));
    chunk(out, "IDAT", deflated);
    // IEND carries no data, so its chunk is a zero length, the type and the CRC.
    chunk(out, "IEND", "");
    return out;
}
