#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "content/data_roots.h"
#include "content/file_index.h"
#include "kstool/kstool.h"
#include "kstool/race_run.h"
#include "stock/stock.h"

namespace {

// The lanes the generator lays out carry no runs. Before the content is
// final, robots race each stock track once per skill with learning on, which
// credits the lanes they ride with runs and failures; the learnt lines then
// replace the made ones in a second writing of the content. The seed is
// fixed so that the bytes are the same on every run.
constexpr const char* learnt_tracks[] = {"tracks/practice", "tracks/copper_ridge", "tracks/harbor_arena"};
constexpr int learning_robots = 9, learning_laps = 3;
constexpr const char* learning_seed = "1";
constexpr long max_workers = 4;      // races at once, at most one per core
constexpr size_t path_size = 1024;

void show(const char* name) { kstool_progress("Writing %s", name); }

struct learning_race {
    const char* track;
    robot_skill skill;
};

// One race with learning on, in this process. 0 or the exit status.
int race_once(const learning_race& job)
{
    race_run_options o;
    o.track = job.track;
    o.robots = learning_robots;
    o.laps = learning_laps;
    o.skill = job.skill;
    o.learn = true;
    race_run run;
    int status = race_run_once(kstool_stock, o, run);
    race_run_close(run);
    return status;
}

// Races on the content in folder; the lines are saved in home's copy of
// each track. Each race starts from the seed and writes its own lines file,
// so the races run side by side, one child process per core, with the same
// bytes as one after another. 0, or the exit status of the message printed.
int learn_lines(const char* folder, const char* home)
{
    if (setenv("KS_HOME", folder, 1) || setenv("XDG_DATA_HOME", home, 1) || setenv("KS_SEED", learning_seed, 1))
        return kstool_fail(kstool_stock, "can't set up the robots' races");
    data_roots_free();
    file_index_free();
    kstool_list_content();
    kstool_progress_end();
    std::vector<learning_race> jobs;
    for (int skill = 0; skill < int(robot_skill::count); skill++)
        for (const char* track : learnt_tracks)
            jobs.push_back({track, robot_skill(skill)});
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    int workers = int(cores < 1 ? 1 : cores > max_workers ? max_workers : cores);
    int running = 0, done = 0, status = 0;
    size_t next = 0;
    auto wait_one = [&] {
        int child_status = 0;
        pid_t child = wait(&child_status);
        if (child < 0)
            return false;
        running--;
        done++;
        if (WIFSIGNALED(child_status))
            status = kstool_fail(kstool_stock, "a robots' race ended on signal %d", WTERMSIG(child_status));
        else if (WIFEXITED(child_status) && WEXITSTATUS(child_status) != 0 && status == 0)
            status = WEXITSTATUS(child_status);
        kstool_progress("Robots' races for the lines: %d of %d done", done, int(jobs.size()));
        return true;
    };
    while (next < jobs.size() && status == 0) {
        if (running == workers && !wait_one())
            break;
        fflush(stdout);
        fflush(stderr);
        pid_t child = workers > 1 ? fork() : -1;
        if (child == 0) {
            kstool_progress_mute();
            exit(race_once(jobs[next]));
        }
        if (child < 0) {
            // One at a time here when no process can be started.
            int s = race_once(jobs[next]);
            done++;
            if (s != 0)
                status = s;
        } else {
            running++;
        }
        next++;
    }
    while (running > 0 && wait_one()) {
    }
    kstool_progress_end();
    return status;
}

int run(int argc, char** argv)
{
    if (argc != 1)
        return kstool_fail(kstool_stock, "expects one DIR (kstool stock --help)");
    const char* folder = argv[0];
    if (!stock_write(folder, show))
        return kstool_fail(kstool_stock, "can't write the stock content into '%s'", folder);
    char home[path_size], learnt[path_size + 16];
    if (!stock_scratch_folder("kslearn", home, sizeof home))
        return kstool_fail(kstool_stock, "can't make a folder for the robots' races");
    snprintf(learnt, sizeof learnt, "%s/Kessrun", home);
    int status = learn_lines(folder, home);
    if (status == 0 && !stock_write_replaced(folder, show, learnt))
        status = kstool_fail(kstool_stock, "can't write the stock content into '%s'", folder);
    stock_scratch_remove(home);
    kstool_progress_end();
    return status;
}

} // namespace

const kstool_command kstool_stock = {
    "stock", "kstool stock DIR",
    "Writes the stock content (the marker archive \"zzzz.saf\", the archives and the\n"
    "loose files the game ships) into DIR, the same bytes on every run. The robots\n"
    "race each stock track once per skill with learning on before the lines files\n"
    "are written, so that the stock lanes carry runs; the races run side by side,\n"
    "one per core (at most four). The build runs it for its game folder.\n",
    run};
