// The game's pages over a configuration: which settings each page changes,
// and what their actions hand to the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "menu/pages.h"
#include "render/standings_draw.h"

namespace {

using K = menu_key;

// Each test gets fresh settings with startup defaults applied, a page set built and opened over
// them, and an empty call log. Every game action the pages trigger is appended to `calls` in
// order, so a test can check both which actions ran and their sequence.
struct pages_fixture : ::testing::Test {
    std::unique_ptr<config_settings> c = std::make_unique<config_settings>();
    std::unique_ptr<menu_pages> p = std::make_unique<menu_pages>();
    std::vector<std::string> calls;
    // These arrays are members, so the pointers that the settings and the menu_game keep into them
    // stay valid until the fixture is destroyed.
    const char* tracks[3] = {"tracks/a", "tracks/b", "tracks/c"};
    const char* track_names[3] = {"Alpha Park", "Beta Hills", "Copper Ridge"};
    const char* demos[2] = {"first", "second"};

    void SetUp() override
    {
        config_startup_defaults(*c);
        // The track setting is pointed at the three fixture paths after the defaults are applied,
        // so track indices in these tests run 0..2.
        c->track.values = tracks;
        c->track.count = 3;
        menu_game g;
        // Every callback below is a captureless lambda that gets this fixture back as its void*
        // argument and logs through the static note().
        g.game = this;
        g.config = c.get();
        g.track_names = track_names;
        g.demo_names = demos;
        g.demo_count = 2;
        // Each entry in the log is a fixed string, with an argument appended where the callback
        // has one. For example, play_demo(game, 1) logs "play 1" and setup_changed with the value
        // 3 logs "setup 3".
        g.start_race = [](void* game) { note(game, "start race"); };
        g.quick_race = [](void* game) { note(game, "quick race"); };
        g.play_demo = [](void* game, int demo) { note(game, "play " + std::to_string(demo)); };
        g.start_time_trial = [](void* game) { note(game, "time trial"); };
        g.quit = [](void* game) { note(game, "quit"); };
        g.setup_changed = [](void* game, setup_change what) { note(game, "setup " + std::to_string(int(what))); };
        g.graphics_changed = [](void* game) { note(game, "graphics"); };
        g.video_mode_changed = [](void* game) { note(game, "video mode"); };
        g.controls_changed = [](void* game) { note(game, "controls"); };
        g.read_setup = [](void* game, const char* name) {
            note(game, std::string("read ") + name);
            return true;
        };
        g.write_setup = [](void* game, const char* name) {
            note(game, std::string("write ") + name);
            return true;
        };
        // A failed build stops SetUp here, so no test runs against half-built pages.
        ASSERT_TRUE(menu_pages_build(*p, g));
        menu_pages_open(*p);
    }
    void TearDown() override { menu_pages_free(*p); }
    // This is static so the lambdas can call it without capturing anything. It relies on `game`
    // being the fixture that SetUp stored in g.game.
    static void note(void* game, const std::string& what) { static_cast<pages_fixture*>(game)->calls.push_back(what); }

    menu_page& page(menu_page_id id) { return menu_page_at(p->m, int(id)); }
    // The settings a page's items change.
    std::set<const void*> settings_of(menu_page_id id)
    {
        // The result is a set of addresses, so item order and repeated items on a page do not
        // affect the comparison. Items whose setting is null, such as actions and links to other
        // pages, are left out.
        std::set<const void*> out;
        for (const menu_item& item : page(id).items)
            if (item.setting)
                out.insert(item.setting);
        return out;
    }
    std::vector<std::string> labels_of(menu_page_id id)
    {
        std::vector<std::string> out;
        for (const menu_item& item : page(id).items) {
            char label[menu_label_size];
            // The label comes out as the menu shows it, so it can include a current value, for
            // example "Current Settings: High Detail".
            menu_item_label(p->m, item, label, sizeof label);
            out.push_back(label);
        }
        return out;
    }
    // Down to the item labelled so on the current page, then the keys.
    void choose(const std::string& label, std::initializer_list<K> keys = {K::enter})
    {
        // This is a reference to the page that is current on entry, and its cursor is read again
        // after each down press. The key presses may change the current page, but the function
        // returns straight after them.
        menu_page& pg = menu_current_page(p->m);
        // The loop presses down until the item under the cursor has the wanted label. The bound of
        // 200 presses ends the test with a failure instead of looping forever when no item carries
        // that label.
        for (int guard = 0; guard < 200; guard++) {
            char text[menu_label_size];
            menu_item_label(p->m, pg.items[size_t(pg.cursor)], text, sizeof text);
            // This compares a std::string with a char array, so it matches on content.
            if (text == label) {
                for (K k : keys)
                    menu_press(p->m, k);
                return;
            }
            menu_press(p->m, K::down);
        }
        FAIL() << "no item " << label;
    }
};

TEST_F(pages_fixture, the_main_menu_reaches_every_mode)
{
    EXPECT_EQ(labels_of(menu_page_id::main),
              (std::vector<std::string>{"Quick Race", "New Race", "Playback Race", "Points Series", "Time Trial",
                                        "Multiplayer", "Bike Setup",
                                        "Graphics/Sound Setup", "Customize Controls", "Quit"}));
    // Quit only records the call, and the menu keeps working afterwards.
    choose("Quit");
    EXPECT_EQ(calls, (std::vector<std::string>{"quit"}));
    // Home moves the cursor back to the first item before enter is pressed.
    menu_press(p->m, K::home);
    menu_press(p->m, K::enter); // Quick Race is the first item
    EXPECT_EQ(calls, (std::vector<std::string>{"quit", "quick race"}));
}

TEST_F(pages_fixture, fill_gates_sets_every_gate_but_the_players_and_a_second_human_gate_is_explained)
{
    auto footer = [&] {
        char out[160];
        // The footer is read straight from the new_race page, whichever page is current, with the
        // pages object and 0 as its arguments.
        menu_page_at(p->m, int(menu_page_id::new_race)).footer(&*p, 0, out, sizeof out);
        return std::string(out);
    };
    // All gates are set to index 0 first, so only the two gates set below differ from Empty.
    for (choice_setting& s : c->slots)
        s.index = 0;
    c->slots[4].index = 1; // the player in gate 5
    c->slots[9].index = 1; // and a second Human gate
    EXPECT_EQ(footer(), "Gate 10 stays empty: one player rides offline, in gate 5");
    choose("New Race");
    // One right press on "Fill gates" sets every gate to 2, except the gate still holding the
    // player. Gate 10, the second Human gate, becomes 2 as well, so the footer's explanation goes
    // away.
    choose("Fill gates", {K::right}); // Empty -> Robots
    for (int g = 0; g < start_gate_slots; g++)
        EXPECT_EQ(c->slots[g].index, g == 4 ? 1 : 2) << g;
    EXPECT_EQ(footer(), "");
    // A second right press moves the fill value to index 3, and it reaches all forty gates, the
    // first and the last included.
    choose("Fill gates", {K::right}); // Robots (2 stroke)
    EXPECT_EQ(c->slots[0].index, 3);
    EXPECT_EQ(c->slots[39].index, 3);
    // Two left presses bring the fill value back to 0. The player's gate 5 keeps index 1 through
    // every fill.
    choose("Fill gates", {K::left, K::left}); // Empty
    EXPECT_EQ(c->slots[39].index, 0);
    EXPECT_EQ(c->slots[4].index, 1);
}

TEST_F(pages_fixture, new_race_holds_start_the_race_settings_and_forty_gates)
{
    // `p->fill_gates` belongs to the pages object, not to the config, yet it counts as one of this
    // page's settings.
    std::set<const void*> want = {&c->track, &c->record, &c->skill, &c->minutes, &c->laps, &p->fill_gates};
    for (choice_setting& s : c->slots)
        want.insert(&s);
    EXPECT_EQ(settings_of(menu_page_id::new_race), want);
    std::vector<std::string> labels = labels_of(menu_page_id::new_race);
    EXPECT_EQ(labels.front(), "Start");
    EXPECT_EQ(labels.back(), "Gate 40");

    choose("New Race");
    ASSERT_EQ(menu_current(p->m), int(menu_page_id::new_race));
    // Enter on "Track" opens the shared values page. Its items show the display names rather than
    // the paths, so item 2 reads "Copper Ridge".
    choose("Track"); // the chooser lists the tracks by their names
    ASSERT_EQ(menu_current(p->m), int(menu_page_id::values));
    EXPECT_STREQ(menu_current_page(p->m).items[2].label, "Copper Ridge");
    // End moves to the last track and enter picks it, which stores index 2 and returns to
    // new_race.
    menu_press(p->m, K::end);
    menu_press(p->m, K::enter);
    EXPECT_EQ(c->track.index, 2);
    EXPECT_EQ(menu_current(p->m), int(menu_page_id::new_race));
    choose("Gate 1", {K::right, K::right}); // Empty -> Human -> Robot
    EXPECT_EQ(c->slots[0].index, 2);
    choose("Laps", {K::right});
    EXPECT_EQ(c->laps.value, 6);
    menu_press(p->m, K::home);
    menu_press(p->m, K::enter);
    // This is the only logged call, which shows that changing the track, a gate and the laps
    // called back nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"start race"}));
}

TEST_F(pages_fixture, playback_and_time_trial)
{
    EXPECT_EQ(settings_of(menu_page_id::playback), (std::set<const void*>{&c->playback_mode}));
    EXPECT_EQ(settings_of(menu_page_id::time_trial),
              (std::set<const void*>{&c->track, &c->ghost_fade_distance, &c->time_trial_abort}));
    choose("Playback Race");
    choose("Playback Mode", {K::right});
    EXPECT_EQ(c->playback_mode.index, 1);
    // The demo list has one item for each of the two demo names. Down then enter picks the second
    // one, which is logged as "play 1", so demos are numbered from 0.
    choose("Choose Demo");
    ASSERT_EQ(menu_current_page(p->m).items.count, 2u);
    menu_press(p->m, K::down);
    menu_press(p->m, K::enter);
    // Two back presses leave the demo list and the playback page and return to the main menu.
    menu_press(p->m, K::back);
    menu_press(p->m, K::back);
    choose("Time Trial");
    choose("Start");
    EXPECT_EQ(calls, (std::vector<std::string>{"play 1", "time trial"}));
}

TEST_F(pages_fixture, points_series_lists_the_series_and_runs_the_chosen_ones_items)
{
    char footer[160];
    choose("Points Series");
    ASSERT_EQ(menu_current(p->m), int(menu_page_id::series));
    // With no series names, the series page has no items, and its footer carries the explanation
    // instead.
    EXPECT_EQ(menu_current_page(p->m).items.count, 0u);
    menu_current_page(p->m).footer(&*p, 0, footer, sizeof footer);
    EXPECT_STREQ(footer, "No points series found.");
    menu_press(p->m, K::back);

    const char* series[2] = {"Spring Cup", "Desert Trophy"};
    // The series are set on `p->game`, the menu_game the pages hold, after the build. Reopening
    // "Points Series" then lists them.
    p->game.series_names = series;
    p->game.series_count = 2;
    p->game.enter_next_event = [](void* game, int s) { note(game, "enter " + std::to_string(s)); };
    p->game.practice_next_event = [](void* game, int s) { note(game, "practice " + std::to_string(s)); };
    p->game.reset_points = [](void* game, int s) { note(game, "reset " + std::to_string(s)); };
    choose("Points Series");
    choose("Desert Trophy");
    ASSERT_EQ(menu_current(p->m), int(menu_page_id::series_event));
    EXPECT_STREQ(menu_current_page(p->m).title, "Desert Trophy");
    EXPECT_EQ(labels_of(menu_page_id::series_event),
              (std::vector<std::string>{"Back to Points Series List", "Enter Next Event", "Practice Next Event",
                                        "Standings", "Reset Points"}));
    choose("Reset Points");
    choose("Practice Next Event");
    choose("Enter Next Event");
    choose("Back to Points Series List");
    EXPECT_EQ(menu_current(p->m), int(menu_page_id::series));
    // Each series action receives the chosen series' index, so all three calls carry 1 for "Desert
    // Trophy".
    EXPECT_EQ(calls, (std::vector<std::string>{"reset 1", "practice 1", "enter 1"}));
}

TEST_F(pages_fixture, the_standings_turn_their_rounds_and_scroll_their_rows_within_bounds)
{
    // 40 riders, three pages of rounds, the latest round on the second.
    const char* series[1] = {"Spring Cup"};
    p->game.series_names = series;
    p->game.series_count = 1;
    // The extent callback sets the standings to 40 rows, 3 round pages, and the latest round on
    // page 1.
    p->game.standings_extent = [](void*, int, int& rows, int& round_pages, int& latest_page) {
        rows = 40;
        round_pages = 3;
        latest_page = 1;
    };
    choose("Points Series");
    choose("Spring Cup");
    choose("Standings");
    ASSERT_EQ(menu_current(p->m), int(menu_page_id::standings));
    EXPECT_EQ(p->standings_page, 1) << "opens on the latest round";
    // `last_top` is the highest first row that still fills the screen, and `screen` is the scroll
    // step of page up and page down. For example, two page-down presses from row 1 would pass
    // `last_top`, so the second one stops there.
    const int last_top = 40 - standings_screen_rows, screen = standings_screen_rows - 1;
    struct step {
        K key;
        int page, top;
    };
    // Traced in order: right goes from page 1 to 2 and then stays at the last page, 2. Left
    // reaches 0 and stays there. Up at row 0 stays at 0. Down goes to 1 and page down to 1+screen.
    // The next page down clamps to last_top, and down stays there. Page up goes to
    // last_top-screen, home to 0 and end to last_top. Enter changes nothing.
    const step steps[] = {
        {K::right, 2, 0},       {K::right, 2, 0},        {K::left, 1, 0},   {K::left, 0, 0},
        {K::left, 0, 0},        {K::up, 0, 0},           {K::down, 0, 1},   {K::page_down, 0, 1 + screen},
        {K::page_down, 0, last_top}, {K::down, 0, last_top}, {K::page_up, 0, last_top - screen},
        {K::home, 0, 0},        {K::end, 0, last_top},   {K::enter, 0, last_top},
    };
    for (const step& s : steps) {
        // menu_press reports every key as handled, even when the page or row is already at its
        // bound and nothing moves.
        EXPECT_TRUE(menu_press(p->m, s.key));
        EXPECT_EQ(p->standings_page, s.page) << int(s.key);
        EXPECT_EQ(p->standings_top, s.top) << int(s.key);
    }
    EXPECT_EQ(menu_current(p->m), int(menu_page_id::standings)) << "enter stays";
    menu_press(p->m, K::back);
    EXPECT_EQ(menu_current(p->m), int(menu_page_id::series_event));
    choose("Standings");
    // Leaving the standings and opening them again resets the scroll to row 0.
    EXPECT_EQ(p->standings_top, 0) << "opened again at the leader";
}

TEST_F(pages_fixture, the_bike_setup_pages_hold_every_setup_key)
{
    setup_settings& s = c->setup;
    std::set<const void*> found;
    for (menu_page_id id : {menu_page_id::bike_setup, menu_page_id::suspension, menu_page_id::stability})
        for (const void* setting : settings_of(id))
            found.insert(setting);
    // `setup_name` is a pages-owned setting rather than a field of the setup, so it is removed
    // before the comparison.
    found.erase(&p->setup_name);
    // Every setting record inside the setup, field by field.
    std::set<const void*> want = {&s.bike, &s.name, &s.number};
    for (choice_setting& skin : s.skins)
        want.insert(&skin);
    // Each loop walks one run of same-typed fields by address, from the first field named to the
    // last.
    for (number_setting* n = &s.stability; n <= &s.restricted_lock; n++)
        want.insert(n);
    for (choice_setting* ch = &s.arcade; ch <= &s.lean_indicator; ch++)
        want.insert(ch);
    for (number_setting* n = &s.auto_clutch_rpms; n <= &s.rider_mass_distribution; n++)
        want.insert(n);
    EXPECT_EQ(found, want);
    // This count checks that the runs walked above have the expected total size.
    EXPECT_EQ(want.size(), 58u);
}

TEST_F(pages_fixture, setup_changes_reach_the_game_and_stability_sets_its_keys)
{
    setup_settings& s = c->setup;
    choose("Bike Setup");
    // The chooser's first item is the first bike in the catalogue's menu order, and home plus
    // enter picks it.
    choose("Bike"); // the chooser, in the catalogue's menu order
    ASSERT_EQ(menu_current(p->m), int(menu_page_id::values));
    EXPECT_STREQ(menu_current_page(p->m).items[0].label, "450sxf(2018)");
    menu_press(p->m, K::home);
    menu_press(p->m, K::enter);
    EXPECT_STREQ(choice_name(s.bike), "450sxf(2018)");
    // Enter starts editing the field and the three erase presses clear the text already there. The
    // typed '7' is committed by the next enter.
    choose("Number", {K::enter, K::erase, K::erase, K::erase});
    menu_type(p->m, '7');
    menu_press(p->m, K::enter);
    EXPECT_STREQ(s.number.text, "7");
    choose("Stop Wheelies", {K::right});
    choose("Advanced Stability Setup");
    choose("Stability", {K::left});
    EXPECT_EQ(s.stability.value, 99);
    // One left press on Stability gives 99, and the stability table rewrites the restricted lock
    // to 1 + (2.5 - 1) * 0.05 = 1.075.
    EXPECT_NEAR(s.restricted_lock.value, 1 + (2.5 - 1) * 0.05, 1e-9) << "the table for 99";
    choose("Restricted Lock Angle", {K::right});
    // One right press does not land on 1.075 plus a step. It lands on 1.125, a value on the step's
    // grid counted from 0.
    EXPECT_NEAR(s.restricted_lock.value, 1.125, 1e-9) << "on the step's grid from 0";
    // Each change is reported with its setup_change value as an int: 1 for the bike, 3 for the
    // number, and 0 for Stop Wheelies, Stability and the lock.
    EXPECT_EQ(calls, (std::vector<std::string>{"setup 1", "setup 3", "setup 0", "setup 0", "setup 0"}));
}

TEST_F(pages_fixture, named_setups_are_read_written_and_listed)
{
    // "muddy" is recorded as a known setup name before the pages are used.
    menu_pages_note_setup(*p, "muddy");
    choose("Bike Setup");
    choose("Setup Name", {K::enter});
    // The characters "dry" are typed straight in without erasing anything first. The write is
    // later logged as "write dry", so the name field starts out empty here.
    for (char ch : std::string("dry"))
        menu_type(p->m, ch);
    menu_press(p->m, K::enter);
    choose("Write Setup");
    choose("Read Setup");
    choose("Saved Setups");
    // Writing "dry" added it to the saved list after the noted "muddy".
    ASSERT_EQ(menu_current_page(p->m).items.count, 2u); // muddy, and dry as written
    EXPECT_STREQ(menu_current_page(p->m).items[1].label, "dry");
    // The cursor starts on the first saved setup, so enter reads "muddy" and returns to the Bike
    // Setup page.
    menu_press(p->m, K::enter);
    EXPECT_EQ(calls, (std::vector<std::string>{"write dry", "read dry", "read muddy"}));
    EXPECT_EQ(menu_current(p->m), int(menu_page_id::bike_setup));
}

TEST_F(pages_fixture, graphics_presets_and_every_graphics_key)
{
    std::set<const void*> want = {&c->ground_detail, &c->ground_texture_detail, &c->ground_mesh_dim,
                                  &c->ground_texture_levels, &c->ground_texture_dim, &c->ground_texture_dim_new,
                                  &c->ground_texture_update_rate, &c->ground_mipmaps, &c->texture_compress,
                                  &c->render_texture, &c->use_shader, &c->roost_density, &c->treadmark_limit,
                                  &c->reshade_delay, &c->terrain_resync_rate, &c->lens_flare, &c->reflections,
                                  &c->hide_rider, &c->rigid_camera, &c->model_detail, &c->model_texture_detail,
                                  &c->fov, &c->first_person_height, &c->first_person_angle, &c->first_person_gimbal,
                                  &c->third_person_height, &c->third_person_distance};
    EXPECT_EQ(settings_of(menu_page_id::advanced_graphics), want);
    EXPECT_EQ(settings_of(menu_page_id::graphics),
              (std::set<const void*>{&c->video_mode, &c->sound, &c->volume, &c->comp_volume}));

    choose("Graphics/Sound Setup");
    EXPECT_EQ(labels_of(menu_page_id::graphics)[0], "Current Settings: Compatibility");
    choose("Use High Detail Settings");
    EXPECT_EQ(labels_of(menu_page_id::graphics)[0], "Current Settings: High Detail");
    choose("Advanced Graphics Setup");
    choose("Field Of View", {K::right});
    EXPECT_EQ(c->fov.value, 111);
    menu_press(p->m, K::back);
    // Field Of View is outside the preset keys, so changing it leaves the preset label as it was.
    EXPECT_EQ(labels_of(menu_page_id::graphics)[0], "Current Settings: High Detail") << "fov is no preset key";
    choose("Advanced Graphics Setup");
    choose("Model Geometric Detail", {K::left});
    // Lowering a preset key such as model detail turns the label to "Custom".
    EXPECT_EQ(labels_of(menu_page_id::graphics)[0], "Current Settings: Custom");
    menu_press(p->m, K::back);
    choose("Sound", {K::enter});
    EXPECT_EQ(c->sound.index, 0);
    // Only graphics_changed runs here, three times in all, and no other callback is called.
    EXPECT_EQ(calls, (std::vector<std::string>{"graphics", "graphics", "graphics"}));
}

TEST_F(pages_fixture, customize_controls_lists_the_twenty_bindings)
{
    std::set<const void*> want;
    for (key_binding& b : c->keys)
        want.insert(&b);
    EXPECT_EQ(settings_of(menu_page_id::controls), want);
    choose("Customize Controls");
    // Erase on a binding clears its key name to null and reports controls_changed once.
    choose("Clutch", {K::erase});
    EXPECT_EQ(c->keys[int(binding::clutch)].key_name, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"controls"}));
    char hint[256];
    menu_pages_hint(*p, hint, sizeof hint);
    EXPECT_STREQ(hint, "Enter binds   Delete clears   Esc goes back");
    // After enter the binding waits for input, and the hint changes to say which binding it is
    // for.
    menu_press(p->m, K::enter);
    menu_pages_hint(*p, hint, sizeof hint);
    EXPECT_STREQ(hint, "Press a key or move an axis for Clutch  (Esc cancels)");
}

} // namespace
