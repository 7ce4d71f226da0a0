// kstool console: the game's console without a window. Each line is echoed
// as "> LINE", followed by the messages it showed and whether it was
// accepted; directives between lines set the clock and the race tic and show
// settings, the pipe, the keyframes and the keyframe camera.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/shape.h"
#include "bike/world.h"
#include "frame/console_frame.h"
#include "frame/game.h"
#include "frame/track_start.h"
#include "kstool/bike_run.h"
#include "kstool/headless_game.h"
#include "platform/messages.h"
#include "platform/null/null_host.h"
#include "sound/engine_sound.h"

namespace {

constexpr int line_size = 4096;

struct console_options {
    const char* track = nullptr;
    const char* bike = nullptr;
    char** lines = nullptr;
    int line_count = 0;
};

// Options come first. The first argument that is not an option, or whatever follows "--", starts
// the console lines, so a line that begins with "--" must come after "--". Returns 0, or the exit
// status of kstool_fail.
int parse(int argc, char** argv, console_options& o)
{
    int i = 0;
    for (; i < argc; i++) {
        const char* a = argv[i];
        // a[2] tells the two apart: 't' is --track, anything else is --bike.
        if (strcmp(a, "--track") == 0 || strcmp(a, "--bike") == 0) {
            if (i + 1 >= argc)
                return kstool_fail(kstool_console, "%s takes a name", a);
            (a[2] == 't' ? o.track : o.bike) = argv[++i];
        } else if (strcmp(a, "--") == 0) {
            i++;
            break;
        } else if (a[0] == '-' && a[1] == '-') {
            return kstool_fail(kstool_console, "unknown option '%s'", a);
        } else {
            break;
        }
    }
    o.lines = argv + i;
    o.line_count = argc - i;
    return 0;
}

// What a line shows goes to standard output under it; what loading shows,
// to standard error.
bool collecting = false;

void show(const char* text)
{
    size_t n = strlen(text);
    int length = int(n > 0 && text[n - 1] == '\n' ? n - 1 : n);
    // run_line sets collecting only around console_execute, so messages from loading and from
    // directives go to standard error, not under an echoed line.
    if (collecting)
        printf("%.*s\n", length, text);
    else
        fprintf(stderr, "kstool console: %.*s\n", length, text);
}

// "10.000000" as "10", "0.125000" as "0.125": the value as a person writes it.
void print_value(const char* value)
{
    const char* dot = strchr(value, '.');
    size_t n = strlen(value);
    // Only plain decimal text with a dot is trimmed: "100" keeps its zeros because it has no dot,
    // and "1e-05" stays whole because 'e' is outside the set.
    if (dot && strspn(value, "-0123456789.") == n) {
        // Example: "-0.500000" drops five zeros and gives "-0.5"; "2.000000" drops the zeros and
        // then the dot, giving "2".
        while (n > 0 && value[n - 1] == '0')
            n--;
        if (n > 0 && value[n - 1] == '.')
            n--;
    }
    printf("%.*s\n", int(n), value);
}

struct setting_search {
    const char* key;
    bool found;
};

// Called with configuration lines as "key=value". The key must be followed directly by '=', so a
// key that is only a prefix of a longer one does not match. Only the first match is printed, and
// it returns true for every line.
bool find_setting(void* context, const char* line)
{
    setting_search& s = *static_cast<setting_search*>(context);
    size_t n = strlen(s.key);
    if (s.found || strncmp(line, s.key, n) != 0 || line[n] != '=')
        return true;
    char value[config_line_size];
    snprintf(value, sizeof value, "%s", line + n + 1);
    // Cuts off any line ending the written line carries.
    value[strcspn(value, "\r\n")] = 0;
    print_value(value);
    s.found = true;
    return true;
}

void show_setting(game& g, const char* key)
{
    if (strcmp(key, "pipe") == 0) {
        // An out-of-range watched slot, an empty slot or missing sound state all print "pipe
        // none".
        const bike* b = g.watched_slot < slot_count ? g.slots[g.watched_slot].bike : nullptr;
        if (!b || !g.sounds) {
            printf("pipe none\n");
            return;
        }
        const pipe_line& p = g.sounds->slot[g.watched_slot].params.pipe;
        printf("pipe %f %f %f %d %d\n", double(p.length), double(p.spread), double(p.feedback), p.first, p.last);
    } else if (strcmp(key, "keys") == 0) {
        char line[256];
        for (const camera_key& k : g.con.keys) {
            camera_key_describe(k, line, sizeof line);
            printf("%s\n", line);
        }
    } else if (strcmp(key, "camera") == 0) {
        camera_key k;
        // Looks up the keyframe camera at the current race tic and prints "camera none" when
        // keycam_at finds none there.
        if (!keycam_at(g.con.keys, double(g.race_tic), k)) {
            printf("camera none\n");
            return;
        }
        printf("camera %f %f %f %f %f %f %f %f\n", double(k.position[0]), double(k.position[1]),
               double(k.position[2]), double(k.rotation[0]), double(k.rotation[1]), double(k.rotation[2]),
               double(k.rotation[3]), double(k.fov));
    } else {
        setting_search s = {key, false};
        (void)config_write_lines(g.config, find_setting, &s);
        if (!s.found)
            printf("%s: no such setting\n", key);
    }
}

// A directive: false when the line is not one it knows.
bool directive(game& g, const char* line)
{
    double number;
    char key[128];
    // nan and inf parse with %lf but are refused here, so such a line is reported as an unknown
    // directive.
    if (sscanf(line, "@clock %lf", &number) == 1 && std::isfinite(number)) {
        g.clock.run_clock = number;
        return true;
    }
    // The range check comes before the cast because turning an out-of-range double into int32_t is
    // undefined; fractions are truncated toward zero.
    if (sscanf(line, "@tic %lf", &number) == 1 && number >= INT32_MIN && number <= INT32_MAX) {
        g.race_tic = int32_t(number);
        return true;
    }
    // %127s leaves room for the terminator in key and takes only the first word after @show.
    if (sscanf(line, "@show %127s", key) == 1) {
        show_setting(g, key);
        return true;
    }
    return false;
}

void run_line(game& g, const char* text)
{
    if (text[0] == '@') {
        if (!directive(g, text))
            printf("unknown directive '%s'\n", text);
        return;
    }
    // As the input line would hold it.
    char line[console_line_limit + 1];
    // A longer argument is cut to console_line_limit characters, and the echo shows the cut text.
    snprintf(line, sizeof line, "%s", text);
    printf("> %s\n", line);
    collecting = true;
    // Messages shown during execution go to standard output, between the echo and the verdict.
    bool accepted = console_execute(g.con, line);
    collecting = false;
    printf("%s\n", accepted ? "accepted" : "not accepted");
}

// With no track, the console runs with nothing loaded. With a track but no bike, only the track is
// loaded; with a bike, a one-rider race is loaded using the configured setup and number.
bool load(game& g, const console_options& o)
{
    if (!o.track)
        return true;
    char folder[1024];
    if (!kstool_content_name(o.track, folder, sizeof folder)) {
        kstool_fail(kstool_console, "bad track name '%s'", o.track);
        return false;
    }
    if (!o.bike)
        return game_load_track(g, folder);
    const setup_settings& s = g.config.setup;
    bike_setup setup = setup_bike_values(s);
    // The plan points at the local setup, which is valid only during this call.
    rider_plan player = {0, rider_role::local, o.bike, s.number.text, &setup};
    return game_load_race(g, folder, track_load_request{}, &player, 1);
}

int run_console(int argc, char** argv)
{
    console_options o;
    if (int status = parse(argc, argv, o))
        return status;
    // The listener is set before the content listing and the game start, so their messages reach
    // standard error through show. It is cleared again on each return path after this point.
    messages().listener = show;
    kstool_list_content();
    static headless_game k;
    if (!headless_game_start(kstool_console, k)) {
        messages().listener = nullptr;
        return 1;
    }
    game& g = k.g;
    int status = 0;
    // A missing track list is an error only when a track was asked for; without --track the
    // console runs anyway.
    if (!game_build_track_list(g) && o.track) {
        status = kstool_fail(kstool_console, "no tracks in the content");
    } else if (!load(g, o)) {
        status = kstool_fail(kstool_console, "can't load the track '%s'", o.track);
    } else if (o.line_count > 0) {
        for (int i = 0; i < o.line_count; i++)
            run_line(g, o.lines[i]);
    } else {
        char line[line_size];
        // A line longer than line_size - 1 is read in pieces, and each piece runs as its own line.
        while (fgets(line, sizeof line, stdin)) {
            line[strcspn(line, "\r\n")] = 0;
            run_line(g, line);
        }
    }
    // The console output is flushed before the listener is dropped and the game is ended.
    fflush(stdout);
    messages().listener = nullptr;
    headless_game_end(k);
    return status;
}

} // namespace

const kstool_command kstool_console = {
    "console", "kstool console [--track TRACK] [--bike NAME] [LINE...]",
    "Runs the game's console without a window, on the track when one is given\n"
    "(ridden on the bike NAME, else the configured one). Each LINE, or each line of\n"
    "standard input when none is given, is printed as \"> LINE\", then every message\n"
    "it showed, then \"accepted\" or \"not accepted\". Directives between lines:\n"
    "  @clock S   sets the run clock to S seconds (chat waits 2 s between lines)\n"
    "  @tic N     sets the race tic (where keyframes are added and deleted)\n"
    "  @show KEY  prints a configuration setting's value; \"pipe\" the watched bike's\n"
    "             \"pipe L W G first last\", \"keys\" the keyframes as listkeys shows\n"
    "             them, \"camera\" the keyframe camera's position, quaternion and fov.\n",
    run_console};
