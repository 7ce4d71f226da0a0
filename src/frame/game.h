// The program-wide state of the frame: settings, rider slots, view mode, the
// control vector and the clock of the main loop.
#pragma once

#include <cstdint>

#include "bike/ground_effects.h"
#include "frame/cmdline.h"
#include "frame/controls.h"
#include "frame/key_script.h"
#include "menu/capture.h"
#include "menu/pages.h"
#include "platform/host.h"
#include "records/config.h"
#include "records/console.h"
#include "records/demo.h"
#include "records/setup_commands.h"
#include "records/skins.h"
#include "render/cameras.h"
#include "race/track.h"
#include "util/table.h"

struct audio;
struct bike;
struct content_file;
struct engine_sounds;
struct net_client;
struct physics_world;
struct pilots;
struct series_list;
struct editor;


constexpr int slot_count = 160;
constexpr int slot_none = 160;

enum class slot_mode : uint8_t {
    local = 0,      // the player's input drives the bike
    replayed = 1,   // posed from history or the network; also an empty slot
    auto_pilot = 2, // a robot rider
};

struct rider_slot {
    struct bike* bike = nullptr; // owned by the slot while a track is loaded
    slot_mode mode = slot_mode::replayed;
    float controls[control_count] = {}; // what the bike rides with this tic
};

// The camera and screen state of a frame.
enum class view_mode : uint8_t {
    rider = 0,         // rider camera on the watched bike
    editor = 2,        // track editor
    orbit = 3,         // orbit camera around the watched bike
    track_cameras = 4, // the track's cameras or the free camera
    no_track = 5,      // menu background only
};

constexpr int frame_histogram_buckets = 8;     // below 1, 2, 4 ... 64 tics, and the rest
constexpr size_t frame_time_limit = 1048576;   // frame times kept for "@frametimes.txt"

struct tic_clock {
    int64_t last_us = 0;       // platform clock at the end of the previous measurement
    double target_time = 0;    // seconds of simulation the tics must reach
    double simulated_time = 0; // seconds of simulation the tics have reached
    double run_clock = 0;      // seconds since start as the game sees them (scaled online)
    double loop_time = 0;      // sum of the frames' unscaled time steps
    double dt_min = 0, dt_max = 0;
    int histogram[frame_histogram_buckets] = {};
    table<float> frame_times;  // every frame's dt, for the frame-time file
};

// An entry of the video-mode menu: "Default Fullscreen", "Windowed", then one
// "%dx%d" per listed display mode of the first mode's depth.
struct video_mode_entry {
    char name[24];
    int width, height; // 0 x 0: the desktop's size
    bool fullscreen;
};
constexpr int video_mode_windowed = 1;

// The orbit camera of view mode 3 when no one rides the watched bike: it
// stands `distance` away in the horizontal direction (sin yaw, 0, cos yaw)
// from the watched bike, `height` above it.
struct orbit_camera {
    float yaw = 0;       // radians
    float distance = 10; // ft, at least 1/4
    float height = 5;    // ft
};

// How the loaded race is run; a restart keeps them.
struct race_rules {
    int32_t race_duration = 0; // tics of the time limit; 0 for laps only
    int32_t extra_laps = 0;    // laps after the time limit, or the laps of a race of laps only
    bool practice = true;      // no race parameters: laps are timed, nobody finishes
    bool from_slots = false;   // a race set up from the start gates (a restart sets it up again)
    bool quick = false;        // a Quick Race: the player in gate 1, robots in the rest
};

// The keys of playback and view, bound from the configuration.
struct view_keys {
    uint32_t pause, step, rewind, skip, prev, next, console, screenshot;
};

// What a menu key does: the menu's own keys, then the mouse's left button,
// the key that opens the menu (and goes back a page while it is open) and
// the pause key, which pauses under the menu too.
enum class menu_input : uint8_t {
    up, down, left, right, enter, back, page_up, page_down, home, end, erase, erase_forward, click, toggle, pause,
    count
};
static_assert(int(menu_input::click) == int(menu_key::count));

struct menu_key_code {
    uint32_t code;
    menu_input what;
};
constexpr int menu_key_limit = 64; // the named keys and four pads' buttons

// Time trial: laps against the ghost of the fastest lap.
struct time_trial_state {
    bool on = false;
    int laps_seen = 0;            // the local rider's laps as last handled
    bool line_crossed = false;    // the line was passed since the attempt began
    int run_up = 2;               // an abort restarts this many gates before the line
    bool back_up_held = false;    // back up not yet released since the last abort
    int ghost_first = slot_none;  // the ghosts' slots, one after another
    int ghost_count = 0;
};

constexpr int setup_report_key_limit = 64;

// The bike setup's key lines as the configuration writes them, one per key:
// what the setup-change report compares.
struct setup_lines {
    int count = 0;
    char line[setup_report_key_limit][160];
};

struct game {
    host* h = nullptr;
    bool gl = false;        // the GL command layer runs (not on a host without GL)
    frame_settings settings;
    config_settings config; // every setting, read from "@config" at start and written at the end
    setup_skins skins;      // the skin lists of the setup's four skin choices

    control_state controls;
    float control_vector[control_count] = {};
    view_keys keys = {};

    rider_slot slots[slot_count];
    int watched_slot = 0;
    view_mode view = view_mode::no_track;
    int track_camera = -1;  // selected track camera, -1 the free camera
    int camera_count = 0;   // cameras of the loaded track
    // View mode 4: the camera follows the watched rider's next gate. On from the
    // start, so that the track cameras show the race without a key first.
    bool auto_camera = true;
    bool camera_cut = false;  // the automatic choice switched cameras this tic
    float last_dab = 0;       // the dab control of the last tic, for its rise
    orbit_camera orbit;
    struct track_camera free_camera = {{0, 0, 0}, 0, 0, 0, 0, 0, 90, 0}; // view mode 4 without a track camera selected
    float free_camera_speed = 0; // ft/s along its view, flown by throttle and front brake
    setup_lines setup_reported;  // the setup as last reported
    double setup_report_at = 0;  // run clock of the next report
    bool free_camera_placed = false; // set over the watched bike when the track's first use of it comes
    rider_gimbal gimbal;         // the rider camera's lag, kept across frames and tracks
    scene_camera camera;         // the view of the last drawn frame (the sound's listener)
    bool camera_drawn = false;   // camera holds a view of the loaded track

    physics_world* world = nullptr; // from start-up to shutdown
    track* loaded = nullptr;        // the track record (loaded or not), from start-up to shutdown
    race_state* race = nullptr;     // its race
    pilots* robots = nullptr;       // the robot riders and the line learner, from start-up to shutdown
    series_list* series = nullptr;  // the points series, from start-up to shutdown
    table<const char*> series_titles; // their titles, for the menus
    table<const char*> series_broken; // "NAME: reason" of each series file that cannot be raced
    int series_active = -1;         // the series whose event is on the track, -1 none
    int series_event = -1;          // that event
    bool series_entered = false;    // its places are recorded (Enter Next Event, not practice)
    bool load_prepared = false;     // the next load's random numbers are drawn and its robots planned
    int32_t load_drop_tic = -1;     // the next load's gate drop (a demo's), -1 the race's own
    race_rules rules;               // of the loaded race, and of the next load
    table<track_entry> tracks;      // the track list, sorted by display name
    table<const char*> track_folders; // the track setting's values
    table<const char*> track_names;   // their display names, for the menus
    bool stock_physics = false;     // the collision shapes are the shipped ones (servers require it)
    bool has_track = false;
    bool online = false;
    bool online_robot = false;      // online the own rider is the auto pilot (kstool client without controls)
    bool spectating = false;
    bool paused = false;
    bool menu_open = false;
    bool close_seen = false;

    int32_t race_tic = 0;     // tics since the track was loaded or reset
    int32_t drop_tic = 0;     // the tic at which the starting gate drops
    int32_t replay_delay = 0; // tics, for replayed riders
    int32_t server_tic = 0;   // the race server's latest tic, online
    net_client* net = nullptr; // the race connection, from game_init to game_free

    table<video_mode_entry> video_modes;
    table<const char*> video_mode_names; // the video_mode setting's values
    bool screenshot_requested = false;   // saved after the next frame is drawn
    axis_handle cursor_x, cursor_y; // the mouse position in the window
    int cursor[2] = {};             // as last read
    uint8_t* video_frame = nullptr; // --record-video: one frame's rows, read back
    size_t video_frame_size = 0;

    demo_recorder recorder;
    demo_player player;
    history_set* history = nullptr; // every slot's snapshots, from game_init to game_free
    table<demo_entry> demos;        // the demo list, built at start-up
    table<const char*> demo_names;  // its display names, for the menus
    time_trial_state trial;

    audio* audio_out = nullptr;        // the sound output, none when silent
    content_file* audio_file = nullptr; // --record-audio: each tic's fragment goes here
    bool audio_failed = false;          // a write to it failed: the file is not kept
    engine_sounds* sounds = nullptr;   // every slot's engine sound, from game_init to game_free

    erosion erode;                    // the erosion setting and the erode queue
    roost_pool* roost = nullptr;      // from game_init to game_free
    ground_effects effects;           // what the tics do to the loaded ground
    menu_pages menus;               // the pages, from start-up to shutdown
    menu_key_code menu_keys[menu_key_limit]; // bound by name at start-up
    int menu_key_count = 0;
    int menu_cursor[2] = {};        // the mouse cursor the menu last followed
    binding_capture capture;        // a binding of the controls page waiting for a key or an axis
    axis_handle capture_axes[capture_axis_limit]; // every listed axis, open while it waits
    const char* capture_axis_names[capture_axis_limit] = {};
    int capture_axis_count = 0;
    mechanic setup_mechanic;        // setup changes reach a bike at rest only
    key_script script;              // --keys: presses at set times of the loop
    console con;                    // the chat and command line, its history and camera keyframes
    bool console_swallow = false;   // the next typed character is the console key's own

    tic_clock clock;
    int frames = 0;           // frames drawn
    int window_width = 0, window_height = 0;

    editor* ed = nullptr;     // the track editor of a track loaded with --editor
    bool editor_shown = false; // the editor view was shown: leaving it sets the bikes down

    // One simulation step; the main loop calls it for every tic it runs.
    void (*tic_step)(game& g) = nullptr;
};

constexpr int32_t replayed_rider_reach = 10 * 128; // tics: a recording that ends earlier no longer holds the results
constexpr int32_t online_rider_reach = 128;        // tics: a remote rider silent this long no longer holds them

void game_init(game& g, host& h);
void game_free(game& g);
// The simulation's step in its fixed order.
void game_tic_step(game& g);
// Who keeps the results of a race from being final: a rider who has not
// finished, and a replayed one whose recording still reaches the present.
bool game_rider_still_riding(const race_state& r, int slot, void* user);
