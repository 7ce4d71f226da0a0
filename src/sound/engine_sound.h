// Engine sound: every bike's engine synthesised from its engine speed and
// load. Each firing plays one recorded engine cycle (a grain) from the sound
// table, blended from the four cells around the rpm and load, and the grains
// go through a short feedback delay network of sixteen taps that imitates the
// exhaust pipe. The signal is made at 44,100 Hz into a ring of 32,768 samples
// that is also the pipe's delay line, ahead of playback by at least 0.1 s and
// by more on a slow machine (at least the samples one frame plays), and
// written as 8-bit samples into the slot's looping voice, whose rate, volume and pan
// follow the bike's distance, direction and Doppler shift from the listener.
#pragma once

#include <cstdint>

#include "sound/sound_table.h"

struct audio;
struct voice;
struct bike;

constexpr int engine_sound_slots = 160;
constexpr int engine_sound_rate = 44100;
constexpr int engine_ring_size = 32768;     // samples of the ring and of the voice
constexpr int engine_ahead = 4410;          // least samples made ahead of playback (0.1 s)
// Most samples made ahead (0.3 s): enough for frames of 0.2 s (5 a second)
// with room for their jitter and the Doppler shift. A frame that plays more
// than the lead plays stale samples: a click.
constexpr int engine_ahead_limit = 13230;
constexpr int engine_block_limit = engine_ahead_limit; // samples made in one frame at most
constexpr float engine_ahead_per_frame = 1.5f; // the lead over the longest recent frame's samples
constexpr float engine_frame_memory = 0.995f;  // that longest frame forgotten by this much a frame
constexpr int engine_write_start = 11025;
constexpr int pipe_tap_count = 16;
constexpr int engine_cycle_list_limit = 100; // bias and scale entries
constexpr int grain_player_count = 4;
constexpr int grain_fraction_bits = 10;
constexpr double pipe_samples_per_foot = 77.32568794162944; // round trip of sound along a foot, at 44,100 Hz

// The last "pipe L W G first last" that set taps, as given (taps clamped).
struct pipe_line {
    float length = 0, spread = 0, feedback = 0; // ft, ft, total feedback
    int first = 0, last = 0;
};

// What a template and a description file set.
struct engine_voice_params {
    const sound_table* table = nullptr;
    float firing_factor = 0.5f;        // engine cycles per revolution: 0.5 four-stroke, 1 two-stroke
    float low_torque = -2.5f;          // lbf ft of engine torque at load 0
    float high_torque = 2.5f;          // ... and at load 1
    float minimum_rpm = 1000;          // the firing rate never follows the rpm lower
    int32_t pipe_delay[pipe_tap_count] = {}; // stored as ring size - delay in samples
    float pipe_gain[pipe_tap_count] = {};    // feedback of each tap
    pipe_line pipe;                          // what set the taps last
    float bias[engine_cycle_list_limit] = {0};  // rpm offsets of successive firings, in turn
    int bias_count = 1;
    float scale[engine_cycle_list_limit] = {1}; // rpm factors of successive firings, in turn
    int scale_count = 1;
};

struct grain_player {
    const float* samples = nullptr;
    int32_t count = 0;     // samples; past the last the player is silent
    uint32_t position = 0; // sample index with 10 fraction bits
    uint32_t step = 0;     // per output sample, 10 fraction bits
    float gain = 0;
};

struct engine_sound {
    voice* out = nullptr;       // none without audio: nothing is synthesised
    engine_voice_params params;
    float* ring = nullptr;      // engine_ring_size samples, the signal and the pipe's delay line
    float frequency = 10;       // firings per second of the current cycle
    float gain = 1;
    float previous_rpm = 1000;  // at the end of the last block
    uint32_t write = engine_write_start; // next ring index to make
    uint32_t phase = 0;         // firing phase, 24 fraction bits
    uint32_t increment = 0;     // phase per sample
    uint32_t firings = 0;
    grain_player players[grain_player_count];
    uint32_t heard = 0;         // the voice's play position at the last frame
    float longest_frame = 0;    // samples played in a frame, the longest of late
    int ahead = engine_ahead;   // samples to keep made ahead of playback
};

// The engine sound of every slot, and the output its voices play on.
struct engine_sounds {
    audio* out = nullptr; // none: records get no voice
    engine_sound slot[engine_sound_slots];
};

// What the engine is doing, read from a bike each frame.
struct engine_reading {
    float rpm = 0;
    float torque = 0; // lbf ft
};
engine_reading engine_reading_of(const bike& b);

struct sound_listener {
    double position[3] = {};  // ft
    double velocity[3] = {};  // ft/s
    double right[3] = {1, 0, 0}; // unit right axis of the camera
};

// Rate, volume and pan of a positioned voice from the listener: distance
// attenuation, Doppler factor on rate (samples per second) and pan from the
// listener's right axis; loudness is the volume before the attenuation.
// Track scripts' sounds are steered the same way as the engines.
void sound_voice_steer(voice* out, const double position[3], const double velocity[3], const sound_listener& l,
                       double loudness, double rate);

// Listening from the rider's head, moving with the bike.
sound_listener engine_listener_at_rider(const bike& b);

// One frame's mix.
struct engine_sound_frame {
    float mix = 1;            // 0 paused or editing, 1 riding, 0.25 or 0 under a menu
    int volume = 10;          // the volume setting, 0 .. 10
    int comp_volume = 8;      // the competitor volume setting, 0 .. 10
    int watched = engine_sound_slots; // the slot heard at the master loudness
    sound_listener listener;
    const bike* bikes[engine_sound_slots] = {}; // null: the slot has no bike
    bool silent[engine_sound_slots] = {};       // the frame's silent rule
};

// A slot's engine sound for its new bike (null: the four-stroke template).
// hint is the file next to which the description (".braap") is looked for,
// the rider's bike graphics; null or "" takes the bike's own graphics.
void engine_sound_init(engine_sounds& s, int slot, const bike* b, const char* hint);
// The slot's voice and ring released; the slot is silent until its next init.
void engine_sound_free(engine_sounds& s, int slot);
void engine_sound_free_all(engine_sounds& s);

// Once a frame: synthesis for every slot with a bike and a voice, then the
// voices' rate, volume and pan.
void engine_sound_mix(engine_sounds& s, const engine_sound_frame& f);

// Synthesis of one record: n new samples from the reading.
void engine_sound_synthesise(engine_sound& e, const engine_reading& r, int n);
// Once a frame, before the synthesis: the samples the voice played since the
// last frame set how far ahead the synthesis runs.
void engine_sound_pace(engine_sound& e);
// The samples to make now, from the voice's play position: up to the lead
// ahead of it. When the voice has passed the write position (a frame longer
// than the lead), the synthesis skips to the play position.
int engine_sound_due(engine_sound& e);

// Pipe taps of the slot, as a description's "pipe" line sets them. A slot out
// of range does nothing.
void engine_sound_set_pipe(engine_sounds& s, int slot, float length, float spread, float feedback, int first,
                           int last);
// Taps first .. last of a pipe of length L and spread W feet, total feedback G.
void pipe_taps_set(engine_voice_params& p, float length, float spread, float feedback, int first, int last);
// The console's "pipe L W G first last" for the slot's bike: missing values
// take the class's defaults. False (nothing shown) without a bike in the slot;
// otherwise shows "Pipe updated".
bool engine_sound_pipe_command(engine_sounds& s, int slot, const bike* b, const char* arguments);

// The engine classes' templates: "50", a class ending in 'f' (four-stroke),
// any other (two-stroke); null takes the four-stroke's.
const engine_voice_params& engine_sound_template(const char* engine_class);

// Reads a description file into p: the pipe reset and silent, then its lines
// applied. False when it cannot be opened (p untouched).
[[nodiscard]] bool braap_read(const char* name, engine_voice_params& p);

// Every cached table and sample freed at shutdown.
void engine_sound_free_banks();
