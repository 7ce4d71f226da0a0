// The software mixer and the records behind audio and voice, shared by the
// drivers of the platform layer (the host's device and the readback output).
// Nothing outside platform/ includes this.
#pragma once

#include <cstdint>

#include "platform/audio.h"

constexpr int mixer_gain_count = 32;      // gains 0 .. 31 per side
constexpr int mixer_gain_lists = mixer_gain_count;
constexpr int voice_length_limit = 1 << 24; // bytes of one block
constexpr int mixer_fraction_bits = 31;

// Shared by a voice and its clones; freed with the last of them.
struct sample_block {
    int refs = 0;
    int length = 0;             // bytes
    uint8_t* samples = nullptr; // unsigned 8-bit, 128 silence
};

struct voice {
    audio* owner = nullptr;
    sample_block* block = nullptr;
    uint32_t position = 0;      // sample being played
    uint32_t fraction = 0;      // 31-bit fraction of the position
    int block_rate = 0;         // samples per second the block holds (the output rate)
    int rate = 0;               // playback rate, block samples per second
    uint64_t step = 0;          // block samples per output sample, 31 fraction bits
    int volume = voice_volume_full; // 0 .. 32767
    int pan = 0;                // -32768 .. 32767
    int gain[2] = {};           // left and right, 0 .. 31, from volume and pan
    int previous_gain[2] = {};  // the gain heard at the end of the last fragment
    bool looping = false;
    bool playing = false;
    bool restarted = false;     // started since the last fragment
    bool ended = false;         // a non-looping voice ran off its block
    // Links of the gain lists, per side, while playing.
    voice* next[2] = {};
    voice* prev[2] = {};
    int listed_gain[2] = {-1, -1}; // the list the side is in, -1 none
    voice* next_made = nullptr; // every voice of the output, for closing
};

struct mixer {
    int rate = 0;               // output samples per second
    int channels = 1;           // 1 or 2
    int fragment = 0;           // sample frames per fragment
    int budget = 16;            // voice sides heard per fragment
    voice* lists[2][mixer_gain_lists] = {}; // playing voices by gain, per side
    voice* made = nullptr;      // every voice made on this output
    int32_t* accumulators = nullptr; // fragment × channels, the voices' sum
    float* limited = nullptr;   // fragment × channels, the sum through the limiter
    float limiter_gain = 1;     // at the end of the last fragment
    int sides_heard = 0;        // voice sides mixed in the last fragment
};

struct audio {
    const audio_driver* driver = nullptr;
    mixer mix;
    void* device = nullptr; // the driver's own record
};

constexpr int mixer_fragments_per_second = 64;
constexpr int mixer_mixahead_limit = 32; // fragments queued at most

// Fragments to keep queued for a mixahead in milliseconds: 1 .. 32.
int mixer_mixahead_fragments(int milliseconds);
// Fragments a device queues for a mixahead in milliseconds: as
// mixer_mixahead_fragments, but never more than audio_device_queue_limit_ms
// holds (at least one).
int mixer_device_fragments(int milliseconds);
// The device's buffer in sample frames for fragments queued of fragment
// frames each: a power of two (as SDL wants), the largest within them, at
// least 64.
uint16_t mixer_device_buffer(int fragment, int fragments);

// The gain tables: an unsigned 8-bit sample's contribution at gain g is its
// signed value times g / 32, rounded toward zero.
int8_t mixer_gain_entry(int gain, uint8_t sample);

// Output rate, channels, fragment frames and budget; the accumulators
// allocated. False when memory runs out.
[[nodiscard]] bool mixer_create(mixer& m, int rate, int channels, int fragment, int budget);
// Frees every voice made on the mixer and the accumulators.
void mixer_destroy(mixer& m);

// The limiter after the sum: one voice at full gain (at most 124 either side
// of the midpoint) passes untouched; a louder sum is turned down so that it
// never passes that peak, the gain falling within 2 ms ahead of the peak that
// needs it (the fragment is looked over first) and recovering over 0.5 s.
constexpr float mixer_limiter_peak = 124;
constexpr float mixer_limiter_attack = 0.002f; // s for the gain to fall by 1
constexpr float mixer_limiter_release = 0.5f;  // s for it to rise by 1

// Mixes one fragment into the accumulators (fragment × channels values) and
// through the limiter.
void mixer_mix(mixer& m);
// The limiter over the accumulators into limited, from the gain it left at
// the end of the last fragment. The same gain for every channel, so that
// the stereo picture stays.
void mixer_limit(mixer& m);
// The limited sum as unsigned 8-bit output (fragment × channels bytes).
void mixer_to_u8(const mixer& m, uint8_t* out);
// The limited sum as 16-bit output: 256 a step of 8-bit output, clamped to
// -127 .. 127 steps.
void mixer_to_s16(const mixer& m, int16_t* out);

// The voice operations on the mixer itself; drivers call them under their lock.
voice* mixer_voice_create(audio& a, int length, const uint8_t* samples, int source_rate);
voice* mixer_voice_clone(audio& a, voice& v);
void mixer_voice_free(audio& a, voice& v);
void mixer_voice_start(audio& a, voice& v);
void mixer_voice_stop(audio& a, voice& v);
void mixer_voice_set_rate(audio& a, voice& v, int rate);
void mixer_voice_set_volume(audio& a, voice& v, int volume);
void mixer_voice_set_pan(audio& a, voice& v, int pan);
void mixer_voice_set_loop(audio& a, voice& v, bool loop);
int mixer_voice_position(audio& a, voice& v);
void mixer_voice_write(audio& a, voice& v, int length, const uint8_t* samples, int offset);

// The readback driver; the host's device driver comes from the host.
extern const audio_driver readback_audio_driver;
