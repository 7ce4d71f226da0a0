/*
 * Opens and closes the audio outputs and forwards every voice call through the output's driver
 * table. A device output comes from the host, and only one may be open at a time, as tracked by
 * device_output. The readback output uses the driver built here, which mixes a mono fragment into
 * its own buffer only when rendered. Each output object is allocated through the tracking
 * allocator and constructed in place, and both open paths undo that on failure. The voice wrappers
 * reach the driver through the voice's owner.
 */
#include <algorithm>
#include <new>

#include "platform/alloc.h"
#include "platform/audio_internal.h"
#include "platform/host.h"
#include "platform/log.h"
#include "platform/options.h"

namespace {

// Cleared by audio_close, so a device can be reopened after it closes.
audio* device_output = nullptr; // the one device output open, for "Audio already open"

constexpr int budget_default = 16;

audio* new_audio(const audio_driver& d)
{
    void* at = alloc(sizeof(audio));
    if (!at)
        return nullptr;
    // Placement new runs audio's initialisers on the tracked block; delete_audio mirrors it with
    // an explicit destructor call before free_tracked.
    audio* a = new (at) audio;
    a->driver = &d;
    return a;
}

void delete_audio(audio* a)
{
    a->~audio();
    free_tracked(a);
}

// The readback driver: the fragment is mixed when asked for and handed back
// as 16-bit mono; nothing is played.
struct readback {
    int16_t* fragment = nullptr;
};

// Readback has no host device, so this slot always fails.
bool readback_open(audio&, host&) { return false; }

bool readback_open_readback(audio& a, int rate, int fragment)
{
    // The channel budget comes from the sound-channels option, 16 by default, and is raised to at
    // least 1.
    int budget = std::max(option_int("sound-channels", budget_default), 1);
    auto* r = static_cast<readback*>(alloc(sizeof(readback)));
    if (!r || !mixer_create(a.mix, rate, 1, fragment, budget) ||
        !(r->fragment = static_cast<int16_t*>(alloc_zeroed(size_t(fragment), sizeof(int16_t))))) {
        mixer_destroy(a.mix);
        free_tracked(r);
        return false;
    }
    a.device = r;
    return true;
}

void readback_close(audio& a)
{
    auto* r = static_cast<readback*>(a.device);
    mixer_destroy(a.mix);
    if (r)
        free_tracked(r->fragment);
    free_tracked(r);
    a.device = nullptr;
}

void readback_idle(audio&) {}

const int16_t* readback_render(audio& a)
{
    auto* r = static_cast<readback*>(a.device);
    mixer_mix(a.mix);
    // The same buffer is returned on each call, so a caller must use or copy it before the next
    // render.
    mixer_to_s16(a.mix, r->fragment);
    return r->fragment;
}

} // namespace

const audio_driver readback_audio_driver = {
    "readback",           readback_open,          readback_open_readback, readback_close,
    readback_idle,        readback_render,        mixer_voice_create,     mixer_voice_clone,
    mixer_voice_free,     mixer_voice_start,      mixer_voice_stop,       mixer_voice_set_rate,
    mixer_voice_set_volume, mixer_voice_set_pan,  mixer_voice_set_loop,   mixer_voice_position,
    mixer_voice_write,
};

audio* audio_open(host& h)
{
    if (device_output) {
        log_printf("Audio already open\n");
        return nullptr;
    }
    // With the waveout option off, the host is not asked at all, and the result is the same as
    // having no device.
    const audio_driver* d = option_bool("waveout", 1) ? h.ops->audio_device(h) : nullptr;
    if (!d) {
        log_printf("No audio device\n");
        return nullptr;
    }
    audio* a = new_audio(*d);
    if (!a) {
        log_printf("malloc() failed\n");
        return nullptr;
    }
    if (!d->open(*a, h)) {
        delete_audio(a);
        return nullptr;
    }
    log_printf("Audio opened!\n");
    device_output = a;
    return a;
}

audio* audio_open_readback(int rate, int fragment)
{
    log_printf("Opening readback audio...\n");
    audio* a = rate > 0 && fragment > 0 ? new_audio(readback_audio_driver) : nullptr;
    // A non-positive rate or fragment skips allocation and ends in the same failure path as
    // running out of memory.
    if (!a || !readback_audio_driver.open_readback(*a, rate, fragment)) {
        log_printf("Malloc failed\n");
        if (a)
            delete_audio(a);
        return nullptr;
    }
    log_printf("Audio opened!\n");
    return a;
}

void audio_close(audio* a)
{
    if (!a) {
        log_printf("Can't close audio, not open\n");
        return;
    }
    // Only the registered device output clears the slot; closing a readback output leaves it
    // alone.
    if (a == device_output)
        device_output = nullptr;
    a->driver->close(*a);
    delete_audio(a);
}

void audio_idle(audio* a)
{
    if (a)
        a->driver->idle(*a);
}

const int16_t* audio_render_fragment(audio* a) { return a ? a->driver->render_fragment(*a) : nullptr; }

void audio_samples_to_bytes(const int16_t* samples, int n, uint8_t* out)
{
    for (int i = 0; i < n; i++) {
        // The cast to uint16_t keeps the two's-complement bits, so -2 becomes the bytes FE FF.
        out[2 * i] = uint8_t(uint16_t(samples[i]) & 0xff);
        out[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
}

int audio_rate(const audio* a) { return a ? a->mix.rate : 0; }

int audio_fragment_samples(const audio* a) { return a ? a->mix.fragment : 0; }

voice* voice_create(audio* a, int length, const uint8_t* samples, int source_rate)
{
    return a ? a->driver->voice_create(*a, length, samples, source_rate) : nullptr;
}

voice* voice_clone(voice* v) { return v ? v->owner->driver->voice_clone(*v->owner, *v) : nullptr; }

void voice_free(voice* v)
{
    if (v)
        v->owner->driver->voice_free(*v->owner, *v);
}

void voice_start(voice* v)
{
    if (v)
        v->owner->driver->voice_start(*v->owner, *v);
}

void voice_stop(voice* v)
{
    if (v)
        v->owner->driver->voice_stop(*v->owner, *v);
}

void voice_set_rate(voice* v, int rate)
{
    if (v)
        v->owner->driver->voice_set_rate(*v->owner, *v, rate);
}

void voice_set_volume(voice* v, int volume)
{
    if (v)
        v->owner->driver->voice_set_volume(*v->owner, *v, volume);
}

void voice_set_pan(voice* v, int pan)
{
    if (v)
        v->owner->driver->voice_set_pan(*v->owner, *v, pan);
}

void voice_set_loop(voice* v, bool loop)
{
    if (v)
        v->owner->driver->voice_set_loop(*v->owner, *v, loop);
}

int voice_position(voice* v) { return v ? v->owner->driver->voice_position(*v->owner, *v) : 0; }

int voice_length(const voice* v) { return v ? v->block->length : 0; }

void voice_write(voice* v, int length, const uint8_t* samples, int offset)
{
    if (v)
        v->owner->driver->voice_write(*v->owner, *v, length, samples, offset);
}
