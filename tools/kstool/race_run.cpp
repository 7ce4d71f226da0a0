/*
 * Runs one whole headless race for the race commands, tic by tic, on a world, track, race, robot
 * set, ground-marks run and stats block that live once per process. race_run_parse fills the
 * options. race_run_once opens the world and the marks context the first time, loads the track
 * with a plan for every gate, and steps until the results are final or the time limit passes.
 * race_run_ground then reports the ground. race_run_close frees everything and resets the flags,
 * so a later race_run_once opens them afresh. Each tic applies the controls, contacts, physics,
 * robots, bikes, stats, roost, marks and recording in a fixed order.
 */
#include "kstool/race_run.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/rider.h"
#include "kstool/bike_run.h"
#include "kstool/ride_record.h"
#include "platform/alloc.h"
#include "race/results.h"
#include "race/riders.h"

namespace {

// The upper bound for --seconds: 24 hours of race time, which is 11,059,200 tics at 128 a second.
constexpr double seconds_limit = 24 * 3600;

// The world, track and robots of the process: large, and one of each.
physics_world* the_world = nullptr;
track the_track;
race_state the_race;
pilots the_robots;
ground_marks_run the_marks;
race_stats the_stats;
// True between a successful ground_marks_begin and race_run_close. Its context is therefore
// created only once across runs, and before any track loads its textures.
bool marks_begun = false;

} // namespace

// A linear search of robot_skill_names; the matching index becomes the robot_skill value, so the
// names must stay in enum order.
bool robot_skill_by_name(const char* name, robot_skill& out)
{
    for (int s = 0; s < int(robot_skill::count); s++)
        if (strcmp(name, robot_skill_names[s]) == 0) {
            out = robot_skill(s);
            return true;
        }
    return false;
}

int race_run_parse(const kstool_command& c, int argc, char** argv, race_run_options& o,
                   int (*extra)(int, char**, int, void*), void* user)
{
    bool laps_given = false;
    for (int i = 0; i < argc; i++) {
        const char* a = argv[i];
        // The command's own handler sees each argument first, so it can claim flags the shared
        // parser would reject as unknown. When it took 2, i moves on by 1 here and the loop's i++
        // adds the other.
        if (extra) {
            int took = extra(argc, argv, i, user);
            if (took < 0)
                return 1;
            if (took > 0) {
                i += took - 1;
                continue;
            }
        }
        double number;
        bool takes_number = strcmp(a, "--robots") == 0 || strcmp(a, "--laps") == 0 || strcmp(a, "--minutes") == 0 ||
                            strcmp(a, "--seconds") == 0;
        if (takes_number) {
            if (i + 1 >= argc || !kstool_number(argv[++i], number))
                return kstool_fail(c, "%s takes a number", a);
            if (strcmp(a, "--robots") == 0) {
                // The bound race_rider_limit - 1 leaves a gate free for the player after the
                // robots. The floor test rejects fractions such as 2.5.
                if (number < 0 || number > race_rider_limit - 1 || number != std::floor(number))
                    return kstool_fail(c, "--robots takes a whole number from 0 to %d", race_rider_limit - 1);
                o.robots = int(number);
            } else if (strcmp(a, "--laps") == 0) {
                if (number < 0 || number > 1000 || number != std::floor(number))
                    return kstool_fail(c, "--laps takes a whole number from 0 to 1000");
                o.laps = int(number);
                laps_given = true;
            } else if (strcmp(a, "--minutes") == 0) {
                if (number <= 0 || number > 600)
                    return kstool_fail(c, "--minutes takes more than 0 and at most 600");
                o.minutes = number;
            } else {
                if (number <= 0 || number > seconds_limit)
                    return kstool_fail(c, "--seconds takes more than 0 and at most %.0f", seconds_limit);
                o.seconds = number;
            }
        } else if (strcmp(a, "--skill") == 0) {
            if (i + 1 >= argc || !robot_skill_by_name(argv[++i], o.skill))
                return kstool_fail(c, "--skill takes novice, amateur or expert");
        } else if (a[0] == '-' && a[1] == '-') {
            return kstool_fail(c, "unknown option '%s'", a);
        } else if (!o.track) {
            o.track = a;
        } else {
            return kstool_fail(c, "one track only");
        }
    }
    if (!o.track)
        return kstool_fail(c, "no track given");
    // A timed race has no laps of its own unless they are asked for.
    if (o.minutes > 0 && !laps_given)
        o.laps = 0;
    // For example --laps 0 without --minutes, or --minutes given with --laps 0, is a race with no
    // end and is refused.
    if (o.minutes == 0 && o.laps == 0)
        return kstool_fail(c, "a race needs laps or minutes");
    return 0;
}

int race_run_once(const kstool_command& c, const race_run_options& o, race_run& run)
{
    char folder[512];
    if (!kstool_content_name(o.track, folder, sizeof folder))
        return kstool_fail(c, "bad track name '%s'", o.track);
    // The world is opened on the first call only and then reused by later calls until
    // race_run_close clears the_world.
    if (!the_world) {
        bike_run br;
        if (!bike_run_open_world(br, c))
            return 1;
        the_world = br.world;
    }
    run.t = &the_track;
    run.race = &the_race;
    run.world = the_world;
    run.robots = &the_robots;
    run.final = false;
    run.any_nan = false;
    // The picture's context must be there before the track loads its textures.
    if (!marks_begun) {
        // On failure the partly begun marks are freed and marks_begun stays false, so the next
        // call tries again.
        if (!ground_marks_begin(the_marks, o.ground, c)) {
            ground_marks_free(the_marks);
            return 1;
        }
        marks_begun = true;
    }
    run.marks = &the_marks;

    table<control_line> lines;
    // Reset to the startup defaults on every call; a --setup file then overrides them.
    static config_settings config;
    bike_setup setup = {};
    config_startup_defaults(config); // roost density and the treadmark limit as a new player's
    // Without --player no controls are read, the setup stays zeroed and no gate gets a local
    // rider.
    if (o.player) {
        if (int status = read_controls_file(c, o.player, lines))
            return status;
        if (int status = read_setup_file(c, o.setup, config)) {
            table_free(lines);
            return status;
        }
        setup = setup_bike_values(config.setup);
    }

    pilots& p = the_robots;
    // Any robots of an earlier run are stopped before the new load. It is seeded from kstool_seed
    // so that a rerun picks the same robots.
    pilots_stop(p);
    pilots_begin_load(p, kstool_seed(), false, 0);
    static rider_plan plans[race_rider_limit];
    int count = 0;
    run.player_slot = -1;
    // Without o.gates and with robots 9, gates 0 to 8 get robots, gate 9 gets the human and the
    // rest stay empty. Only the first human gate gets a plan, and only with --player; any other
    // human gate stays empty. A value at or above robot is handed to pilots_plan_robot.
    for (int gate = 0; gate < race_rider_limit; gate++) {
        int value = o.gates ? o.gates[gate] : gate < o.robots ? int(gate_setup::robot)
                                          : gate == o.robots ? int(gate_setup::human)
                                                             : int(gate_setup::empty);
        if (value == int(gate_setup::human) && o.player && run.player_slot < 0) {
            run.player_slot = gate;
            // The plan points at the local setup, which lives until this function returns.
            plans[count++] = {gate, rider_role::local, choice_name(config.setup.bike), "1", &setup};
        } else if (value >= int(gate_setup::robot)) {
            plans[count++] = pilots_plan_robot(p, gate, value);
        }
    }
    track_load_request request;
    // Minutes become tics at 128 a second, so 2.5 minutes gives 19,200. A race of laps only passes
    // 0.
    request.race_duration = int32_t(std::lround(o.minutes * 60 * 128));
    request.extra_laps = o.laps;
    request.practice = false;
    request.skill = o.skill;
    request.learn = o.learn;
    request.world = the_world;
    request.riders = plans;
    request.rider_count = count;
    // When the load fails only the controls are freed here; the world, marks and robots are left
    // for race_run_close.
    if (!track_load(the_track, the_race, folder, request, p.random)) {
        table_free(lines);
        return kstool_fail(c, "can't load the track '%s'", o.track);
    }
    pilots_start(p, the_track, the_race, *the_world);
    ground_marks_loaded(the_marks, the_track, *the_world, config);

    ride_recording recording;
    if (o.record) {
        static demo_rider texts[bike_slot_count];
        static char skins[bike_slot_count][robot_skin_count][robot_skin_name_size];
        // Every slot is cleared first, so slots without a robot record an empty demo_rider.
        for (int slot = 0; slot < bike_slot_count; slot++) {
            texts[slot] = demo_rider{};
            if (const robot_state* r = pilots_robot(p, slot)) {
                texts[slot].name = robot_name(r->robot);
                pilots_robot_skins(p, slot, skins[slot]);
                // The four names pilots_robot_skins writes for a slot are taken in this order:
                // gear, helmet, graphics, wheels. The text fields point into skins.
                texts[slot].gear = skins[slot][0];
                texts[slot].helmet = skins[slot][1];
                texts[slot].graphics = skins[slot][2];
                texts[slot].wheels = skins[slot][3];
            }
        }
        // The local rider is recorded under the setup's player name.
        if (run.player_slot >= 0)
            texts[run.player_slot].name = config.setup.name.text;
        if (!ride_record_begin(recording, o.record, the_track, the_race, *the_world, texts)) {
            table_free(lines);
            return kstool_fail(c, "can't write the demo '%s'", o.record);
        }
        ride_record_erosion(recording, the_marks.erode);
    }

    physics_world& w = *the_world;
    // Set before race_stats_begin, which clears every other field but keeps this flag.
    the_stats.episodes = o.episodes;
    race_stats_begin(the_stats);
    run.stats = o.stats || o.episodes ? &the_stats : nullptr;
    // Seconds become a tic count, so the default 1200 s allows 153,600 tics.
    int64_t limit = int64_t(std::llround(o.seconds * 128));
    size_t next = 0;
    float held[bike_input_count] = {};
    // This is null without a local rider, so the controls step skips it and ground_marks_tic gets
    // null.
    bike* player = run.player_slot >= 0 ? world_bike(w, run.player_slot) : nullptr;
    for (int64_t tic = 0; tic < limit && !the_race.results_final; tic++) {
        // The progress line appears once a second of race time. The leader's lap is shown
        // one-based, and as 0 while nobody is in the running order.
        if (tic % 128 == 0)
            kstool_progress("%s: %.0f s of race time, leader on lap %d", o.track, double(tic) / 128,
                            the_race.order.count ? timing_laps(the_race, the_track.timing, the_race.order[0].slot) + 1
                                                 : 0);
        if (player) {
            // The controls for this tic's time are set on the player's bike before the physics
            // step. next and held carry over between tics.
            controls_at(lines, double(tic) / 128, next, held);
            bike_set_controls(*player, held);
        }
        bikes_world_contacts(w);
        bikes_ground_effects(w);
        physics_world_step(w);
        bikes_after_step(w);
        pilots_drive(p);
        bikes_update(w);
        // The tic counter goes up after the bikes update and before pilots_after_bikes. The steps
        // after it, including the stats and their drop test, therefore see the new tic.
        w.race_tic++;
        pilots_after_bikes(p);
        if (run.stats)
            race_stats_tic(the_stats, the_track, the_race, w, &p);
        bikes_roost_fly(w);
        ground_marks_tic(the_marks, the_track, w, player);
        ride_record_tic(recording, w);
    }
    kstool_progress_end();
    // A bike counts only if it is in the world and logged a bad state.
    for (const bike& b : w.bikes)
        run.any_nan = run.any_nan || (b.world && b.bad_state_logged);
    run.final = the_race.results_final;
    run.race_seconds = w.race_tic / 128.0;
    // The marks are flushed and the recording ended whether the loop stopped on final results or
    // on the limit.
    ground_marks_flush(the_marks, the_track, w);
    ride_record_end(recording, w, the_race);
    table_free(lines);
    return 0;
}

int race_run_ground(const kstool_command& c, race_run& run)
{
    const race_state& race = *run.race;
    // The ground is viewed around the last rider in the running order, or with no bike when the
    // order is empty.
    const bike* last = race.order.count ? world_bike(*run.world, race.order[race.order.count - 1].slot) : nullptr;
    return ground_marks_end(the_marks, *run.t, *run.world, last, c);
}

// Teardown runs in dependency order. The robots and stats go first, then the bikes and the world's
// race. The learnt lines are remembered before the track unloads, and the marks context goes after
// the track's textures. The world itself closes last through bike_run_close. run is reset so no
// pointer into the freed state remains.
void race_run_close(race_run& run)
{
    pilots_free(the_robots);
    race_stats_free(the_stats);
    if (the_world) {
        race_free_bikes(*the_world);
        race_release_world(*the_world);
    }
    track_remember_lines(the_track);
    track_unload(the_track);
    race_free(the_race);
    if (marks_begun)
        ground_marks_free(the_marks); // the picture's context goes after the track's textures
    marks_begun = false;
    if (the_world) {
        bike_run br;
        br.world = the_world;
        bike_run_close(br);
        the_world = nullptr;
    }
    run = race_run{};
}
