// ksserver: a dedicated race server on the game's own wire code. One process
// runs races on one track; it polls its socket 128 times a second and prints
// one line per event on standard output.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "content/data_roots.h"
#include "content/file_index.h"
#include "net/server.h"
#include "platform/alloc.h"
#include "platform/stop_signal.h"
#include "race/track.h"

namespace {

constexpr double drain_seconds = 5; // after the last race: time for the last relays to arrive
// ... and the least of it: a client whose acknowledgement of its own last lap
// or chat line was lost resends it a second later, and must still be heard.
constexpr double drain_least_seconds = 3;

const char usage[] =
    "usage: ksserver [--port N] [--bind ADDRESS] [--track TRACK] [--laps L] [--minutes M] [--riders K]\n"
    "                [--drop-seconds S] [--erode N] [--password TEXT] [--knockout \"N...\"] [--no-arcade]\n"
    "                [--races R] [--incoming DIR]\n"
    "Runs races on one track for the riders who connect. --port 0 picks a free port.\n";

// Uses the monotonic clock, so a change to the wall clock cannot stretch or skip the tic schedule.
double clock_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Flushes after each line so that a program reading a pipe sees each event as it happens; the
// context pointer is unused.
void print_line(void*, const char* line)
{
    printf("%s\n", line);
    fflush(stdout);
}

// Accepts text only if all of it parses as one finite number within low .. high, so "12x", "nan"
// and an empty string are refused.
bool read_number(const char* text, double low, double high, double& out)
{
    char* end = nullptr;
    double v = strtod(text, &end);
    if (end == text || *end || !std::isfinite(v) || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Returns 1 so that callers can hand its result straight back as the exit status; the format takes
// one %s.
int fail(const char* format, const char* what)
{
    fprintf(stderr, "ksserver: ");
    fprintf(stderr, format, what);
    fprintf(stderr, "\n");
    return 1;
}

// Returns 0 on success or 1 after printing the reason; --help prints the usage and ends the
// process.
int parse(int argc, char** argv, server_options& o, char* track, size_t track_size)
{
    // Set before the loop so that a later --port overrides it.
    o.bind.port = net_default_port;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (strcmp(a, "--help") == 0) {
            fputs(usage, stdout);
            exit(0);
        }
        if (strcmp(a, "--no-arcade") == 0) {
            o.no_arcade = true;
            continue;
        }
        // Every option other than --help and --no-arcade takes the next argument as its value.
        if (i + 1 >= argc)
            return fail("%s takes a value (ksserver --help)", a);
        const char* v = argv[++i];
        double n = 0;
        if (strcmp(a, "--port") == 0) {
            // Refuses fractions, so 80.5 fails while 80 passes.
            if (!read_number(v, 0, 65535, n) || n != std::floor(n))
                return fail("bad port '%s'", v);
            o.bind.port = uint16_t(n);
        } else if (strcmp(a, "--bind") == 0) {
            if (!udp_resolve(v, o.bind.ip))
                return fail("can't resolve '%s'", v);
        } else if (strcmp(a, "--track") == 0) {
            // A leading '@' is dropped, and snprintf cuts a name too long for the buffer.
            snprintf(track, track_size, "%s", v[0] == '@' ? v + 1 : v);
            o.track = track;
        } else if (strcmp(a, "--laps") == 0) {
            if (!read_number(v, 0, 1000, n))
                return fail("bad lap count '%s'", v);
            // int() truncates, so 2.7 becomes 2 laps.
            o.laps = int(n);
        } else if (strcmp(a, "--minutes") == 0) {
            if (!read_number(v, 0, 24 * 60, o.minutes))
                return fail("bad minutes '%s'", v);
        } else if (strcmp(a, "--riders") == 0) {
            if (!read_number(v, 1, net_slot_count, n))
                return fail("bad rider count '%s'", v);
            o.riders = int(n);
        } else if (strcmp(a, "--drop-seconds") == 0) {
            if (!read_number(v, 0, 3600, o.drop_seconds))
                return fail("bad drop time '%s'", v);
        } else if (strcmp(a, "--erode") == 0) {
            if (!read_number(v, 0, 102400, n))
                return fail("bad erosion setting '%s'", v);
            o.erode = int(n);
        } else if (strcmp(a, "--password") == 0) {
            o.password = v;
        } else if (strcmp(a, "--knockout") == 0) {
            o.knockout = v;
        } else if (strcmp(a, "--races") == 0) {
            if (!read_number(v, 0, 1e9, n))
                return fail("bad race count '%s'", v);
            o.races = int(n);
        } else if (strcmp(a, "--incoming") == 0) {
            o.incoming = v;
        } else {
            return fail("unknown option '%s' (ksserver --help)", a);
        }
    }
    // Fails when both limits are still zero after parsing.
    if (o.laps == 0 && o.minutes == 0)
        return fail("%s", "a race needs --laps or --minutes");
    return 0;
}

// Counts only clients in use; a slot in the free state may keep stale entries and is ignored.
bool queues_empty(const race_server& s)
{
    for (const server_client& c : s.clients)
        if (c.state != server_client_state::free && c.out.count > 0)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    server_options o;
    char track_name[track_folder_size] = "tracks/practice";
    o.track = track_name;
    // A nonzero result from parse becomes the exit status.
    if (int status = parse(argc, argv, o, track_name, sizeof track_name))
        return status;
    stop_signals_install();
    (void)file_index_build();
    // These live for the whole process in static storage, and s holds pointers to t and race.
    static track t;
    static race_state race;
    static race_server s;
    s.t = &t;
    s.race = &race;
    s.print = print_line;
    char error[256];
    // Unloads the track and frees the race even on failure, in case a partial start left them
    // filled.
    if (!server_start(s, o, error, sizeof error)) {
        fprintf(stderr, "ksserver: %s\n", error);
        track_unload(t);
        race_free(race);
        file_index_free();
        return 1;
    }
    char where[64];
    udp_address shown = s.socket.local;
    // A socket bound to every address reports ip 0, so the printed line shows the loopback address
    // instead, which a local client can reach.
    if (shown.ip == 0)
        shown.ip = udp_loopback;
    udp_address_text(shown, where, sizeof where);
    printf("ksserver listening on %s\n", where);
    fflush(stdout);
    const double start = clock_seconds();
    // Stays negative until the server reports that its races are done.
    double done_at = -1;
    const double step = 1.0 / server_tic_rate;
    double next = 0;
    while (!stop_requested()) {
        double now = clock_seconds() - start;
        server_poll(s, now);
        if (s.done && done_at < 0)
            done_at = now;
        // Once done, the loop ends when the queues are empty and at least 3 s have passed, or
        // after 5 s in any case: done at 100 s with queues empty at 101 s ends just after 103 s,
        // and never-empty queues end it just after 105 s.
        if (done_at >= 0 && ((queues_empty(s) && now - done_at > drain_least_seconds) || now - done_at > drain_seconds))
            break;
        // Each deadline is the previous one plus one step rather than now plus one step, so a slow
        // poll does not push every later tic back.
        next += step;
        double wait = next - (clock_seconds() - start);
        // More than a quarter second late, the schedule restarts from now instead of running many
        // polls back to back.
        if (wait < -0.25)
            next = clock_seconds() - start; // fell behind: do not race to catch up
        if (wait > 0) {
            // Splits the wait into whole seconds and nanoseconds; 0.0078125 s gives 0 s and
            // 7,812,500 ns.
            timespec ts{time_t(wait), long((wait - std::floor(wait)) * 1e9)};
            nanosleep(&ts, nullptr);
        }
    }
    // The server stops before the track and race it points to are freed, and the allocation report
    // comes after everything has been freed.
    server_stop(s);
    track_unload(t);
    race_free(race);
    file_index_free();
    data_roots_free();
    alloc_report();
    return 0;
}
