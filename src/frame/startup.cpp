#include "frame/startup.h"
#include "frame/track_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "autopilot/pilots.h"
#include "bike/stock_physics.h"
#include "bike/world.h"
#include "race/track.h"
#include "content/data_roots.h"
#include "content/file_index.h"
#include "content/game_data.h"
#include "frame/bindings.h"
#include "frame/demos.h"
#include "frame/time_trial.h"
#include "frame/track_start.h"
#include "frame/game.h"
#include "frame/main_loop.h"
#include "frame/net_frame.h"
#include "frame/menus.h"
#include "frame/new_race.h"
#include "frame/screens.h"
#include "frame/series_play.h"
#include "frame/sound.h"
#include "frame/version.h"
#include "platform/alloc.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/stop_signal.h"
#include "records/config_file.h"
#include "render/bike_drawing.h"
#include "render/ground.h"
#include "render/ksgl.h"
#include "render/labels.h"
#include "render/model.h"
#include "render/texture.h"

namespace {

bool home_reported = false; // the run has said that its settings will not be saved

constexpr char problem_caption[] = "Problem starting Kessrun";
constexpr int window_wait_ms = 62;     // between checks for the shown window (62.5 ms)
constexpr int shutdown_pause_ms = 1000;

host* fatal_host = nullptr; // for the out-of-memory stop

void out_of_memory_stop()
{
    if (!fatal_host)
        return;
    fatal_host->ops->window_close(*fatal_host);
    fatal_host->ops->message_box(*fatal_host, "Error", "Out of virtual memory\n");
}

// Where a shutdown begins: the whole sequence, or only the part after the
// audio (a window whose GL is too old has loaded nothing before it).
enum class shutdown_from : unsigned char { start, closing_audio };

void log_gl_strings()
{
    const ksgl_info& info = ksglInfo();
    log_printf("GL_VENDOR: %s\n", info.vendor);
    log_printf("GL_RENDERER: %s\n", info.renderer);
    log_printf("GL_VERSION: %s\n", info.version);
    log_printf("GL_EXTENSIONS: %s\n", info.extensions);
}

// The video-mode menu; a failed allocation here ends the process.
void build_video_modes(game& g)
{
    const display_mode_list& modes = g.h->ops->display_modes(*g.h);
    auto add = [&g](const video_mode_entry& e) {
        if (!table_push(g.video_modes, e)) {
            fputs("Out of virtual memory\n", stderr);
            exit(1);
        }
    };
    add({"Default Fullscreen", 0, 0, true});
    add({"Windowed", 0, 0, false});
    for (int i = 0; i < modes.count; i++) {
        const display_mode& m = modes.modes[i];
        if (m.bits != modes.modes[0].bits)
            continue;
        video_mode_entry e = {"", m.width, m.height, true};
        snprintf(e.name, sizeof e.name, "%dx%d", m.width, m.height);
        add(e);
    }
    // The setting's value names point into the finished list.
    for (const video_mode_entry& e : g.video_modes)
        if (!table_push(g.video_mode_names, static_cast<const char*>(e.name))) {
            fputs("Out of virtual memory\n", stderr);
            exit(1);
        }
}

// Pumps the window until it can be drawn. False when it was closed meanwhile.
bool wait_for_window(game& g)
{
    host& h = *g.h;
    int width, height;
    while (!h.ops->window_begin_frame(h, width, height)) {
        input_event e;
        while (host_event_next_until(h, INT64_MAX, e))
            if (e.code == event_close)
                return false;
        if (stop_requested())
            return false;
        h.ops->sleep_ms(h, window_wait_ms);
    }
    return true;
}

// The seven shared collision shapes decide how bikes touch: joining a race
// server requires the shipped ones.
void check_stock_physics(game& g)
{
    char digest[sha1_hex_length + 1];
    stock_physics_digest(digest);
    g.stock_physics = stock_physics_accepted(digest);
    log_printf("Stock physics check %s (%s)\n", g.stock_physics ? "passed" : "failed", digest);
}

int shutdown(game& g, shutdown_from from)
{
    host& h = *g.h;
    if (from == shutdown_from::start) {
        // The running series event keeps its places before the bikes go.
        game_series_leave(g);
        game_series_free(g);
        log_printf("Deallocating bikes\n");
        bike_drawings_release_all();
        game_sound_release_all(g);
        for (rider_slot& s : g.slots) {
            if (s.bike)
                bike_destroy(*s.bike);
            s = rider_slot{};
        }
        log_printf("Finished deallocating bikes\n");
        if (g.loaded && g.loaded->loaded)
            game_unload_track(g);
        else
            log_printf("Deallocating track\n");
        if (g.robots)
            pilots_free(*g.robots);
        g.robots = nullptr;
        if (g.world)
            physics_world_destroy(*g.world);
        g.world = nullptr;
        log_printf("Freeing memory (1)\n");
        labels_clear();
        log_printf("Closing input devices\n");
        game_menus_stop(g);
        axis_close(g.cursor_x);
        axis_close(g.cursor_y);
        controls_unbind_all(g.controls);
    }
    log_printf("Closing audio\n");
    game_sound_close(g); // the output, the recording file, then the sound banks
    log_printf("Writing config files\n");
    if (!write_config(g.config) && !home_reported)
        fputs("Can't write the configuration: the settings of this run are lost\n", stderr);
    log_printf("Freeing memory (2)\n");
    log_printf("Freeing memory (3)\n");
    game_free(g);
    log_printf("Freeing file list\n");
    file_index_free();
    log_printf("Freeing memory (4)\n");
    log_printf("Deleting textures\n");
    if (g.gl)
        texture_cleanup(true);
    log_printf("Deleting models\n");
    if (g.gl)
        model_cleanup(true);
    shape_cache_free();
    screens_stop(g);
    if (g.gl) {
        ground_gpu_uninstall();
        ksglShutdown();
    }
    h.ops->window_close(h);
    log_printf("Shutdown complete\n");
    log_close();
    alloc_report();
    h.ops->sleep_ms(h, shutdown_pause_ms);
    return 0;
}

// The start-up settings that come from the configuration; the command line
// may still override each of them.
void take_configured_settings(game& g)
{
    const config_settings& c = g.config;
    g.settings.width = c.xres;
    g.settings.height = c.yres;
    take_graphics_settings(g);
    (void)messages_set_limit(c.message_lines);
    g.settings.draw_fps = c.draw_fps;
    g.settings.draw_time = c.draw_time;
    g.settings.draw_ping = c.draw_ping;
    g.settings.draw_speed = c.draw_speed;
}

// The HUD switches of the command line are the configuration keys of the
// same names: what the options set is drawn, toggled and written back.
void take_hud_switches(game& g)
{
    g.config.draw_fps = g.settings.draw_fps;
    g.config.draw_time = g.settings.draw_time;
    g.config.draw_ping = g.settings.draw_ping;
    g.config.draw_speed = g.settings.draw_speed;
}

} // namespace

void take_graphics_settings(game& g)
{
    const config_settings& c = g.config;
    g.settings.roost_frequency = int(c.roost_density.value);
    g.settings.texture_detail = texture_forced_reduction_limit - int(c.model_texture_detail.value);
    float scale, offset;
    model_lod_of_detail(int(c.model_detail.value), scale, offset);
    g.settings.lod_scale = scale;
    g.settings.lod_bias = offset;
    if (c.ground_detail.value > 0)
        g.settings.detail = 0.125 / c.ground_detail.value;
}

void push_graphics_settings(game& g)
{
    if (!g.gl)
        return;
    texture_set_forced_reduction(g.settings.texture_detail);
    texture_set_compression(g.config.texture_compress.index);
    model_set_lod(float(g.settings.lod_scale), float(g.settings.lod_bias));
    model_set_reflections(g.config.reflections.index == 1);
}

// Everything the player changes is saved in the home folder: a run that
// cannot write there says so once, on screen and where it was started.
static void report_unwritable_home()
{
    const char* root = data_root_home_present() ? data_root(0) : nullptr;
    struct stat st;
    if (!root || (stat(root, &st) == 0 && S_ISDIR(st.st_mode) && access(root, W_OK) == 0))
        return;
    home_reported = true;
    message_show("Can't write to the home folder %s: settings will not be saved", root);
    fprintf(stderr, "Can't write to the home folder %s: settings will not be saved\n", root);
}

int frame_main(int argc, const char* const* argv, host& h)
{
    if (argc == 2 && strcmp(argv[1], "--open-home") == 0) {
        if (!open_home_folder())
            fputs("Can't open the home folder\n", stderr);
        return 0;
    }

    // The command line is checked before anything starts, so that a mistyped
    // option opens no window and writes nothing.
    char error[512];
    key_script script; // --keys, read before anything starts
    {
        frame_settings check;
        if (cmdline_parse(argc, argv, check, error, sizeof error, nullptr) != cmdline_result::run) {
            fputs(error, stderr);
            return 1;
        }
        if (check.version) {
            printf("Kessrun version %s\n", kessrun_version);
            return 0;
        }
        if (check.keys[0] && !key_script_read(script, check.keys, error, sizeof error)) {
            fputs(error, stderr);
            return 1;
        }
    }

    // From here on SIGINT and SIGTERM end the run the normal way.
    stop_signals_install();
    if (!find_game_data()) {
        key_script_free(script);
        h.ops->message_box(h, problem_caption, "Can't find game data\n");
        return 0;
    }
    log_printf("Kessrun version %s\n", kessrun_version);
    messages_clear();
    report_unwritable_home();
    fatal_host = &h;
    alloc_set_fatal_handler(out_of_memory_stop);

    static game g; // large, and one per process
    g = game{};
    g.script = script;
    game_init(g, h);
    build_video_modes(g);
    config_startup_defaults(g.config);
    g.config.video_mode.values = g.video_mode_names.items;
    g.config.video_mode.count = int(g.video_mode_names.count);
    read_config(g.config);
    take_configured_settings(g);
    if (cmdline_parse(argc, argv, g.settings, error, sizeof error, stderr) != cmdline_result::run) {
        fputs(error, stderr);
        return 1;
    }
    take_hud_switches(g);
    g.con.terrain_wireframe = g.settings.terrain_wireframe;
    if (g.settings.open_home) {
        if (!open_home_folder())
            fputs("Can't open the home folder\n", stderr);
        return 0;
    }
    // A connect target is also the server the menus offer next time.
    if (g.settings.connect[0]) {
        g.settings.track[0] = 0;
        text_set(g.config.server_name, g.settings.connect);
    }

    const video_mode_entry& mode = g.video_modes[size_t(g.config.video_mode.index)];
    window_request request;
    request.title = "Kessrun";
    request.fullscreen = mode.fullscreen;
    request.width = mode.fullscreen ? mode.width : g.settings.width;
    request.height = mode.fullscreen ? mode.height : g.settings.height;
    request.colour_bits = g.settings.colour_bits;
    request.depth_bits = g.settings.depth_bits;
    request.gl_major = g.settings.gl_major;
    request.gl_minor = g.settings.gl_minor;
    request.dialect = g.settings.dialect;
    log_printf("Opening window\n");
    if (!h.ops->window_open(h, request)) {
        h.ops->message_box(h, problem_caption, "Can't create window!\n");
        game_free(g);
        log_close();
        return 1;
    }

    if (h.ops->gl_proc_address(h, "glGetString")) {
        if (!ksglInit(h)) {
            fputs("Can't load the OpenGL functions\n", stderr);
            h.ops->window_close(h);
            game_free(g);
            log_close();
            return 1;
        }
        g.gl = true;
        log_gl_strings();
        const ksgl_info& info = ksglInfo();
        if (info.major < 3 || (info.major == 3 && info.minor == 0)) {
            log_printf("OpenGL version too old\n");
            return shutdown(g, shutdown_from::closing_audio);
        }
        if (!ksglInitShaders()) {
            log_printf("Can't initialize shaders\n");
            fputs("Can't initialize shaders\n", stderr);
            ksglShutdown();
            h.ops->window_close(h);
            game_free(g);
            log_close();
            return 1;
        }
        push_graphics_settings(g);
        game_script_hooks(g); // the texture and model natives
        texture_set_verbosity(g.settings.verbosity);
        model_set_verbosity(g.settings.verbosity);
        ground_gpu_install();
    }

    // The window stays responsive while the content is listed.
    file_index_set_refresh([](const file_index_progress&, void* host_record) {
        host& hr = *static_cast<host*>(host_record);
        hr.ops->pump(hr);
    }, &h);
    (void)file_index_build();
    file_index_set_refresh(nullptr, nullptr);
    check_stock_physics(g);
    if (!game_build_track_list(g)) {
        fputs("No tracks found\n", stderr);
        log_printf("No tracks found\n");
        if (g.gl)
            ksglShutdown();
        h.ops->window_close(h);
        game_free(g);
        file_index_free();
        log_close();
        return 1;
    }
    if (!demo_list_build(g.demos, g.settings.verbosity))
        log_printf("Can't build the demo list\n");
    if (!setup_skins_build(g.skins, g.config.setup))
        log_printf("Can't build the skin lists\n");
    setup_skins_resolve(g.config.setup);
    game_sound_open(g);

    if (!wait_for_window(g))
        return shutdown(g, shutdown_from::start);
    if (g.gl) {
        ksglClearColor(0.196078f, 0.6f, 0.8f, 0);
        ksglClear(gl_color_buffer_bit);
        ksglPixelStorei(gl_pack_alignment, 1);
        ksglPixelStorei(gl_unpack_alignment, 1);
    }
    screens_start(g);

    if (!axis_open(h, "cursor-x", g.cursor_x) || !axis_open(h, "cursor-y", g.cursor_y))
        log_printf("Can't open the mouse axes\n");
    log_printf("Binding controls\n");
    bind_configured_controls(g);
    key_script_resolve(g.script, h);
    game_series_load(g);
    game_menus_start(g);

    static physics_world world; // large, and one per process
    if (physics_world_create(world))
        g.world = &world;
    else
        log_printf("Can't create the physics world\n");

    for (rider_slot& s : g.slots)
        s = rider_slot{};
    static track first; // large, and one per process
    static race_state race;
    static pilots robots;
    g.loaded = &first;
    g.race = &race;
    g.robots = &robots;
    race.still_riding = game_rider_still_riding;
    race.still_riding_user = &g;
    // The first track: a demo named on the command line plays on its own
    // track; else the track named there. Without a menu riding starts at once,
    // on the track the configuration remembers (the first of the list on a
    // first start) when none is named; with it the main menu opens over the
    // title or the first track.
    bool menu = !g.settings.no_menu && !g.settings.connect[0];
    const char* first_track = g.settings.track[0] ? g.settings.track : menu ? "" : choice_name(g.config.track);
    char demo[demo_name_size];
    if (g.settings.file[0]) {
        bool found = game_find_demo(g, g.settings.file, demo, sizeof demo);
        if (!found || !game_play_demo(g, demo, playback_mode::playback_only)) {
            // Named on the command line: said on screen and where it was typed.
            const char* why = !found                ? "there is no such demo"
                              : g.player.damage[0] ? g.player.damage
                                                   : "its track or riders could not be loaded";
            message_show("Can't play the demo '%s': %s", g.settings.file, why);
            fprintf(stderr, "Can't play the demo '%s': %s\n", g.settings.file, why);
        }
    }
    if (!g.has_track && !g.settings.connect[0] && first_track[0] &&
        !(g.settings.time_trial ? game_start_time_trial(g, first_track)
          : g.settings.race     ? game_start_race_on(g, first_track)
                                : game_load_track(g, first_track))) {
        log_printf("No track loaded\n");
        // Named on the command line: said where it was typed too (the
        // loader has shown it on screen).
        if (g.settings.track[0])
            fprintf(stderr, "Can't load the track '%s'\n", first_track);
    }
    if (g.settings.connect[0])
        game_net_connect(g, g.settings.connect);
    if (menu)
        game_menu_show(g);

    log_printf("Entering main loop\n");
    main_loop_run(g);
    if (int signal = stop_requested())
        log_printf("Stopping on signal %d\n", signal);
    log_printf("Leaving main loop after %d frames\n", g.frames);
    return shutdown(g, shutdown_from::start);
}
