// kstool learn: races of robots with learning on, the lines saved.
#include <cstdio>
#include <cstring>

#include "kstool/bike_run.h"
#include "kstool/race_run.h"
#include "race/results.h"

namespace {

// Upper bound accepted by --races; with the lower bound of 1, a value outside 1..1000 or with a
// fractional part is refused.
constexpr int races_limit = 1000;

// Option hook handed to race_run_parse. It returns 0 when argv[i] is not --races, -1 after
// printing the failure, and 2 for the two arguments taken. For example "--races 5" sets races to
// 5, while "--races 2.5" fails because n != int(n).
int learn_options(int argc, char** argv, int i, void* user)
{
    int& races = *static_cast<int*>(user);
    if (strcmp(argv[i], "--races") != 0)
        return 0;
    double n;
    if (i + 1 >= argc || !kstool_number(argv[i + 1], n) || n < 1 || n > races_limit || n != int(n)) {
        kstool_fail(kstool_learn, "--races takes a whole number from 1 to %d", races_limit);
        return -1;
    }
    races = int(n);
    return 2;
}

// Parses the race options with laps defaulting to 3 and races to 1, then turns learning on. It
// runs the races one after another through the same race_run and stops at the first nonzero
// status.
int run_learn(int argc, char** argv)
{
    race_run_options o;
    o.laps = 3;
    int races = 1;
    if (int status = race_run_parse(kstool_learn, argc, argv, o, learn_options, &races))
        return status;
    o.learn = true;
    bike_run_show_messages(kstool_learn);
    kstool_list_content();
    race_run run;
    int status = 0;
    for (int r = 0; r < races && status == 0; r++) {
        status = race_run_once(kstool_learn, o, run);
        if (status)
            break;
        const race_state& race = *run.race;
        // Only present slots count. best keeps the smallest positive best lap and stays 0 when no
        // rider set one. For example, best laps of 0, 41.2 and 39.8 give 39.8.
        int finished = 0;
        double best = 0;
        for (int slot = 0; slot < race_rider_limit; slot++) {
            if (!race.riders[slot].present)
                continue;
            finished += race.riders[slot].finished;
            double lap = timing_best_lap(race, run.t->timing, slot);
            if (lap > 0 && (best == 0 || lap < best))
                best = lap;
        }
        printf("race %d: %d of %d finished in %.3f s, best lap %.3f\n", r + 1, finished, o.robots, run.race_seconds,
               best);
    }
    // The folder is copied before race_run_close, so the printed path does not read run after it
    // is closed. It stays empty when no track was loaded (run.t null).
    char folder[512];
    snprintf(folder, sizeof folder, "%s", run.t ? run.t->folder : "");
    race_run_close(run);
    // Printed only when every race succeeded; the file name ends in the skill's name as
    // robot_skill_names gives it.
    if (status == 0)
        printf("saved %s/lines_%s\n", folder, robot_skill_names[int(o.skill)]);
    return status;
}

} // namespace

const kstool_command kstool_learn = {
    "learn",
    "kstool learn TRACK [--skill novice|amateur|expert] [--races N] [--robots R] [--laps L | --minutes M]"
    " [--seconds LIMIT]",
    "Runs N races (default 1) of R robots (default 9) on TRACK with learning on,\n"
    "each L laps (default 3) as kstool race runs them, and saves what the robots'\n"
    "runs taught the lanes of the skill (default expert) to the lines file in the\n"
    "home folder's copy of the track, which the game and kstool read before the\n"
    "stock one. Each race loads the lines the last one left. Prints a line per\n"
    "race (riders finished, race time, the best lap) and the file saved. KS_SEED\n"
    "fixes the random numbers.\n",
    run_learn};
