/*
 * Connects the game to the script host. game_script_hooks installs the renderer callbacks and the
 * demo player's script handler once. game_script_sync copies the current track, race, slots,
 * camera and sound loudness into the host's shared world state. game_script_load replaces any
 * running script with the track folder's nofrills.js, or with frills.js when the file index lacks
 * the first, and syncs before loading so the script starts from current state. The tic and frame
 * hooks do nothing unless a script is loaded, and they sync before each call so the script never
 * reads an earlier step's state.
 */
#include "frame/track_script.h"

#include <cstdio>

#include "autopilot/robots.h"
#include "content/file_index.h"
#include "frame/game.h"
#include "frame/sound.h"
#include "platform/log.h"
#include "records/demo.h"
#include "render/model.h"
#include "render/texture.h"
#include "script/script.h"

namespace {

uint32_t load_texture(const char* name) { return texture_load(name); }
uint32_t find_texture(const char* name) { return texture_find(name); }
bool model_loaded(const char* name) { return model_find(name) != nullptr; }

void play_script_record(void*, const char* text) { script_message(text); }

// The lowest local slot offline; online the server's slot (the network
// code keeps it in the watched slot while riding), -1 while watching.
int player_slot(const game& g)
{
    // Online, the slot comes from the network's watched slot rather than from the slot modes, and
    // a spectator has none.
    if (g.online)
        return g.spectating ? -1 : g.watched_slot;
    for (int s = 0; s < slot_count; s++)
        if (g.slots[s].bike && g.slots[s].mode == slot_mode::local)
            return s;
    return -1;
}

} // namespace

void game_script_hooks(game& g)
{
    g.player.events.script = play_script_record;
    // Without GL there is no renderer, so the texture and model services are left untouched; the
    // demo script handler is installed either way.
    if (!g.gl)
        return;
    script_services& s = script_world_state().services;
    s.texture_load = load_texture;
    s.texture_find = find_texture;
    s.animation_frame = texture_animation_frame;
    s.animation_show = texture_show_custom_frame;
    s.model_loaded = model_loaded;
}

void game_script_sync(game& g)
{
    script_world& w = script_world_state();
    w.t = g.has_track ? g.loaded : nullptr;
    w.race = g.race;
    w.world = g.world;
    w.race_tic = g.race_tic;
    w.replay_delay = g.replay_delay;
    w.drop_tic = g.drop_tic;
    w.player_slot = player_slot(g);
    // Static so the pointer handed to the world stays valid after return; each sync overwrites it
    // in place.
    static uint8_t modes[slot_count];
    for (int s = 0; s < slot_count; s++) {
        modes[s] = uint8_t(g.slots[s].mode);
        // Cleared first so a slot that is neither local nor robot gets no name.
        w.rider_names[s] = nullptr;
        if (g.slots[s].mode == slot_mode::local)
            w.rider_names[s] = g.config.setup.name.text;
        else if (g.slots[s].mode == slot_mode::auto_pilot)
            w.rider_names[s] = robot_rider_name;
    }
    w.slot_modes = modes;
    for (int k = 0; k < 3; k++) {
        w.camera_position[k] = g.camera.position[k];
        w.camera_velocity[k] = g.camera.velocity[k];
    }
    for (int k = 0; k < 9; k++)
        w.camera_rotation[k] = g.camera.rotation[k];
    w.out = g.audio_out;
    // Each tenth scales a 0–10 style setting: volume 10 and comp_volume 5 with a mix factor of 1
    // give master 1.0 and loudness 0.5.
    double master = 0.1 * g.config.volume.value * game_sound_mix_factor(g);
    w.sound_loudness = float(0.1 * g.config.comp_volume.value * master);
}

void game_script_load(game& g)
{
    script_unload();
    if (!g.has_track || !g.loaded)
        return;
    game_script_sync(g);
    char name[track_folder_size + 32];
    snprintf(name, sizeof name, "%s/nofrills.js", g.loaded->folder);
    // Whether frills.js exists is not checked here; when neither file loads, no script runs.
    bool plain = file_index_contains(name);
    if (!plain)
        snprintf(name, sizeof name, "%s/frills.js", g.loaded->folder);
    // One byte larger than name so the '@' prefix still fits in front of the full path.
    char content[sizeof name + 1];
    snprintf(content, sizeof content, "@%s", name);
    if (script_load(content))
        log_printf("Track script '%s' loaded\n", name);
}

void game_script_unload() { script_unload(); }

void game_script_tic(game& g)
{
    if (!script_loaded())
        return;
    game_script_sync(g);
    script_tic();
}

void game_script_frame(game& g)
{
    if (!script_loaded())
        return;
    game_script_sync(g);
    script_frame();
}
