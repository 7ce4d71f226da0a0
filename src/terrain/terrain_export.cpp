/*
 * Saves the edited ground into a track folder as a set of files, each first written under a
 * temporary name by its own writer. terrain_export recomputes the height range from the samples,
 * then runs the writers in the enum's order. When one fails, it removes the temporaries made so
 * far. Only after every write succeeds are the temporaries renamed over the final names.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "content/image.h"
#include "content/png_file.h"
#include "platform/alloc.h"
#include "platform/messages.h"
#include "terrain/terrain_load.h"

namespace {

constexpr int path_size = 1024;
constexpr const char* temporary_suffix = ".tmp";

// The files of a save, in the order they are written.
enum class export_file : int { heights, picture, shading, shading_x2, tilemap, decals, count };
// Indexed by export_file, so both lists keep one order; decals stay last so that a save without
// them can stop one file early.
constexpr const char* export_names[] = {"terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap",
                                        "decals"};

struct export_paths {
    char final_name[int(export_file::count)][path_size];
    char temporary[int(export_file::count)][path_size];
};

// Each temporary is the final name plus ".tmp" (terrain.hf becomes terrain.hf.tmp); false when any
// name does not fit path_size.
bool name_paths(export_paths& p, const char* folder)
{
    for (int i = 0; i < int(export_file::count); i++) {
        char file[64];
        snprintf(file, sizeof file, "%s%s", export_names[i], temporary_suffix);
        if (!track_file_name(p.final_name[i], path_size, folder, export_names[i]) ||
            !track_file_name(p.temporary[i], path_size, folder, file))
            return false;
    }
    return true;
}

bool write_header(const terrain& t, const char* name)
{
    content_file* f = content_open(name, "wb");
    if (!f)
        return false;
    // The four fields terrain_load_heights reads, with no ':' after them, so a reload takes its
    // samples from terrain.png.
    bool ok = content_printf(f, "%d %f %f %f\n", t.size_shift, double(t.spacing), double(t.min_height),
                             double(t.max_height)) > 0 &&
              content_flush(f);
    content_close(f);
    return ok;
}

bool write_picture(const terrain& t, const char* name)
{
    int n = t.samples_per_side;
    size_t count = size_t(n) * size_t(n);
    auto* samples = static_cast<uint16_t*>(alloc(count * sizeof(uint16_t)));
    if (!samples)
        return false;
    // A flat ground has no range to spread: every sample is the minimum.
    double range = double(t.max_height) - double(t.min_height);
    double scale = range > 0 ? 1 / range : 0;
    for (size_t i = 0; i < count; i++)
        samples[i] = uint16_t(int((double(t.heights[i]) - t.min_height) * scale * 65535 + 0.5));
    bool ok = png_write_grey16(name, samples, n, n);
    free_tracked(samples);
    return ok;
}

bool write_shading(const terrain& t, const ground_lighting& light, const char* name)
{
    int n = t.samples_per_side;
    auto* rgb = static_cast<uint8_t*>(alloc(size_t(n) * size_t(n) * 3));
    if (!rgb)
        return false;
    auto h = [&](int col, int row) {
        col = col < 0 ? 0 : col >= n ? n - 1 : col;
        row = row < 0 ? 0 : row >= n ? n - 1 : row;
        return t.heights[size_t(row) * size_t(n) + size_t(col)];
    };
    for (int row = 0; row < n; row++)
        for (int col = 0; col < n; col++) {
            // Central differences across two cells: the unnormalised normal is (-(next column -
            // previous column), 2 * spacing, -(next row - previous row)), so a flat sample gives
            // (0, 2 * spacing, 0).
            float nx = -(h(col + 1, row) - h(col - 1, row)), ny = 2 * t.spacing, nz = -(h(col, row + 1) - h(col, row - 1));
            float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            float lambert = (nx * light.sun_vector[0] + ny * light.sun_vector[1] + nz * light.sun_vector[2]) / length;
            // Light from behind the slope clamps to 0, and a shadow byte of 255 removes all direct
            // light.
            lambert = fminf(fmaxf(lambert, 0), 1) * (1 - t.shadows[size_t(row) * size_t(n) + size_t(col)] / 255.0f);
            uint8_t* out = rgb + (size_t(row) * size_t(n) + size_t(col)) * 3;
            for (int k = 0; k < 3; k++) {
                // Halved before scaling to bytes: on flat open ground with the default light,
                // (0.577 + 0.5) * 0.5 * 255 gives 137, while a fully shadowed sample keeps only
                // the ambient 63.
                float v = (lambert * light.sun_color[k] + light.ambient[k]) * 0.5f * 255;
                out[k] = uint8_t(fminf(fmaxf(v, 0), 255));
            }
        }
    bool ok = ppm_write(name, rgb, n, n);
    free_tracked(rgb);
    return ok;
}

bool write_tilemap(const terrain& t, const char* name)
{
    content_file* f = content_open(name, "wb");
    if (!f)
        return false;
    bool ok = content_write(f, t.tilemap, size_t(t.tiles_per_side) * size_t(t.tiles_per_side)) && content_flush(f);
    content_close(f);
    return ok;
}

} // namespace

bool terrain_export(terrain& t, const char* folder, const ground_lighting& light)
{
    export_paths paths;
    if (!name_paths(paths, folder)) {
        message_show("Can't open 'terrain.hf'");
        return false;
    }
    size_t count = size_t(t.samples_per_side) * size_t(t.samples_per_side);
    // Heights may have left the loaded range through erosion or editing, so the range is taken
    // from the samples and stored back into t before the header and picture use it.
    float low = t.heights[0], high = t.heights[0];
    for (size_t i = 1; i < count; i++) {
        low = fminf(low, t.heights[i]);
        high = fmaxf(high, t.heights[i]);
    }
    t.min_height = low;
    t.max_height = high;

    // Decals are written back only when the track had them.
    int files = t.decal_regions.loaded ? int(export_file::count) : int(export_file::decals);
    int written = 0;
    for (; written < files; written++) {
        const char* name = paths.temporary[written];
        bool ok = false;
        switch (export_file(written)) {
        case export_file::heights:
            ok = write_header(t, name);
            break;
        case export_file::picture:
            ok = write_picture(t, name);
            break;
        case export_file::shading:
        case export_file::shading_x2:
            ok = write_shading(t, light, name);
            break;
        case export_file::tilemap:
            ok = write_tilemap(t, name);
            break;
        case export_file::decals:
            ok = decals_write(t, name);
            break;
        case export_file::count:
            break;
        }
        // Removes every temporary up to and including the failed one, so no partial set is left
        // beside the previous files.
        if (!ok) {
            message_show("Can't open '%s'", export_names[written]);
            for (int i = 0; i <= written; i++)
                content_remove(paths.temporary[i]);
            return false;
        }
    }
    // Renaming starts only once every file is written; a failed rename stops there and returns
    // false.
    for (int i = 0; i < files; i++)
        if (!content_rename(paths.temporary[i], paths.final_name[i])) {
            message_show("Can't open '%s'", export_names[i]);
            return false;
        }
    return true;
}
