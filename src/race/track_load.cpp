/*
 * Loads a track folder into a `track` and gets a race ready on it. `track_load` first saves or
 * clears the learned lines of the track still held, then resets the race. It rereads the folder
 * only when a different folder is named or a reload is asked. `read_folder` then reads the ground,
 * timing gates, the roost pool, flaggers, billboards, statues, map and cameras in that order, and
 * hashes a fixed set of files into the track's fingerprint. A failure at the ground, the pool or
 * rider placement unloads the whole track and returns false. `track_unload` frees every part and
 * clears `loaded`, `folder` and `map`, which is why `track_remember_lines` must run while they
 * still hold the old track.
 */
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "content/process_memory.h"
#include "platform/log.h"
#include "platform/progress.h"
#include "race/riders.h"
#include "race/track.h"
#include "terrain/terrain_load.h"

namespace {

// Feeds the whole stored content of a track file to the digest; a missing
// file adds nothing.
void feed_file(sha1_state& digest, const char* folder, const char* file)
{
    // The digest only grows when the full name can be built and `content_digest` reads the file;
    // its result is dropped, so an unreadable file counts as missing.
    char name[1100];
    if (track_file_name(name, sizeof name, folder, file))
        (void)content_digest(name, digest);
}

// Every optional file of the folder is opened here; nullptr covers both a name that cannot be
// built and a file that does not open, and each caller then skips that part.
content_file* open_track_file(const char* folder, const char* file)
{
    char name[1100];
    return track_file_name(name, sizeof name, folder, file) ? content_open(name, "rb") : nullptr;
}

// At verbose level 1: how much texture memory a stage of the load left in use.
void log_texture_memory(const track_load_request& request, const char* stage)
{
    if (request.verbosity >= 1 && request.texture_memory)
        log_printf("%lu bytes texture memory used after %s creation\n", (unsigned long)request.texture_memory(), stage);
}

// The files of the folder, from the fingerprint's scan to the cameras. False
// when the ground cannot be read: nothing of the folder stays.
bool read_folder(track& t, const char* folder, const track_load_request& request)
{
    int verbosity = request.verbosity;
    // The folder is stored before anything can fail, so a later `track_unload` clears it again and
    // `lines_load` in `track_load` finds it.
    snprintf(t.folder, sizeof t.folder, "%s", folder);
    progress_begin("Scanning");
    sha1_state digest;
    sha1_init(digest);
    // The fingerprint covers these six files in this order, then `timing_gates` and `statues` when
    // they open, then the statue models; reordering any of these changes every track's
    // fingerprint.
    for (const char* file : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo", "nofrills.js"})
        feed_file(digest, folder, file);
    if (verbosity >= 1)
        log_printf("Loading '%s'\n", folder);

    lighting_load(t.light, folder);
    progress_begin("Loading terrain");
    // Nothing can be placed without ground, so this is fatal; unloading also drops the lighting
    // and the folder name already set.
    if (!terrain_load(t.ground, folder, verbosity)) {
        track_unload(t);
        return false;
    }
    log_texture_memory(request, "hf");

    if (content_file* f = open_track_file(folder, "timing_gates")) {
        // Lines are built only when at least one gate was read, and running out of memory for them
        // is logged but does not stop the load.
        if (timing_gates_read(t.timing, f, verbosity) > 0 && !lines_create(t.lines, t.timing))
            log_printf("Out of memory for the lines: robots will stay on the gate\n");
        content_close(f);
        feed_file(digest, folder, "timing_gates");
    }
    // The pool must be pushed first: `billboards_from_roost` writes the roost particles over
    // billboard indices from 0 up, so flagger and file billboards must come after it.
    if (!billboards_make_pool(t.billboards)) {
        track_unload(t);
        return false;
    }
    progress_begin("Loading flaggers");
    if (content_file* f = open_track_file(folder, "flaggers")) {
        // The gate count lets `flaggers_read` clamp the gates a course flagger watches to the
        // gates actually read; with no timing file it is 0 and every gate becomes -1.
        flaggers_read(t.flag, t.billboards, f, t.ground, int(t.timing.gates.count));
        content_close(f);
    }
    log_texture_memory(request, "flagger");
    progress_begin("Loading billboards");
    // The index where the `billboards` file's entries begin, after the pool and the flagger
    // sprites.
    t.first_billboard = int(t.billboards.count);
    if (content_file* f = open_track_file(folder, "billboards")) {
        billboards_read(t.billboards, f, t.ground);
        content_close(f);
    }
    log_texture_memory(request, "billboard");
    progress_begin("Loading statues");
    if (content_file* f = open_track_file(folder, "statues")) {
        statues_read(t.statues, t.statue_files, f, t.ground);
        content_close(f);
        feed_file(digest, folder, "statues");
    }
    // Start-gate statues are added after the file's statues and before the grid is built, so they
    // are in the grid too; these are the ones `statues_write` leaves out.
    start_gate_statues_add(t.statues, t.statue_files, t.timing, t.ground);
    if (!statue_grid_build(t.statues, t.ground.extent))
        log_printf("Out of memory for the statue grid: statues will not collide\n");
    progress_begin("Loading map");
    log_texture_memory(request, "statue");
    char map[1100];
    // `t.map` keeps the path only when the file opens; otherwise it stays empty as `track_unload`
    // left it.
    if (track_file_name(map, sizeof map, folder, "map.png")) {
        if (content_file* f = content_open(map, "rb")) {
            content_close(f);
            snprintf(t.map, sizeof t.map, "%.*s", int(sizeof t.map - 1), map);
        }
    }
    statue_models_digest(t.statue_files, digest);
    // Finished before the cameras are read, so camera files do not affect the fingerprint.
    t.fingerprint = sha1_final(digest);
    if (content_file* f = open_track_file(folder, "cameras")) {
        cameras_read(t.cameras, f, t.ground, verbosity);
        content_close(f);
    }
    return true;
}

} // namespace

bool track_load(track& t, race_state& race, const char* folder, const track_load_request& request, mt19937& random)
{
    // Progress is reset so the longest delay logged at the end covers this load only.
    progress_reset();
    progress_begin("Resetting...");
    log_printf("Resetting\n");
    progress_begin("Remembering lines");
    // Runs before anything below overwrites `t.skill`, `t.learn` or `t.folder`, so learned lines
    // go to the track and skill they were learned on.
    track_remember_lines(t);
    if (request.world) {
        progress_begin("Cleaning up");
        race_free_bikes(*request.world);
    }

    race_reset(race, request.race_duration, request.extra_laps, random);
    race.practice = request.practice;
    // Practice has no end: nobody finishes however many laps are ridden.
    if (request.practice)
        race.total_laps = race.halfway_lap = laps_unknown;

    // A leading '@' is dropped before the comparison, so "@name" and "name" count as the same
    // folder.
    if (folder[0] == '@')
        folder++;
    // The same folder, already loaded and with no reload asked: the track data is kept and only
    // the per-race settings below change.
    bool same = t.loaded && !request.reload && strcmp(t.folder, folder) == 0;
    if (!same) {
        if (request.world)
            race_release_world(*request.world);
        track_unload(t);
        // `read_folder` has already unloaded the track when it fails.
        if (!read_folder(t, folder, request))
            return false;
    }
    t.loaded = true;
    // Skill and learn are set on every load, even for the same folder, so `lines_load` reads the
    // lines for the skill now asked.
    t.skill = request.skill;
    t.learn = request.learn;
    if (lines_exist(t.lines)) {
        (void)lines_load(t.lines, t.folder, t.skill, request.verbosity);
        progress_begin("Analyzing lines");
        lines_analyze(t.lines, request.verbosity);
    }

    // A failed placement undoes everything in reverse order: bikes, world, then the track itself.
    if (request.world && !race_place_riders(t, race, *request.world, request.riders, request.rider_count)) {
        race_free_bikes(*request.world);
        race_release_world(*request.world);
        track_unload(t);
        return false;
    }
    running_order_update(race, t.timing);
    start_gates_raise(t.statues, t.timing);
    const progress_state& p = progress();
    log_printf("Max loading delay was %f (%s)\n", p.longest, p.longest_message);
    tune_process_memory();
    return true;
}

void track_unload(track& t)
{
    // The log lines appear only when a loaded track is freed; the frees themselves run every time.
    if (t.loaded)
        log_printf("Deallocating track\n");
    lines_free(t.lines);
    terrain_destroy(t.ground);
    lighting_free(t.light);
    timing_gates_free(t.timing);
    table_free(t.billboards);
    flaggers_free(t.flag);
    cameras_free(t.cameras);
    statue_set_free(t.statues);
    table_free(t.statue_files);
    if (t.loaded)
        log_printf("Finished deallocating track\n");
    // Clearing `loaded` and `folder` makes the next `track_load` see a different folder and reread
    // it.
    t.loaded = false;
    t.folder[0] = 0;
    t.map[0] = 0;
}

void track_remember_lines(track& t)
{
    // Lines are saved only when a loaded track was learning; in every other case they are cleared,
    // so no lines carry over to the next track.
    if (t.loaded && t.learn && lines_exist(t.lines))
        (void)lines_save(t.lines, t.folder, t.skill);
    else
        lines_clear(t.lines);
}

// `out` receives `sha1_hex_length` characters plus the terminator.
void track_fingerprint_hex(const track& t, char out[sha1_hex_length + 1]) { sha1_to_hex(t.fingerprint, out); }
