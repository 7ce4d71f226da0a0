// kstool script: a track loaded with its script (or another file in its
// place) and ridden headless by robots, the script's tic and frame handlers
// called as the game calls them, and what the script made and did.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "autopilot/pilots.h"
#include "autopilot/robots.h"
#include "bike/ground_effects.h"
#include "bike/world.h"
#include "content/file_index.h"
#include "kstool/bike_run.h"
#include "kstool/controls_file.h"
#include "kstool/gl_context.h"
#include "kstool/kstool.h"
#include "platform/messages.h"
#include "race/riders.h"
#include "race/track.h"
#include "render/model.h"
#include "render/texture.h"
#include "script/script.h"

namespace {

// The largest --seconds accepted.
constexpr double seconds_limit = 3600;
// The ride runs at 128 tics a second (see the tic count below), so a frame every second tic gives
// 64 frames.
constexpr int tics_per_frame = 2; // the frame handler at 64 frames a second
// Holds the --eval value or its error text.
constexpr int eval_size = 4096;

struct script_options {
    const char* track = nullptr;
    const char* file = nullptr; // in place of the track's script
    const char* eval = nullptr;
    double seconds = 10;
    int robots = 1;
};

int parse(int argc, char** argv, script_options& o)
{
    for (int i = 0; i < argc; i++) {
        const char* a = argv[i];
        bool numeric = strcmp(a, "--seconds") == 0 || strcmp(a, "--robots") == 0;
        bool text = strcmp(a, "--file") == 0 || strcmp(a, "--eval") == 0;
        // Every option that takes a value needs one more argument after it.
        if ((numeric || text) && i + 1 >= argc)
            return kstool_fail(kstool_script, "%s takes a value", a);
        if (numeric) {
            double v;
            if (!kstool_number(argv[++i], v))
                return kstool_fail(kstool_script, "%s takes a number", a);
            if (strcmp(a, "--seconds") == 0) {
                if (v < 0 || v > seconds_limit)
                    return kstool_fail(kstool_script, "--seconds takes 0 to %.0f", seconds_limit);
                o.seconds = v;
            } else {
                // Fractions are refused, so 2.5 fails and 2 is accepted.
                if (v < 0 || v > race_rider_limit || v != std::floor(v))
                    return kstool_fail(kstool_script, "--robots takes a whole number from 0 to %d",
                                       race_rider_limit);
                o.robots = int(v);
            }
        } else if (strcmp(a, "--file") == 0) {
            o.file = argv[++i];
        } else if (strcmp(a, "--eval") == 0) {
            o.eval = argv[++i];
        } else if (a[0] == '-' && a[1] == '-') {
            return kstool_fail(kstool_script, "unknown option '%s'", a);
        } else if (!o.track) {
            o.track = a;
        } else {
            return kstool_fail(kstool_script, "one track only");
        }
    }
    if (!o.track)
        return kstool_fail(kstool_script, "no track given");
    return 0;
}

void print_message(const char* text)
{
    size_t n = strlen(text);
    // One trailing newline is dropped, so each message ends in exactly one.
    printf("%.*s\n", int(n > 0 && text[n - 1] == '\n' ? n - 1 : n), text);
}

// Adapters handed to the script as its texture and model services.
uint32_t load_texture(const char* name) { return texture_load(name); }
uint32_t find_texture(const char* name) { return texture_find(name); }
bool model_loaded(const char* name) { return model_find(name) != nullptr; }

// The script the game would load: nofrills.js when indexed, else frills.js.
void track_script_name(const char* folder, char* out, size_t size)
{
    // 32 spare bytes for the slash and the script's file name.
    char name[track_folder_size + 32];
    snprintf(name, sizeof name, "%s/nofrills.js", folder);
    if (!file_index_contains(name))
        snprintf(name, sizeof name, "%s/frills.js", folder);
    // The '@' marks a content name, giving "@FOLDER/nofrills.js".
    snprintf(out, size, "@%s", name);
}

// The camera follows the leader from behind and above, as a track camera
// might; sounds and get_camera_location see it.
void follow_leader(script_world& w, physics_world& world, const race_state& race)
{
    // The leader is the first in race order. With no order or no bike there, the camera keeps its
    // place.
    int slot = race.order.count ? race.order[0].slot : -1;
    const bike* b = slot >= 0 ? world_bike(world, slot) : nullptr;
    if (!b)
        return;
    double p[3];
    bike_part_position(*b, bike_part::frame, p);
    w.camera_position[0] = float(p[0]);
    // 6 above the frame and 12 behind it along +z.
    w.camera_position[1] = float(p[1] + 6);
    w.camera_position[2] = float(p[2] + 12);
}

int run(int argc, char** argv)
{
    script_options o;
    if (int status = parse(argc, argv, o))
        return status;
    char folder[512];
    if (!kstool_content_name(o.track, folder, sizeof folder))
        return kstool_fail(kstool_script, "bad track name '%s'", o.track);
    kstool_list_content();
    kstool_gl gl;
    if (!kstool_gl_open(gl, kstool_script))
        return 1;
    bike_run br;
    if (!bike_run_open_world(br, kstool_script)) {
        kstool_gl_close(gl);
        return 1;
    }
    physics_world& world = *br.world;
    // Static, so these large states live outside the stack.
    static track t;
    static race_state race;
    static pilots robots;
    pilots_begin_load(robots, kstool_seed(), false, 0);
    static rider_plan plans[race_rider_limit];
    // Robot k gets plan k, and only the first o.robots plans are passed on.
    for (int k = 0; k < o.robots; k++)
        plans[k] = pilots_plan_robot(robots, k, int(gate_setup::robot));
    track_load_request request;
    request.extra_laps = 3;
    request.practice = false;
    request.world = &world;
    request.riders = plans;
    request.rider_count = o.robots;
    int status = 0;
    if (!track_load(t, race, folder, request, robots.random)) {
        status = kstool_fail(kstool_script, "can't load the track '%s'", o.track);
    } else {
        pilots_start(robots, t, race, world);
        // Console messages are printed while the script runs, and the listener is cleared again
        // before the unload.
        messages().listener = print_message;
        script_world& w = script_world_state();
        w.t = &t;
        w.race = &race;
        w.world = &world;
        w.race_tic = 0;
        w.drop_tic = race.drop_tic;
        // No rider is the player's.
        w.player_slot = -1;
        for (int k = 0; k < o.robots; k++) {
            const robot_state* r = pilots_robot(robots, k);
            // A robot that isn't found is named as robot_name(-1).
            w.rider_names[k] = robot_name(r ? r->robot : -1);
        }
        w.services.texture_load = load_texture;
        w.services.texture_find = find_texture;
        w.services.animation_frame = texture_animation_frame;
        w.services.animation_show = texture_show_custom_frame;
        w.services.model_loaded = model_loaded;
        // The camera is placed before the script loads, so its first calls see a position.
        follow_leader(w, world, race);

        char name[1100];
        if (o.file)
            snprintf(name, sizeof name, "%s%s", o.file[0] == '/' || o.file[0] == '.' ? "" : "./", o.file);
        else
            track_script_name(t.folder, name, sizeof name);
        // name + 1 skips the '@' for the index lookup. A --file is taken to exist, and script_load
        // reports whether it can be read.
        bool exists = o.file || file_index_contains(name + 1);
        printf("script %s\n", exists ? name : "none");
        printf("drop_tic %d seed %u\n", int(race.drop_tic), unsigned(script_seed_of(race.drop_tic)));
        fflush(stdout);
        bool loaded = exists && script_load(name);
        if (exists && !loaded)
            status = kstool_fail(kstool_script, "can't read the script '%s'", name);
        if (loaded && o.eval) {
            char value[eval_size];
            if (!script_eval(o.eval, value, sizeof value))
                printf("javascript error: %.900s\n", value);
            else
                printf("%s\n", value);
        }
        // 10 seconds gives 1280 tics. After an earlier failure the ride is skipped entirely.
        int64_t tics = status ? 0 : std::llround(o.seconds * 128);
        for (int64_t k = 0; k < tics; k++) {
            // The script's tic handler sees the tic before the step, then the world steps and the
            // counter advances.
            w.race_tic = world.race_tic;
            script_tic();
            bikes_world_contacts(world);
            bikes_ground_effects(world);
            physics_world_step(world);
            bikes_after_step(world);
            pilots_drive(robots);
            bikes_update(world);
            world.race_tic++;
            pilots_after_bikes(robots);
            bikes_roost_fly(world);
            // The frame handler runs after tics 2, 4, 6 and so on, giving 640 frame calls in 1280
            // tics.
            if (world.race_tic % tics_per_frame == 0) {
                w.race_tic = world.race_tic;
                follow_leader(w, world, race);
                texture_update_animations(world.race_tic);
                script_frame();
            }
        }
        const script_stats& s = script_statistics();
        // Statistics are printed only after a clean run.
        if (!status)
        printf("statues +%d billboards +%d sequences %d sounds %d custom_frames %d\n", s.statues_added,
               s.billboards_added, s.sequences, s.sounds, s.custom_frames);
        if (!status)
            printf("tic calls %d frame calls %d errors %d timeouts %d\n", s.tic_calls, s.frame_calls, s.errors,
                   s.timeouts);
        messages().listener = nullptr;
    }
    // Cleanup runs whether or not the track loaded, and the shared script world is reset to its
    // defaults.
    script_unload();
    script_world_state() = script_world{};
    pilots_free(robots);
    race_free_bikes(world);
    race_release_world(world);
    track_unload(t);
    race_free(race);
    kstool_gl_close(gl);
    bike_run_close(br);
    return status;
}

} // namespace

const kstool_command kstool_script = {
    "script", "kstool script TRACK [--file F.js] [--eval EXPR] [--seconds S] [--robots N]",
    "Loads the track and its script (\"nofrills.js\" when the track has one, else\n"
    "\"frills.js\"; --file runs F.js in its place), then rides S seconds (default\n"
    "10) with N robots (default 1), calling the script's tic handler every tic and\n"
    "its frame handler every second tic, as the game does. Prints:\n"
    "  script NAME\n"
    "  drop_tic D seed S\n"
    "  statues +A billboards +B sequences Q sounds N custom_frames F\n"
    "  tic calls T frame calls R errors E timeouts O\n"
    "and every console message on its own line. --eval prints the expression's\n"
    "value after the load.\n",
    run};
