/*
 * Writes the fixture track's files under root/tracks/g. Heights are ground_fixture_height sampled
 * at whole (col, row), quantised to 16 bits over 0 .. top and written low byte first after a text
 * header, so tests can compare against the exact function. The tile map gives each tile one of the
 * two surfaces in rectangular blocks, and the shadow picture darkens a diagonal band. The surface
 * and spot pictures are generated in memory and written as PNG.
 */
#include "ground_fixture.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "content/image.h"
#include "content/png_file.h"
#include "support/temp_folder.h"

namespace {

constexpr int side = 129, tiles = 64;
constexpr float top = 20; // the header's range is 0 .. top

// A picture with a pattern in it, so that a shifted copy shows: `colour`
// with a darker diagonal and a light spot.
bool surface_picture(const std::string& path, int r, int g, int b)
{
    std::vector<uint8_t> rgb(64 * 64 * 3);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            uint8_t* p = &rgb[size_t(y * 64 + x) * 3];
            // Three of every 16 diagonals are darkened, and the spot is a disc of radius 6 around
            // (20, 40).
            bool line = (x + y) % 16 < 3, spot = (x - 20) * (x - 20) + (y - 40) * (y - 40) < 36;
            // f is a factor over 256: 140 darkens to about 55%, while 330 brightens and is
            // clamped, e.g. red 200 · 330 / 256 = 257 becomes 255.
            int f = line ? 140 : spot ? 330 : 256;
            p[0] = uint8_t(std::min(255, r * f / 256));
            p[1] = uint8_t(std::min(255, g * f / 256));
            p[2] = uint8_t(std::min(255, b * f / 256));
        }
    // Rows bottom-up for the RGB writer.
    std::vector<uint8_t> flipped(rgb.size());
    // Each row is 192 bytes (64 × 3), and row y goes to row 63 − y.
    for (int y = 0; y < 64; y++)
        std::copy(&rgb[size_t(y) * 192], &rgb[size_t(y) * 192] + 192, &flipped[size_t(63 - y) * 192]);
    return png_write_rgb(path.c_str(), flipped.data(), 64, 64);
}

// A round yellow spot with a soft rim; its maps the same shape.
bool spot_picture(const std::string& path, int r, int g, int b)
{
    std::vector<uint8_t> rgba(32 * 32 * 4);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            uint8_t* p = &rgba[size_t(y * 32 + x) * 4];
            // The squared distance from the centre (15.5, 15.5), doubled to stay in integers:
            // alpha 255 within radius 12, 128 out to radius 15, clear beyond.
            int d2 = (2 * x - 31) * (2 * x - 31) + (2 * y - 31) * (2 * y - 31);
            p[0] = uint8_t(r);
            p[1] = uint8_t(g);
            p[2] = uint8_t(b);
            p[3] = uint8_t(d2 < 24 * 24 ? 255 : d2 < 30 * 30 ? 128 : 0);
        }
    return png_write_rgba(path.c_str(), rgba.data(), 32, 32);
}

} // namespace

float ground_fixture_height(float x, float z)
{
    // mound is 1 at (80, 60) and falls to 0 at radius 30, so the height peaks at 14 there. Across
    // the grid it stays under 2 + 0.05·128 + 8 = 16.4, inside the header's range.
    float mound = 1 - ((x - 80) * (x - 80) + (z - 60) * (z - 60)) / 900;
    return 2 + 0.05f * x + 8 * (mound > 0 ? mound : 0);
}

void write_ground_fixture(const std::string& root)
{
    std::string dir = root + "/tracks/g/";
    std::string hf = "6 1 0 " + std::to_string(top) + "\n:";
    for (int row = 0; row < side; row++)
        for (int col = 0; col < side; col++) {
            // A height of 10 becomes 10/20 · 65535 + 0.5 → 32768.
            int s = int(ground_fixture_height(float(col), float(row)) / top * 65535 + 0.5f);
            // Low byte first, then the high byte.
            hf += char(s & 0xff);
            hf += char(s >> 8);
        }
    write_file_text(dir + "terrain.hf", hf);
    // Tile index 0 is red and 1 is blue, in the order added, and the tile map's bytes use these
    // indices.
    write_file_text(dir + "tileinfo", "name red\ntexture @tracks/g/red.png\naddtile\n"
                                      "name blue\ntexture @tracks/g/blue.png\naddtile\n");
    std::string map;
    for (int tz = 0; tz < tiles; tz++)
        for (int tx = 0; tx < tiles; tx++)
            map += char((tx / 5 + tz / 7) % 2);
    write_file_text(dir + "tilemap", map);
    std::string pgm = "P5\n129 129\n255\n";
    for (int row = 0; row < side; row++)
        for (int col = 0; col < side; col++)
            pgm += char(col + row > 150 && col + row < 170 ? 60 : 255);
    write_file_text(dir + "shadows.pgm", pgm);
    write_file_text(dir + "decals", "[20 20] 0 10 1 @tracks/g/spot.png\n"
                                    "[33 50] 0.7 12 0.5 @tracks/g/spot.png\n"
                                    "[64 64] 0 10 1 @tracks/g/spot.png\n"
                                    "[100 30] 2.0 8 2 @tracks/g/spot.png\n"
                                    "[50 100] -1.2 14 1 @tracks/g/spot.png\n"
                                    "[90 90] 0 6 1 @tracks/g/spot.png\n");
    (void)surface_picture(dir + "red.png", 200, 40, 30);
    (void)surface_picture(dir + "blue.png", 40, 60, 200);
    (void)spot_picture(dir + "spot.png", 250, 230, 20);
    (void)spot_picture(dir + "spot_tnorm.png", 200, 128, 230);
    (void)spot_picture(dir + "spot_tspec.png", 200, 60, 0);
}
