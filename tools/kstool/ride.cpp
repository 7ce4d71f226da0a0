// kstool ride: a bike ridden on a track from a file of controls, its state as
// CSV, and optionally a picture of speed, rpm and gear over time.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bike/engine.h"
#include "bike/rider.h"
#include "bike/suspension.h"
#include "content/content_file.h"
#include "kstool/bike_run.h"
#include "kstool/controls_file.h"
#include "kstool/ground_marks.h"
#include "kstool/passages.h"
#include "kstool/ride_plot.h"
#include "kstool/ride_record.h"
#include "kstool/ride_sound.h"
#include "race/riders.h"
#include "race/track.h"
#include "records/config.h"
#include "util/mt19937.h"

namespace {

// The upper bound for --seconds.
constexpr double seconds_limit = 3600;
// 88 ft/s * 15/22 = 60 mph.
constexpr double mph = 15.0 / 22; // per ft/s
// Radians to degrees; dividing by it goes the other way.
constexpr double degrees = 180 / 3.14159265358979323846;

// The options parsed from the command line. NaN and null values mean "not given".
struct ride_options {
    const char* track = nullptr;
    const char* model = nullptr; // the setup's bike when not given
    double seconds = 10;
    const char* controls = nullptr;
    const char* setup = nullptr;
    const char* plot = nullptr;
    const char* record = nullptr; // the demo to write
    const char* record_audio = nullptr; // the engine's sound, 16-bit mono at 88,320 Hz
    const char* pipe = nullptr;         // "L W G first last" for the recorded engine's pipe
    // The number of tics between CSV rows, which must be a whole number of at least 1.
    double every = 16;
    double x = NAN, z = NAN, heading = NAN; // an explicit start instead of the gate
    double laps = 0;                         // a race of this many laps; 0 practice
    bool gates = false;                      // print gate passages and laps
    ground_marks_options ground;             // --erode, --profile, --marks, --render
};

// Every argument goes to the ground-marks options first. A negative result means an error was
// already reported there; a nonzero one means the argument was taken.
int parse(int argc, char** argv, ride_options& o)
{
    for (int i = 0; i < argc; i++) {
        int taken = ground_marks_option(o.ground, kstool_ride, argc, argv, i);
        if (taken < 0)
            return 1;
        if (taken)
            continue;
        const char* a = argv[i];
        double* number = strcmp(a, "--seconds") == 0   ? &o.seconds
                         : strcmp(a, "--every") == 0   ? &o.every
                         : strcmp(a, "--x") == 0       ? &o.x
                         : strcmp(a, "--z") == 0       ? &o.z
                         : strcmp(a, "--heading") == 0 ? &o.heading
                         : strcmp(a, "--laps") == 0    ? &o.laps
                                                       : nullptr;
        const char** text = strcmp(a, "--bike") == 0       ? &o.model
                            : strcmp(a, "--controls") == 0 ? &o.controls
                            : strcmp(a, "--setup") == 0    ? &o.setup
                            : strcmp(a, "--plot") == 0     ? &o.plot
                            : strcmp(a, "--record") == 0   ? &o.record
                            : strcmp(a, "--record-audio") == 0 ? &o.record_audio
                            : strcmp(a, "--pipe") == 0     ? &o.pipe
                                                           : nullptr;
        if (number) {
            // The value is consumed even when it fails to parse, but the parse then stops with an
            // error.
            if (i + 1 >= argc || !kstool_number(argv[++i], *number))
                return kstool_fail(kstool_ride, "%s takes a number", a);
        } else if (text) {
            if (i + 1 >= argc)
                return kstool_fail(kstool_ride, "%s takes a name", a);
            *text = argv[++i];
        } else if (strcmp(a, "--gates") == 0) {
            o.gates = true;
        } else if (a[0] == '-' && a[1] == '-') {
            return kstool_fail(kstool_ride, "unknown option '%s'", a);
        } else if (!o.track) {
            o.track = a;
        } else {
            return kstool_fail(kstool_ride, "one track only");
        }
    }
    if (!o.track)
        return kstool_fail(kstool_ride, "no track given");
    if (o.pipe && !o.record_audio)
        return kstool_fail(kstool_ride, "--pipe goes with --record-audio");
    if (o.seconds < 0 || o.seconds > seconds_limit)
        return kstool_fail(kstool_ride, "--seconds takes 0 to %.0f", seconds_limit);
    // A whole number of tics from 1 to a million; for example, 2.5 is refused.
    if (o.every < 1 || o.every > 1e6 || o.every != std::floor(o.every))
        return kstool_fail(kstool_ride, "--every takes a whole number of tics from 1");
    // Either both coordinates are given or neither is. A position with only x or only z would be
    // undefined.
    if (std::isnan(o.x) != std::isnan(o.z))
        return kstool_fail(kstool_ride, "--x and --z go together");
    if (o.laps < 0 || o.laps > 1000 || o.laps != std::floor(o.laps))
        return kstool_fail(kstool_ride, "--laps takes a whole number from 0 to 1000");
    return 0;
}

// Fork travel is the negated slider position, so compression reads as positive. The swingarm
// angle, negated and divided by its maximum, goes into linkage to get the shock stroke. Gear is
// printed counting from 1.
void print_row(const bike& b, int32_t tic)
{
    double at[3];
    bike_part_position(b, bike_part::frame, at);
    double fork = -dJointGetSliderPosition(b.joint[int(bike_joint::fork_slider)]);
    double theta = dJointGetHingeAngle(b.joint[int(bike_joint::swingarm_joint)]);
    double stroke, slope;
    linkage(*b.m, -theta / b.m->swingarm_max_angle, stroke, slope);
    printf("%.4f,%.3f,%.3f,%.3f,%.2f,%d,%.0f,%.2f,%.2f,%.3f,%.3f,%d\n", double(tic) / tic_rate, at[0], at[1], at[2],
           bike_speed(b) * mph, b.gear + 1, bike_rpm(b), bike_lean_angle(b) * degrees, bike_run_pitch(b) * degrees,
           fork, stroke, bike_crashed(b) ? 1 : 0);
}

// An explicit start moves the bike from the starting gate to where the
// options say; a heading alone turns it where it stands.
bool place(bike& b, const ride_options& o, const track& t)
{
    // With neither a position nor a heading, the bike stays where the loader put it on the gate.
    if (std::isnan(o.x) && std::isnan(o.heading))
        return true;
    float x = float(o.x), z = float(o.z), angle = 0;
    // A heading alone takes its position, and the start angle, from the first start position.
    if (std::isnan(o.x))
        start_place(t.timing, 0, t.ground.extent, x, z, angle);
    // For example, --heading 90 gives pi/2. Without --heading, the angle is the gate's when the
    // position is the gate's, and 0 (facing -z) at an explicit --x/--z.
    double heading = std::isnan(o.heading) ? (std::isnan(o.x) ? angle : 0) : o.heading / degrees;
    // False when the ground is in the way. The caller only warns and rides on.
    return bike_place_at_gate(b, x, z, heading, rider_role::local);
}

// Runs in order: name check, ground marks, world, track loaded with one rider, placement, demo and
// sound setup, the tic loop, then flushing, writing and teardown.
int ride(const ride_options& o, const table<control_line>& lines, const config_settings& config)
{
    char folder[512];
    if (!kstool_content_name(o.track, folder, sizeof folder))
        return kstool_fail(kstool_ride, "bad track name '%s'", o.track);
    ground_marks_run marks;
    if (!ground_marks_begin(marks, o.ground, kstool_ride)) {
        ground_marks_free(marks);
        return 1;
    }
    bike_run run;
    if (!bike_run_open_world(run, kstool_ride)) {
        ground_marks_free(marks);
        return 1;
    }
    static track t;
    static race_state race;
    mt19937 random;
    // Seeded from kstool_seed, so the loader's random choices, such as the gate drop time, repeat
    // for the same KS_SEED.
    mt19937_seed(random, kstool_seed());
    const setup_settings& s = config.setup;
    bike_setup setup = setup_bike_values(s);
    // Slot 0 is a local rider numbered "1", riding --bike or else the setup's chosen bike, with
    // the setup's values.
    rider_plan plan = {0, rider_role::local, o.model ? o.model : s.bike.values[s.bike.index], "1", &setup};
    track_load_request request;
    // With zero laps the ride is practice; otherwise it is a race with the given number of laps.
    request.practice = o.laps == 0;
    request.extra_laps = int32_t(o.laps);
    request.world = run.world;
    request.riders = &plan;
    request.rider_count = 1;
    // No race_release_world here, unlike close() below.
    if (!track_load(t, race, folder, request, random)) {
        bike_run_close(run);
        race_free(race);
        ground_marks_free(marks);
        return kstool_fail(kstool_ride, "can't load the track '%s'", o.track);
    }
    run.b = world_bike(*run.world, 0);
    bike& b = *run.b;
    if (!place(b, o, t))
        fprintf(stderr, "kstool ride: the ground was in the way at the start\n");

    // The race lets go of the world before the world is closed; then the track, race and marks are
    // freed. It is used after a successful load.
    auto close = [&] {
        race_release_world(*run.world);
        bike_run_close(run);
        track_unload(t);
        race_free(race);
        ground_marks_free(marks);
    };
    ground_marks_loaded(marks, t, *run.world, config);
    ride_recording recording;
    static demo_rider texts[bike_slot_count];
    // The rider's texts for the demo: the bike's name, its number and the setup's name.
    texts[0] = {b.m->name, "", "", "", "", b.number, config.setup.name.text};
    if (o.record && !ride_record_begin(recording, o.record, t, race, *run.world, texts)) {
        close();
        return kstool_fail(kstool_ride, "can't write the demo '%s'", o.record);
    }
    if (o.record)
        ride_record_erosion(recording, marks.erode);
    ride_sound sound;
    // If the sound cannot start, the demo already begun is ended first, so its file is finished
    // before teardown.
    if (o.record_audio && !ride_sound_begin(sound, o.record_audio, b, o.pipe)) {
        ride_record_end(recording, *run.world, race);
        close();
        return kstool_fail(kstool_ride, "can't write the sound '%s'", o.record_audio);
    }
    ride_trace trace;
    // For example, 10 s becomes 10 * tic_rate tics, rounded to the nearest tic.
    int tics = int(std::lround(o.seconds * tic_rate));
    int every = int(o.every);
    // Advanced by controls_at as time passes, so the lines are taken in time order.
    size_t next = 0; // the next line of controls to take effect
    float held[bike_input_count] = {};
    puts("t,x,y,z,speed_mph,gear,rpm,lean_deg,pitch_deg,fork_travel,shock_travel,crashed");
    int status = 0;
    // The loop runs tics + 1 times, so the state at tic 0 and at the final tic is both sampled.
    // The world is only stepped `tics` times, because the last pass breaks before stepping.
    for (int tic = 0; tic <= tics && !status; tic++) {
        // Rows are printed every `every` tics: 0, 16, 32 and so on by default.
        if (tic % every == 0) {
            print_row(b, tic);
            kstool_progress("%.1f of %.1f s", double(tic) / tic_rate, o.seconds);
        }
        // The plot's trace gets one sample per tic, including the final one.
        if (!ride_trace_add(trace, bike_speed(b) * mph, bike_rpm(b), b.gear + 1))
            status = kstool_fail(kstool_ride, "out of memory");
        if (tic == tics || status)
            break;
        // The controls in effect at this tic's time are applied, and only then is the world
        // stepped.
        controls_at(lines, double(tic) / tic_rate, next, held);
        bike_set_controls(b, held);
        bikes_tic(*run.world);
        ground_marks_tic(marks, t, *run.world, &b);
        passage_watch watch;
        // Taken before race_after_bikes, so the passages made on this tic can be printed after it.
        passage_watch_begin(watch, race);
        race_after_bikes(t, race, *run.world);
        ride_record_tic(recording, *run.world);
        if (!ride_sound_tic(sound, b))
            status = kstool_fail(kstool_ride, "can't write the sound '%s'", o.record_audio);
        if (o.gates)
            passage_print(watch, race, t.timing, 0, -1);
    }
    kstool_progress_end();
    // These steps run even after a failure, so the demo and sound files are closed. Only the first
    // failure sets the status; the plot and the ground-marks report are skipped once something has
    // failed.
    ground_marks_flush(marks, t, *run.world);
    ride_record_end(recording, *run.world, race);
    if (!ride_sound_end(sound) && !status)
        status = kstool_fail(kstool_ride, "can't write the sound '%s'", o.record_audio);
    if (!status && o.plot && !ride_plot_write(trace, o.plot))
        status = kstool_fail(kstool_ride, "can't write the plot '%s'", o.plot);
    if (!status)
        status = ground_marks_end(marks, t, *run.world, &b, kstool_ride);
    ride_trace_free(trace);
    close();
    return status;
}

// Parsing runs before any content is listed or file read. Without --controls no lines are read, so
// every control stays 0.
int run_ride(int argc, char** argv)
{
    ride_options o;
    if (int status = parse(argc, argv, o))
        return status;
    bike_run_show_messages(kstool_ride);
    kstool_list_content();
    table<control_line> lines;
    static config_settings config;
    int status = o.controls ? read_controls_file(kstool_ride, o.controls, lines) : 0;
    if (!status)
        status = read_setup_file(kstool_ride, o.setup, config);
    if (!status)
        status = ride(o, lines, config);
    table_free(lines);
    return status;
}

} // namespace

// Pairs the command's name and usage line with the help text and run_ride.
const kstool_command kstool_ride = {
    "ride",
    "kstool ride TRACK [--bike NAME] [--seconds S] [--controls FILE] [--every N] [--setup FILE] [--plot FILE.png]"
    " [--laps K] [--gates] [--record FILE] [--record-audio FILE [--pipe \"L W G FIRST LAST\"]]\n"
    "                  [--erode K] [--profile X0,Z0,X1,Z1,N] [--marks] [--render FILE.png]",
    "Rides a bike on TRACK (a track folder such as tracks/practice) for S seconds\n"
    "(default 10) from its first start position as the game places a rider there,\n"
    "or the middle of the ground facing -z when it has none, and prints CSV every N\n"
    "tics (default 16, 1/8 s):\n"
    "  t,x,y,z,speed_mph,gear,rpm,lean_deg,pitch_deg,fork_travel,shock_travel,crashed\n"
    "seconds; the frame's position in feet; speed in mph; gear from 1; engine rpm;\n"
    "lean (to the left) and pitch (nose up) in degrees; fork compression and shock\n"
    "stroke in feet; 1 while the rider is down.\n"
    "\n"
    "FILE of --controls: lines \"t steer throttle front_brake rear_brake shift clutch\n"
    "dab back_up lean\", the control vector from time t (seconds) on until the next\n"
    "line; '#' starts a comment. steer -1..1 (+1 pushes the bar left, which leans\n"
    "and turns the bike right), throttle and brakes 0..1, shift +1 or -1 one\n"
    "request, clutch the lever 0 (let out) .. 1 (pulled), dab, back_up 0..1, lean\n"
    "-1 (forward) .. 1 (back). Without a file every control is 0.\n"
    "\n"
    "The bike rides with the setup a new player gets (arcade physics, automatic\n"
    "shifting and dabbing on), or with the setup file of --setup (key=value lines,\n"
    "its bike taken unless --bike names one). --plot draws speed, rpm and gear over\n"
    "time into a PNG. Also: --x X --z Z to start at (X, Z) instead, and --heading\n"
    "DEG (0 faces -z, 90 faces -x).\n"
    "\n"
    "The starting gate drops 13 to 15 seconds in, as in the game (KS_SEED fixes\n"
    "when); a bike held against it keeps it up. Practice by default: laps are\n"
    "timed and never end the ride; --laps K rides a race of K laps instead.\n"
    "--gates prints \"gate P at T\" for every passage of timing position P and, in\n"
    "a race, \"lap N time T\" for every lap (T in seconds); in practice a timed lap\n"
    "prints \"lap time T\".\n"
    "--record FILE writes the ride as a demo of one rider, as the game records it\n"
    "(kstool demo describes and plays it).\n"
    "--record-audio FILE writes the engine's sound as the rider hears it, one\n"
    "fragment a tic, as kessrun --record-audio does: 16-bit little-endian mono at\n"
    "88,320 Hz without a header (kstool audio reads it). --pipe sets its exhaust\n"
    "pipe as the console's pipe command does: length and spread in feet, feedback,\n"
    "first and last tap (missing values take the engine class's defaults).\n"
    "\n"
    "The tyres leave treadmarks and throw roost as in the game (the configuration's\n"
    "treadmark_limit and roost_density). --erode K lets them rut the ground with\n"
    "strength K (0 to 100, as kessrun --erode; default 0, the ground stays).\n"
    "At the end: --profile prints N + 1 lines \"d h_before h_after\" (%.6f) at even\n"
    "steps from (X0, Z0) to (X1, Z1): the distance along the line and the ground's\n"
    "height there before and after the ride; --marks prints \"treadmarks N\n"
    "roost_emitted E roost_flying F\"; --render draws the ground the ride left\n"
    "behind as kstool render does, from a camera above and behind the bike.\n",
    run_ride};
