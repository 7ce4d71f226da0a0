// kstool demo: what a demo file holds, and its playback run headless through
// the game's own playback: gate passages, a check that the replayed poses
// pack back to the recorded snapshots, seeking and a dump of every pose.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/shape.h"
#include "bike/world.h"
#include "content/content_file.h"
#include "frame/demos.h"
#include "frame/game.h"
#include "frame/ground_frame.h"
#include "frame/track_start.h"
#include "frame/version.h"
#include "kstool/bike_run.h"
#include "kstool/ground_marks.h"
#include "kstool/headless_game.h"
#include "kstool/passages.h"
#include "platform/null/null_host.h"

namespace {

constexpr int seek_limit = 64;

struct demo_options {
    const char* file = nullptr;
    bool records = false, play = false, verify = false;
    double seeks[seek_limit] = {};
    int seek_count = 0;
    // Also marks the last tic to play and print.
    double dump = -1; // tics; -1 no dump
    ground_marks_options ground; // --profile
};

// "-1,+3,-10": signed seconds.
bool parse_seeks(const char* text, demo_options& o)
{
    // Example: "-1,+3" gives -1, skips the comma, then gives +3. A trailing comma is accepted; an
    // empty list, a 65th value or any other separator fails.
    while (*text) {
        char* end;
        double v = strtod(text, &end);
        if (end == text || !std::isfinite(v) || o.seek_count == seek_limit)
            return false;
        o.seeks[o.seek_count++] = v;
        text = end;
        if (*text == ',')
            text++;
        else if (*text)
            return false;
    }
    return o.seek_count > 0;
}

int parse(int argc, char** argv, demo_options& o)
{
    for (int i = 0; i < argc; i++) {
        const char* a = argv[i];
        if (strcmp(a, "--records") == 0) {
            o.records = true;
        } else if (strcmp(a, "--play") == 0) {
            o.play = true;
        } else if (strcmp(a, "--verify") == 0) {
            o.verify = true;
        } else if (strcmp(a, "--seek") == 0) {
            if (i + 1 >= argc || !parse_seeks(argv[++i], o))
                return kstool_fail(kstool_demo, "--seek takes signed seconds separated by commas, such as -1,+3");
        } else if (strcmp(a, "--dump") == 0) {
            // The dump tic must be a whole number from 0 to INT32_MAX, because it is later
            // compared with and cast to an int32_t tic.
            if (i + 1 >= argc || !kstool_number(argv[++i], o.dump) || o.dump < 0 || o.dump > INT32_MAX ||
                o.dump != std::floor(o.dump))
                return kstool_fail(kstool_demo, "--dump takes a tic");
        } else if (strcmp(a, "--profile") == 0) {
            // A negative result ends the command with status 1, and nothing more is printed here.
            if (ground_marks_option(o.ground, kstool_demo, argc, argv, i) < 0)
                return 1;
        } else if (a[0] == '-' && a[1] == '-') {
            return kstool_fail(kstool_demo, "unknown option '%s'", a);
        } else if (!o.file) {
            o.file = a;
        } else {
            return kstool_fail(kstool_demo, "one demo only");
        }
    }
    if (!o.file)
        return kstool_fail(kstool_demo, "no demo given");
    if (o.seek_count && o.dump < 0)
        return kstool_fail(kstool_demo, "--seek goes with --dump");
    return 0;
}

// A file of the host as it is, else a content name.
void demo_name(const char* arg, char* out, size_t size)
{
    // A regular file on disk takes precedence. Anything else, including a missing path, is treated
    // as a content name, with '@' added in front when it is absent.
    struct stat st;
    if (stat(arg, &st) == 0 && S_ISREG(st.st_mode))
        snprintf(out, size, "%s", arg);
    else
        snprintf(out, size, "%s%s", arg[0] == '@' ? "" : "@", arg);
}

struct demo_summary {
    int counts[demo_record_type_count] = {};
    int records = 0;
    int32_t first = 0, last = 0;
};

// Walks every record (or, in the old versions, counts the tics of states).
// False when a record is cut short or damaged: the player's damage says where.
bool scan(demo_player& p, bool list, demo_summary& s)
{
    // Versions other than the current one have no record heads. The rest of the file is read to
    // its end and divided by riders times the snapshot size (the v4 size for version 4), giving
    // whole tics; a partial last tic is dropped. Example: 2 riders and 2*S*100 + 7 bytes give 100
    // tics, so last is 99.
    if (p.version != demo_version) {
        int64_t bytes = 0;
        uint8_t block[4096];
        for (int32_t n; (n = content_read(p.in, block, sizeof block)) > 0;)
            bytes += n;
        int64_t per_tic = int64_t(p.riders) * (p.version == 4 ? snapshot_v4_size : snapshot_size);
        // Zero riders would make the divisor zero, so that case gives no tics.
        int64_t tics = per_tic > 0 ? bytes / per_tic : 0;
        s.counts[int(demo_record::states)] = int(tics);
        s.last = tics > 0 ? int32_t(tics - 1) : 0;
        return true;
    }
    demo_record_head head;
    // demo_next_record returns 0 at a clean end and a negative value at damage; in both cases the
    // counts gathered so far remain in s.
    for (int got; (got = demo_next_record(p, head)) != 0;) {
        if (got < 0)
            return false;
        if (list)
            printf("%d %d %u\n", int(head.tic), int(head.type), unsigned(head.length));
        if (s.records == 0)
            s.first = head.tic;
        s.last = head.tic;
        s.records++;
        // Unknown record types still count toward records and the tic range, but not toward any
        // per-type count.
        if (head.type < demo_record_type_count)
            s.counts[head.type]++;
    }
    return true;
}

void print_summary(const demo_summary& s)
{
    printf("records %d states %d chat %d erode %d erosion %d script %d\n", s.records,
           s.counts[int(demo_record::states)], s.counts[int(demo_record::chat)], s.counts[int(demo_record::erode)],
           s.counts[int(demo_record::erosion)], s.counts[int(demo_record::script)]);
    printf("tics %d..%d (%.2f s)\n", int(s.first), int(s.last), (double(s.last) - s.first) * tic_seconds);
}

void print_header(const demo_player& p)
{
    printf("version %d\ntrack %s\nriders %d\ntime_limit %d\nlaps %d\ndrop_tic %d\n", p.version, p.track, p.riders,
           int(p.time_limit), int(p.laps), int(p.drop_tic));
    for (int i = 0; i < p.riders; i++)
        printf("rider %d %s #%s %s\n", i, p.rider[i].bike, p.rider[i].number, p.rider[i].name);
}

void print_hex(int32_t tic, int ordinal, const uint8_t* s)
{
    printf("%d %d ", int(tic), ordinal);
    for (int k = 0; k < snapshot_size; k++)
        printf("%02x", s[k]);
    putchar('\n');
}

// What a replayed bike posed exactly on a recorded entry must pack back to.
void expected_snapshot(const game& g, const bike& b, const uint8_t* entry, uint8_t out[snapshot_size])
{
    // In the current format the recorded bytes are already what state_pack produces. Version 4
    // entries are decoded with the bike's scale and model and then re-encoded in the current
    // format, so the two sides compare in the same encoding.
    if (g.player.version != 4) {
        memcpy(out, entry, snapshot_size);
        return;
    }
    bike_state s;
    snapshot_scale k = snapshot_scale_of(b);
    snapshot_decode_v4(entry, k, *b.m, s);
    snapshot_encode(s, k, out);
}

// The state of one playback loop, shared with look_at_poses: the options, the tic to stop after,
// and the verify tallies.
struct playback_run {
    game& g;
    const demo_options& o;
    int32_t last;        // the last tic to play
    int checked = 0, mismatches = 0;
};

// The poses of this tic, as the tic step is about to give them.
void look_at_poses(playback_run& run)
{
    game& g = run.g;
    // Poses the bikes from the recorded snapshots for the current tic before any of them is
    // packed.
    game_pose_replayed(g);
    for (int i = 0; i < g.player.riders; i++) {
        int slot = g.player.slot[i];
        bike* b = slot >= 0 ? g.slots[slot].bike : nullptr;
        if (!b)
            continue;
        uint8_t packed[snapshot_size];
        state_pack(*b, packed);
        if (run.o.dump >= 0 && g.race_tic <= run.o.dump)
            print_hex(g.race_tic, i, packed);
        // Only tics that have a recorded snapshot in this slot's history are checked. Other tics
        // are still packed, and dumped when asked, but are not counted.
        int at = run.o.verify ? history_find(g.history->slot[slot], g.race_tic) : -1;
        if (at >= 0) {
            uint8_t expected[snapshot_size];
            expected_snapshot(g, *b, g.history->slot[slot].state[at], expected);
            run.checked++;
            run.mismatches += memcmp(expected, packed, snapshot_size) != 0;
        }
    }
}

int play(game& g, const demo_options& o, const char* file, int32_t last)
{
    if (!game_play_demo(g, file, playback_mode::playback_only))
        return kstool_fail(kstool_demo, "can't play '%s': its track or riders could not be loaded", o.file);
    // The seeks are applied in turn, each from where the previous one left the playback; a seek
    // that fails is ignored.
    for (int i = 0; i < o.seek_count; i++)
        (void)game_demo_seek(g, o.seeks[i]);
    // Playback stops at the dump tic when it comes before the last recorded tic.
    if (o.dump >= 0 && o.dump < last)
        last = int32_t(o.dump);
    playback_run run{g, o, last};
    passage_watch watch;
    // The watch is begun again after every tic, so each passage_print compares against the state
    // from just before that single step.
    passage_watch_begin(watch, *g.race);
    while (g.race_tic <= last) {
        if (o.verify || o.dump >= 0)
            look_at_poses(run);
        g.tic_step(g);
        game_erosion_frame(g); // a frame's share of the recorded erosion
        // With several riders each line names the rider index; with one rider, -1 leaves the
        // prefix out.
        if (o.play)
            for (int i = 0; i < g.player.riders; i++)
                if (g.player.slot[i] >= 0)
                    passage_print(watch, *g.race, g.loaded->timing, g.player.slot[i], g.player.riders > 1 ? i : -1);
        passage_watch_begin(watch, *g.race);
        kstool_progress("tic %d of %d", int(g.race_tic), int(last));
    }
    kstool_progress_end();
    if (o.verify)
        printf("verify: %d states, %d mismatches\n", run.checked, run.mismatches);
    // What is still queued would reach the ground over the next frames.
    while (g.erode.count > 0 && erosion_apply(g.erode, g.loaded->ground, nullptr, g.race_tic) > 0) {
    }
    // The profile is taken only after the queued erosion has been applied, so it includes every
    // rut the demo's records dug.
    ground_marks_profile(o.ground, g.loaded->ground);
    return 0;
}

int run_demo(int argc, char** argv)
{
    demo_options o;
    if (int status = parse(argc, argv, o))
        return status;
    bike_run_show_messages(kstool_demo);
    kstool_list_content();
    char file[demo_name_size];
    demo_name(o.file, file, sizeof file);
    static demo_player p;
    if (!demo_open_playback(p, file))
        return kstool_fail(kstool_demo, "%s: %s", o.file, p.damage);
    demo_summary summary;
    // The first pass counts records, finds the last tic and notes whether the file is whole. The
    // damage text is copied out of p before p is closed, because p is reopened or reused later.
    bool whole = scan(p, false, summary);
    char damage[demo_damage_size];
    snprintf(damage, sizeof damage, "%s", p.damage);
    demo_close_playback(p);
    bool playing = o.play || o.verify || o.dump >= 0 || o.ground.has_profile;
    // A damaged demo is still played when a playback option asks for it and at least one record
    // was whole. Old versions always scan as whole.
    if (!whole && (!playing || summary.records == 0))
        return kstool_fail(kstool_demo, "%s: %s", o.file, damage);
    if (!playing) {
        // Reopens the file for the header and the optional record listing. The summary printed is
        // the one from the first pass, not the listing pass.
        if (!demo_open_playback(p, file))
            return kstool_fail(kstool_demo, "'%s' went away", o.file);
        print_header(p);
        demo_summary listed;
        if (o.records)
            (void)scan(p, true, listed);
        demo_close_playback(p);
        print_summary(summary);
        return 0;
    }

    static headless_game k;
    if (!headless_game_start(kstool_demo, k))
        return 1;
    // A damaged demo plays up to its last whole record, as the game plays it.
    int status = play(k.g, o, file, summary.last);
    // The playback may succeed on a damaged demo, but the damage is still reported after the
    // output and the exit status is 1.
    if (status == 0 && !whole)
        status = kstool_fail(kstool_demo, "%s: %s (played up to there)", o.file, damage);
    headless_game_end(k);
    return status;
}

} // namespace

const kstool_command kstool_demo = {
    "demo",
    "kstool demo FILE [--records] [--play] [--verify] [--seek LIST --dump TICS] [--profile X0,Z0,X1,Z1,N]",
    "Describes the demo FILE (a file, or a content name such as demos/default.ksdemo):\n"
    "  version V, track FOLDER, riders N, time_limit T (tics, 0 none), laps L,\n"
    "  drop_tic D, one \"rider I BIKE #NUMBER NAME\" per rider,\n"
    "  \"records R states S chat C erode E erosion X script Y\" (the records by type;\n"
    "  in the old versions 4 and 5 S counts the tics of states), and\n"
    "  \"tics A..B (SECONDS s)\" from the first record to the last.\n"
    "--records adds one line \"TIC TYPE LENGTH\" per record.\n"
    "\n"
    "The others play the demo headless through the game's playback, its track\n"
    "loaded and its riders posed from their recorded snapshots:\n"
    "--play prints \"gate P at T\" for every gate passage and \"lap N time T\" for\n"
    "every lap (\"lap time T\" per practice lap), as kstool ride --gates does; with\n"
    "several riders each line begins \"rider I \".\n"
    "--verify checks that every replayed bike posed on a recorded snapshot packs\n"
    "back to it: \"verify: N states, M mismatches\".\n"
    "--seek LIST seeks by each of the signed seconds in turn (-1,+3,-10), as the\n"
    "rewind and skip keys do, then --dump TICS prints \"TIC I HEX\", each rider's\n"
    "packed snapshot every tic up to tic TICS.\n"
    "--profile prints, after the playback, N + 1 lines \"d h_before h_after\" at\n"
    "even steps from (X0, Z0) to (X1, Z1), as kstool ride --profile does: the ruts\n"
    "that the demo's erosion records dug.\n"
    "A broken or truncated file: one line on standard error naming the byte\n"
    "where the damage starts, exit 1; the playback options still play it up\n"
    "to there, as the game does.\n",
    run_demo};
