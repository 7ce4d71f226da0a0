// The command line: options, then at most one file name (a demo to play).
// Options are matched exactly and case-sensitively in table order, the first
// match winning. Value options take the next argument or a value joined with
// "="; a lone "--" ends the options, after which every argument is a file name.
#pragma once

#include <cstdio>

#include "platform/host.h"

constexpr int cmdline_text_size = 1024; // longest file name, track, address or password

// What the command line sets. The defaults are the start-up settings of the frame;
// the configuration overrides them before the command line is parsed.
struct frame_settings {
    bool fugly = false;           // plain clear instead of the sky pass
    bool nosound = false;
    bool learn = false;           // auto pilot learning, lines saved at exit
    int verbosity = 0;            // 1 --debug, 2 --super-debug
    bool practice = false;        // every robot rider is a tester
    bool warp = false;            // offline fast-forward, 100 tics a frame
    int texture_detail = 0;       // top levels dropped from large textures: the configuration's, or 0..4
    int roost_frequency = 250;    // roost density, 0..1000
    int erode = 0;                // erosion amount times 1024; 0 the ground never changes
    double detail = 0.125 / 70;   // ground detail factor
    double lod_scale = 1;         // model level-of-detail scale, 1e-6..1e6
    double lod_bias = 0;
    double lock_fps = 0;          // fixed frame rate; 0 is off
    double fake_lag = 0;          // seconds, 0..1
    int fake_loss = 0;            // percent, 0..100
    char record_audio[cmdline_text_size] = ""; // audio mix file, "" for a device
    bool record_video = false;    // every frame as a binary PPM on standard output
    int rotate_lineup = 0;        // gates moved on per offline race, 0..159
    bool editor = false;
    bool hidden_pause = false;
    bool hidden_hud = false;
    int width = 640, height = 480; // windowed client size
    int colour_bits = 16, depth_bits = 16;
    int draw_fps = 0, draw_time = 0, draw_ping = 0, draw_speed = 0, draw_render_stats = 0;
    bool accurate_skip = false;   // demo skips re-simulate tic by tic
    char track[cmdline_text_size] = "";    // first track to load
    char connect[cmdline_text_size] = "";  // race server to join
    char password[cmdline_text_size] = "";
    float chase_center[3] = {0, 2.52f, 0.52f}; // orbit camera target, frame body coordinates
    bool open_home = false;
    bool glfinish = false;
    int gl_major = 3, gl_minor = 1;
    gl_dialect dialect = gl_dialect::core;
    bool print_orientation = false;
    bool terrain_wireframe = false;
    bool disable_tmesh = false;
    bool debug_ground_textures = false;
    bool version = false;         // print the banner and stop
    double quit_after = 0;        // seconds of main-loop time; 0 runs until closed
    bool no_menu = false;         // riding starts at once, no menu opens
    bool time_trial = false;      // the first track is ridden in time trial
    bool race = false;            // the first track is a race set up from the start gates
    char keys[cmdline_text_size] = ""; // --keys: key presses at set times of the loop
    char file[cmdline_text_size] = ""; // the demo named on the command line
};

enum class cmdline_result : unsigned char { run, error };

// Parses argv[1..argc-1] into s. On an error the text to print (ending in a
// newline) is in error. Notices that the parse prints go to notices when given.
[[nodiscard]] cmdline_result cmdline_parse(int argc, const char* const* argv, frame_settings& s, char* error,
                                           size_t error_size, FILE* notices);
