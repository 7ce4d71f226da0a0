// The sound device on SDL2: the software mixer runs in SDL's audio callback,
// one fragment of 1/64 s at a time, and SDL's device lock is the mixer's
// lock, held by the callback while it mixes and by every voice operation of
// the game thread. The platform options "sound-rate", "sound-channels" and
// "sound-mixahead" set the output rate, the voice budget and how much is
// queued ahead (SDL's buffer), at most audio_device_queue_limit_ms: the
// voices' writers keep only so far ahead of playback, and SDL takes a whole
// buffer from them at once.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/alloc.h"
#include "platform/audio_internal.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/sdl/sdl_internal.h"

namespace {

struct sdl_audio {
    SDL_AudioDeviceID device = 0;
    uint8_t* fragment = nullptr; // the last fragment mixed, 8-bit
    int fragment_bytes = 0;
    int handed = 0;              // bytes of it already given to SDL
};

sdl_audio& state(audio& a) { return *static_cast<sdl_audio*>(a.device); }

// SDL asks for any number of bytes; whole fragments are mixed and handed out
// across calls. SDL holds the device lock meanwhile.
void SDLCALL callback(void* user, Uint8* stream, int length)
{
    audio& a = *static_cast<audio*>(user);
    sdl_audio& s = state(a);
    while (length > 0) {
        if (s.handed == s.fragment_bytes) {
            mixer_mix(a.mix);
            mixer_to_u8(a.mix, s.fragment);
            s.handed = 0;
        }
        int n = std::min(length, s.fragment_bytes - s.handed);
        memcpy(stream, s.fragment + s.handed, size_t(n));
        stream += n;
        length -= n;
        s.handed += n;
    }
}

struct device_lock {
    SDL_AudioDeviceID id;
    explicit device_lock(audio& a) : id(state(a).device) { SDL_LockAudioDevice(id); }
    ~device_lock() { SDL_UnlockAudioDevice(id); }
    device_lock(const device_lock&) = delete;
    device_lock& operator=(const device_lock&) = delete;
};

// A mixer voice operation under the device lock.
template <auto op> struct locked;
template <typename R, typename... A, R (*op)(audio&, A...)> struct locked<op> {
    static R call(audio& a, A... args)
    {
        device_lock hold(a);
        return op(a, args...);
    }
};

// The default device's channel count: stereo output for two or more.
int device_channels()
{
    char* name = nullptr;
    SDL_AudioSpec spec;
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
        log_printf("Found a %s\n", name ? name : "sound device");
        SDL_free(name);
        return spec.channels == 1 ? 1 : 2;
    }
    const char* listed = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    log_printf("Found a %s\n", listed ? listed : SDL_GetCurrentAudioDriver());
    return 2;
}

void close_device(audio& a)
{
    auto* s = static_cast<sdl_audio*>(a.device);
    if (s && s->device)
        SDL_CloseAudioDevice(s->device); // waits for a callback in progress
    mixer_destroy(a.mix);
    if (s)
        free_tracked(s->fragment);
    free_tracked(s);
    a.device = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool sdl_audio_open(audio& a, host&)
{
    log_printf("Opening waveOut audio...\n");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_printf("No audio device\n");
        log_printf("%s\n", SDL_GetError());
        return false;
    }
    log_printf("Audio driver %s\n", SDL_GetCurrentAudioDriver());
    int channels = device_channels();
    int rate = std::clamp(option_int("sound-rate", 22050), 8000, 192000);
    int budget = std::max(option_int("sound-channels", 16), 1);
    int mixahead = option_int("sound-mixahead", 125);
    int fragment = rate / mixer_fragments_per_second;
    int ahead = mixer_device_fragments(mixahead);
    log_printf("Waveout rate: %d\n", rate);
    log_printf("Waveout channels: %d\n", budget);
    log_printf("Waveout mixahead: %d\n", ahead * 1000 / mixer_fragments_per_second);

    auto* s = static_cast<sdl_audio*>(alloc(sizeof(sdl_audio)));
    if (s)
        *s = sdl_audio{};
    a.device = s;
    if (!s || !mixer_create(a.mix, rate, channels, fragment, budget) ||
        !(s->fragment = static_cast<uint8_t*>(alloc(size_t(fragment * channels))))) {
        log_printf("malloc() failed\n");
        close_device(a);
        return false;
    }
    s->fragment_bytes = s->handed = fragment * channels;

    Uint16 buffer = mixer_device_buffer(fragment, ahead);
    SDL_AudioSpec want = {};
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = Uint8(channels);
    want.samples = buffer;
    want.callback = callback;
    want.userdata = &a;
    SDL_AudioSpec have;
    s->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!s->device) {
        log_printf("Can't open waveOut\n");
        log_printf("%s\n", SDL_GetError());
        close_device(a);
        return false;
    }
    SDL_PauseAudioDevice(s->device, 0);
    return true;
}

bool sdl_audio_open_readback(audio&, int, int) { return false; }

void sdl_audio_idle(audio&) {}

const int16_t* sdl_audio_render(audio&) { return nullptr; }

} // namespace

const audio_driver sdl_audio_driver = {
    "sdl",
    sdl_audio_open,
    sdl_audio_open_readback,
    close_device,
    sdl_audio_idle,
    sdl_audio_render,
    locked<mixer_voice_create>::call,
    locked<mixer_voice_clone>::call,
    locked<mixer_voice_free>::call,
    locked<mixer_voice_start>::call,
    locked<mixer_voice_stop>::call,
    locked<mixer_voice_set_rate>::call,
    locked<mixer_voice_set_volume>::call,
    locked<mixer_voice_set_pan>::call,
    locked<mixer_voice_set_loop>::call,
    locked<mixer_voice_position>::call,
    locked<mixer_voice_write>::call,
};
