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
    if (strcmp(a, "--stats") == 0) {
        o.stats = true;
        return 1;
    }
    if (strcmp(a, "--episodes") == 0) {
        o.episodes = true;
        return 1;
    }
    int at = i, taken = ground_marks_option(o.ground, kstool_race, argc, argv, at);
    return taken <= 0 ? taken : at - i + 1;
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
        if (status == 0 && run.stats && o.stats)
            race_stats_print(*run.stats, stdout);
        if (status == 0 && run.stats && o.episodes)
            race_stats_print_episodes(*run.stats, stdout);
    }
    if (status == 0)
        status = race_run_ground(kstool_race, run);
    race_run_close(run);
    return status;
}

} // namespace

const kstool_command kstool_race = {
    "race",
    "kstool race TRACK [--robots N] [--laps L | --minutes M] [--skill novice|amateur|expert] [--player CONTROLS]"
    " [--setup FILE] [--record DEMO] [--learn] [--stats] [--episodes] [--seconds LIMIT]\n"
    "                  [--erode K] [--profile X0,Z0,X1,Z1,N] [--marks] [--render FILE.png]",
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
    "stand are printed and a line on standard error says so.\n"
    "\n"
    "--stats prints after the results a line a rider, in gate order:\n"
    "\"stats NUMBER offtrack S stuck S contact S wrongway S crashes N\": the\n"
    "seconds from the drop to its finish it spent with the frame more than 8 ft\n"
    "from every lane of its line position (or of the next one, for a rider who\n"
    "went by a gate outside it), moving slower than 5 ft/s while not crashed,\n"
    "touching another bike, and moving against the nearest such lane's direction,\n"
    "and the number of its crashes. --episodes prints after them every spell of\n"
    "a rider stuck for 1 s or more or riding the wrong way for 0.5 s or more\n"
    "(gaps under 1 s joined): \"episode NUMBER stuck|wrongway S from T0 to T1\n"
    "position P at X Z off D target K of N doing WORDS\", with the seconds in it,\n"
    "its start and end after the drop, the timing position, place and distance\n"
    "from the nearest lane where it began, a robot's line target and length\n"
    "then, and what the robot was doing during it (ride, pass, recover, walk,\n"
    "yield, start, stand, crashed).\n"
    "\n"
    "The tyres lay treadmarks and throw roost as in the game; --erode K lets them\n"
    "rut the ground with strength K (0 to 100, as kessrun --erode). After the\n"
    "results, as kstool ride prints them: --profile's N + 1 lines \"d h_before\n"
    "h_after\" along the line from (X0, Z0) to (X1, Z1), --marks' \"treadmarks N\n"
    "roost_emitted E roost_flying F\", and --render's picture of the ground the\n"
    "race left behind, from above and behind the rider last in the running order.\n",
    run_race};
