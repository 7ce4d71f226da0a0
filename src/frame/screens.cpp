/*
 * Draws the screen-space layer of each frame. screens_draw copies the game's state into a
 * hud_input, draws the HUD or the title, then the Paused and warm-up texts and the menu.
 * screens_start loads fonts and the HUD, sets loading_game and points the progress callback at
 * draw_loading, so track loads paint whole frames on their own. screens_stop detaches both before
 * freeing the fonts. screens_set_view sets the projection that both the frame and the loading
 * screen use.
 */
#include "frame/screens.h"

#include <cstring>

#include "frame/demos.h"
#include "frame/main_loop.h"
#include "frame/menus.h"
#include "frame/series_play.h"
#include "frame/version.h"
#include "net/client.h"
#include "platform/progress.h"
#include "render/font.h"
#include "render/hud.h"
#include "render/hud_results.h"
#include "render/ksgl.h"
#include "render/text.h"
#include "render/view.h"

namespace {

// Set only between screens_start and screens_stop; draw_loading does nothing while it is null.
game* loading_game = nullptr; // the game whose window shows the loading screen

// Per-slot facts the HUD reads, rebuilt each frame.
struct hud_tables {
    uint8_t modes[slot_count];
    bool ghosts[slot_count];
    const char* names[slot_count];
    results_board results;
};

const char* display_name(const game& g)
{
    // Empty with no track; otherwise the track list's display name for the loaded folder, or the
    // folder itself when the list has no match.
    if (!g.loaded)
        return "";
    for (const track_entry& e : g.tracks)
        if (strcmp(e.folder, g.loaded->folder) == 0)
            return e.display;
    return g.loaded->folder;
}

void fill_input(game& g, hud_tables& t, hud_input& in)
{
    for (int s = 0; s < slot_count; s++) {
        t.modes[s] = uint8_t(g.slots[s].mode);
        // Ghosts are the contiguous slots ghost_first ... ghost_first + ghost_count - 1.
        t.ghosts[s] = s >= g.trial.ghost_first && s < g.trial.ghost_first + g.trial.ghost_count;
        const char* name = game_rider_name(g, s);
        // A null name becomes an empty string, so the HUD never reads null.
        t.names[s] = name ? name : "";
    }
    in.world = g.world;
    in.loaded = g.loaded;
    in.race = g.race;
    // Counts a track only when loaded and race are also present, which the results board below
    // relies on.
    in.has_track = g.has_track && g.loaded && g.race;
    in.watched_slot = g.watched_slot;
    in.slot_modes = t.modes;
    in.ghosts = t.ghosts;
    in.names = t.names;
    // Emptied each frame and filled only with a track, so the HUD never shows a stale board.
    t.results.count = 0;
    if (in.has_track && g.world)
        results_board_from_final(*g.race, g.loaded->timing, *g.world, t.results);
    in.results = &t.results;
    in.track_name = display_name(g);
    in.event_title = game_series_event_title(g);
    in.race_duration = g.rules.race_duration;
    in.extra_laps = g.rules.extra_laps;
    in.practice = g.rules.practice;
    in.race_tic = g.race_tic;
    in.drop_tic = g.drop_tic;
    in.erode_buffered = g.erode.count;
    in.run_clock = g.clock.run_clock;
    in.draw_fps = g.config.draw_fps;
    in.draw_time = g.config.draw_time;
    in.draw_ping = g.config.draw_ping;
    in.draw_speed = g.config.draw_speed;
    in.lean_indicator = g.config.setup.lean_indicator.index == 1;
    in.map_scale = g.config.map_scale;
    in.connected = g.online;
    // Ping and clock offset are set only when the connection holds a slot of its own. Tic counts
    // become milliseconds at 1000 * tic_seconds per tic, and the offset is the server tic estimate
    // minus the local race tic.
    if (g.net && g.net->my_slot < net_slot_count) {
        in.ping_ms = int(g.net->slots[g.net->my_slot].ping * 1000 * tic_seconds);
        in.offset_ms = int((g.net->tic_estimate - g.race_tic) * 1000 * tic_seconds);
    }
    in.holding_slot = g.online && !g.spectating;
    in.watching_only = g.online && g.spectating;
    in.dabbing = g.controls.sticky_dab && g.controls.dab_latched;
    // The track camera counts as in use unless the console's keycam has keys queued.
    in.track_camera_in_use = g.track_camera >= 0 && !(g.con.keycam && g.con.keys.count > 0);
    in.console_label = g.con.open ? g.con.input.label : nullptr;
    in.console_text = g.con.input.text;
    in.auto_camera = g.auto_camera;
}

void draw_paused(const game& g)
{
    // hidden_pause hides the text while the game stays paused.
    if (!g.paused || g.settings.hidden_pause)
        return;
    text_frame(30);
    ksglTranslate(0, -14, 0);
    // The width passed is 30 scaled by the view's aspect, half_width / half_height.
    text_draw_centred_shadowed(1, 1, 1, 1, 0, 30 * current_view().half_width / current_view().half_height, "Paused");
    text_frame_end();
}

// A rider who joined after the start rides alone until the next race.
void draw_warmup(const game& g)
{
    // Shown only online, while the connection's start_slot is net_slot_none and the watched slot
    // holds a local bike.
    const rider_slot* watched = g.watched_slot < slot_count ? &g.slots[g.watched_slot] : nullptr;
    if (!g.online || !g.net || g.net->start_slot != net_slot_none || !watched || !watched->bike ||
        watched->mode != slot_mode::local)
        return;
    text_frame(30);
    ksglTranslate(0, -10, 0);
    text_draw_centred_shadowed(1, 1, 1, 1, 0, 30 * current_view().half_width / current_view().half_height,
                               "Warmup mode - collisions disabled");
    text_frame_end();
}

// The loader's progress on the title, drawn and shown at once.
void draw_loading(const char* text)
{
    game* g = loading_game;
    if (!g || !g->gl)
        return;
    host& h = *g->h;
    int width, height;
    // If the window cannot begin a frame, the progress line is simply not drawn.
    if (!h.ops->window_begin_frame(h, width, height))
        return;
    screens_set_view(*g, width, height);
    ksglClear(gl_color_buffer_bit | gl_depth_buffer_bit);
    title_screen_draw(text);
    // With video recording on, loading frames are captured too.
    if (g->settings.record_video)
        game_record_video_frame(*g, width, height);
    ksglFlush();
    (void)h.ops->window_swap(h);
}

} // namespace

void screens_start(game& g)
{
    if (!g.gl)
        return;
    fonts_load();
    hud_start(kessrun_version);
    if (g.settings.draw_render_stats > 0)
        hud_render_stats_on();
    loading_game = &g;
    // From here on, the loader's progress calls repaint the window through draw_loading.
    progress().draw = draw_loading;
}

void screens_stop(game& g)
{
    // The callback goes first, so no later progress call draws with a cleared game or freed fonts.
    progress().draw = nullptr;
    loading_game = nullptr;
    if (g.gl)
        fonts_free();
}

void screens_set_view(const game& g, int width, int height)
{
    // Before a track loads, the clip planes are 0.25 and 5000.
    bool lit = g.has_track && g.loaded;
    set_view(width, height, float(g.config.fov.value), lit ? g.loaded->light.near_plane : 0.25f,
             lit ? g.loaded->light.far_plane : 5000);
}

void screens_draw(game& g)
{
    if (!g.gl)
        return;
    // Static because in points into its arrays while the HUD draws.
    static hud_tables tables;
    hud_input in;
    fill_input(g, tables, in);
    // With the HUD hidden, the title still shows in the no-track view.
    if (!g.settings.hidden_hud)
        hud_draw_view(int(g.view), in);
    else if (g.view == view_mode::no_track)
        title_screen_draw("");
    // The overlays start from an identity modelview, whatever the HUD left.
    ksglMatrixMode(gl_modelview);
    ksglLoadIdentity();
    draw_paused(g);
    draw_warmup(g);
    game_menu_draw(g);
}
