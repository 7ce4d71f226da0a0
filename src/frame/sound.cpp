/*
 * Connects the game to engine sounds and audio output. game_sound_open picks the output: a
 * readback device when recording audio, whose fragments game_sound_tic writes to a temporary file,
 * or else the host's audio unless nosound is set. game_sound_close renames the temporary file to
 * the final name only if the flush and every write succeeded. Each frame, game_sound_frame fills a
 * static engine_sound_frame with the mix factor, volumes, listener and per-slot bikes and silence
 * flags, and hands it to engine_sound_mix.
 */
#include "frame/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "content/content_file.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "records/history.h"
#include "script/script.h"

namespace {

constexpr int32_t heard_reach = 128; // tics: a replayed rider is heard near its recorded states

// A replayed rider is heard while its history holds a state within a second
// on either side of the tic it is posed for.
bool history_heard(const state_history& h, int32_t tic)
{
    // Needs a state both at or before and at or after the tic within reach. States at 100 and 300
    // make tic 200 heard (100 tics each side); at tic 250, the before side is 150 > 128, so the
    // rider is silent.
    bool before = false, after = false;
    for (int i = 0; i < history_length; i++) {
        int32_t t = h.tic[i];
        if (t == history_empty)
            continue;
        before = before || (t <= tic && tic - t <= heard_reach);
        after = after || (t >= tic && t - tic <= heard_reach);
    }
    return before && after;
}

// The recording is written beside its name and takes it at the end, so that
// an earlier recording is not lost to a run that fails.
void recording_temporary(const game& g, char* out, size_t size)
{
    snprintf(out, size, "%s.part", g.settings.record_audio);
}

const char* local_graphics(const game& g) { return setup_skin_file(g.skins, g.config.setup, skin_family::bike); }

} // namespace

void game_sound_open(game& g)
{
    if (!g.sounds)
        return;
    if (g.settings.record_audio[0]) {
        // Eight extra bytes hold the ".part" suffix and the terminator.
        char temporary[cmdline_text_size + 8];
        recording_temporary(g, temporary, sizeof temporary);
        g.audio_file = content_open(temporary, "wb");
        if (!g.audio_file)
            log_printf("Can't write the audio file '%s'\n", g.settings.record_audio);
        else if (!(g.audio_out = audio_open_readback(record_audio_rate, record_audio_fragment))) {
            content_close(g.audio_file);
            g.audio_file = nullptr;
        }
    } else if (!g.settings.nosound) {
        g.audio_out = audio_open(*g.h);
    }
    g.sounds->out = g.audio_out;
}

void game_sound_close(game& g)
{
    if (g.sounds) {
        engine_sound_free_all(*g.sounds);
        g.sounds->out = nullptr;
    }
    if (g.audio_out)
        audio_close(g.audio_out);
    g.audio_out = nullptr;
    if (g.audio_file) {
        // False when the flush failed or any tic's write failed.
        bool ok = content_flush(g.audio_file) && !g.audio_failed;
        content_close(g.audio_file);
        char temporary[cmdline_text_size + 8];
        recording_temporary(g, temporary, sizeof temporary);
        // Only a complete recording replaces the final name.
        if (!ok || !content_rename(temporary, g.settings.record_audio)) {
            log_printf("Can't write the audio file '%s'\n", g.settings.record_audio);
            (void)content_remove(temporary);
        }
    }
    g.audio_file = nullptr;
    engine_sound_free_banks();
}

void game_sound_bike(game& g, int slot, const char* hint)
{
    if (g.sounds && slot >= 0 && slot < slot_count)
        engine_sound_init(*g.sounds, slot, g.slots[slot].bike, hint);
}

void game_sound_all_bikes(game& g)
{
    for (int slot = 0; slot < slot_count; slot++) {
        const rider_slot& s = g.slots[slot];
        if (s.bike)
            game_sound_bike(g, slot, s.mode == slot_mode::local ? local_graphics(g) : nullptr);
        else
            game_sound_release(g, slot);
    }
}

void game_sound_release(game& g, int slot)
{
    if (g.sounds)
        engine_sound_free(*g.sounds, slot);
}

void game_sound_release_all(game& g)
{
    if (g.sounds)
        engine_sound_free_all(*g.sounds);
}

float game_sound_mix_factor(const game& g)
{
    // Silent when paused, in the editor, or with the sound setting "Off". With a menu open, silent
    // while watching a local rider and a quarter mix otherwise.
    if (g.paused || g.view == view_mode::editor || strcmp(choice_name(g.config.sound), "Off") == 0)
        return 0;
    if (!g.menu_open)
        return 1;
    bool local = g.watched_slot < slot_count && g.slots[g.watched_slot].mode == slot_mode::local;
    return local ? 0 : 0.25f;
}

bool game_sound_silent(const game& g, int slot)
{
    // Expects slot in 0 ... slot_count - 1; it is not checked here.
    const rider_slot& s = g.slots[slot];
    if (!s.bike)
        return true;
    // A watcher online hears its own parked bike only while watching it.
    if (g.online && g.spectating && s.mode == slot_mode::local && slot != g.watched_slot)
        return true;
    if (s.mode != slot_mode::replayed)
        return false;
    if (s.bike->ghost)
        return true;
    // Replayed riders are posed replay_delay tics behind the race, clamped at tic 0.
    return !g.history || !history_heard(g.history->slot[slot], std::max(g.race_tic - g.replay_delay, 0));
}

sound_listener game_listener(const game& g)
{
    sound_listener l;
    // The camera of the view drawn last: its place, its right and its motion.
    if (g.camera_drawn && g.has_track) {
        for (int k = 0; k < 3; k++) {
            l.position[k] = g.camera.position[k];
            l.right[k] = g.camera.rotation[k];
            l.velocity[k] = g.camera.velocity[k];
        }
        return l;
    }
    // Without a drawn camera, the listener follows the watched bike; with neither, it is a default
    // sound_listener.
    const bike* b = g.watched_slot < slot_count ? g.slots[g.watched_slot].bike : nullptr;
    if (!b)
        return l;
    return engine_listener_at_rider(*b);
}

void game_sound_frame(game& g)
{
    if (!g.audio_out || !g.sounds)
        return;
    static engine_sound_frame f; // 160 bikes and flags, every frame
    f.mix = game_sound_mix_factor(g);
    f.volume = int(g.config.volume.value);
    f.comp_volume = int(g.config.comp_volume.value);
    f.watched = g.watched_slot;
    f.listener = game_listener(g);
    for (int slot = 0; slot < slot_count; slot++) {
        // Without a track, every bike goes to the mixer as null.
        f.bikes[slot] = g.has_track ? g.slots[slot].bike : nullptr;
        f.silent[slot] = game_sound_silent(g, slot);
    }
    engine_sound_mix(*g.sounds, f);
    script_sounds_frame();
    audio_idle(g.audio_out);
}

void game_sound_tic(game& g)
{
    if (!g.audio_file || !g.audio_out || g.audio_failed)
        return;
    // Two bytes for each of the fragment's record_audio_fragment samples.
    uint8_t bytes[2 * record_audio_fragment];
    audio_samples_to_bytes(audio_render_fragment(g.audio_out), record_audio_fragment, bytes);
    // After a failed write, recording stops and game_sound_close discards the file.
    g.audio_failed = !content_write(g.audio_file, bytes, sizeof bytes);
}
