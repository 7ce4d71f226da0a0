/*
 * Connects the game to the menu pages. game_menus_start builds the pages over the configuration,
 * with callbacks that carry menu actions back into the game. It binds the menu keys by name, for
 * the keyboard and for up to four XInput pads. game_menu_event and game_menu_frame feed input
 * events and cursor movement to the open menu, and game_menu_draw draws either the standings
 * screen or the generic menu screen. While the menu's capturing flag is set, a capture opens every
 * listed axis and reads it at rest, then watches key presses and axis movement and writes what it
 * finds into the selected binding item. game_menus_stop ends any capture and frees the pages
 * before the demo names they point into.
 */
#include "frame/menus.h"
#include "frame/net_frame.h"
#include "net/client.h"

#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "content/file_index.h"
#include "frame/bindings.h"
#include "frame/demos.h"
#include "frame/new_race.h"
#include "frame/series_play.h"
#include "frame/startup.h"
#include "frame/time_trial.h"
#include "frame/track_start.h"
#include "menu/menu_view.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "records/setup_commands.h"
#include "render/standings_draw.h"
#include "series/series.h"

namespace {

// The number of pads probed, named XInputGamepad0 up to XInputGamepad3.
constexpr int pad_limit = 4;
// The pad's buttons as the pads name them: the pad's four directions, start, A and B.
constexpr int pad_up = 0, pad_down = 1, pad_left = 2, pad_right = 3, pad_start = 4, pad_a = 12, pad_b = 13;
// Content names that begin with this prefix are saved setups, and the menu is told their names
// with the prefix stripped.
constexpr char setups_folder[] = "setups/";

// The menu keys by name, and what they do in the menu.
struct named_menu_key {
    const char* name;
    menu_input what;
};
// Names that key_code can't resolve are skipped at binding time. The table's order is the order of
// g.menu_keys, so when two names give the same code, the earlier one wins in menu_input_of.
constexpr named_menu_key named_menu_keys[] = {
    {"up", menu_input::up},           {"down", menu_input::down},
    {"left", menu_input::left},       {"right", menu_input::right},
    {"enter", menu_input::enter},     {"keypad enter", menu_input::enter},
    {"esc", menu_input::toggle},      {"page up", menu_input::page_up},
    {"page down", menu_input::page_down}, {"home", menu_input::home},
    {"end", menu_input::end},         {"backspace", menu_input::erase},
    {"delete", menu_input::erase_forward}, {"cursor-left", menu_input::click},
    {"cursor-right", menu_input::back}, {"pause", menu_input::pause},
};
struct pad_menu_button {
    int button;
    menu_input what;
};
// Start toggles the menu as esc does, and B goes back as cursor-right does.
constexpr pad_menu_button pad_menu_buttons[] = {
    {pad_up, menu_input::up},      {pad_down, menu_input::down}, {pad_left, menu_input::left},
    {pad_right, menu_input::right}, {pad_a, menu_input::enter},  {pad_b, menu_input::back},
    {pad_start, menu_input::toggle},
};

// Every menu callback gets the game back through the context that game_menus_start stores in
// mg.game.
game& game_of(void* context) { return *static_cast<game*>(context); }

// A name with no code (negative) is dropped silently, and so is any binding once menu_key_limit
// entries are taken. Later names and pad buttons then go unbound.
void bind_menu_key(game& g, const char* name, menu_input what)
{
    int64_t code = key_code(*g.h, name);
    if (code < 0 || g.menu_key_count == menu_key_limit)
        return;
    g.menu_keys[g.menu_key_count++] = {uint32_t(code), what};
}

// Rebuilds the table from empty on each call. A pad counts only if an input device of its name
// exists. Each of its buttons is looked up by a name such as "XInputGamepad0 button 12".
void bind_menu_keys(game& g)
{
    g.menu_key_count = 0;
    for (const named_menu_key& k : named_menu_keys)
        bind_menu_key(g, k.name, k.what);
    for (int pad = 0; pad < pad_limit; pad++) {
        char device[32];
        snprintf(device, sizeof device, "XInputGamepad%d", pad);
        if (!input_device_named(g.h->input, device))
            continue;
        for (const pad_menu_button& b : pad_menu_buttons) {
            char name[64];
            snprintf(name, sizeof name, "%s button %d", device, b.button);
            bind_menu_key(g, name, b.what);
        }
    }
}


// Closing always clears menu_open as well, so the flag stays in step with the menu.
void close_menu(game& g)
{
    menu_close(g.menus.m);
    g.menu_open = false;
}

// These actions close the menu only when the start succeeded, so a failure leaves the menu up over
// the current view.
void start_race(void* context)
{
    game& g = game_of(context);
    if (game_start_race(g))
        close_menu(g);
}

void quick_race(void* context)
{
    game& g = game_of(context);
    if (game_start_quick_race(g))
        close_menu(g);
}

void play_demo(void* context, int demo)
{
    game& g = game_of(context);
    if (game_menu_play_demo(g, demo))
        close_menu(g);
}

void start_time_trial(void* context)
{
    game& g = game_of(context);
    if (game_menu_time_trial(g))
        close_menu(g);
}

// Only raises close_seen; nothing is torn down here.
void quit(void* context) { game_of(context).close_seen = true; }

// The password is copied, truncated to its buffer, before game_net_connect reads it from the
// settings. The menu closes whatever net_connect does, because its outcome isn't checked here.
void connect(void* context, const char* password)
{
    game& g = game_of(context);
    snprintf(g.settings.password, sizeof g.settings.password, "%s", password);
    game_net_connect(g, g.config.server_name.text);
    close_menu(g);
}

// Without a client this does nothing; request_restart below behaves the same way.
void disconnect(void* context)
{
    game& g = game_of(context);
    if (g.net)
        net_disconnect(*g.net);
}

void request_restart(void* context)
{
    game& g = game_of(context);
    if (g.net)
        net_request_restart(*g.net);
}

void enter_next_event(void* context, int series)
{
    game& g = game_of(context);
    if (game_series_start(g, series, false))
        close_menu(g);
}

// Same as entering, except that the third argument asks game_series_start for practice.
void practice_next_event(void* context, int series)
{
    game& g = game_of(context);
    if (game_series_start(g, series, true))
        close_menu(g);
}

void reset_points(void* context, int series) { game_series_reset(game_of(context), series); }

void series_footer(void* context, int series, char* out, int size)
{
    game_series_footer(game_of(context), series, out, size);
}

void standings_extent(void* context, int series, int& rows, int& round_pages, int& latest_page)
{
    game_series_standings_extent(game_of(context), series, rows, round_pages, latest_page);
}

bool on_standings(const game& g) { return menu_current(g.menus.m) == int(menu_page_id::standings); }

// A click on the standings screen: its footer's arrows turn the rounds, its
// scroll marks move a screen of rows.
void standings_click(game& g)
{
    menu_key k = menu_key::count;
    switch (standings_screen_hit(g.window_width, g.window_height, g.cursor[0], g.cursor[1])) {
    case standings_spot::previous_rounds:
        k = menu_key::left;
        break;
    case standings_spot::next_rounds:
        k = menu_key::right;
        break;
    case standings_spot::above:
        k = menu_key::page_up;
        break;
    case standings_spot::below:
        k = menu_key::page_down;
        break;
    case standings_spot::none:
        break;
    }
    if (k != menu_key::count)
        menu_press(g.menus.m, k);
}

// A failed rebuild of the skin lists is only logged; the change itself stands.
void setup_changed(void* context, setup_change what)
{
    game& g = game_of(context);
    if (what == setup_change::bike && !setup_skins_rebuild_bike(g.skins, g.config.setup))
        log_printf("Can't build the skin lists\n");
    // The bike, its skins and the rider's number and name come with the next
    // start; the setup's values reach the bike now when the mechanic allows.
    if (what == setup_change::values)
        game_apply_setup(g);
}

void graphics_changed(void* context) { game_apply_graphics(game_of(context)); }

// Indexes outside the list are ignored. A windowed mode takes its size from the settings rather
// than from the mode entry.
void video_mode_changed(void* context)
{
    game& g = game_of(context);
    int index = g.config.video_mode.index;
    if (index < 0 || index >= int(g.video_modes.count))
        return;
    const video_mode_entry& mode = g.video_modes[size_t(index)];
    int width = mode.fullscreen ? mode.width : g.settings.width;
    int height = mode.fullscreen ? mode.height : g.settings.height;
    g.h->ops->window_set_mode(*g.h, width, height, mode.fullscreen);
}

// Unbinding everything first means a binding removed from the configuration doesn't linger.
void controls_changed(void* context)
{
    game& g = game_of(context);
    controls_unbind_all(g.controls);
    bind_configured_controls(g);
}

// The setup reaches the game only after a successful read.
bool read_named_setup(void* context, const char* name)
{
    game& g = game_of(context);
    if (!setup_command_read(g.config.setup, g.skins, name))
        return false;
    game_apply_setup(g);
    return true;
}

bool write_named_setup(void* context, const char* name)
{
    return setup_command_write(game_of(context).config.setup, name);
}

// The setups the content already holds ("@setups/NAME").
void note_saved_setups(game& g)
{
    size_t prefix = strlen(setups_folder);
    for (int32_t i = 0, n = file_index_count(); i < n; i++) {
        const file_index_entry* e = file_index_at(i);
        if (e && strncmp(e->name, setups_folder, prefix) == 0 && e->name[prefix] && !strchr(e->name + prefix, '/'))
            menu_pages_note_setup(g.menus, e->name + prefix);
    }
}

// The capture of a binding: every listed axis is opened and read at rest.
void begin_capture(game& g)
{
    input_state& in = g.h->input;
    int readings[capture_axis_limit];
    g.capture_axis_count = 0;
    for (int i = 0; i < in.axis_name_count && g.capture_axis_count < capture_axis_limit; i++) {
        axis_handle& a = g.capture_axes[g.capture_axis_count];
        if (!axis_open(*g.h, in.axis_names[i], a))
            continue;
        g.capture_axis_names[g.capture_axis_count] = in.axis_names[i];
        readings[g.capture_axis_count] = axis_read(a);
        g.capture_axis_count++;
    }
    capture_begin(g.capture, readings, g.capture_axis_count, host_time_now_us(*g.h));
}

// Closes every axis opened by begin_capture and tells the menu whether a binding was made.
void end_capture(game& g, bool bound)
{
    capture_end(g.capture);
    for (int i = 0; i < g.capture_axis_count; i++)
        axis_close(g.capture_axes[i]);
    g.capture_axis_count = 0;
    menu_capture_done(g.menus.m, bound);
}

// Only a binding item's setting is treated as a key_binding. Otherwise null is returned, and the
// capture result is thrown away.
key_binding* captured_binding(game& g)
{
    menu_item* item = menu_selected(g.menus.m);
    return item && item->kind == menu_item_kind::binding ? static_cast<key_binding*>(item->setting) : nullptr;
}

// A key press while a binding waits: esc gives up, any other key or button
// binds once the quarter second has passed.
void capture_event(game& g, const input_event& e)
{
    if (menu_input_of(g, e.code) == menu_input::toggle) {
        end_capture(g, false);
        return;
    }
    if (e.code < 256 || e.code == event_close)
        return; // typed characters are not keys
    capture_result r = capture_key(g.capture, e.code, e.time_us);
    key_binding* b = captured_binding(g);
    const char* name = key_name(*g.h, e.code);
    if (r.kind != capture_result_kind::key || !b || !name)
        return;
    key_binding_clear(*b);
    b->key_name = name;
    b->key_code = e.code;
    end_capture(g, true);
}

// Called every frame while capturing. r.axis indexes the packed capture arrays, so the name and
// the lo/hi range come from the same axis that moved.
void capture_frame(game& g)
{
    int readings[capture_axis_limit];
    for (int i = 0; i < g.capture_axis_count; i++)
        readings[i] = axis_read(g.capture_axes[i]);
    capture_result r = capture_axes(g.capture, readings, g.capture_axis_count, host_time_now_us(*g.h));
    key_binding* b = captured_binding(g);
    if (r.kind != capture_result_kind::axis || !b)
        return;
    key_binding_clear(*b);
    b->axis_name = g.capture_axis_names[r.axis];
    b->lo = r.lo;
    b->hi = r.hi;
    end_capture(g, true);
}

// For the other inputs the value is cast to menu_key by number, so the members the two enums share
// must keep the same order.
void press(game& g, menu_input what)
{
    menu& m = g.menus.m;
    switch (what) {
    case menu_input::click:
        if (on_standings(g))
            standings_click(g);
        else
            menu_view_click(m, g.window_width, g.window_height, g.cursor[0], g.cursor[1]);
        break;
    case menu_input::toggle:
    case menu_input::back:
        menu_press(m, menu_key::back);
        break;
    // Pause toggles only offline; online the press is swallowed.
    case menu_input::pause:
        if (!g.online)
            g.paused = !g.paused;
        break;
    case menu_input::count:
        break;
    default:
        menu_press(m, menu_key(int(what)));
        break;
    }
}

} // namespace

// Linear scan of the bound keys; the first match wins.
menu_input menu_input_of(const game& g, uint32_t code)
{
    for (int i = 0; i < g.menu_key_count; i++)
        if (g.menu_keys[i].code == code)
            return g.menu_keys[i].what;
    return menu_input::count;
}

// mg points into the game's tables (track names, demo names, series titles), which stay alive
// until game_menus_stop. Demo names are pushed until table_push fails, and demo_count counts only
// those that were pushed.
void game_menus_start(game& g)
{
    menu_game mg;
    mg.game = &g;
    mg.config = &g.config;
    mg.track_names = g.track_names.items;
    for (const demo_entry& d : g.demos)
        if (!table_push(g.demo_names, d.display))
            break;
    mg.demo_names = g.demo_names.items;
    mg.demo_count = int(g.demo_names.count);
    mg.start_race = start_race;
    mg.quick_race = quick_race;
    mg.play_demo = play_demo;
    mg.start_time_trial = start_time_trial;
    mg.quit = quit;
    mg.setup_changed = setup_changed;
    mg.graphics_changed = graphics_changed;
    mg.video_mode_changed = video_mode_changed;
    mg.controls_changed = controls_changed;
    mg.series_names = g.series_titles.items;
    mg.series_count = int(g.series_titles.count);
    mg.series_broken = g.series_broken.items;
    mg.series_broken_count = int(g.series_broken.count);
    mg.enter_next_event = enter_next_event;
    mg.practice_next_event = practice_next_event;
    mg.reset_points = reset_points;
    mg.series_footer = series_footer;
    mg.standings_extent = standings_extent;
    mg.read_setup = read_named_setup;
    mg.write_setup = write_named_setup;
    mg.connect = connect;
    mg.disconnect = disconnect;
    mg.request_restart = request_restart;
    // A failed build is only logged; the menu keys are still bound below.
    if (!menu_pages_build(g.menus, mg))
        log_printf("Can't build the menus\n");
    note_saved_setups(g);
    bind_menu_keys(g);
}

// The capture ends first, so its axes are closed before the pages go away.
void game_menus_stop(game& g)
{
    if (g.capture.on)
        end_capture(g, false);
    menu_pages_free(g.menus);
    table_free(g.demo_names);
    g.menu_open = false;
}

// menu_open is read back from the menu rather than set to true, so it stays false if opening
// failed.
void game_menu_show(game& g)
{
    menu_pages_open(g.menus);
    g.menu_open = menu_is_open(g.menus.m);
}

void game_menu_hide(game& g)
{
    if (g.capture.on)
        end_capture(g, false);
    close_menu(g);
}

// Order matters. A closed menu takes only a toggle press. A capture takes every event. Releases
// are claimed only for menu keys, codes below 256 are typed text, and unbound keys pass through
// unless a text is being edited.
bool game_menu_event(game& g, const input_event& e)
{
    menu& m = g.menus.m;
    menu_input what = menu_input_of(g, e.code);
    if (!g.menu_open) {
        if (e.pressed && what == menu_input::toggle) {
            game_menu_show(g);
            return true;
        }
        return false;
    }
    // The capture is started lazily, because the menu may have entered capturing through a click
    // or a callback rather than through press.
    if (m.capturing) {
        if (!g.capture.on)
            begin_capture(g);
        if (e.pressed)
            capture_event(g, e);
        return true;
    }
    // A release of a menu key is claimed too, so the game never sees half of a press the menu
    // took.
    if (!e.pressed)
        return what != menu_input::count;
    if (e.code < 256) {
        menu_type(m, int(e.code));
        return true;
    }
    if (what == menu_input::count)
        return m.edit.on; // an edited text keeps every key to itself
    press(g, what);
    if (m.capturing)
        begin_capture(g);
    g.menu_open = menu_is_open(m);
    return true;
}

// The menu is pointed at only when the mouse has moved. A still cursor therefore doesn't override
// a selection made with the keys, and the standings screen has nothing to point at.
void game_menu_frame(game& g)
{
    if (!g.menu_open)
        return;
    if (g.menus.m.capturing) {
        if (!g.capture.on)
            begin_capture(g);
        capture_frame(g);
    }
    if ((g.cursor[0] != g.menu_cursor[0] || g.cursor[1] != g.menu_cursor[1]) && !on_standings(g))
        menu_view_point(g.menus.m, g.window_width, g.window_height, g.cursor[0], g.cursor[1]);
    g.menu_cursor[0] = g.cursor[0];
    g.menu_cursor[1] = g.cursor[1];
}

// When game_series_standings fails, drawing falls through to the generic menu screen, even on the
// standings page.
void game_menu_draw(game& g)
{
    if (!g.gl || !g.menu_open)
        return;
    const char* message = messages().visible > 0 ? message_line(0) : "";
    if (on_standings(g)) {
        static series_standings standings; // some 70 kB, every frame the standings show
        const menu_pages& p = g.menus;
        if (game_series_standings(g, p.series, p.standings_page, standings)) {
            standings_view v;
            v.standings = &standings;
            v.title = g.series_titles[size_t(p.series)];
            v.top = p.standings_top;
            v.message = message;
            standings_screen_draw(v);
            return;
        }
    }
    static menu_screen screen; // some 7 kB of text, every frame the menu shows
    char hint[menu_screen_text_size];
    menu_pages_hint(g.menus, hint, sizeof hint);
    menu_view_fill(g.menus.m, hint, message, screen);
    menu_screen_draw(screen);
}

// playback_mode index 1 means racing against the demo; any other index only plays it. The failure
// message prefers the player's damage text when it is non-empty.
bool game_menu_play_demo(game& g, int demo)
{
    if (demo < 0 || demo >= int(g.demos.count))
        return false;
    playback_mode mode = g.config.playback_mode.index == 1 ? playback_mode::race_against : playback_mode::playback_only;
    if (game_play_demo(g, g.demos[size_t(demo)].name, mode))
        return true;
    message_show("Can't play the demo '%s': %s", g.demos[size_t(demo)].display,
                 g.player.damage[0] ? g.player.damage : "its track or riders could not be loaded");
    return false;
}

// An empty track choice refuses without trying.
bool game_menu_time_trial(game& g)
{
    const char* track = choice_name(g.config.track);
    if (!track[0] || !game_start_time_trial(g, track))
        return false;
    log_printf("Time trial on '%s'\n", track);
    return true;
}

// The steering flags always follow the setup. Only the first local slot with a bike is tried: the
// function returns after it whether or not the mechanic allowed the change, judged on that bike's
// speed and the run clock.
void game_apply_setup(game& g)
{
    const setup_settings& s = g.config.setup;
    g.controls.sticky_dab = s.sticky_dab.index == 1;
    g.controls.reverse_steering = s.reverse_steering.index == 1;
    if (g.net && net_connected(*g.net))
        g.net->setup_changed = true; // the server and the others learn the new bike and skins
    if (!g.has_track)
        return;
    for (rider_slot& slot : g.slots) {
        if (!slot.bike || slot.mode != slot_mode::local)
            continue;
        if (mechanic_may_apply(g.setup_mechanic, bike_speed(*slot.bike), g.clock.run_clock))
            bike_apply_setup(*slot.bike, setup_bike_values(s));
        return;
    }
}

// The settings are taken first, then pushed to the renderer.
void game_apply_graphics(game& g)
{
    take_graphics_settings(g);
    push_graphics_settings(g);
}
