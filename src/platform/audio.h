// Audio output through voices. A voice holds a block of unsigned 8-bit
// samples (128 is silence) and plays it at a rate, volume and pan, once or
// looping; its block can be rewritten while it loops, which is how the
// engine sound streams. Every output is a driver table over the software
// mixer: the device driver of the host (SDL's audio callback on the real
// program) or the readback driver, which mixes only when asked and hands the
// fragment back, for tests and for writing a ride's sound to a file.
#pragma once

#include <cstdint>

struct host;
struct audio;
struct voice;

constexpr int voice_volume_full = 32767;
constexpr int voice_pan_left = -32768, voice_pan_right = 32767;
// A device queues at most this much sound, whatever the "sound-mixahead"
// option asks: a streaming voice's writer (the engine sound) keeps at least
// 0.1 s ahead of playback, and the device takes a whole queue's worth from
// it at once, so the queue must leave room for a frame within that.
constexpr int audio_device_queue_limit_ms = 50;

// The driver table, in slot order. Voice operations run under the driver's
// lock when it has a thread of its own.
struct audio_driver {
    const char* name;
    bool (*open)(audio& a, host& h);                         // a device of the host
    bool (*open_readback)(audio& a, int rate, int fragment); // fragment in samples
    void (*close)(audio& a);
    void (*idle)(audio& a);                                  // called once a frame; may do nothing
    const int16_t* (*render_fragment)(audio& a);             // readback only: the next fragment mixed
    voice* (*voice_create)(audio& a, int length, const uint8_t* samples, int source_rate);
    voice* (*voice_clone)(audio& a, voice& v);
    void (*voice_free)(audio& a, voice& v);
    void (*voice_start)(audio& a, voice& v);
    void (*voice_stop)(audio& a, voice& v);
    void (*voice_set_rate)(audio& a, voice& v, int rate);
    void (*voice_set_volume)(audio& a, voice& v, int volume);
    void (*voice_set_pan)(audio& a, voice& v, int pan);
    void (*voice_set_loop)(audio& a, voice& v, bool loop);
    int (*voice_position)(audio& a, voice& v);
    void (*voice_write)(audio& a, voice& v, int length, const uint8_t* samples, int offset);
};

// The default output: the host's device when the platform options allow it
// ("waveout", on by default); nullptr, logged, when there is none. The game
// then runs silent.
audio* audio_open(host& h);
// The readback output: 16-bit mono at rate, fragment samples at a time,
// nothing played. nullptr when memory runs out.
audio* audio_open_readback(int rate, int fragment);
// Closes the output and frees every voice still made on it. Null does nothing.
void audio_close(audio* a);
void audio_idle(audio* a);
// Readback only: the next fragment, fragment samples of 16-bit mono; nullptr
// for a device output.
const int16_t* audio_render_fragment(audio* a);
// 16-bit samples as the bytes of a recording: little-endian, 2n bytes.
void audio_samples_to_bytes(const int16_t* samples, int n, uint8_t* out);
int audio_rate(const audio* a);             // output samples per second
int audio_fragment_samples(const audio* a); // samples of one fragment

// Voice operations. Every one takes a null voice (or output) and does
// nothing with it, so that a game without audio needs no checks.
// A stopped voice at full volume, centre pan, not looping, holding a copy of
// the samples: resampled to the output rate by nearest-sample stepping when
// source_rate is above 0 (length × output rate / source_rate samples), taken
// as they are with 0. nullptr when length is out of 1 .. 2^24 or memory runs out.
voice* voice_create(audio* a, int length, const uint8_t* samples, int source_rate);
voice* voice_clone(voice* v);             // a new voice on the same block
void voice_free(voice* v);                // the block goes with its last voice
void voice_start(voice* v);               // (re)starts from the beginning
void voice_stop(voice* v);                // ends at the next fragment
void voice_set_rate(voice* v, int rate);  // block samples per second
void voice_set_volume(voice* v, int volume); // 0 .. 32767, clamped
void voice_set_pan(voice* v, int pan);       // -32768 .. 32767, clamped
void voice_set_loop(voice* v, bool loop);
int voice_position(voice* v);             // the byte being played while playing, else 0
int voice_length(const voice* v);         // bytes of the block, 0 for none
// Writes into the block as a ring from offset (modulo the block's length);
// of more bytes than the block holds only the last block's worth is written.
void voice_write(voice* v, int length, const uint8_t* samples, int offset);
