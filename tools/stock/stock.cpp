/*
 * Makes every stock item and writes it into a folder as loose files, archives, optional sounds and
 * a marker file. stock_items builds the item list once, and its index order is shared by every
 * per-item vector here. write_items gives each wanted item to make_item, which draws it in a
 * scratch staging folder or reads a replacement, then gzips, scrambles and names it. Loose items
 * are written at once; archive items wait in `stored` until write_archive packs each archive, and
 * the marker is written last. stock_write wants every item, while stock_write_replaced wants only
 * replaced items plus the rest of any archive that holds one.
 */
#include "stock/stock.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "content/archive.h"
#include "content/data_roots.h"
#include "content/game_data.h"
#include "content/scramble.h"
#include "platform/alloc.h"
#include "stock/stock_internal.h"
#include "stock/stock_scenery.h"
#include "stock/stock_track_objects.h"

namespace {

// Buffer length for built paths; where a snprintf result reaches it, the path counts as a failure
// rather than being used truncated.
constexpr size_t path_size = 1024;

// Each entry gives the stored path, the function that draws it, the archive it goes into (nullptr:
// a loose file under the folder), and the two flags make_item reads as the gzip and scramble
// choices.
const stock_item fixed_items[] = {
    {"font.png", stock_make_font, nullptr, false, false},
    {"numbers.png", stock_make_numbers, nullptr, false, false},
    {"numbers-condensed.png", stock_make_numbers_condensed, nullptr, false, false},
    {"fonts-license.txt", stock_make_font_licence, nullptr, false, false},
    {"tach.png", stock_make_tach, nullptr, false, false},
    {"shifter.png", stock_make_shifter, nullptr, false, false},
    {"pitboard.png", stock_make_pitboard, nullptr, false, false},
    {"title.png", stock_make_title, nullptr, false, false},
    {"colors/white.png", stock_make_white, "colors.saf", false, false},
    {"colors/black.png", stock_make_black, "colors.saf", false, false},
    {"colors/grey.png", stock_make_grey, "colors.saf", false, false},
    {"colors/checker.ppm", stock_make_checker, "colors.saf", true, false},
    {"colors/glow.j7", stock_make_glow, "colors.saf", true, true},
    {"images/hills.png", stock_make_hills, nullptr, false, false},
    {"images/shade.pgm", stock_make_shade, nullptr, true, false},
    {"images/stripes.j6", stock_make_stripes, nullptr, false, false},
    {"images/badge.png", stock_make_badge, nullptr, false, true},
    {"images/badge.png.info", stock_make_badge_info, nullptr, false, false},
    {"tracks/practice/terrain.hf", stock_make_practice_heights, nullptr, false, false},
    {"tracks/practice/tileinfo", stock_make_practice_tileinfo, nullptr, false, false},
    {"tracks/practice/tilemap", stock_make_practice_tilemap, nullptr, false, false},
    {"tracks/practice/desc", stock_make_practice_desc, nullptr, false, false},
    {"tracks/practice/timing_gates", stock_make_practice_timing, nullptr, false, false},
    {"series/ridge_country.series", stock_make_outdoor_series, nullptr, false, false},
    {"series/harbor_supercross.series", stock_make_stadium_series, nullptr, false, false},
    {"tracks/practice/lighting", stock_make_practice_lighting, nullptr, false, false},
    {"tracks/practice/flaggers", stock_make_practice_flaggers, nullptr, false, false},
    {"tracks/practice/billboards", stock_make_practice_billboards, nullptr, false, false},
    {"tracks/practice/lines_novice", stock_make_practice_lines_novice, nullptr, false, false},
    {"tracks/practice/lines_amateur", stock_make_practice_lines_amateur, nullptr, false, false},
    {"tracks/practice/lines_expert", stock_make_practice_lines_expert, nullptr, false, false},
    {"tracks/practice/map.png", stock_make_practice_map, nullptr, false, false},
    {"startgate.shp", stock_make_startgate_shape, nullptr, false, false},
    {"generic_frame.shp", stock_make_frame_shape, nullptr, false, false},
    {"generic_fork_upper.shp", stock_make_fork_upper_shape, nullptr, false, false},
    {"generic_fork_lower.shp", stock_make_fork_lower_shape, nullptr, false, false},
    {"generic_swingarm.shp", stock_make_swingarm_shape, nullptr, false, false},
    {"front_wheel.shp", stock_make_front_wheel_shape, nullptr, false, false},
    {"rear_wheel.shp", stock_make_rear_wheel_shape, nullptr, false, false},
    {"generic_rider.shp", stock_make_rider_shape, nullptr, false, false},
    {"tracks/copper_ridge/terrain.hf", stock_make_ridge_heights, nullptr, false, false},
    {"tracks/copper_ridge/terrain.png", stock_make_ridge_picture, nullptr, false, false},
    {"tracks/copper_ridge/tileinfo", stock_make_ridge_tileinfo, nullptr, false, false},
    {"tracks/copper_ridge/tilemap", stock_make_ridge_tilemap, nullptr, false, false},
    {"tracks/copper_ridge/timing_gates", stock_make_ridge_timing, nullptr, false, false},
    {"tracks/copper_ridge/desc", stock_make_ridge_desc, nullptr, false, false},
    {"tracks/copper_ridge/lighting", stock_make_ridge_lighting, nullptr, false, false},
    {"tracks/copper_ridge/cameras", stock_make_ridge_cameras, nullptr, false, false},
    {"tracks/copper_ridge/flaggers", stock_make_ridge_flaggers, nullptr, false, false},
    {"tracks/copper_ridge/billboards", stock_make_ridge_billboards, nullptr, false, false},
    {"tracks/copper_ridge/statues", stock_make_ridge_statues, nullptr, false, false},
    {"tracks/copper_ridge/lines_novice", stock_make_ridge_lines_novice, nullptr, true, false},
    {"tracks/copper_ridge/lines_amateur", stock_make_ridge_lines_amateur, nullptr, true, false},
    {"tracks/copper_ridge/lines_expert", stock_make_ridge_lines_expert, nullptr, true, false},
    {"tracks/copper_ridge/map.png", stock_make_ridge_map, nullptr, false, false},
    {"tracks/harbor_arena/terrain.hf", stock_make_arena_heights, "arena.saf", true, false},
    {"tracks/harbor_arena/tileinfo", stock_make_arena_tileinfo, "arena.saf", false, false},
    {"tracks/harbor_arena/tilemap", stock_make_arena_tilemap, "arena.saf", true, false},
    {"tracks/harbor_arena/timing_gates", stock_make_arena_timing, "arena.saf", false, false},
    {"tracks/harbor_arena/desc", stock_make_arena_desc, "arena.saf", false, false},
    {"tracks/harbor_arena/lighting", stock_make_arena_lighting, "arena.saf", false, false},
    {"tracks/harbor_arena/cameras", stock_make_arena_cameras, "arena.saf", false, false},
    {"tracks/harbor_arena/flaggers", stock_make_arena_flaggers, "arena.saf", false, false},
    {"tracks/harbor_arena/billboards", stock_make_arena_billboards, "arena.saf", false, false},
    {"tracks/harbor_arena/statues", stock_make_arena_statues, "arena.saf", false, false},
    {"tracks/harbor_arena/lines_novice", stock_make_arena_lines_novice, "arena.saf", true, false},
    {"tracks/harbor_arena/lines_amateur", stock_make_arena_lines_amateur, "arena.saf", true, false},
    {"tracks/harbor_arena/lines_expert", stock_make_arena_lines_expert, "arena.saf", true, false},
    {"tracks/harbor_arena/map.png", stock_make_arena_map, "arena.saf", false, false},
    {"tracks/practice/shadows.pgm", stock_make_practice_shadows, nullptr, true, false},
    {"tracks/practice/decals", stock_make_practice_decals, nullptr, false, false},
    {"tracks/copper_ridge/shadows.pgm", stock_make_ridge_shadows, nullptr, true, false},
    {"tracks/copper_ridge/decals", stock_make_ridge_decals, nullptr, false, false},
    {"tracks/harbor_arena/shadows.pgm", stock_make_arena_shadows, "arena.saf", true, false},
    {"tracks/harbor_arena/decals", stock_make_arena_decals, "arena.saf", false, false},
    {"ground/loam.png", stock_make_surface_loam, "ground.saf", false, false},
    {"ground/hardpack.png", stock_make_surface_hardpack, "ground.saf", false, false},
    {"ground/grass.png", stock_make_surface_grass, "ground.saf", false, false},
    {"ground/clay.png", stock_make_surface_clay, "ground.saf", false, false},
    {"ground/floor.png", stock_make_surface_floor, "ground.saf", false, false},
    {"ground/wall.png", stock_make_surface_wall, "ground.saf", false, false},
    {"ground/sand.png", stock_make_surface_sand, "ground.saf", false, false},
    {"roost.png", stock_make_roost, nullptr, false, false},
};
// write_items packs archives only from this list, in this order, so an item naming an archive
// missing here is made but never written.
constexpr const char* archives[] = {"colors.saf", "arena.saf", "bikes.saf", "riders.saf", "ground.saf", "objects.saf"};

// The fixed files, then the models and pictures made per part, class and
// detail level.
const std::vector<stock_item>& stock_items()
{
    // Built on the first call and then reused, so item indices stay fixed and can index the
    // `stored` and `wanted` vectors.
    static std::vector<stock_item> items;
    if (items.empty()) {
        // The append order fixes each item's index, and so the order of progress calls and of
        // entries inside each archive.
        items.assign(std::begin(fixed_items), std::end(fixed_items));
        stock_add_model_items(items);
        stock_add_ground_items(items);
        stock_add_scenery_items(items);
        stock_add_track_object_items(items);
        stock_add_treadmark_items(items);
        stock_add_script_items(items);
    }
    return items;
}

// One made item as it will be written: the bytes after gzip and scrambling, under the name with
// their suffixes.
struct stored_file {
    char name[path_size];  // stored name: content name and variant suffix
    table<uint8_t> bytes;
};

// Appends the file to out byte by byte. It fails when the file won't open, a push fails or a read
// error is flagged. An empty file succeeds and adds nothing.
bool read_whole(const char* path, table<uint8_t>& out)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    bool ok = true;
    for (int c; ok && (c = getc(f)) != EOF;)
        ok = table_push(out, uint8_t(c));
    ok = ok && !ferror(f);
    fclose(f);
    return ok;
}

// Written under a temporary name, then renamed: never half a file.
bool write_whole(const char* path, std::span<const uint8_t> bytes)
{
    // Room for ".tmp" and the process id after the path; the temporary sits in the same folder as
    // the target, so the rename stays within one file system.
    char temporary[path_size + 16];
    snprintf(temporary, sizeof temporary, "%s.tmp%d", path, int(getpid()));
    (void)make_folders(path);
    FILE* f = fopen(temporary, "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, since buffered data may fail to reach the file only when it is
    // flushed at close.
    ok = (fclose(f) == 0) && ok;
    ok = ok && rename(temporary, path) == 0;
    // Any failure after the file was created removes the temporary, leaving an earlier file at
    // path untouched.
    if (!ok)
        remove(temporary);
    return ok;
}

// False when there is no replaced folder or the joined path doesn't fit; otherwise only existence
// is tested, so an unreadable file still counts and fails later in read_whole.
bool has_replacement(const stock_item& item, const char* replaced)
{
    char path[path_size];
    return replaced && size_t(snprintf(path, sizeof path, "%s/%s", replaced, item.name.c_str())) < sizeof path &&
           access(path, F_OK) == 0;
}

// Draws the item in the staging folder, or takes it from the replaced
// folder, and turns it into its stored form.
bool make_item(const stock_item& item, const char* staging, const char* replaced, stored_file& out)
{
    char staged[path_size], replacement[path_size];
    // A staging path that doesn't fit fails the item before anything is drawn.
    if (size_t(snprintf(staged, sizeof staged, "%s/%s", staging, item.name.c_str())) >= sizeof staged)
        return false;
    (void)make_folders(staged);
    table<uint8_t> plain;
    bool ok;
    if (has_replacement(item, replaced)) {
        snprintf(replacement, sizeof replacement, "%s/%s", replaced, item.name.c_str());
        ok = read_whole(replacement, plain);
    } else {
        // The maker writes its file at the staged path, and the bytes are read back from disk.
        ok = item.make(staged) && read_whole(staged, plain);
    }
    if (ok && item.gz) {
        // The compressed copy replaces the plain bytes, which are freed here; on the other path
        // plain itself becomes out.bytes, which write_items frees later.
        ok = gzip_compress({plain.items, plain.count}, out.bytes);
        table_free(plain);
    } else {
        out.bytes = plain;
    }
    // Scrambling runs after gzip, so a reader must unscramble before it decompresses.
    if (ok && item.scrambled) {
        // Every scrambled item starts from scramble_seed itself, so one item's bytes never depend
        // on another's.
        uint32_t key = scramble_seed;
        scramble_bytes(out.bytes.items, out.bytes.count, key);
    }
    // Suffixes follow the same order as the steps: an item named a.png with both flags is stored
    // as a.png.gz.scram. The name is set even when the item failed.
    snprintf(out.name, sizeof out.name, "%s%s%s", item.name.c_str(), item.gz ? ".gz" : "", item.scrambled ? ".scram" : "");
    return ok;
}

// Packs the archive from `stored`, which must be indexed like stock_items and filled for every
// item of this archive. The first pass lists each entry's name and size for archive_write_begin,
// and the second writes the data in the same item order.
bool write_archive(const char* folder, const char* archive, const std::vector<stored_file>& stored)
{
    const std::vector<stock_item>& items = stock_items();
    std::vector<archive_plan> plans;
    for (size_t i = 0; i < items.size(); i++)
        if (items[i].archive && strcmp(items[i].archive, archive) == 0)
            plans.push_back({stored[i].name, int32_t(stored[i].bytes.count)});
    char path[path_size];
    snprintf(path, sizeof path, "%s/%s", folder, archive);
    archive_writer w;
    bool ok = archive_write_begin(w, path, {plans.data(), plans.size()});
    for (size_t i = 0; ok && i < items.size(); i++)
        if (items[i].archive && strcmp(items[i].archive, archive) == 0)
            ok = archive_write_data(w, stored[i].bytes.items, stored[i].bytes.count);
    // archive_write_end runs only when every write before it succeeded.
    return ok && archive_write_end(w);
}

// nftw callback; with FTW_DEPTH a folder's contents come before the folder, so remove() meets each
// folder empty, and a nonzero return ends the walk.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

} // namespace

bool stock_write_file(const char* path, std::span<const uint8_t> bytes) { return write_whole(path, bytes); }

bool stock_scratch_folder(const char* prefix, char* out, size_t size)
{
    const char* tmp = getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; a name too long for out fails before mkdtemp,
    // which turns the X's into a fresh name in out and creates the folder.
    return size_t(snprintf(out, size, "%s/%s.XXXXXX", tmp && *tmp ? tmp : "/tmp", prefix)) < size && mkdtemp(out);
}

// FTW_PHYS removes symbolic links themselves rather than following them; 16 caps the folders nftw
// keeps open at once. The walk's result is ignored.
void stock_scratch_remove(const char* folder) { nftw(folder, remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

namespace {

// The items written (all of them, or those `wanted` marks), the archives
// among them, the sounds when asked for, and the marker last: its presence
// says the rest was written.
bool write_items(const char* folder, void (*progress)(const char* name), const char* replaced,
                 const std::vector<bool>& wanted, bool sounds)
{
    char staging[path_size];
    // Each run draws into its own new staging folder, which is removed at the end on every path
    // past this point.
    if (!stock_scratch_folder("ksstock", staging, sizeof staging))
        return false;
    const std::vector<stock_item>& items = stock_items();
    // Sized for all items so indices match stock_items; unwanted entries stay empty and are only
    // freed.
    std::vector<stored_file> stored(items.size());
    bool ok = true;
    // The first failing item stops further items, and everything after them is then skipped
    // through `ok`.
    for (size_t i = 0; ok && i < items.size(); i++) {
        if (!wanted[i])
            continue;
        if (progress)
            progress(items[i].name.c_str());
        ok = make_item(items[i], staging, replaced, stored[i]);
        if (ok && !items[i].archive) {
            // Twice path_size because the stored name alone may be nearly path_size long.
            char path[2 * path_size];
            ok = size_t(snprintf(path, sizeof path, "%s/%s", folder, stored[i].name)) < sizeof path &&
                 write_whole(path, {stored[i].bytes.items, stored[i].bytes.count});
        }
    }
    for (const char* archive : archives) {
        bool any = false;
        // An archive is rewritten only if at least one wanted item belongs to it.
        for (size_t i = 0; i < items.size() && !any; i++)
            any = wanted[i] && items[i].archive && strcmp(items[i].archive, archive) == 0;
        if (!any)
            continue;
        if (ok && progress)
            progress(archive);
        ok = ok && write_archive(folder, archive, stored);
    }
    // Sounds are written only when asked for; stock_write_replaced leaves them as they were.
    ok = ok && (!sounds || stock_sounds_write(folder, progress));
    char marker[path_size];
    snprintf(marker, sizeof marker, "%s/%s", folder, game_data_marker_name);
    ok = ok && write_whole(marker, stock_marker_archive());
    // Freed for every item, including the empty unwanted ones.
    for (stored_file& f : stored)
        table_free(f.bytes);
    stock_scratch_remove(staging);
    return ok;
}

} // namespace

bool stock_write(const char* folder, void (*progress)(const char* name), const char* replaced)
{
    // Every item wanted, and the sounds written too.
    return write_items(folder, progress, replaced, std::vector<bool>(stock_items().size(), true), true);
}

bool stock_write_replaced(const char* folder, void (*progress)(const char* name), const char* replaced)
{
    // An archive is written whole: every item of an archive that holds a
    // replaced one is made again.
    const std::vector<stock_item>& items = stock_items();
    // First pass: an item is wanted when replaced holds a file under its name, and that item's
    // archive is noted.
    std::vector<bool> wanted(items.size());
    std::vector<const char*> touched;
    for (size_t i = 0; i < items.size(); i++) {
        wanted[i] = has_replacement(items[i], replaced);
        if (wanted[i] && items[i].archive)
            touched.push_back(items[i].archive);
    }
    // Second pass widens to whole archives: if only tracks/harbor_arena/desc is replaced, touched
    // is {"arena.saf"} and every arena.saf item becomes wanted, while loose items stay as they
    // were unless replaced themselves.
    for (size_t i = 0; i < items.size(); i++)
        for (const char* archive : touched)
            wanted[i] = wanted[i] || (items[i].archive && strcmp(items[i].archive, archive) == 0);
    return write_items(folder, progress, replaced, wanted, false);
}
