#include "frame/track_start.h"
#include "frame/editor_view.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>

#include "autopilot/pilots.h"
#include "bike/world.h"
#include "frame/demos.h"
#include "frame/new_race.h"
#include "frame/series_play.h"
#include "frame/ground_frame.h"
#include "frame/sound.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "race/riders.h"
#include "race/track.h"
#include "frame/track_script.h"
#include "frame/view_camera.h"
#include "render/bike_drawing.h"
#include "render/ground.h"
#include "render/model.h"
#include "render/scene.h"
#include "render/texture.h"

namespace {

bool same_ignoring_case(const char* a, const char* b)
{
    for (; *a && *b; a++, b++)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// The folder of a name: a listed folder, or the folder of a listed display name.
const char* find_folder(const game& g, const char* name)
{
    if (name[0] == '@')
        name++;
    for (const track_entry& e : g.tracks)
        if (strcmp(e.folder, name) == 0)
            return e.folder;
    for (const track_entry& e : g.tracks)
        if (same_ignoring_case(e.display, name))
            return e.folder;
    return name; // not listed: perhaps a folder the list missed; the load says
}


// Every bike's models and textures: the player's with the chosen skins, a
// robot's with its own, the others with their model's.
void build_drawings(game& g)
{
    const setup_settings& s = g.config.setup;
    for (int slot = 0; slot < slot_count; slot++) {
        const bike* b = g.slots[slot].bike;
        if (!b)
            continue;
        bike_skins skins;
        char robot[robot_skin_count][robot_skin_name_size];
        if (g.slots[slot].mode == slot_mode::local) {
            skins.rider = setup_skin_file(g.skins, s, skin_family::rider);
            skins.helmet = setup_skin_file(g.skins, s, skin_family::head);
            skins.bike = setup_skin_file(g.skins, s, skin_family::bike);
            skins.wheel = setup_skin_file(g.skins, s, skin_family::wheel);
        } else if (g.slots[slot].mode == slot_mode::auto_pilot && g.robots) {
            pilots_robot_skins(*g.robots, slot, robot);
            skins.rider = robot[0];
            skins.helmet = robot[1];
            skins.bike = robot[2];
            skins.wheel = robot[3];
        }
        bike_drawing_build(slot, *b->m, b->number, skins);
    }
}

} // namespace

uint32_t track_seed()
{
    const char* s = getenv("KS_SEED");
    if (s && *s) {
        uint32_t seed = uint32_t(strtoul(s, nullptr, 10));
        log_printf("KS_SEED %u\n", unsigned(seed));
        return seed;
    }
    return uint32_t(time(nullptr));
}

bool game_build_track_list(game& g)
{
    if (!track_catalogue_build(g.tracks, g.settings.verbosity))
        return false;
    table_free(g.track_folders);
    table_free(g.track_names);
    for (const track_entry& e : g.tracks)
        if (!table_push(g.track_folders, e.folder) || !table_push(g.track_names, e.display))
            return false;
    choice_setting& setting = g.config.track;
    setting.values = g.track_folders.items;
    setting.count = int(g.track_folders.count);
    setting.index = 0;
    if (g.config.pending_track)
        (void)choice_choose(setting, g.config.pending_track);
    return g.tracks.count > 0;
}

bool game_load_track(game& g, const char* name)
{
    const setup_settings& s = g.config.setup;
    bike_setup setup = setup_bike_values(s);
    rider_plan player = {0, rider_role::local, choice_name(s.bike), s.number.text, &setup};
    track_load_request rules;
    rules.race_duration = g.rules.race_duration;
    rules.extra_laps = g.rules.extra_laps;
    rules.practice = g.rules.practice;
    rules.skill = robot_skill(g.config.skill.index);
    if (!game_load_race(g, name, rules, &player, 1))
        return false;
    if (g.config.record.index == 1)
        game_begin_recording(g);
    return true;
}

bool game_load_race(game& g, const char* name, const track_load_request& rules, const rider_plan* riders, int count)
{
    if (!g.world || !g.loaded || !g.race)
        return false;
    // The running series event keeps its places, the recording the riders'
    // last states, before their bikes go.
    game_series_leave(g);
    game_end_demos(g);
    g.trial = time_trial_state{};
    // The name may be the loaded track's own folder, which the load rewrites.
    char folder[track_folder_size];
    snprintf(folder, sizeof folder, "%s", find_folder(g, name));
    // The load frees every bike before it makes the riders' anew.
    game_sound_release_all(g);
    for (rider_slot& s : g.slots)
        s = rider_slot{};
    g.has_track = false;
    // The random numbers of the load: the robots' order first (drawn when the
    // robots were planned), then the gate drop; robots ride on with them.
    static pilots fallback;
    pilots& robots = g.robots ? *g.robots : fallback;
    if (!g.load_prepared)
        pilots_begin_load(robots, track_seed(), g.settings.practice, g.settings.verbosity);
    g.load_prepared = false;
    // The loaded folder again keeps its ground and objects, and so the
    // textures and models they use: a new generation only for a track read
    // afresh.
    const char* bare = folder[0] == '@' ? folder + 1 : folder;
    bool fresh = !g.loaded->loaded || strcmp(g.loaded->folder, bare) != 0;
    if (g.gl) {
        bike_drawings_release_all();
        ground_settings_take(g.config, g.settings, ground_config());
        if (fresh) {
            texture_new_generation();
            model_new_generation();
        }
    }
    track_load_request request = rules;
    request.reload = request.reload || g.con.force_reload;
    g.con.force_reload = false;
    request.verbosity = g.settings.verbosity;
    request.learn = g.settings.learn;
    if (g.gl)
        request.texture_memory = texture_memory;
    request.world = g.world;
    request.riders = riders;
    request.rider_count = count;
    game_ground_unloaded(g); // the old ground's queue and roost go with it
    game_script_unload();
    if (!track_load(*g.loaded, *g.race, folder, request, robots.random)) {
        message_show("Can't load the track '%s'", name);
        game_unload_track(g);
        return false;
    }
    g.rules = {request.race_duration, request.extra_laps, request.practice, false, false};
    if (g.robots)
        pilots_start(*g.robots, *g.loaded, *g.race, *g.world);
    g.watched_slot = count > 0 ? riders[0].slot : 0;
    for (int k = count - 1; k >= 0; k--) {
        const rider_plan& r = riders[k];
        rider_slot& slot = g.slots[r.slot];
        slot.bike = world_bike(*g.world, r.slot);
        slot.mode = r.role == rider_role::local   ? slot_mode::local
                    : r.role == rider_role::robot ? slot_mode::auto_pilot
                                                  : slot_mode::replayed;
        if (r.role == rider_role::local)
            g.watched_slot = r.slot;
    }
    history_clear_all(*g.history);
    g.camera_count = int(g.loaded->cameras.list.count);
    if (g.track_camera >= g.camera_count)
        g.track_camera = -1;
    g.free_camera_placed = false; // the last track's place means nothing here
    g.race_tic = 0;
    // A demo replays with its own drop tic, which the script's seed comes from.
    if (g.load_drop_tic >= 0)
        g.race->drop_tic = g.world->drop_tic = g.load_drop_tic;
    g.load_drop_tic = -1;
    g.drop_tic = g.race->drop_tic;
    g.has_track = true;
    game_ground_loaded(g);
    game_editor_loaded(g);
    game_sound_all_bikes(g);
    game_script_load(g);
    if (g.gl) {
        build_drawings(g);
        if (g.loaded->map[0])
            (void)texture_load(g.loaded->map); // the HUD's map, counted with the track's textures
        scene_track_art_load(*g.loaded);
        // What the new track did not ask for goes.
        if (fresh) {
            texture_cleanup(false);
            model_cleanup(false);
        }
        message_show("%d MB texture memory used", int(texture_memory() >> 20));
    }
    return true;
}

bool game_restart_race(game& g)
{
    if (!g.has_track || !g.loaded || !g.loaded->loaded)
        return false;
    if (g.series_active >= 0)
        return game_series_restart(g);
    if (g.rules.quick)
        return game_start_quick_race_on(g, g.loaded->folder);
    if (g.rules.from_slots)
        return game_start_race_on(g, g.loaded->folder);
    return game_load_track(g, g.loaded->folder);
}

void game_unload_track(game& g)
{
    game_series_leave(g);
    game_end_demos(g);
    game_script_unload();
    if (g.gl) {
        bike_drawings_release_all();
        scene_track_art_forget();
    }
    game_sound_release_all(g);
    for (rider_slot& s : g.slots) {
        if (s.bike)
            bike_destroy(*s.bike);
        s = rider_slot{};
    }
    if (g.robots)
        pilots_stop(*g.robots);
    game_ground_unloaded(g);
    game_editor_unloaded(g);
    if (g.world)
        race_release_world(*g.world);
    if (g.loaded) {
        track_remember_lines(*g.loaded);
        track_unload(*g.loaded);
    }
    if (g.race)
        race_free(*g.race);
    g.has_track = false;
}
