// kstool series: the points series of the content, their standings, and the
// next event run headless as kstool race runs a race.
#include <cstdio>
#include <cstring>

#include "kstool/bike_run.h"
#include "kstool/race_run.h"
#include "race/results.h"
#include "race/track.h"
#include "series/series_list.h"

namespace {

// The command line of kstool series, filled by parse.
struct series_options {
    const char* name = nullptr;
    bool list = false, enter_next = false, reset = false;
    const char* player = nullptr;
    const char* setup = nullptr;
};

int parse(int argc, char** argv, series_options& o)
{
    for (int i = 0; i < argc; i++) {
        const char* a = argv[i];
        if (strcmp(a, "--list") == 0) {
            o.list = true;
        } else if (strcmp(a, "--enter-next") == 0) {
            o.enter_next = true;
        } else if (strcmp(a, "--reset") == 0) {
            o.reset = true;
        } else if (strcmp(a, "--player") == 0 || strcmp(a, "--setup") == 0) {
            if (i + 1 >= argc)
                return kstool_fail(kstool_series, "%s takes a file name", a);
            (a[2] == 'p' ? o.player : o.setup) = argv[++i];
        } else if (a[0] == '-' && a[1] == '-') {
            return kstool_fail(kstool_series, "unknown option '%s'", a);
        } else if (!o.name) {
            o.name = a;
        } else {
            return kstool_fail(kstool_series, "one series only");
        }
    }
    // --list needs no name. With both given, the listing wins and the name is ignored.
    if (!o.list && !o.name)
        return kstool_fail(kstool_series, "no series given (--list shows them)");
    return 0;
}

int enter_next(series& s, const series_options& o)
{
    int32_t gates[series_gate_count];
    // Fails when no event is left and otherwise fills the gates for the next event.
    if (!series_gate_setup(s, gates))
        return kstool_fail(kstool_series, "every event of '%s' is done (--reset starts again)", s.name);
    // completed counts the recorded events, so it indexes the next one.
    const series_event& e = s.events[size_t(s.completed)];
    race_run_options r;
    r.track = e.track;
    r.laps = e.laps;
    r.minutes = e.minutes;
    r.skill = s.skill;
    r.player = o.player;
    r.setup = o.setup;
    r.gates = gates;
    // The event being entered is noted before the race runs.
    s.entered = s.completed;
    race_run run;
    int status = race_run_once(kstool_series, r, run);
    if (status == 0) {
        static series_finisher order[race_rider_limit];
        // Results are recorded even when they weren't final, after a warning that says how much
        // race time passed.
        int count = series_finishers_of(*run.race, run.t->timing, *run.world, run.player_slot, order);
        if (!run.final)
            fprintf(stderr, "kstool series: %.0f s of race time passed before the results were final\n",
                    run.race_seconds);
        (void)series_record_event(s, order, count);
        printf("%s: recorded\n", e.title);
    }
    // The race is closed on success and on failure alike.
    race_run_close(run);
    return status;
}

int run_series(int argc, char** argv)
{
    series_options o;
    if (int status = parse(argc, argv, o))
        return status;
    bike_run_show_messages(kstool_series);
    kstool_list_content();
    series_list list;
    series_list_load(list);
    int status = 0;
    // A broken series is checked before a valid one of the same name, so it is reported rather
    // than raced.
    if (o.list) {
        for (const series& s : list.items)
            printf("%s\t%s\n", s.name, s.title);
        for (const series_broken& b : list.broken)
            fprintf(stderr, "kstool series: %s is not offered: %s\n", b.name, b.reason);
    } else if (const series_broken* b = series_list_find_broken(list, o.name)) {
        status = kstool_fail(kstool_series, "%s is not offered: %s", b->name, b->reason);
    } else if (series* s = series_list_find(list, o.name)) {
        // The reset comes first, so --reset --enter-next runs the first event.
        if (o.reset)
            series_reset(*s);
        if (o.enter_next)
            status = enter_next(*s, o);
        // The standings are printed after a successful enter, or straight away when nothing was
        // entered.
        if (status == 0) {
            table<char> text;
            if (series_standings_text(*s, "1", 0, text))
                fwrite(text.items, 1, text.count, stdout);
            else
                status = kstool_fail(kstool_series, "out of memory");
            table_free(text);
        }
    } else {
        status = kstool_fail(kstool_series, "no series '%s' (--list shows them)", o.name);
    }
    series_list_free(list);
    return status;
}

} // namespace

const kstool_command kstool_series = {
    "series",
    "kstool series NAME [--reset] [--enter-next [--player CONTROLS] [--setup FILE]] | kstool series --list",
    "The points series of the content (files ending in .series) and their\n"
    "standings, kept in the home folder beside the series' name.\n"
    "\n"
    "--list prints every series that can be raced, one a line: NAME, a tab,\n"
    "its title; a broken series (or one on a track that is not installed) is\n"
    "named on standard error with the reason instead. NAME is the content name,\n"
    "with or without its folder and .series ending, or the title. With NAME,\n"
    "prints the standings screen: the header (\"Next\n"
    "Event: ...\" or \"... Final Standings\"), the column heads (No., Total and\n"
    "one Rd column per round of the first eight) and a row per rider, best\n"
    "total first: the points and, in brackets, the places of the round's motos.\n"
    "The player's row is number 1.\n"
    "\n"
    "--reset forgets every recorded event first. --enter-next runs the next event\n"
    "headless as kstool race does (its track, laps or minutes, the series'\n"
    "robots from the gates of the last event's places) and records it; the\n"
    "player's gate stays empty, counting as last, unless --player CONTROLS rides\n"
    "it from a controls file (with the setup of --setup FILE).\n",
    run_series};
