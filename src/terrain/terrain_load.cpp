/*
 * Reads a track's ground from its folder into one terrain record and maps positions to surface
 * numbers. terrain_load runs the steps in a fixed order: heights, which reset and allocate the
 * record, then shadows, surfaces and tile map, then the installed GPU operations and decals.
 * Surfaces must come before the tile map, whose bytes are clamped to the surface count, and any
 * failed step destroys the record. Samples are read before the grid is allocated, so that a header
 * alone allocates nothing large.
 */
#include "terrain/terrain_load.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "content/image.h"
#include "content/png_file.h"
#include "platform/alloc.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "terrain/terrain_gpu.h"
#include "terrain/treadmarks.h"
#include "util/sha1.h"

namespace {

constexpr int path_size = 1024;
constexpr int tileinfo_line_size = 1024;
constexpr int texturelist_line_size = 1024;

constexpr int size_shift_limit = 12; // 8,193 samples a side: the largest ground a track can use

// Reads the samples of a terrain.hf whose header said they follow inline,
// two bytes each, least significant first. The block grows only as the bytes
// arrive, so that a header claiming a huge grid costs nothing before its
// samples are there. nullptr when the file ends early.
uint16_t* read_inline_samples(content_file* hf, size_t count)
{
    const size_t chunk = 65536;
    uint8_t bytes[chunk * 2];
    uint16_t* samples = nullptr;
    size_t room = 0;
    for (size_t done = 0; done < count;) {
        size_t want = count - done < chunk ? count - done : chunk;
        if (content_read(hf, bytes, int32_t(want * 2)) != int32_t(want * 2)) {
            free_tracked(samples);
            return nullptr;
        }
        if (done + want > room) {
            // Doubles the block, capped at count: with count 100000 the first chunk makes room for
            // 65536 samples and the second grows it to min(131072, 100000) = 100000.
            size_t grown = room * 2 > done + want ? room * 2 : done + want;
            grown = grown < count ? grown : count;
            void* bigger = realloc_tracked(samples, grown * sizeof(uint16_t));
            if (!bigger) {
                free_tracked(samples);
                return nullptr;
            }
            samples = static_cast<uint16_t*>(bigger);
            room = grown;
        }
        for (size_t k = 0; k < want; k++)
            samples[done + k] = uint16_t(bytes[2 * k] | bytes[2 * k + 1] << 8);
        done += want;
        progress_step("Loading heights");
    }
    return samples;
}

// The bytes the tilemap holds, counted up to `wanted` a chunk at a time: a
// ground without samples of its own is only as real as its tilemap. -1 (and
// the message) when there is no tilemap.
int64_t tilemap_bytes(const char* folder, int64_t wanted)
{
    char name[path_size];
    content_file* f = track_file_name(name, sizeof name, folder, "tilemap") ? content_open(name, "rb") : nullptr;
    if (!f) {
        message_show("Can't open '%.950s'", name);
        return -1;
    }
    uint8_t chunk[65536];
    int64_t got = 0;
    // Stops early at the end of the file or on a read error; the count so far is returned for the
    // caller to compare with wanted.
    while (got < wanted) {
        int64_t want = wanted - got < int64_t(sizeof chunk) ? wanted - got : int64_t(sizeof chunk);
        int32_t n = content_read(f, chunk, int32_t(want));
        if (n <= 0)
            break;
        got += n;
    }
    content_close(f);
    return got;
}

// The digest of the samples the heights were made of, sample by sample.
template <typename Sample> void log_sample_digest(size_t count, Sample sample)
{
    sha1_state s;
    sha1_init(s);
    for (size_t i = 0; i < count; i++) {
        // Each sample is hashed as two bytes, low first, so equal sample values give the same
        // digest whether they came inline or from a picture.
        uint16_t v = sample(i);
        uint8_t pair[2] = {uint8_t(v), uint8_t(v >> 8)};
        sha1_update(s, std::span<const uint8_t>(pair, 2));
    }
    char hex[sha1_hex_length + 1];
    sha1_to_hex(sha1_final(s), hex);
    log_printf("%s\n", hex);
}

// Shows the message, destroys the partly built record and returns false, so each failure path is
// one return.
bool fail(terrain& t, const char* message)
{
    message_show("%s", message);
    terrain_destroy(t);
    return false;
}

} // namespace

bool track_file_name(char* out, size_t size, const char* folder, const char* file)
{
    // A leading '@' is dropped, so "tracks/x" and "@tracks/x" name the same file.
    if (folder[0] == '@')
        folder++;
    int n = snprintf(out, size, "@%s/%s", folder, file);
    // False on an encoding error or when the name was cut short.
    return n > 0 && size_t(n) < size;
}

bool terrain_load_heights(terrain& t, content_file* hf, const char* folder, int verbosity)
{
    progress_begin("Loading heights");
    // Resets the record first without freeing what t held, so t must not own a loaded ground here.
    t = terrain{};
    int size_shift = 0;
    float spacing = 0, low = 0, high = 0;
    // The trailing space skips whitespace after the header, so the next byte decides where the
    // samples come from; !(spacing > 0) also rejects NaN.
    if (content_scanf(hf, "%d %f %f %f ", &size_shift, &spacing, &low, &high) != 4 || size_shift < 0 ||
        size_shift > size_shift_limit || !(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(low) ||
        !std::isfinite(high)) {
        message_show("Bad height field parameters");
        return fail(t, "Error reading heights");
    }
    // size_shift 12 gives 8193 samples and 4096 tiles per side; size_shift 0 gives 3 samples and 1
    // tile.
    int side = (1 << (size_shift + 1)) + 1, tiles = 1 << size_shift;
    size_t count = size_t(side) * size_t(side);

    // The samples first, from the file or its picture; the grid is made only
    // once they are known to be there.
    uint16_t* samples = nullptr;
    grey16_image image;
    char png[path_size];
    // A ':' right after the header means side * side samples follow inline; any other byte sends
    // the load to terrain.png.
    if (content_getc(hf) == ':') {
        samples = read_inline_samples(hf, count);
        if (!samples)
            return fail(t, "Error reading heights");
    } else if (!track_file_name(png, sizeof png, folder, "terrain.png") || !png_read_grey16(png, image) ||
               image.width <= 0 || image.height <= 0) {
        grey16_image_free(image);
        // Flat ground at the lowest height: its tilemap must be whole.
        int64_t wanted = int64_t(tiles) * tiles, got = tilemap_bytes(folder, wanted);
        if (got < 0)
            return fail(t, "Error reading heights");
        if (got < wanted) {
            message_show("Error reading tilemap: %d of %d bytes", int(got), int(wanted));
            return fail(t, "Error reading heights");
        }
    }
    // The grid is made only now; if that fails, both sample sources are freed before giving up.
    if (!terrain_create(t, size_shift, spacing)) {
        free_tracked(samples);
        grey16_image_free(image);
        message_show("Bad height field parameters");
        return fail(t, "Error reading heights");
    }
    t.min_height = low;
    t.max_height = high;
    if (samples) {
        terrain_set_samples(t, samples, side, side);
        if (verbosity >= 2)
            log_sample_digest(count, [&](size_t i) { return samples[i]; });
        free_tracked(samples);
    } else if (image.samples) {
        terrain_set_samples(t, image.samples, image.width, image.height);
        // The digest covers what the heights were made of: the picture's
        // samples, its edge repeated where it is smaller than the grid.
        if (verbosity >= 2)
            log_sample_digest(count, [&](size_t i) {
                size_t row = i / size_t(side), col = i % size_t(side);
                size_t r = row < size_t(image.height) ? row : size_t(image.height) - 1;
                size_t c = col < size_t(image.width) ? col : size_t(image.width) - 1;
                return image.samples[r * size_t(image.width) + c];
            });
        grey16_image_free(image);
    } else {
        for (size_t i = 0; i < count; i++)
            t.heights[i] = t.min_height;
        if (verbosity >= 2)
            log_sample_digest(count, [](size_t) { return uint16_t(0); });
    }
    // Copies the finished heights to loaded_heights, the baseline for terrain_restore_loaded and
    // terrain_loaded_height.
    terrain_keep_loaded(t);
    progress_done("Loading heights");
    return true;
}

bool terrain_load_shadows(terrain& t, const char* folder)
{
    char name[path_size];
    // shadows.pgm is optional: a name that does not fit or a file that does not open leaves the
    // shadows as allocated, and loading goes on.
    if (!track_file_name(name, sizeof name, folder, "shadows.pgm"))
        return true;
    content_file* f = content_open(name, "rb");
    if (!f)
        return true;
    progress_begin("Loading shadows");
    grey_image g;
    bool read = pgm_read(f, g);
    content_close(f);
    if (!read) {
        message_show("Error reading shadows");
        return false;
    }
    bool fits = g.width == t.samples_per_side && g.height == t.samples_per_side;
    if (fits) {
        size_t count = size_t(g.width) * size_t(g.height);
        for (size_t i = 0; i < count; i++)
            t.shadows[i] = uint8_t(255 - g.samples[i]);
    } else {
        message_show("Bad shadow dimensions (%dx%d)\n", g.width, g.height);
    }
    grey_image_free(g);
    if (fits)
        progress_done("Loading shadows");
    // A picture that is not exactly samples_per_side on each side fails the load after its
    // message.
    return fits;
}

bool terrain_load_surfaces(terrain& t, const char* folder, int verbosity)
{
    char name[path_size];
    progress_begin("Loading tileinfo");
    const terrain_gpu_ops* gpu = terrain_gpu();
    if (verbosity >= 1 && gpu)
        log_printf("%lu bytes texture memory used before ground tiles loaded\n", (unsigned long)gpu->texture_memory());
    if (!track_file_name(name, sizeof name, folder, "tileinfo"))
        return false;
    if (content_file* f = content_open(name, "rb")) {
        tileinfo_reader reader;
        tileinfo_begin(reader, t.surfaces);
        char line[tileinfo_line_size];
        while (!reader.full && content_gets(f, line, sizeof line))
            tileinfo_line(reader, line);
        content_close(f);
        t.tile_count = reader.count;
    } else {
        if (!track_file_name(name, sizeof name, folder, "texturelist"))
            return false;
        content_file* list = content_open(name, "rb");
        if (!list) {
            message_show("Can't open '%.950s'", name);
            return false;
        }
        char line[texturelist_line_size];
        int lines = 0;
        t.tile_count = 0;
        // At most surface_limit lines are read; blank lines count towards that limit but define no
        // surface, so surfaces stay packed from 0.
        while (lines < surface_limit && content_gets(list, line, sizeof line)) {
            lines++;
            if (texturelist_line(t.surfaces[t.tile_count], line))
                t.tile_count++;
        }
        content_close(list);
    }
    // Every tile byte must name a surface: a file that defines none gets one.
    if (t.tile_count == 0) {
        surface_fallback(t.surfaces[0]);
        t.tile_count = 1;
    }
    // The GPU side sees the final surface table, fallback included; a failed treadmark atlas is
    // only logged.
    if (gpu)
        gpu->surfaces_read(t);
    if (!treadmark_atlas_build(t, verbosity))
        log_printf("Out of memory for the treadmark atlas\n");
    if (gpu) {
        if (verbosity >= 1)
            log_printf("%lu bytes texture memory used after ground tiles loaded\n", (unsigned long)gpu->texture_memory());
    }
    progress_done("Loading tileinfo");
    return true;
}

bool terrain_load_tilemap(terrain& t, const char* folder)
{
    char name[path_size];
    progress_begin("Loading tilemap");
    if (!track_file_name(name, sizeof name, folder, "tilemap"))
        return false;
    content_file* f = content_open(name, "rb");
    if (!f) {
        message_show("Can't open '%.950s'", name);
        return false;
    }
    int32_t bytes = t.tiles_per_side * t.tiles_per_side;
    int32_t got = content_read(f, t.tilemap, bytes);
    content_close(f);
    if (got != bytes) {
        message_show("Error reading tilemap: %d of %d bytes", int(got < 0 ? 0 : got), int(bytes));
        return false;
    }
    // Bytes past the last surface are clamped to it: with 3 surfaces a byte of 7 becomes 2.
    // tile_count is at least 1 after the surfaces step, so last never wraps.
    uint8_t last = uint8_t(t.tile_count - 1);
    for (int32_t i = 0; i < bytes; i++)
        if (t.tilemap[i] > last)
            t.tilemap[i] = last;
    progress_done("Loading tilemap");
    return true;
}

bool terrain_load(terrain& t, const char* folder, int verbosity)
{
    char name[path_size];
    if (!track_file_name(name, sizeof name, folder, "terrain.hf")) {
        message_show("Can't open '%.950s'", folder);
        return false;
    }
    content_file* hf = content_open(name, "rb");
    if (!hf) {
        message_show("Can't open '%.950s'", name);
        return false;
    }
    bool ok = terrain_load_heights(t, hf, folder, verbosity);
    content_close(hf);
    const terrain_gpu_ops* gpu = terrain_gpu();
    // The short-circuit order is the load order; ground_read runs only with a GPU side, and any
    // false destroys the whole record.
    if (ok && terrain_load_shadows(t, folder) && terrain_load_surfaces(t, folder, verbosity) &&
        terrain_load_tilemap(t, folder) && (!gpu || gpu->ground_read(t)) && decals_load(t, folder, verbosity))
        return true;
    terrain_destroy(t);
    return false;
}

int terrain_surface_at(const terrain& t, float x, float z)
{
    auto tile = [&](float v) {
        // Half the cell index is the tile index, since a tile spans 2 x 2 cells: with spacing 4, x
        // = 20 gives 20 / 4 * 0.5 = 2.5, which is tile 2. Clamping before floorf keeps huge or
        // infinite positions convertible to int, and fmaxf turns NaN into -1, hence tile 0.
        float f = floorf(fminf(fmaxf(v * t.inv_spacing * 0.5f, -1), float(t.tiles_per_side)));
        int i = int(f);
        return i < 0 ? 0 : i >= t.tiles_per_side ? t.tiles_per_side - 1 : i;
    };
    return t.tilemap[size_t(tile(z)) * size_t(t.tiles_per_side) + size_t(tile(x))];
}
