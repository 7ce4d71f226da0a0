/*
 * Connects the console to the running game. game_console_start fills the console's links with
 * pointers into the game and with callbacks that recover the game from the user pointer.
 * game_console_event routes input both while the console is closed and while it is open.
 * game_keycam_view supplies the keyframe camera, and game_contact_log drops wheel-contact labels.
 * The callbacks check that a track is fully loaded, or that a bike is watched, before touching it,
 * and report failure otherwise.
 */
#include "frame/console_frame.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "frame/menus.h"
#include "frame/view_camera.h"
#include "platform/messages.h"
#include "race/track.h"
#include "render/cameras.h"
#include "render/ground.h"
#include "render/hud.h"
#include "render/labels.h"
#include "sound/engine_sound.h"

namespace {

constexpr float degrees = 3.14159265358979f / 180;

game& game_of(void* user) { return *static_cast<game*>(user); }

// A track is usable only when the game has one, its load record exists, and that record has
// finished loading.
bool track_ready(const game& g) { return g.has_track && g.loaded && g.loaded->loaded; }

// A watched_slot at or past slot_count means no slot is watched; a watched slot's bike may still
// be null.
bike* watched_bike(game& g) { return g.watched_slot < slot_count ? g.slots[g.watched_slot].bike : nullptr; }

terrain* loaded_ground(void* user)
{
    game& g = game_of(user);
    return track_ready(g) ? &g.loaded->ground : nullptr;
}

bool track_info(void* user, console_track_info& out)
{
    game& g = game_of(user);
    if (!track_ready(g))
        return false;
    const track& t = *g.loaded;
    out.folder = t.folder;
    out.display = t.folder;
    // The folder stands as the display name unless a track-list entry has the same folder; if
    // several match, the last one wins.
    for (const track_entry& e : g.tracks)
        if (strcmp(e.folder, t.folder) == 0)
            out.display = e.display;
    out.first_lap = int(t.timing.first_lap.count);
    out.normal_lap = int(t.timing.normal_lap.count);
    out.gate_count = int(t.timing.gates.count);
    out.hash = t.fingerprint.bytes;
    return true;
}

void render_stats_on(void*) { hud_render_stats_on(); }

bool toggle_graph(void*)
{
    hud_toggle_graph();
    return hud_graph_on();
}

bool pipe(void* user, const char* arguments)
{
    game& g = game_of(user);
    // Without an engine sound object the command fails.
    return g.sounds && engine_sound_pipe_command(*g.sounds, g.watched_slot, watched_bike(g), arguments);
}

bool aim_camera(void* user, float yaw, float pitch)
{
    game& g = game_of(user);
    if (!watched_bike(g))
        return false;
    // The console gives degrees and the camera keeps radians; zeroing the rates stops any turn
    // that is in progress.
    g.free_camera.yaw = yaw * degrees;
    g.free_camera.pitch = pitch * degrees;
    g.free_camera.yaw_rate = g.free_camera.pitch_rate = 0;
    return true;
}

bool free_camera(void* user, float position[3], float rotation[4])
{
    game& g = game_of(user);
    if (!track_ready(g))
        return false;
    const track_camera& c = g.free_camera;
    for (int k = 0; k < 3; k++)
        position[k] = c.position[k];
    keyframe_of_yaw_pitch(c.yaw, c.pitch, rotation);
    return true;
}

void wireframe(void* user, bool on)
{
    game_of(user).settings.terrain_wireframe = on;
    // Both the frame's setting and the ground renderer's config are set, so the two stay in step.
    ground_config().wireframe = on;
}

void clear_labels(void*) { labels_clear(); }

void setup_changed(void* user) { game_apply_setup(game_of(user)); }

void open_console(game& g)
{
    console_show(g.con);
    g.console_swallow = true; // the character the console key itself types
}

} // namespace

void game_console_start(game& g)
{
    console_links& l = g.con.links;
    l.config = &g.config;
    l.skins = &g.skins;
    l.recorder = &g.recorder;
    l.race_tic = &g.race_tic;
    l.run_clock = &g.clock.run_clock;
    l.frame_histogram = g.clock.histogram;
    l.frame_times = &g.clock.frame_times;
    l.user = &g;
    l.ground = loaded_ground;
    l.track_info = track_info;
    l.render_stats_on = render_stats_on;
    l.toggle_graph = toggle_graph;
    l.pipe = pipe;
    l.aim_camera = aim_camera;
    l.free_camera = free_camera;
    l.wireframe = wireframe;
    l.clear_labels = clear_labels;
    l.setup_changed = setup_changed;
}

bool game_console_event(game& g, const input_event& e)
{
    console& c = g.con;
    bool swallow = g.console_swallow;
    // The swallow flag lasts for exactly one event. It is read and cleared before anything else,
    // so only the event right after opening can be dropped.
    g.console_swallow = false;
    if (!c.open) {
        // The key press that opens the console is consumed. While a menu is open, the console key
        // does nothing here.
        if (e.pressed && !g.menu_open && g.keys.console != 0 && e.code == g.keys.console) {
            open_console(g);
            return true;
        }
        return false;
    }
    if (!e.pressed)
        return false; // releases reach the controls, so no key stays held
    // Codes below 256 are characters typed into the line. A swallowed character is not typed but
    // still counts as taken.
    if (e.code < 256) {
        if (!swallow)
            console_type(c, int(e.code));
        return true;
    }
    // Other keys go through the menu's key mapping; keys it does not map are taken but do nothing.
    switch (menu_input_of(g, e.code)) {
    case menu_input::enter:
        console_enter(c);
        break;
    case menu_input::toggle:
    case menu_input::back:
        console_hide(c);
        break;
    case menu_input::erase:
        console_erase(c);
        break;
    case menu_input::up:
        console_history_walk(c, 1);
        break;
    case menu_input::down:
        console_history_walk(c, -1);
        break;
    case menu_input::page_up:
        messages_scroll(1);
        break;
    case menu_input::page_down:
        messages_scroll(-1);
        break;
    default:
        break;
    }
    // Every pressed key is taken except the close event, which is left to the caller.
    return e.code != event_close;
}

bool game_keycam_view(const game& g, scene_camera& out)
{
    camera_key k;
    // Needs keycam mode on and a keyframe lookup that succeeds at the current race tic.
    if (!g.con.keycam || !keycam_at(g.con.keys, double(g.race_tic), k))
        return false;
    keyframe_camera_view(k.position, k.rotation, k.fov, out);
    return true;
}

void game_contact_log(game& g)
{
    // Logging needs bit 1 of the log flags, a world, a positive erode setting and a ready track.
    if (!(g.con.log_flags & 1) || !g.world || g.erode.setting <= 0 || !track_ready(g))
        return;
    for (rider_slot& s : g.slots) {
        if (!s.bike || !s.bike->simulated_contacts || !bike_simulated(*s.bike))
            continue;
        double at[3];
        bike_part_position(*s.bike, bike_part::frame, at);
        float x = float(at[0]), y = float(at[1]), z = float(at[2]);
        // Labels are spaced out: when label_distance is at most log_spacing, this bike adds no
        // label.
        if (label_distance(x, y, z) <= g.con.log_spacing)
            continue;
        char text[label_text_size];
        int used = 0;
        for (int wheel = 0; wheel < 2; wheel++) {
            const erode_debug& d = s.bike->erode_values[wheel];
            // The front block and then the rear block are appended one after the other into the
            // same label text.
            used += snprintf(text + used, sizeof text - size_t(used),
                             "%s:\nspeed=%.2f\nslip=%.2f\nfx=%.2f\nfz=%.2f\npfx=%.2f\npfz=%.2f\n",
                             wheel == 0 ? "front" : "rear", double(d.speed), double(d.slip), double(d.fx),
                             double(d.fz), double(d.pfx), double(d.pfz));
        }
        label_add(x, y, z, text);
    }
}
