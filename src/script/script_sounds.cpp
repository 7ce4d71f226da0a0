/*
 * Loads script sounds from content files into audio voices and steers those voices each frame.
 * script_sound_add either reads a file of 16-bit little-endian samples and keeps 8 bits of each,
 * or clones the voice of a sound already added under the same name. It then appends the entry to
 * script_host.sounds, and the entry's index is the handle it returns. script_sounds_frame passes
 * each voice's position, velocity, volume and frequency, with the camera as listener, to
 * sound_voice_steer. Without an audio output, entries are still added but have no voice.
 */
#include <cmath>
#include <cstring>

#include "content/content_file.h"
#include "platform/alloc.h"
#include "platform/audio.h"
#include "platform/intern.h"
#include "script/script_internal.h"
#include "sound/engine_sound.h"

namespace {

constexpr int32_t sample_file_limit = file_to_string_limit;

// The whole file as 8-bit samples: each 16-bit little-endian sample's high
// byte plus 128. nullptr when it cannot be read, is empty or too large.
uint8_t* read_samples(const char* name, int32_t& count)
{
    content_file* f = content_open(name, "rb");
    if (!f)
        return nullptr;
    // The buffer starts at 64 KiB and doubles whenever it fills, so reads continue until
    // content_read returns 0 or less.
    int32_t capacity = 65536, size = 0;
    auto* bytes = static_cast<uint8_t*>(alloc(size_t(capacity)));
    for (;;) {
        if (!bytes)
            break;
        int32_t n = content_read(f, bytes + size, capacity - size);
        if (n <= 0)
            break;
        size += n;
        if (size == capacity) {
            // A full buffer that has already reached the limit makes the whole read fail rather
            // than return a truncated file.
            if (capacity >= sample_file_limit) {
                free_tracked(bytes);
                bytes = nullptr;
                break;
            }
            auto* grown = static_cast<uint8_t*>(realloc_tracked(bytes, size_t(capacity) * 2));
            if (!grown) {
                free_tracked(bytes);
                bytes = nullptr;
                break;
            }
            bytes = grown;
            capacity *= 2;
        }
    }
    content_close(f);
    // An odd trailing byte is dropped, so 5 bytes give 2 samples.
    count = size / 2;
    if (!bytes || count == 0) {
        free_tracked(bytes);
        return nullptr;
    }
    // Compacting in place works because sample k is written at index k while it reads from index
    // 2k+1, which is never behind. Adding 128 turns the signed high byte into an offset value:
    // 0xFF (-1) becomes 127 and 0x00 becomes 128.
    for (int32_t k = 0; k < count; k++)
        bytes[k] = uint8_t(bytes[2 * k + 1] + 128);
    return bytes;
}

} // namespace

int script_sound_add(const char* name)
{
    table<script_sound>& list = script_host.sounds;
    // Returns -1 when the table is full or the name is empty.
    if (list.count >= size_t(script_sound_limit) || !name[0])
        return -1;
    audio* out = script_world_state().out;
    script_sound s;
    const script_sound* same = nullptr;
    // The last entry with a matching name wins. A duplicate shares that entry's interned name and
    // gets a clone of its voice instead of reading the file again.
    for (const script_sound& other : list)
        if (strcmp(other.name, name) == 0)
            same = &other;
    if (same) {
        s.name = same->name;
        s.v = same->v ? voice_clone(same->v) : nullptr;
        // A failed clone is an error only when there was a voice to clone, so a voiceless original
        // gives a voiceless copy.
        if (same->v && !s.v)
            return -1;
    } else {
        int32_t count = 0;
        uint8_t* samples = read_samples(name, count);
        if (!samples)
            return -1;
        s.name = intern_string(name);
        // Without an output the file is still read, so a missing or empty file still fails, but
        // the samples are discarded.
        s.v = out ? voice_create(out, count, samples, 0) : nullptr;
        free_tracked(samples);
        if ((out && !s.v) || !s.name) {
            voice_free(s.v);
            return -1;
        }
    }
    // Without an output the frequency defaults to 44100.
    s.frequency = out ? float(audio_rate(out)) : 44100.0f;
    // New sounds start silent and not looping.
    voice_set_volume(s.v, 0);
    voice_set_loop(s.v, false);
    if (!table_push(list, s)) {
        voice_free(s.v);
        return -1;
    }
    script_host.stats.sounds++;
    // The handle is the entry's index in script_host.sounds.
    return int(list.count) - 1;
}

void script_sounds_free()
{
    for (script_sound& s : script_host.sounds)
        voice_free(s.v);
    table_free(script_host.sounds);
}

void script_sounds_frame()
{
    const script_world& w = script_world_state();
    if (!w.out)
        return;
    sound_listener l;
    // The listener's right vector is taken from the first three components of camera_rotation.
    for (int k = 0; k < 3; k++) {
        l.position[k] = w.camera_position[k];
        l.velocity[k] = w.camera_velocity[k];
        l.right[k] = w.camera_rotation[k];
    }
    for (const script_sound& s : script_host.sounds) {
        if (!s.v)
            continue;
        double position[3] = {s.position[0], s.position[1], s.position[2]};
        double velocity[3] = {s.velocity[0], s.velocity[1], s.velocity[2]};
        // The gain is the world's loudness times the sound's own volume.
        sound_voice_steer(s.v, position, velocity, l, w.sound_loudness * double(s.volume), s.frequency);
    }
}
