/*
 * Renders one bike's engine sound into a temporary file, one fragment per tic, and renames that
 * file over the requested path only when all of it succeeded. ride_sound_begin opens the file,
 * then the readback output, then the engine sounds, and each step runs only if the one before it
 * worked. Any failure unwinds through ride_sound_end, which frees everything in reverse order and
 * decides whether the file keeps its name.
 */
#include "kstool/ride_sound.h"

#include <unistd.h>

#include <new>

#include "frame/sound.h"
#include "platform/alloc.h"
#include "platform/audio.h"
#include "sound/engine_sound.h"

namespace {

constexpr int fragment = record_audio_fragment; // one tic, as the game records

} // namespace

bool ride_sound_begin(ride_sound& s, const char* path, const bike& b, const char* pipe)
{
    snprintf(s.path, sizeof s.path, "%s", path);
    // The process id keeps concurrent runs apart, for example "ride.raw.tmp4242".
    snprintf(s.temporary, sizeof s.temporary, "%s.tmp%d", path, int(getpid()));
    s.file = fopen(s.temporary, "wb");
    s.out = s.file ? audio_open_readback(record_audio_rate, fragment) : nullptr;
    void* at = s.out ? alloc(sizeof(engine_sounds)) : nullptr;
    if (!at) {
        (void)ride_sound_end(s);
        return false;
    }
    // Placement new into the tracked allocation, which end releases with free_tracked.
    s.sounds = new (at) engine_sounds;
    s.sounds->out = s.out;
    engine_sound_init(*s.sounds, 0, &b, nullptr);
    if (pipe)
        (void)engine_sound_pipe_command(*s.sounds, 0, &b, pipe);
    return true;
}

bool ride_sound_tic(ride_sound& s, const bike& b)
{
    // True when no sound was asked for. False once a write has failed, and no later fragment is
    // written.
    if (!s.sounds || s.failed)
        return !s.failed;
    static engine_sound_frame f;
    f.watched = 0;
    f.bikes[0] = &b;
    f.listener = engine_listener_at_rider(b);
    engine_sound_mix(*s.sounds, f);
    // Two bytes per sample.
    uint8_t bytes[2 * fragment];
    audio_samples_to_bytes(audio_render_fragment(s.out), fragment, bytes);
    s.failed = fwrite(bytes, 1, sizeof bytes, s.file) != sizeof bytes;
    return !s.failed;
}

bool ride_sound_end(ride_sound& s)
{
    // An empty path means begin never ran.
    if (!s.path[0])
        return true; // no sound was asked for
    if (s.sounds) {
        engine_sound_free_all(*s.sounds);
        free_tracked(s.sounds);
        s.sounds = nullptr;
    }
    audio_close(s.out);
    s.out = nullptr;
    // ok needs an open file, no failed write, a clean fclose and the rename, and any failure
    // removes the temporary file.
    bool ok = s.file && !s.failed;
    if (s.file)
        ok = fclose(s.file) == 0 && ok;
    s.file = nullptr;
    if (s.temporary[0]) {
        ok = ok && rename(s.temporary, s.path) == 0;
        if (!ok)
            remove(s.temporary);
    }
    engine_sound_free_banks();
    return ok;
}
