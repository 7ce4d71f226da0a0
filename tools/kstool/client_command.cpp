// kstool client: the game's own race client and tic without a window, in
// real time. It rides with a controls file (or sits on the gate) and prints
// what a test of a race server needs: the connection's log lines, its own
// gate passages, the remote riders' states and ping once a second, every
// message (chat included), the results and the ground's digest.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "autopilot/pilots.h"
#include "bike/shape.h"
#include "bike/stock_physics.h"
#include "bike/world.h"
#include "frame/game.h"
#include "frame/main_loop.h"
#include "frame/ground_frame.h"
#include "frame/net_frame.h"
#include "frame/track_start.h"
#include "frame/version.h"
#include "kstool/controls_file.h"
#include "kstool/headless_game.h"
#include "kstool/kstool.h"
#include "net/client.h"
#include "platform/messages.h"
#include "platform/null/null_host.h"
#include "race/timing.h"
#include "terrain/erosion.h"
#include "util/sha1.h"

namespace {

// The most --chat options accepted; a 65th fails.
constexpr int chat_limit = 64;

struct chat_line {
    double at;
    const char* text;
};

struct client_options {
    const char* address = nullptr;
    const char* name = nullptr;
    const char* controls = nullptr;
    // Each text points into argv, which stays valid for the whole run.
    chat_line chats[chat_limit];
    int chat_count = 0;
    double seconds = 600;
    double fake_lag = 0; // seconds
    // Whole percent.
    int fake_loss = 0;
};

// Bounds are inclusive and the whole text must be the number; on failure out keeps its old value.
bool number(const char* text, double low, double high, double& out)
{
    char* end = nullptr;
    double v = strtod(text, &end);
    if (end == text || *end || !std::isfinite(v) || v < low || v > high)
        return false;
    out = v;
    return true;
}

int parse(int argc, char** argv, client_options& o)
{
    for (int i = 0; i < argc; i++) {
        const char* a = argv[i];
        // The one argument not starting with '-' is the server address.
        if (a[0] != '-') {
            if (o.address)
                return kstool_fail(kstool_client, "one server address only ('%s')", a);
            o.address = a;
            continue;
        }
        // Every option takes a value, so an unknown option given last is reported as needing a
        // value.
        if (i + 1 >= argc)
            return kstool_fail(kstool_client, "%s takes a value", a);
        const char* v = argv[++i];
        double n;
        if (strcmp(a, "--name") == 0) {
            o.name = v;
        } else if (strcmp(a, "--controls") == 0) {
            o.controls = v;
        } else if (strcmp(a, "--chat") == 0) {
            const char* colon = strchr(v, ':');
            char head[32];
            // Copies at most 31 characters before the colon: "2.5:hello" gives head "2.5" and text
            // "hello". Without a colon head is empty and the chat fails.
            snprintf(head, sizeof head, "%.*s", colon ? int(colon - v) : 0, v);
            if (!colon || !number(head, 0, 1e6, n) || o.chat_count == chat_limit)
                return kstool_fail(kstool_client, "bad chat '%s' (SECONDS:TEXT)", v);
            o.chats[o.chat_count++] = {n, colon + 1};
        } else if (strcmp(a, "--seconds") == 0) {
            if (!number(v, 0, 1e6, o.seconds))
                return kstool_fail(kstool_client, "bad seconds '%s'", v);
        } else if (strcmp(a, "--fake-lag") == 0) {
            if (!number(v, 0, 1000, n))
                return kstool_fail(kstool_client, "bad lag '%s' (0 ... 1000 ms)", v);
            // Milliseconds become seconds: 250 becomes 0.25.
            o.fake_lag = n * 0.001;
        } else if (strcmp(a, "--fake-loss") == 0) {
            if (!number(v, 0, 100, n))
                return kstool_fail(kstool_client, "bad loss '%s' (0 ... 100 percent)", v);
            // A fraction is cut off: 12.7 becomes 12.
            o.fake_loss = int(n);
        } else {
            return kstool_fail(kstool_client, "unknown option '%s'", a);
        }
    }
    if (!o.address)
        return kstool_fail(kstool_client, "no server address");
    if (!o.name)
        return kstool_fail(kstool_client, "--name is required");
    return 0;
}

// The monotonic clock keeps changes to the wall clock out of the run's timing.
double clock_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void sleep_seconds(double s)
{
    if (s <= 0)
        return;
    // Splits the time into whole seconds and nanoseconds: 0.0125 becomes {0, 12500000}.
    timespec t{time_t(s), long((s - std::floor(s)) * 1e9)};
    nanosleep(&t, nullptr);
}

void show(const char* text)
{
    size_t n = strlen(text);
    // One trailing newline is stripped, and stdout is flushed so a test reading the pipe sees
    // every line at once.
    printf("%.*s\n", int(n > 0 && text[n - 1] == '\n' ? n - 1 : n), text);
    fflush(stdout);
}

// States received per remote slot since the last report.
int state_counts[net_slot_count];
// The client's own state hook; count_state counts and then passes every state on to it.
void (*add_state_original)(void* user, int slot, int32_t tic, const uint8_t state[39]);

void count_state(void* user, int slot, int32_t tic, const uint8_t state[39])
{
    state_counts[slot]++;
    add_state_original(user, slot, tic, state);
}

// The race the server said is over, once every erosion message of it was sent
// before that word: from then on the ground holds all of the race's ruts.
uint32_t race_over_id = 0;

void other_command(void* user, const char* text)
{
    const game& g = *static_cast<const game*>(user);
    unsigned id, kept;
    // The command must parse two numbers, and only a race_over naming the current race is kept.
    if (sscanf(text, "race_over %u %u", &id, &kept) == 2 && g.net && id == g.net->race_id)
        race_over_id = id;
}

void report_remotes(const game& g, const net_client& c)
{
    for (int s = 0; s < net_slot_count; s++) {
        // Only slots set up as remote and holding a bike are reported. Each count resets after
        // printing, so it covers the last second.
        if (c.slots[s].setup != net_slot_setup::remote || !g.slots[s].bike)
            continue;
        printf("remote %d states %d ping %d\n", s, state_counts[s], int(c.slots[s].ping));
        state_counts[s] = 0;
    }
    fflush(stdout);
}

void print_results(game& g)
{
    race_state& r = *g.race;
    // If the server has not finalised the standings, they are computed from local timing, so an
    // early exit still prints results.
    if (!r.results_final)
        final_standings(r, g.loaded->timing, r.results);
    for (size_t i = 0; i < r.results.count; i++) {
        const result_entry& e = r.results[i];
        // Place is the index plus one.
        printf("result %d slot %d position %d finish_tic %d\n", int(i + 1), e.slot, e.position, int(e.finish_tic));
    }
    fflush(stdout);
}

void print_heights(const game& g)
{
    const terrain& t = g.loaded->ground;
    // The digest covers the side² floats in memory order: a side of 1025 gives 1,050,625 floats,
    // or 4,202,500 bytes.
    size_t n = size_t(t.samples_per_side) * size_t(t.samples_per_side);
    sha1_digest d = sha1_of({reinterpret_cast<const uint8_t*>(t.heights), n * sizeof(float)});
    char hex[sha1_hex_length + 1];
    sha1_to_hex(d, hex);
    printf("heights %s\n", hex);
    fflush(stdout);
}

int ride(game& g, const client_options& o, const table<control_line>& lines)
{
    net_client& c = *g.net;
    // Saved before the hook is replaced, so count_state can chain to it.
    add_state_original = c.links.add_state;
    c.links.add_state = count_state;
    c.links.other_command = other_command;
    g.settings.fake_lag = o.fake_lag;
    g.settings.fake_loss = o.fake_loss;
    game_net_connect(g, o.address);
    const double start = clock_seconds();
    double last = 0, next_report = 1;
    size_t next_line = 0;
    float held[bike_input_count] = {};
    int chats_sent = 0, gates_seen = 0;
    bool raced = false, results_shown = false;
    for (;;) {
        double now = clock_seconds() - start;
        if (now >= o.seconds) {
            fprintf(stderr, "kstool client: %.0f s passed before the race ended\n", o.seconds);
            if (g.has_track && raced)
                print_results(g);
            return 1;
        }
        // A frame counts for at most 0.125 s, so a stall does not make one frame run a burst of
        // tics.
        double dt = std::min(now - last, 0.125);
        last = now;
        g.clock.loop_time += dt;
        // Online, dt is scaled by how far race_tic trails the server's tic.
        if (g.online)
            dt = online_dt_scale(dt, (g.server_tic - g.race_tic - 1) * tic_seconds, g.race_tic < g.drop_tic);
        g.clock.run_clock += dt;
        g.clock.target_time += dt;
        // Whole tics run until simulated time reaches the target; tic_seconds are added once per
        // tic.
        while (g.clock.simulated_time < g.clock.target_time) {
            g.clock.simulated_time += tic_seconds;
            int slot = int(c.start_slot);
            // A start_slot of net_slot_count or more means this client has no bike to ride.
            bool rides = slot < net_slot_count && g.slots[slot].bike;
            if (rides) {
                // Controls are looked up at race time; next_line moves forward and held keeps the
                // last values between lines.
                controls_at(lines, g.race_tic * tic_seconds, next_line, held);
                // Copies as many inputs as both the bike and the controls file have.
                for (int k = 0; k < bike_input_count && k < control_count; k++)
                    g.slots[slot].controls[k] = held[k];
            }
            game_net_pump(g);
            // Simulates only with a track loaded and nothing being awaited from the network.
            if (g.has_track && !game_net_waiting(g))
                g.tic_step(g);
            if (rides && g.slots[slot].bike) {
                const rider_timing& me = g.race->riders[slot];
                // position counts the gates passed: reaching 3 prints gate 2 with its crossing
                // tic.
                if (me.position != gates_seen && me.position > 0)
                    printf("gate %d at %d\n", me.position - 1, int(me.crossing_tics[size_t(me.position - 1)]));
                gates_seen = me.position;
            }
        }
        game_erosion_frame(g);
        messages_tick(g.clock.run_clock);
        // Stays true once the client has been seen racing.
        raced = raced || c.state == net_state::racing;
        if (c.state == net_state::racing) {
            // Chats go out in the order given, each once now reaches its seconds, and only while
            // racing.
            while (chats_sent < o.chat_count && now >= o.chats[chats_sent].at)
                net_send_chat(c, o.chats[chats_sent++].text);
            // Reports at most once a second.
            if (now >= next_report) {
                next_report = now + 1;
                report_remotes(g, c);
            }
        }
        // The results once final here and once the server has every own lap and chat line.
        bool own_reported = c.start_slot >= net_slot_count || c.reported_gates == gates_seen;
        // Also waits until every chat has gone and the outgoing queue is empty, so the printed
        // results reflect everything this client sent.
        if (raced && !results_shown && g.race && g.race->results_final && chats_sent == o.chat_count &&
            own_reported && c.out.count == 0) {
            print_results(g);
            results_shown = true;
        }
        // Once results are shown, the heights are printed and the run ends with 0 when erosion is
        // off or this race's race_over has arrived, and no erosion is queued.
        if (results_shown && (g.erode.setting <= 0 || race_over_id == c.race_id) && g.erode.count == 0) {
            print_heights(g);
            return 0;
        }
        // Ends only when the client is disconnected and no connection is pending.
        if (!net_connected(c) && !c.pending[0]) {
            fprintf(stderr, "kstool client: the connection ended before the results were final\n");
            if (raced && g.has_track)
                print_results(g);
            return 1;
        }
        // Sleeps for what remains of one tic after this frame's work; a negative remainder means
        // no sleep.
        sleep_seconds(tic_seconds - (clock_seconds() - start - now));
    }
}

int run_client(int argc, char** argv)
{
    client_options o;
    // Any non-zero status from parse ends the run.
    if (int status = parse(argc, argv, o))
        return status;
    table<control_line> lines;
    if (o.controls)
        if (int status = read_controls_file(kstool_client, o.controls, lines))
            return status;
    // Game messages print on stdout as lines, mixed in with the report.
    messages().listener = show;
    kstool_list_content();
    // Static: the headless game is kept off the stack.
    static headless_game k;
    int status = 1;
    if (headless_game_start(kstool_client, k)) {
        game& g = k.g;
        text_set(g.config.setup.name, o.name);
        char digest[sha1_hex_length + 1];
        stock_physics_digest(digest);
        // Stock physics is set only when this build's physics digest is accepted.
        g.stock_physics = stock_physics_accepted(digest);
        static pilots robots;
        k.race.still_riding = game_rider_still_riding;
        k.race.still_riding_user = &g;
        g.robots = &robots;
        // Without a controls file, the robot rides online.
        g.online_robot = !o.controls;
        if (!game_build_track_list(g))
            status = kstool_fail(kstool_client, "no tracks in the content");
        else
            status = ride(g, o, lines);
        // Tear-down runs whether the ride succeeded or failed.
        game_net_stop(g);
        game_unload_track(g);
        pilots_free(robots);
        headless_game_end(k);
    }
    // Cleared so that show is not called after the game has ended.
    messages().listener = nullptr;
    table_free(lines);
    return status;
}

} // namespace

const kstool_command kstool_client = {
    "client",
    "kstool client ADDRESS --name N [--controls F] [--chat SECONDS:TEXT]... [--seconds S] [--fake-lag MS] "
    "[--fake-loss PERCENT]",
    "Joins the race server at ADDRESS (host[:port], port 19800 by default) as the\n"
    "game does, without a window and in real time, and rides its races with the\n"
    "controls file (as kstool ride reads it; without one the auto pilot rides).\n"
    "Prints the connection's messages, \"gate P at T\" for every own gate\n"
    "passage, \"remote SLOT states N ping P\" once a second for every remote rider\n"
    "(states received in that second, ping in tics), each chat line received, the\n"
    "results (\"result PLACE slot SLOT position P finish_tic T\") once they are\n"
    "final, and then \"heights SHA1\" of the ground once the server has said the\n"
    "race is over (\"race_over\", after the race's last erosion) and the erode\n"
    "queue is empty.\n"
    "--chat sends TEXT that many seconds after the race began (repeatable);\n"
    "--fake-lag and --fake-loss delay and drop received datagrams. Exits 1 when\n"
    "--seconds (default 600) pass first or the connection ends.\n",
    run_client};
