// The script host's state and the pieces its files share (host, call,
// prelude, the natives, pose sequences, custom frames, sounds). No other
// folder includes it.
#pragma once

#include <cstdint>
#include <span>

#include "content/image.h"
#include "script/script.h"
#include "util/table.h"

#include <duktape.h>

struct voice;
struct bike;

struct pose_sequence {
    int32_t frames = 0, bones = 0; // 1 .. 65536 and 1 .. 32
    float* rest = nullptr;         // tracked: bones x 3
    float* centres = nullptr;      // tracked: frames x bones x 3
    float* rotations = nullptr;    // tracked: frames x bones x 9, row by row
};

struct script_sound {
    voice* v = nullptr;
    const char* name = nullptr; // interned: the file it came from
    float position[3] = {}, velocity[3] = {};
    float frequency = 0;        // samples per second before the Doppler factor
    float volume = 0;           // factor, 1 full
};

// The custom image of one animated texture: its own buffer, grown to the
// largest frame size and channel count it has been asked for.
struct custom_frame {
    uint32_t handle = 0;
    image_pixels chain;      // the frame's size and channels while begun
    size_t capacity = 0;     // bytes of chain.pixels
    bool begun = false;
};

struct script_host_state {
    duk_context* ctx = nullptr;
    char error[script_error_size] = "";
    bool loading = false;
    uint16_t seed = 0;
    bool handlers_stopped = false; // a handler ran out of time: no more calls
    char name[1024] = "";
    table<pose_sequence> sequences;
    table<script_sound> sounds;
    table<custom_frame> frames;
    // The execution budget of the outer call running now: interrupt checks
    // allowed and used; 0 allowed outside any call.
    int checks_allowed = 0, checks_used = 0;
    bool timed_out = false; // the current outer call ran out
    bool timed_out_last = false; // the last outer call ended by running out
    int call_depth = 0;     // outer call and the calls nested in it
    size_t heap_bytes = 0, heap_peak = 0;
    script_stats stats;
};

extern script_host_state script_host;

// --- The execution budget ---
// An outer call begins with its allowance of interrupt checks; nested calls
// share it. The end says whether the call ran out.
void script_budget_begin(int checks);
bool script_budget_end();

// --- Natives ---
struct script_native {
    const char* name;
    duk_c_function function;
    int arguments; // fixed count: missing ones read as undefined
};

std::span<const script_native> script_race_natives();
std::span<const script_native> script_rider_natives();
std::span<const script_native> script_world_natives();
std::span<const script_native> script_object_natives(); // statues and billboards
std::span<const script_native> script_media_natives();  // textures and sounds
constexpr int script_native_count = 62;

// --- Arguments ---
// A number argument: missing, not a number or NaN reads 0; infinities and
// huge values are clamped to +-1e30, so that any later float or integer
// conversion stays defined.
double script_arg_number(duk_context* ctx, duk_idx_t i);
// An index or count: the number truncated within +-2^40, far outside every
// table, so that a range check on int64 suffices.
int64_t script_arg_index(duk_context* ctx, duk_idx_t i);
// A text argument: "" when missing or not a string.
const char* script_arg_text(duk_context* ctx, duk_idx_t i);
// Element k of an array argument as a number (0 when the argument is no
// object or the element no number).
double script_array_number(duk_context* ctx, duk_idx_t i, int k);
// values[0 .. n) into the array argument by index; nothing when it is no object.
void script_array_put(duk_context* ctx, duk_idx_t i, const double* values, int n);
duk_ret_t script_return_number(duk_context* ctx, double v);
duk_ret_t script_return_text(duk_context* ctx, const char* text);

// --- Shared look-ups ---
// The bike in a slot argument, nullptr for an empty or bad slot.
bike* script_slot_bike(int64_t slot);
// The prelude's text.
const char* script_prelude_text();

// --- Pose sequences (script_pose.cpp) ---
int script_pose_create(int64_t frames, int64_t bones); // number or -1
void script_poses_free();
// Fills a statue's bones from a sequence at a frame position; false refused.
bool script_pose_statue(int64_t statue, int64_t sequence, double time);

// --- Custom frames (script_frames.cpp) ---
bool script_frame_begin(uint32_t handle);
bool script_frame_paste(uint32_t handle, int64_t frame, const double fractions[6]);
bool script_frame_end(uint32_t handle);
void script_frames_free();

// --- Sounds (script_sounds.cpp) ---
int script_sound_add(const char* name);
void script_sounds_free();
