// The console: a one-line input opened by the chat key, its history, the
// commands that start with '/' or '\' and chat lines for the race server.
// Replies go through message_show. What the commands change above the
// records (the HUD, the cameras, the engine sound, the network) the frame
// reaches for them through the hooks it fills in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/settings.h"
#include "util/table.h"

struct config_settings;
struct setup_skins;
struct demo_recorder;
struct terrain;

constexpr int console_line_limit = 119;    // characters of the input line
constexpr int console_history_limit = 100; // lines kept for Up and Down
constexpr double chat_interval = 2;        // seconds of run clock between chat lines
constexpr float log_spacing_default = 10;  // ft between contact labels

// A camera keyframe: the free camera at a tic. The rotation is a unit
// quaternion (x, y, z, w); fov in degrees.
struct camera_key {
    float position[3];
    float rotation[4];
    float fov;
    int32_t tic;
};

// What savetrackinfo writes about the loaded track.
struct console_track_info {
    const char* folder = "";  // content name, e.g. "tracks/practice"
    const char* display = ""; // the track's display name
    int first_lap = 0, normal_lap = 0, gate_count = 0; // timing entries and gates
    const uint8_t* hash = nullptr; // the 20-byte track fingerprint
};

// What the commands reach outside the records. Any hook may be null: the
// command then acts as it would without a track or a connection.
struct console_links {
    config_settings* config = nullptr;
    setup_skins* skins = nullptr;
    demo_recorder* recorder = nullptr;
    const int32_t* race_tic = nullptr;
    const double* run_clock = nullptr;
    int* frame_histogram = nullptr;     // eight buckets, for fpshist
    table<float>* frame_times = nullptr; // every frame's dt in seconds, for saveframetimes

    void* user = nullptr;
    terrain* (*ground)(void* user) = nullptr; // the loaded ground, null without a track
    bool (*track_info)(void* user, console_track_info& out) = nullptr; // false without a track
    // Chat (queued as payload 19) and file transfer (which checks the name,
    // opens "@outgoing/" + name and shows "Sending file"). Left null, or
    // while connected says no, the console shows "Not connected to server".
    bool (*connected)(void* user) = nullptr;
    void (*chat_send)(void* user, const char* line) = nullptr;
    void (*send_file)(void* user, const char* name) = nullptr;
    void (*render_stats_on)(void* user) = nullptr;
    bool (*toggle_graph)(void* user) = nullptr; // the suspension graph; returns whether it is now on
    bool (*pipe)(void* user, const char* arguments) = nullptr; // false without a watched bike
    bool (*aim_camera)(void* user, float yaw_degrees, float pitch_degrees) = nullptr; // false without a watched bike
    // The free camera's position and orientation as a keyframe quaternion;
    // false without a track.
    bool (*free_camera)(void* user, float position[3], float rotation[4]) = nullptr;
    void (*wireframe)(void* user, bool on) = nullptr;
    void (*clear_labels)(void* user) = nullptr;
    void (*setup_changed)(void* user) = nullptr; // readsetup changed the bike setup
};

struct console {
    bool open = false;
    text_setting input = {">", console_line_limit, ""};
    char history[console_history_limit][console_line_limit + 1] = {}; // newest first
    int history_count = 0;
    int history_at = -1; // the history line shown by Up and Down; -1 the line being typed

    double chat_time = -1e300;  // run clock of the last chat line sent: none yet
    bool keycam = false;        // view mode 4 follows the keyframes
    bool hide_decals = false;
    bool terrain_wireframe = false;
    bool force_reload = false;  // the next restart reads the track folder again
    int log_flags = 0;          // contact logging: 1 leaves labels of the wheels' contacts
    float log_spacing = log_spacing_default; // ft between those labels
    table<camera_key> keys;     // by tic

    console_links links;
};

// A line as typed: chat or a command. True when it was accepted (the caller
// then clears the input); false leaves the line in the input.
bool console_execute(console& c, const char* line);
void console_free(console& c);

// The input line. Enter executes it (an accepted line goes to the top of the
// history and the input is cleared; an empty one only closes the console).
void console_show(console& c);
void console_hide(console& c);
void console_type(console& c, int character); // printable characters only
void console_erase(console& c);               // the last character
void console_enter(console& c);
// Up (1) and Down (-1) walk the history.
void console_history_walk(console& c, int direction);

// The keyframe camera at a tic: a Hermite path through the keyframes'
// positions and quaternions and a linear field of view. False for no keys.
bool keycam_at(const table<camera_key>& keys, double tic, camera_key& out);
// listkeys' line of a keyframe.
void camera_key_describe(const camera_key& k, char* out, size_t size);
