/*
 * Implements kstool track, which either prints the track catalogue (folder, a tab, then the
 * display name) or loads one track as the game does and prints a summary of it. run_track turns
 * the argument into a content name, looks up the display name in the catalogue, and sends the
 * game's messages to standard error through show_on_stderr while track_load runs. It prints the
 * track only when the load succeeds, then frees the track, the race state and the catalogue. The
 * exit status is 0 only for a successful load.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "kstool/kstool.h"
#include "platform/messages.h"
#include "race/track.h"

namespace {

// The progress line is ended first so the message does not land on it, and one trailing newline is
// cut because the format adds its own: "bad gate\n" prints as "kstool track: bad gate".
void show_on_stderr(const char* text)
{
    kstool_progress_end();
    size_t n = strlen(text);
    fprintf(stderr, "kstool track: %.*s\n", int(n > 0 && text[n - 1] == '\n' ? n - 1 : n), text);
}

int list_tracks()
{
    kstool_list_content();
    table<track_entry> tracks;
    if (!track_catalogue_build(tracks, 0))
        return kstool_fail(kstool_track, "out of memory");
    for (const track_entry& e : tracks)
        printf("%s\t%s\n", e.folder, e.display);
    table_free(tracks);
    return 0;
}

void print_track(const track& t, const char* display)
{
    printf("name %s\n", display);
    printf("folder %s\n", t.folder);
    printf("ground %d x %d samples, spacing %f, extent %f\n", t.ground.samples_per_side, t.ground.samples_per_side,
           double(t.ground.spacing), double(t.ground.extent));
    printf("heights %f to %f\n", double(t.ground.min_height), double(t.ground.max_height));
    printf("surfaces %d", t.ground.tile_count);
    for (int i = 0; i < t.ground.tile_count; i++)
        printf(" %s", t.ground.surfaces[i].name[0] ? t.ground.surfaces[i].name : "(unnamed)");
    printf("\n");
    printf("gates %d, first lap %d, normal lap %d\n", int(t.timing.gates.count), int(t.timing.first_lap.count),
           int(t.timing.normal_lap.count));
    printf("starting positions %d\n", int(t.timing.starts.count));
    int gate_statues = 0;
    for (const statue& s : t.statues.items)
        gate_statues += s.starting_gate ? 1 : 0;
    // Statues flagged starting_gate are counted apart from the rest, so 12 items with 2 gate
    // statues print "statues 10, starting gate 2".
    printf("statues %d, starting gate %d\n", int(t.statues.items.count) - gate_statues, gate_statues);
    printf("billboards %d\n", int(t.billboards.count) - roost_billboard_pool);
    printf("cameras %d\n", int(t.cameras.list.count));
    // One byte more than the hex digits, for the terminating NUL.
    char hex[sha1_hex_length + 1];
    track_fingerprint_hex(t, hex);
    printf("fingerprint %s\n", hex);
}

int run_track(int argc, char** argv)
{
    if (argc != 1)
        return kstool_fail(kstool_track, "usage: %s", kstool_track.usage);
    if (strcmp(argv[0], "--list") == 0)
        return list_tracks();
    char folder[1024];
    if (!kstool_content_name(argv[0], folder, sizeof folder))
        return kstool_fail(kstool_track, "bad track name '%s'", argv[0]);
    kstool_list_content();
    table<track_entry> tracks;
    // Content names carry one leading character that catalogue folders lack, so folder + 1 is both
    // the key compared and the fallback display name; the fallback also stands when the catalogue
    // can't be built.
    const char* display = folder + 1;
    if (track_catalogue_build(tracks, 0))
        for (const track_entry& e : tracks)
            if (strcmp(e.folder, folder + 1) == 0)
                display = e.display;
    // The listener is set only around track_load and cleared right after, so later messages no
    // longer go through this command.
    messages().listener = show_on_stderr;
    std::unique_ptr<track> t(new track);
    std::unique_ptr<race_state> race(new race_state{});
    mt19937 random;
    // Seeded from the clock, so the random source given to the loader differs from run to run.
    mt19937_seed(random, uint32_t(time(nullptr)));
    bool loaded = track_load(*t, *race, folder, track_load_request{}, random);
    messages().listener = nullptr;
    if (loaded)
        print_track(*t, display);
    // The track and the race state are released whether or not the load succeeded.
    track_unload(*t);
    race_free(*race);
    table_free(tracks);
    return loaded ? 0 : 1;
}

} // namespace

const kstool_command kstool_track = {
    "track", "kstool track TRACK | kstool track --list",
    "What a track folder holds, loaded as the game loads it: the display name, the\n"
    "ground's size and spacing, the surfaces, the timing gates and laps, the\n"
    "starting positions, the objects and the fingerprint online players compare.\n"
    "--list: every track as the menu lists it, the folder and its name after a tab.\n",
    run_track};
