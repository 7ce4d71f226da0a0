// The track script host: one ECMAScript context for the loaded track, run on
// Duktape, with the global object `ks` holding the natives and the prelude.
// The program calls three of its functions: `ks.frame_handler_` once per
// drawn frame, `ks.tic_handler_` once per tic and
// `ks.script_message_handler_` for each script message.
//
// No script can hang or exhaust the game. Running time is counted in the
// engine's interrupt checks (one every 256 K bytecode instructions), not in
// wall time, so that a demo replays the same: a handler call may use 64
// checks and the load 1024. Once the budget is spent the check stays true
// until the outer call returns, so that a script's own `catch` cannot outrun
// it; after a handler's timeout the track's handlers are no longer called.
// The heap comes from the tracking allocator, capped at 64 MiB; past the cap
// an allocation fails inside the script ("Error: alloc failed").
//
// script/ includes no GL or SDL: textures, models and the network are
// reached through the function table of script_services, which the frame
// fills; sounds play on the platform's voices.
#pragma once

#include <cstddef>
#include <cstdint>

struct audio;
struct image_pixels;
struct physics_world;
struct race_state;
struct track;

constexpr int script_error_size = 1024;          // the context's error text, with its zero
constexpr int script_sequence_limit = 1024;      // pose sequences of a track
constexpr int script_sound_limit = 4096;         // script sounds of a track
constexpr int script_max_slots = 160;
constexpr int script_handler_checks = 64;        // interrupt checks a handler call may use
constexpr int script_load_checks = 1024;         // ... and the load (prelude and track script each)
constexpr size_t script_heap_limit = size_t(64) << 20; // bytes of the script heap

// What the program offers the natives besides the track. Any entry may be
// null: the natives that need it then fail as for a bad argument.
struct script_services {
    uint32_t (*texture_load)(const char* name) = nullptr; // 0 on failure
    uint32_t (*texture_find)(const char* name) = nullptr; // an already loaded texture, 0 none
    // Frame `frame` of the animated texture: its whole chain; nullptr when
    // the handle is no animation or the frame is out of range. frames gets
    // the animation's frame count.
    const image_pixels* (*animation_frame)(uint32_t handle, int32_t frame, int32_t& frames) = nullptr;
    // Shows a custom chain (the frame's size and channels) on the animated
    // texture until the animation next moves to another frame.
    bool (*animation_show)(uint32_t handle, const image_pixels& chain) = nullptr;
    bool (*model_loaded)(const char* name) = nullptr;
    // Sends kind 32 to the race server; null without a connection or with
    // broadcasting off.
    void (*broadcast)(const char* text) = nullptr;
};

// The game as the natives see it; the frame keeps it current before each
// host call. Nothing here is owned.
struct script_world {
    track* t = nullptr;
    race_state* race = nullptr;
    physics_world* world = nullptr;
    int32_t race_tic = 0;     // the current tic number
    int32_t replay_delay = 0; // tics
    int32_t drop_tic = 0;     // the gate drop of the race
    // The lowest local slot offline, or the server's slot for this client
    // online (-1 while only watching); -1 none.
    int player_slot = -1;
    const uint8_t* slot_modes = nullptr;       // per slot: 0 local, 1 replayed, 2 robot; null: none local
    const char* rider_names[script_max_slots] = {}; // null: unknown
    // The camera of the frame: position, rotation column-major (its right, up
    // and backward axes), velocity for the sounds' Doppler shift.
    float camera_position[3] = {};
    float camera_rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double camera_velocity[3] = {};
    audio* out = nullptr;     // none: sounds are counted but silent
    float sound_loudness = 0; // 0.1 x effects volume x the master factor
    script_services services;
};

// Counts for kstool and the tests: what the loaded script made and did.
struct script_stats {
    int statues_added = 0, billboards_added = 0;
    int sequences = 0, sounds = 0, custom_frames = 0;
    int tic_calls = 0, frame_calls = 0, message_calls = 0;
    int errors = 0, timeouts = 0;
};

// The game the natives see; fill it before loading and keep it current.
script_world& script_world_state();

// Loads the script file (an '@' content name) into a new context, running
// the prelude and the script's top level with the loading flag set; their
// errors are shown as "javascript error: %.900s". False (and no context)
// when the file cannot be read or the heap cannot be made.
[[nodiscard]] bool script_load(const char* path);
// Frees every pose sequence, script sound and the context.
void script_unload();
bool script_loaded();
// The handlers, with the race tic minus the replay delay (never below 0).
void script_frame();
void script_tic();
void script_message(const char* text);

// Calls the function at a dotted path from the global object with text
// arguments, in protected mode under the handler budget. Its result as an
// integer (a non-number reads as 0), or the engine's error code with the
// error text set.
int script_call(const char* path, const char* const* args, int count);
// The last error text, "" after a call that succeeded.
const char* script_error();
// Sounds of the script, each frame: position, velocity, frequency and
// volume applied to their voices from the camera of the world.
void script_sounds_frame();

const script_stats& script_statistics();
size_t script_heap_peak(); // bytes, since the load
// The script seed of a gate-drop tic: the XOR fold of the SHA-1 of
// "Gone in %d tics!" into 16 bits (even bytes low, odd bytes high).
uint16_t script_seed_of(int32_t drop_tic);
// The prelude and the track script evaluated at load: the name of the file.
const char* script_loaded_name();
// Evaluates text in the loaded context under the handler budget and gives its
// value as text (the engine's safe conversion) into out; false on an error,
// with the error text in out.
bool script_eval(const char* text, char* out, size_t size);
