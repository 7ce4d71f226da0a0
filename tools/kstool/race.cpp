// kstool race: a whole race of robots (and perhaps a rider of our own) run
// headless to its final results, printed as "@results.txt" has them.
#include <cstdio>
#include <cstring>

#include "kstool/bike_run.h"
#include "kstool/race_run.h"
#include "race/results.h"

namespace {

struct race_extra {
    race_run_options* o;
};

int race_options(int argc, char** argv, int i, void* user)
{
    race_run_options& o = *static_cast<race_extra*>(user)->o;
    const char* a = argv[i];
    const char** text = strcmp(a, "--player") == 0   ? &o.player
                        : strcmp(a, "--setup") == 0  ? &o.setup
                        : strcmp(a, "--record") == 0 ? &o.record
                                                     : nullptr;
    if (text) {
        if (i + 1 >= argc) {
            kstool_fail(kstool_race, "%s takes a file name", a);
            return -1;
        }
        *text = argv[i + 1];
        return 2;
    }
    if (strcmp(a, "--learn") == 0) {
        o.learn = true;
        return 1;
    }
    return 0;
}

int run_race(int argc, char** argv)
{
    race_run_options o;
    race_extra extra = {&o};
    if (int status = race_run_parse(kstool_race, argc, argv, o, race_options, &extra))
        return status;
    bike_run_show_messages(kstool_race);
    kstool_list_content();
    race_run run;
    int status = race_run_once(kstool_race, o, run);
    if (status == 0) {
        race_state& race = *run.race;
        if (!run.final) {
            // The limit came first: the results as they stand.
            final_standings(race, run.t->timing, race.results);
            fprintf(stderr, "kstool race: %.0f s of race time passed before the results were final\n",
                    run.race_seconds);
        }
        table<char> text;
        if (results_text(race, run.t->timing, *run.world, run.t->folder, "\n", text))
            fwrite(text.items, 1, text.count, stdout);
        else
            status = kstool_fail(kstool_race, "out of memory");
        table_free(text);
    }
    race_run_close(run);
    return status;
}

} // namespace

const kstool_command kstool_race = {
    "race",
    "kstool race TRACK [--robots N] [--laps L | --minutes M] [--skill novice|amateur|expert] [--player CONTROLS]"
    " [--setup FILE] [--record DEMO] [--learn] [--seconds LIMIT]",
    "Runs a whole race on TRACK (a track folder such as tracks/copper_ridge)\n"
    "headless: N robots (default 9) from the starting gate, in gates 1 to N, ride\n"
    "the robot lines of the skill (default expert) until the results are final or\n"
    "LIMIT seconds of race time have passed (default 1200). The race is L laps\n"
    "(default 5), or M minutes (plus L laps when both are given). The gate drops\n"
    "13 to 15 seconds in, as in the game; KS_SEED fixes the random numbers (which\n"
    "robots ride, the drop, their starts), so that a rerun gives the same race.\n"
    "\n"
    "--player CONTROLS adds a rider of our own in the gate after the robots,\n"
    "ridden from a controls file as kstool ride reads it, with the setup a new\n"
    "player gets or the setup file of --setup. --record DEMO writes the race as a\n"
    "demo of every rider (kstool demo plays it). --learn lets the robots' runs\n"
    "and the rider's laps teach the lanes, saved to the home folder's lines file.\n"
    "\n"
    "Prints the results as the game writes them to @results.txt (and writes that\n"
    "file too): the race line \"Time=...|Laps=...|Track=...|Date=...\" (Date is\n"
    "SOURCE_DATE_EPOCH when set), the table of finished riders (number, bike,\n"
    "laps, total time, best lap and its time), then for each finished rider its\n"
    "timing position and every crossing in seconds after the drop, a lap a line\n"
    "(-1 for a gate not passed). When the limit comes first the results as they\n"
    "stand are printed and a line on standard error says so.\n",
    run_race};
