// kstool drop: a bike dropped onto a track's ground, its path every 1/8 s and
// where it came to rest.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/rider.h"
#include "bike/world.h"
#include "content/file_index.h"
#include "kstool/bike_run.h"
#include "terrain/terrain_load.h"

namespace {

constexpr double rest_speed = 0.1;  // ft/s: no body faster is at rest
constexpr double seconds_limit = 3600;
constexpr int print_every = tic_rate / 8;

struct drop_options {
    const char* track = nullptr;
    const char* model = "yz250f(2017)";
    // NAN means not given. parse requires both or neither, and run_drop then puts an unset drop
    // point at the middle of the ground.
    double x = NAN, z = NAN;
    double height = 3;
    double seconds = 5;
};

// 0, or the exit status of the message printed.
int parse(int argc, char** argv, drop_options& o)
{
    for (int i = 0; i < argc; i++) {
        const char* a = argv[i];
        // Maps each numeric option to the field it fills; nullptr means the argument is not a
        // numeric option.
        double* number = strcmp(a, "--x") == 0        ? &o.x
                         : strcmp(a, "--z") == 0      ? &o.z
                         : strcmp(a, "--height") == 0 ? &o.height
                         : strcmp(a, "--seconds") == 0 ? &o.seconds
                                                        : nullptr;
        if (number) {
            if (i + 1 >= argc || !kstool_number(argv[++i], *number))
                return kstool_fail(kstool_drop, "%s takes a number", a);
        } else if (strcmp(a, "--bike") == 0) {
            if (i + 1 >= argc)
                return kstool_fail(kstool_drop, "--bike takes a model name");
            o.model = argv[++i];
        } else if (a[0] == '-' && a[1] == '-') {
            return kstool_fail(kstool_drop, "unknown option '%s'", a);
        } else if (!o.track) {
            o.track = a;
        } else {
            return kstool_fail(kstool_drop, "one track only");
        }
    }
    if (!o.track)
        return kstool_fail(kstool_drop, "no track given");
    // A negative time or one over an hour is refused, which also keeps seconds * tic_rate within
    // int.
    if (o.seconds < 0 || o.seconds > seconds_limit)
        return kstool_fail(kstool_drop, "--seconds takes 0 to %.0f", seconds_limit);
    if (std::isnan(o.x) != std::isnan(o.z))
        return kstool_fail(kstool_drop, "--x and --z go together");
    return 0;
}

// The fastest speed of any bike part. It serves as the rest test: the bike counts as at rest only
// while every part is under rest_speed.
double fastest_part(const bike& b)
{
    double fastest = 0;
    for (int p = 0; p < bike_part_count; p++) {
        double v[3];
        bike_part_velocity(b, bike_part(p), v);
        fastest = std::fmax(fastest, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    }
    return fastest;
}

void print_line(const bike& b, double t)
{
    double at[3];
    bike_part_position(b, bike_part::frame, at);
    printf("%.3f %.3f %.3f %.3f %.3f %.4f %.4f\n", t, at[0], at[1], at[2], bike_speed(b), bike_run_pitch(b),
           bike_lean_angle(b));
}

int run_drop(int argc, char** argv)
{
    drop_options o;
    if (int status = parse(argc, argv, o))
        return status;
    char folder[512];
    if (!kstool_content_name(o.track, folder, sizeof folder))
        return kstool_fail(kstool_drop, "bad track name '%s'", o.track);
    bike_run_show_messages(kstool_drop);
    kstool_list_content();
    terrain ground;
    // terrain_load gets the folder without the leading '@' that kstool_content_name may add.
    if (!terrain_load(ground, folder + (folder[0] == '@')))
        return kstool_fail(kstool_drop, "can't load the ground of '%s'", o.track);
    if (std::isnan(o.x)) {
        o.x = ground.extent / 2;
        o.z = ground.extent / 2;
    }
    bike_run run;
    if (!bike_run_open(run, kstool_drop, ground, o.model)) {
        terrain_destroy(ground);
        return 1;
    }
    bike& b = *run.b;
    // The bike is stood at (x, z) facing -z and then lifted by height. placed is false when the
    // ground was in the way, which is reported at the end.
    bool placed = bike_place_at_gate(b, o.x, o.z, 0, rider_role::local);
    bike_translate(b, 0, o.height, 0);

    // Example: 5 s gives 5 * tic_rate tics. The loop runs tics + 1 times, so the final time is
    // printed without one more step after it.
    int tics = int(std::lround(o.seconds * tic_rate));
    int rest_from = -1; // tic from which no body moved faster than rest_speed
    // The deepest values start from the drop pose and take the minimum after each step.
    double lowest = bike_shape_clearance(b), squash = bike_tyre_clearance(b);
    bool finite = true;
    for (int t = 0; t <= tics; t++) {
        if (t % print_every == 0) {
            print_line(b, double(t) / tic_rate);
            kstool_progress("%.1f of %.1f s", double(t) / tic_rate, o.seconds);
        }
        if (t == tics)
            break;
        bikes_tic(*run.world);
        // Once a bad state is logged, finite stays false for the rest of the run.
        finite = finite && !b.bad_state_logged;
        lowest = std::fmin(lowest, bike_shape_clearance(b));
        squash = std::fmin(squash, bike_tyre_clearance(b));
        // rest_from is reset whenever a part speeds up again, so it marks the start of the final
        // still stretch. It is t + 1 because the test follows step t, which gives the state at
        // time (t + 1) / tic_rate.
        if (fastest_part(b) > rest_speed)
            rest_from = -1;
        else if (rest_from < 0)
            rest_from = t + 1;
    }
    kstool_progress_end();
    double at[3];
    bike_part_position(b, bike_part::frame, at);
    if (rest_from >= 0)
        printf("at rest from %.3f s at %.3f %.3f %.3f\n", double(rest_from) / tic_rate, at[0], at[1], at[2]);
    else
        printf("still moving at %.3f %.3f %.3f, %.3f ft/s\n", at[0], at[1], at[2], fastest_part(b));
    printf("lowest part %.3f ft above the ground now, %.3f at the deepest\n", bike_shape_clearance(b), lowest);
    printf("tyres %.3f ft into the ground now, %.3f at the deepest\n", -bike_tyre_clearance(b), -squash);
    if (!placed)
        printf("the ground was in the way at the drop point\n");
    if (!finite)
        printf("the bike left the finite numbers and was reset\n");
    // The run is closed before the terrain it ran on is destroyed.
    bike_run_close(run);
    terrain_destroy(ground);
    return 0;
}

} // namespace

const kstool_command kstool_drop = {
    "drop", "kstool drop TRACK [--bike NAME] [--x X --z Z] [--height H] [--seconds S]",
    "Drops a bike onto the ground of TRACK (a track folder such as tracks/practice)\n"
    "from H feet (default 3) above where it would stand at (X, Z) (default the\n"
    "middle of the ground), facing -z, and lets it fall for S seconds (default 5).\n"
    "Every 1/8 s it prints \"t x y z speed pitch roll\": seconds, the frame's\n"
    "position in feet, its speed in ft/s, its pitch (nose up) and roll (leaning\n"
    "left) in radians. At the end it says whether and when the bike came to rest\n"
    "(no body faster than 0.1 ft/s from then on) and where, how far its lowest part\n"
    "(the collision shapes of frame, forks, swingarm and rider) is above the ground\n"
    "and how far the tyres squash into it. NAME is a catalogue model (default\n"
    "yz250f(2017)).\n",
    run_drop};
