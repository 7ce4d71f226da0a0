/*
 * Builds the game's menu pages on the menu engine and supplies the callbacks they run.
 * menu_pages_build copies the game's hooks and config, makes every page index once, and then fills
 * the pages in turn, stopping at the first whose items do not all fit. Each callback recovers the
 * menu_pages from the engine's context pointer and forwards to a game hook, doing nothing when
 * that hook is null. The series actions also need a non-negative series. Chooser pages refill
 * their items each time they open, and the standings page handles its own keys for scrolling.
 */
#include "menu/pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "menu/pages_internal.h"
#include "platform/intern.h"
#include "render/standings_draw.h"

namespace {

// The engine's context is the menu_pages itself, set in menu_pages_build, and every callback here
// depends on that.
menu_pages& pages_of(void* context) { return *static_cast<menu_pages*>(context); }

// Like every hook forward below, a null hook makes the action do nothing, so the game may leave
// any hook unset.
void start_race(void* context, int)
{
    menu_pages& p = pages_of(context);
    if (p.game.start_race)
        p.game.start_race(p.game.game);
}

void quick_race(void* context, int)
{
    menu_pages& p = pages_of(context);
    if (p.game.quick_race)
        p.game.quick_race(p.game.game);
}

// The gate values that "Fill gates" offers, as the gates name them.
constexpr const char* fill_values[] = {"Empty", "Robots", "Robots (2 stroke)", "Robots (4 stroke)"};
// Parallel to fill_values: choosing entry i sets the gates to fill_gate_values[i]. Value 1 is
// gate_human and is not among those offered.
constexpr int fill_gate_values[] = {0, 2, 3, 4};
constexpr int gate_human = 1;

// Every gate but the player's (the first Human gate) takes the fill's value;
// further Human gates go with the rest, since only one player rides offline.
void fill_gates(void* context, int)
{
    menu_pages& p = pages_of(context);
    config_settings& c = *p.game.config;
    // The fill's index is clamped into the table, so an index past the end takes the last value.
    // For example, index 2 writes 3 into every gate except the player's.
    int value = fill_gate_values[std::clamp(p.fill_gates.index, 0, int(std::size(fill_gate_values)) - 1)];
    bool player = false;
    for (choice_setting& slot : c.slots) {
        // Only the first gate holding the Human value is skipped; any later Human gate is
        // overwritten like the rest.
        if (slot.index == gate_human && !player) {
            player = true;
            continue;
        }
        slot.index = value;
    }
}

// Under the gates: why a second Human gate will ride empty.
void new_race_footer(void* context, int, char* out, int size)
{
    const config_settings& c = *pages_of(context).game.config;
    // Gates are scanned in order: the first Human gate is remembered, and the second one found
    // writes the note and ends the scan. For example, Human in gates 2 and 5 gives "Gate 5 stays
    // empty ... in gate 2". With fewer than two Human gates, out stays empty.
    int first = -1;
    out[0] = 0;
    for (int g = 0; g < start_gate_slots; g++) {
        if (c.slots[g].index != gate_human)
            continue;
        if (first < 0) {
            first = g;
            continue;
        }
        snprintf(out, size_t(size), "Gate %d stays empty: one player rides offline, in gate %d", g + 1, first + 1);
        return;
    }
}

void start_time_trial(void* context, int)
{
    menu_pages& p = pages_of(context);
    if (p.game.start_time_trial)
        p.game.start_time_trial(p.game.game);
}

void play_demo(void* context, int demo)
{
    menu_pages& p = pages_of(context);
    if (p.game.play_demo)
        p.game.play_demo(p.game.game, demo);
}

void quit(void* context, int)
{
    menu_pages& p = pages_of(context);
    if (p.game.quit)
        p.game.quit(p.game.game);
}

// The series page belongs to the series chosen from the list, and shows its title.
void choose_series(void* context, int series)
{
    menu_pages& p = pages_of(context);
    // The series index is stored even when it is out of range. The event page's title changes only
    // for a valid index, so otherwise it keeps its previous title.
    p.series = series;
    if (series >= 0 && series < p.game.series_count)
        menu_page_at(p.m, int(menu_page_id::series_event)).title = p.game.series_names[series];
}

// Pops the event page off the stack, returning to the page beneath it.
void series_list(void* context, int) { menu_back(pages_of(context).m); }

void enter_next_event(void* context, int)
{
    menu_pages& p = pages_of(context);
    // A negative series means none is chosen, and the hook is skipped; the practice and reset
    // actions below follow the same rule.
    if (p.game.enter_next_event && p.series >= 0)
        p.game.enter_next_event(p.game.game, p.series);
}

void practice_next_event(void* context, int)
{
    menu_pages& p = pages_of(context);
    if (p.game.practice_next_event && p.series >= 0)
        p.game.practice_next_event(p.game.game, p.series);
}

void reset_points(void* context, int)
{
    menu_pages& p = pages_of(context);
    if (p.game.reset_points && p.series >= 0)
        p.game.reset_points(p.game.game, p.series);
}

// The standings open on the page of the latest round, at the leader.
void open_standings(void* context, int)
{
    menu_pages& p = pages_of(context);
    // Without a hook or a series, latest stays 0 and the standings open on the first page of
    // rounds. Rows and pages are requested here, but only latest is used.
    int rows = 0, pages = 1, latest = 0;
    if (p.game.standings_extent && p.series >= 0)
        p.game.standings_extent(p.game.game, p.series, rows, pages, latest);
    p.standings_page = latest;
    p.standings_top = 0;
}

// Left and right turn the pages of rounds; up, down, the page keys, home
// and end scroll the rows. Enter has nothing to do there.
bool standings_keys(void* context, int, menu_key k)
{
    menu_pages& p = pages_of(context);
    // The extent is read on every key, so the clamps below always work from the current rows and
    // pages.
    int rows = 0, pages = 1, latest = 0;
    if (p.game.standings_extent && p.series >= 0)
        p.game.standings_extent(p.game.game, p.series, rows, pages, latest);
    int& top = p.standings_top;
    int& page = p.standings_page;
    // The page keys move top by this amount.
    constexpr int screen = standings_screen_rows - 1; // a row stays in view
    switch (k) {
    case menu_key::up:
        top--;
        break;
    case menu_key::down:
        top++;
        break;
    case menu_key::page_up:
        top -= screen;
        break;
    case menu_key::page_down:
        top += screen;
        break;
    case menu_key::home:
        top = 0;
        break;
    // End pushes top past the last start; the clamp below pulls it back to rows minus the screen
    // rows, which is the last full screen.
    case menu_key::end:
        top = rows;
        break;
    case menu_key::left:
        page--;
        break;
    case menu_key::right:
        page++;
        break;
    // Enter is taken but does nothing, so the engine does not act on it while this page is shown.
    case menu_key::enter:
        break;
    // Every other key is left to the engine, including esc, which goes back.
    default:
        return false;
    }
    // Keeps top within the rows that fill a screen and page within the pages of rounds. For
    // example, if the screen held 12 rows, 30 rows would allow top from 0 to 18, and fewer rows
    // than the screen pin top at 0.
    top = std::clamp(top, 0, std::max(0, rows - standings_screen_rows));
    page = std::clamp(page, 0, std::max(0, pages - 1));
    return true;
}

void series_event_footer(void* context, int, char* out, int size)
{
    menu_pages& p = pages_of(context);
    out[0] = 0;
    if (p.game.series_footer && p.series >= 0)
        p.game.series_footer(p.game.game, p.series, out, size);
}

void controls_changed(void* context, int)
{
    menu_pages& p = pages_of(context);
    if (p.game.controls_changed)
        p.game.controls_changed(p.game.game);
}

void graphics_changed(void* context, int)
{
    menu_pages& p = pages_of(context);
    if (p.game.graphics_changed)
        p.game.graphics_changed(p.game.game);
}

void video_mode_changed(void* context, int)
{
    menu_pages& p = pages_of(context);
    if (p.game.video_mode_changed)
        p.game.video_mode_changed(p.game.game);
}

// The preset is the action item's arg, 0 to 3 on the graphics page. After applying it, the same
// change hook runs as for a single graphics setting.
void apply_preset(void* context, int preset)
{
    apply_graphics_preset(*pages_of(context).game.config, preset);
    graphics_changed(context, 0);
}

void current_preset_label(void* context, int, char* out, int size)
{
    int preset = current_graphics_preset(*pages_of(context).game.config);
    // Any negative result shows as Custom; every other result indexes graphics_preset_names.
    snprintf(out, size_t(size), "Current Settings: %s", preset < 0 ? "Custom" : graphics_preset_names[preset]);
}

// The demo list, afresh each time the page opens.
void list_demos(void* context, int page)
{
    menu_pages& p = pages_of(context);
    menu_page& list = menu_page_at(p.m, page);
    // Clearing first means reopening does not append duplicates. Once the page is full, listing
    // stops and the remaining demos are left out. Each entry's arg is the demo's index, which
    // play_demo receives.
    menu_clear_items(list);
    for (int i = 0; i < p.game.demo_count; i++)
        if (!menu_add(list, menu_action_item(p.game.demo_names[i], play_demo, i)))
            break;
}

void demos_footer(void* context, int, char* out, int size)
{
    const menu_pages& p = pages_of(context);
    if (p.game.demo_count == 0)
        snprintf(out, size_t(size), "No demos found. Record one with Record Demo set to Yes.");
    else
        snprintf(out, size_t(size), "%d demos", p.game.demo_count);
}

// A choice whose values are long or many: enter lists them in the chooser.
menu_item chosen_from_list(choice_setting& s, menu_action changed = nullptr, int arg = 0)
{
    menu_item item = menu_choice(s, changed, arg);
    // Pointing page at the shared values chooser makes enter open that list instead of cycling the
    // value.
    item.page = int(menu_page_id::values);
    return item;
}

bool build_main(menu_pages& p)
{
    menu_page& page = menu_page_at(p.m, int(menu_page_id::main));
    page.title = "Kessrun";
    // Each add runs only while every earlier one has succeeded, and the first failure makes the
    // builder return false.
    bool ok = menu_add(page, menu_action_item("Quick Race", quick_race));
    ok = ok && menu_add(page, menu_link("New Race", int(menu_page_id::new_race)));
    ok = ok && menu_add(page, menu_link("Playback Race", int(menu_page_id::playback)));
    ok = ok && menu_add(page, menu_link("Points Series", int(menu_page_id::series)));
    ok = ok && menu_add(page, menu_link("Time Trial", int(menu_page_id::time_trial)));
    ok = ok && menu_add(page, menu_link("Multiplayer", int(menu_page_id::multiplayer)));
    ok = ok && menu_add(page, menu_link("Bike Setup", int(menu_page_id::bike_setup)));
    ok = ok && menu_add(page, menu_link("Graphics/Sound Setup", int(menu_page_id::graphics)));
    ok = ok && menu_add(page, menu_link("Customize Controls", int(menu_page_id::controls)));
    ok = ok && menu_add(page, menu_action_item("Quit", quit));
    return ok;
}

bool build_new_race(menu_pages& p)
{
    config_settings& c = *p.game.config;
    menu_page& page = menu_page_at(p.m, int(menu_page_id::new_race));
    page.title = "New Race";
    page.footer = new_race_footer;
    menu_item track = chosen_from_list(c.track);
    // names changes only what the item displays; the setting still stores its own index.
    track.names = p.game.track_names;
    bool ok = menu_add(page, menu_action_item("Start", start_race));
    ok = ok && menu_add(page, track);
    ok = ok && menu_add(page, menu_choice(c.record));
    ok = ok && menu_add(page, menu_choice(c.skill));
    ok = ok && menu_add(page, menu_number(c.minutes));
    ok = ok && menu_add(page, menu_number(c.laps));
    ok = ok && menu_add(page, menu_line("Starting Gates"));
    // This choice lives in menu_pages rather than in the config and is rebuilt from fill_values on
    // each build. Its changed callback, fill_gates, rewrites the gates as soon as a value is
    // chosen.
    p.fill_gates = {"Fill gates", fill_values, int(std::size(fill_values)), 0};
    ok = ok && menu_add(page, menu_choice(p.fill_gates, fill_gates));
    for (choice_setting& slot : c.slots)
        ok = ok && menu_add(page, menu_choice(slot));
    return ok;
}

bool build_playback(menu_pages& p)
{
    config_settings& c = *p.game.config;
    menu_page& page = menu_page_at(p.m, int(menu_page_id::playback));
    page.title = "Playback Race";
    bool ok = menu_add(page, menu_choice(c.playback_mode));
    ok = ok && menu_add(page, menu_link("Choose Demo", int(menu_page_id::demos)));
    // The chooser's result does not feed ok: its items come from list_demos each time it opens, so
    // nothing is added here.
    build_chooser(p, menu_page_id::demos, "Choose Demo", list_demos, demos_footer);
    return ok;
}

// The series list, afresh each time the page opens.
void list_series(void* context, int page)
{
    menu_pages& p = pages_of(context);
    menu_page& list = menu_page_at(p.m, page);
    menu_clear_items(list);
    for (int i = 0; i < p.game.series_count; i++)
        if (!menu_add(list, menu_link(p.game.series_names[i], int(menu_page_id::series_event), choose_series, i)))
            return;
    // Series that failed to load follow the good ones as plain lines, which the cursor passes
    // over. A full page stops the listing at that point.
    for (int i = 0; i < p.game.series_broken_count; i++) {
        menu_item broken;
        broken.label = p.game.series_broken[i];
        if (!menu_add(list, broken))
            return;
    }
}

void series_list_footer(void* context, int, char* out, int size)
{
    const menu_game& game = pages_of(context).game;
    if (game.series_count == 0 && game.series_broken_count == 0)
        snprintf(out, size_t(size), "No points series found.");
    else
        out[0] = 0;
}

bool build_series(menu_pages& p)
{
    build_chooser(p, menu_page_id::series, "Points Series", list_series, series_list_footer);
    menu_page& page = menu_page_at(p.m, int(menu_page_id::series_event));
    page.title = "Points Series";
    page.footer = series_event_footer;
    bool ok = menu_add(page, menu_action_item("Back to Points Series List", series_list));
    ok = ok && menu_add(page, menu_action_item("Enter Next Event", enter_next_event));
    ok = ok && menu_add(page, menu_action_item("Practice Next Event", practice_next_event));
    // Following this link runs open_standings first, which sets the round page and the scroll
    // before the page opens.
    ok = ok && menu_add(page, menu_link("Standings", int(menu_page_id::standings), open_standings));
    ok = ok && menu_add(page, menu_action_item("Reset Points", reset_points));
    menu_page& standings = menu_page_at(p.m, int(menu_page_id::standings));
    standings.title = "Standings";
    // The standings page has no items; its keys go to standings_keys, except esc.
    standings.keys = standings_keys;
    return ok;
}

bool build_time_trial(menu_pages& p)
{
    config_settings& c = *p.game.config;
    menu_page& page = menu_page_at(p.m, int(menu_page_id::time_trial));
    page.title = "Time Trial";
    menu_item track = chosen_from_list(c.track);
    track.names = p.game.track_names;
    bool ok = menu_add(page, menu_action_item("Start", start_time_trial));
    ok = ok && menu_add(page, track);
    ok = ok && menu_add(page, menu_number(c.ghost_fade_distance));
    ok = ok && menu_add(page, menu_choice(c.time_trial_abort));
    return ok;
}

void connect(void* context, int)
{
    menu_pages& p = pages_of(context);
    // The password is a text setting held in menu_pages. It is edited on this page and handed to
    // connect exactly as typed.
    if (p.game.connect)
        p.game.connect(p.game.game, p.password.text);
}

void disconnect(void* context, int)
{
    menu_pages& p = pages_of(context);
    if (p.game.disconnect)
        p.game.disconnect(p.game.game);
}

void request_restart(void* context, int)
{
    menu_pages& p = pages_of(context);
    if (p.game.request_restart)
        p.game.request_restart(p.game.game);
}

bool build_multiplayer(menu_pages& p)
{
    config_settings& c = *p.game.config;
    menu_page& page = menu_page_at(p.m, int(menu_page_id::multiplayer));
    page.title = "Multiplayer";
    bool ok = menu_add(page, menu_text(c.server_name));
    ok = ok && menu_add(page, menu_text(c.setup.name));
    ok = ok && menu_add(page, menu_text(p.password));
    ok = ok && menu_add(page, menu_action_item("Connect", connect));
    ok = ok && menu_add(page, menu_action_item("Disconnect", disconnect));
    ok = ok && menu_add(page, menu_action_item("Request Restart", request_restart));
    return ok;
}

bool build_graphics(menu_pages& p)
{
    config_settings& c = *p.game.config;
    menu_page& page = menu_page_at(p.m, int(menu_page_id::graphics));
    page.title = "Graphics/Sound Setup";
    menu_item current = menu_line("");
    // The empty label is replaced each time the line is shown, so the line follows the current
    // preset after any change.
    current.label_of = current_preset_label;
    bool ok = menu_add(page, current);
    ok = ok && menu_add(page, menu_action_item("Use Compatibility Settings", apply_preset, 0));
    ok = ok && menu_add(page, menu_action_item("Use High FPS Settings", apply_preset, 1));
    ok = ok && menu_add(page, menu_action_item("Use Normal Settings", apply_preset, 2));
    ok = ok && menu_add(page, menu_action_item("Use High Detail Settings", apply_preset, 3));
    ok = ok && menu_add(page, menu_link("Advanced Graphics Setup", int(menu_page_id::advanced_graphics)));
    ok = ok && menu_add(page, chosen_from_list(c.video_mode, video_mode_changed));
    ok = ok && menu_add(page, menu_choice(c.sound));
    ok = ok && menu_add(page, menu_number(c.volume));
    ok = ok && menu_add(page, menu_number(c.comp_volume));

    menu_page& advanced = menu_page_at(p.m, int(menu_page_id::advanced_graphics));
    advanced.title = "Advanced Graphics Setup";
    ok = ok && menu_add(advanced, menu_line("Ground"));
    // Every advanced setting reports through graphics_changed; the loops only group the settings
    // by kind under the three headings.
    for (number_setting* n : {&c.ground_detail, &c.ground_texture_detail})
        ok = ok && menu_add(advanced, menu_number(*n, graphics_changed));
    for (choice_setting* s : {&c.ground_mesh_dim, &c.ground_texture_levels, &c.ground_texture_dim,
                              &c.ground_texture_dim_new})
        ok = ok && menu_add(advanced, menu_choice(*s, graphics_changed));
    ok = ok && menu_add(advanced, menu_number(c.ground_texture_update_rate, graphics_changed));
    for (choice_setting* s : {&c.ground_mipmaps, &c.texture_compress, &c.render_texture, &c.use_shader})
        ok = ok && menu_add(advanced, menu_choice(*s, graphics_changed));
    for (number_setting* n : {&c.roost_density, &c.treadmark_limit, &c.reshade_delay, &c.terrain_resync_rate})
        ok = ok && menu_add(advanced, menu_number(*n, graphics_changed));
    ok = ok && menu_add(advanced, menu_line("Models and Effects"));
    for (choice_setting* s : {&c.lens_flare, &c.reflections})
        ok = ok && menu_add(advanced, menu_choice(*s, graphics_changed));
    for (number_setting* n : {&c.model_detail, &c.model_texture_detail})
        ok = ok && menu_add(advanced, menu_number(*n, graphics_changed));
    ok = ok && menu_add(advanced, menu_line("Cameras"));
    for (choice_setting* s : {&c.hide_rider, &c.rigid_camera})
        ok = ok && menu_add(advanced, menu_choice(*s, graphics_changed));
    for (number_setting* n : {&c.fov, &c.first_person_height, &c.first_person_angle, &c.first_person_gimbal,
                              &c.third_person_height, &c.third_person_distance})
        ok = ok && menu_add(advanced, menu_number(*n, graphics_changed));
    return ok;
}

bool build_controls(menu_pages& p)
{
    config_settings& c = *p.game.config;
    menu_page& page = menu_page_at(p.m, int(menu_page_id::controls));
    page.title = "Customize Controls";
    bool ok = true;
    // One binding item per key binding in the config, in the config's order; each change runs
    // controls_changed.
    for (key_binding& b : c.keys)
        ok = ok && menu_add(page, menu_binding(b, controls_changed));
    return ok;
}

} // namespace

// Only marks the page as a chooser and sets its callbacks. Its items come from the opened callback
// each time the page is entered.
menu_page& build_chooser(menu_pages& p, menu_page_id id, const char* title, menu_action opened, menu_label footer)
{
    menu_page& page = menu_page_at(p.m, int(id));
    page.title = title;
    page.chooser = true;
    page.opened = opened;
    page.footer = footer;
    return page;
}

bool menu_pages_build(menu_pages& p, const menu_game& game)
{
    p.game = game;
    p.m.context = &p;
    p.m.closed = nullptr;
    // Read once from the setup's value and truncated to an int.
    p.stability = int(game.config->setup.stability.value);
    // Every page index is made up front, so later calls to menu_page_at, such as the one that sets
    // the series title, find their pages already in place.
    for (int i = 0; i < int(menu_page_id::count); i++)
        (void)menu_page_at(p.m, i);
    menu_page& values = menu_page_at(p.m, int(menu_page_id::values));
    // A single values chooser serves every choice that opens a list; lists_choice makes the view
    // title it by the choice that opened it.
    values.chooser = values.lists_choice = true;
    values.title = "Choose";
    // The chain stops at the first builder that fails, and every later page stays unbuilt.
    return build_main(p) && build_new_race(p) && build_playback(p) && build_series(p) && build_time_trial(p) &&
           build_multiplayer(p) && build_bike_setup(p) && build_graphics(p) && build_controls(p);
}

void menu_pages_free(menu_pages& p) { menu_free(p.m); }

void menu_pages_open(menu_pages& p) { menu_open(p.m, int(menu_page_id::main)); }

void menu_pages_note_setup(menu_pages& p, const char* name)
{
    // Interning keeps the stored pointers valid after the caller's string is gone, and a failed
    // intern is ignored. Duplicates are matched by content, and names past saved_setup_limit are
    // dropped.
    const char* kept = intern_string(name);
    if (!kept)
        return;
    for (int i = 0; i < p.saved_setup_count; i++)
        if (strcmp(p.saved_setups[i], kept) == 0)
            return;
    if (p.saved_setup_count < saved_setup_limit)
        p.saved_setups[p.saved_setup_count++] = kept;
}

void menu_pages_hint(const menu_pages& p, char* out, int size)
{
    const menu& m = p.m;
    const menu_item* item = menu_selected(m);
    // The hint follows the state in order of priority: a capture first, then an edit, then the
    // kind of the selected item.
    if (m.capturing && item) {
        char label[menu_label_size];
        menu_item_label(m, *item, label, sizeof label);
        snprintf(out, size_t(size), "Press a key or move an axis for %s  (Esc cancels)", label);
    } else if (m.edit.on) {
        snprintf(out, size_t(size), "Type, then Enter to keep or Esc to cancel");
    } else if (item && item->kind == menu_item_kind::binding) {
        snprintf(out, size_t(size), "Enter binds   Delete clears   Esc goes back");
    } else if (item && (item->kind == menu_item_kind::choice || item->kind == menu_item_kind::number)) {
        snprintf(out, size_t(size), "Left/Right change   Esc goes back");
    } else {
        snprintf(out, size_t(size), "Enter chooses   Esc goes back");
    }
}
