/*
 * Prints a track's ground as the game loads it: the height, unit normal and surface name at one
 * point, or a digit map of the whole terrain. run_ground parses the arguments and loads only the
 * terrain from the track folder, with game messages sent to standard error. It then prints one
 * form or the other and destroys the terrain. Values pass through printable so that the six
 * printed decimals never show a negative zero.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/file_index.h"
#include "kstool/kstool.h"
#include "platform/messages.h"
#include "terrain/terrain_load.h"

namespace {

// The largest N that --grid accepts.
constexpr long grid_limit = 1000;

void show_on_stderr(const char* text)
{
    kstool_progress_end();
    size_t n = strlen(text);
    fprintf(stderr, "kstool ground: %.*s\n", int(n > 0 && text[n - 1] == '\n' ? n - 1 : n), text);
}

// True only when the whole text is a finite number.
bool parse_number(const char* text, double& out)
{
    char* end;
    out = strtod(text, &end);
    return end != text && !*end && std::isfinite(out);
}

// Rounded to the six decimals printed, so that a value a hair below zero
// shows as 0.000000 rather than -0.000000.
double printable(float v) { return std::round(double(v) * 1e6) / 1e6 + 0.0; }

void print_point(const terrain& t, float x, float z)
{
    float n[3];
    terrain_normal(t, x, z, n);
    // The normal is divided by its own length, so the three printed components form a unit vector.
    float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const surface& s = t.surfaces[terrain_surface_at(t, x, z)];
    printf("%.6f %.6f %.6f %.6f %s\n", printable(terrain_height(t, x, z)), printable(n[0] / length),
           printable(n[1] / length), printable(n[2] / length), s.name);
}

// Digits 0 (lowest) to 9 (highest) of the heights at the middles of an
// n x n grid over the whole ground, z growing downwards.
void print_grid(const terrain& t, int n)
{
    // Samples the middle of each cell: with n = 4, column 0 lies at 0.125 of the extent and column
    // 3 at 0.875.
    auto height_at = [&](int row, int col) {
        return terrain_height(t, (float(col) + 0.5f) / float(n) * t.extent, (float(row) + 0.5f) / float(n) * t.extent);
    };
    // A first pass finds the lowest and highest heights; the second pass samples every cell again
    // to scale it.
    float low = height_at(0, 0), high = low;
    for (int row = 0; row < n; row++)
        for (int col = 0; col < n; col++) {
            low = fminf(low, height_at(row, col));
            high = fmaxf(high, height_at(row, col));
        }
    for (int row = 0; row < n; row++) {
        for (int col = 0; col < n; col++) {
            // Each height is scaled to 0 to 10 and the top is clamped to 9. With low 0 and high
            // 100, a height of 55 gives 5 and 100 gives 10, shown as 9. Flat ground prints all
            // zeros.
            int digit = high > low ? int((height_at(row, col) - low) / (high - low) * 10) : 0;
            putchar('0' + (digit > 9 ? 9 : digit));
        }
        putchar('\n');
    }
}

int run_ground(int argc, char** argv)
{
    const char* track = nullptr;
    const char* numbers[2] = {};
    int given = 0;
    long grid = 0;
    for (int i = 0; i < argc; i++) {
        // --grid takes the next argument as its value only when one follows; otherwise the word is
        // taken as an ordinary argument.
        if (strcmp(argv[i], "--grid") == 0 && i + 1 < argc) {
            char* end;
            grid = strtol(argv[++i], &end, 10);
            // The value must be all digits within 1 to grid_limit. An empty value leaves grid at 0
            // and fails here.
            if (*end || grid < 1 || grid > grid_limit)
                return kstool_fail(kstool_ground, "--grid takes a number from 1 to %ld", grid_limit);
        } else if (!track) {
            track = argv[i];
        } else if (given < 2) {
            numbers[given++] = argv[i];
        } else {
            return kstool_fail(kstool_ground, "too many arguments");
        }
    }
    double x = 0, z = 0;
    // A point needs exactly two valid numbers and no --grid; --grid takes no numbers at all.
    if (!track || (grid == 0 && (given != 2 || !parse_number(numbers[0], x) || !parse_number(numbers[1], z))) ||
        (grid != 0 && given != 0))
        return kstool_fail(kstool_ground, "usage: %s", kstool_ground.usage);

    char folder[1024];
    if (!kstool_content_name(track, folder, sizeof folder))
        return kstool_fail(kstool_ground, "bad track name '%s'", track);
    kstool_list_content();
    messages().listener = show_on_stderr;
    terrain t;
    bool loaded = terrain_load(t, folder);
    messages().listener = nullptr;
    // The load's own messages, already on standard error, explain the failure.
    if (!loaded)
        return 1;
    if (grid)
        print_grid(t, int(grid));
    else
        print_point(t, float(x), float(z));
    terrain_destroy(t);
    return 0;
}

} // namespace

const kstool_command kstool_ground = {
    "ground", "kstool ground TRACK X Z | kstool ground TRACK --grid N",
    "The ground of a track as the game reads it. With X Z (feet): \"height nx ny nz surface\",\n"
    "the unit upward normal and the surface's name. With --grid N: an N x N map of the\n"
    "whole ground, digits 0 (lowest) to 9 (highest), z growing downwards.\n"
    "TRACK is a track folder as a content name, e.g. tracks/practice.\n",
    run_ground};
