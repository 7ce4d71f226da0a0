// kstool lines: what a track's robot lines hold and what the analysis makes
// of them.
#include <cstdio>
#include <cstring>

#include "kstool/bike_run.h"
#include "kstool/race_run.h"
#include "race/track.h"

namespace {

// Loads the track as a game load does, with the chosen skill and a fixed random seed, then prints
// what the analysis left in t.lines.
int run_lines(int argc, char** argv)
{
    const char* name = nullptr;
    robot_skill skill = robot_skill::expert;
    // --skill consumes the next argument. Any other argument beginning with "--" is refused. The
    // first plain argument is the track, and a second plain argument fails.
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--skill") == 0) {
            if (i + 1 >= argc || !robot_skill_by_name(argv[++i], skill))
                return kstool_fail(kstool_lines, "--skill takes novice, amateur or expert");
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return kstool_fail(kstool_lines, "unknown option '%s'", argv[i]);
        } else if (!name) {
            name = argv[i];
        } else {
            return kstool_fail(kstool_lines, "one track only");
        }
    }
    if (!name)
        return kstool_fail(kstool_lines, "no track given");
    char folder[512];
    if (!kstool_content_name(name, folder, sizeof folder))
        return kstool_fail(kstool_lines, "bad track name '%s'", name);
    bike_run_show_messages(kstool_lines);
    kstool_list_content();
    static track t;
    static race_state race;
    mt19937 random;
    // A fixed seed of 1, so the random numbers drawn during the load are the same on every run.
    mt19937_seed(random, 1);
    track_load_request request;
    request.skill = skill;
    if (!track_load(t, race, folder, request, random))
        return kstool_fail(kstool_lines, "can't load the track '%s'", name);
    int status = 0;
    const lane_store& s = t.lines;
    if (!lines_exist(s)) {
        status = kstool_fail(kstool_lines, "'%s' has no timing gates, so no lines", name);
    } else {
        printf("positions %d (first lap %d, normal lap %d)\n", lines_positions(s), s.first, s.normal);
        for (int q = 0; q < lines_positions(s); q++) {
            const lane* lanes = lines_slot(s, q);
            int n = 0;
            long runs = 0;
            // Each cost type keeps -1 unless a lane with samples carries the id chosen for that
            // type at this position. A chosen id of 0 is taken as no choice.
            int chosen[cost_type_count] = {-1, -1, -1};
            for (int i = 0; i < lanes_per_slot; i++) {
                // Lanes without samples are left out of the lane count, the runs and the chosen
                // indices alike.
                if (lanes[i].samples.count == 0)
                    continue;
                n++;
                runs += lanes[i].runs;
                for (int type = 0; type < cost_type_count; type++)
                    if (s.chosen[type][q] != 0 && s.chosen[type][q] == lanes[i].id)
                        chosen[type] = i;
            }
            printf("%d: lanes %d runs %ld chosen %d %d %d\n", q, n, runs, chosen[0], chosen[1], chosen[2]);
        }
        for (int type = 0; type < cost_type_count; type++)
            printf("type %d first lap %.3f normal lap %.3f\n", type, s.first_lap_cost[type] / 128.0,
                   s.normal_lap_cost[type] / 128.0);
    }
    // Reached on both paths, because a missing lines store sets status instead of returning, so
    // the track and race are always freed.
    track_unload(t);
    race_free(race);
    return status;
}

} // namespace

const kstool_command kstool_lines = {
    "lines", "kstool lines TRACK [--skill novice|amateur|expert]",
    "Reads the robot lines of TRACK for the skill (default expert), analyses them\n"
    "as a track load does, and prints:\n"
    "  positions P (first lap C, normal lap K)\n"
    "then one line per line position Q (the first lap's, then the normal lap's):\n"
    "  Q: lanes N runs R chosen T0 T1 T2\n"
    "the lanes it holds, the robot runs credited to them, and for each of the\n"
    "three cost types the lane the analysis chose there (its index in the\n"
    "position, -1 for no advice: a chosen lane needs five runs); then for each\n"
    "cost type T the cost of the chained laps in seconds (100000000 tics when no\n"
    "chain closes):\n"
    "  type T first lap F normal lap N\n",
    run_lines};
