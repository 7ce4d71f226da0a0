// The game's menu pages: the main menu and every page below it, each a list
// of the configuration's settings and of actions. What the actions do to the
// game (starting a race, playing a demo, rebinding the controls) the frame
// hands over as callbacks; every change of a value is a change of a setting
// record, so the configuration written at shutdown keeps it.
#pragma once

#include "menu/menu.h"
#include "records/config.h"

enum class menu_page_id : int {
    main,
    new_race,
    playback,
    demos,
    series,       // the points series list
    series_event, // one series: its next event, practice and points
    standings,    // that series' standings screen
    time_trial,
    multiplayer,
    bike_setup,
    suspension,
    stability,
    setups,
    graphics,
    advanced_graphics,
    controls,
    values,   // the chooser of a choice's values (tracks, bikes, skins, video modes)
    count
};

// What changed in the bike setup, for the mechanic and the skins.
enum class setup_change : unsigned char { values, bike, skins, identity };

// The game as the pages see it. Every callback gets `game`.
struct menu_game {
    void* game = nullptr;
    config_settings* config = nullptr;
    const char* const* track_names = nullptr; // display names, by the track setting's index
    const char* const* demo_names = nullptr;  // the demo list's display names
    int demo_count = 0;

    void (*start_race)(void* game) = nullptr;       // New Race's Start
    // The main menu's Quick Race: the configured track at once, the player in
    // gate 1 and robots in every other gate, the New Race gates untouched.
    void (*quick_race)(void* game) = nullptr;
    void (*play_demo)(void* game, int demo) = nullptr; // in the playback mode set
    void (*start_time_trial)(void* game) = nullptr;
    void (*quit)(void* game) = nullptr;
    void (*setup_changed)(void* game, setup_change what) = nullptr;
    void (*graphics_changed)(void* game) = nullptr;
    void (*video_mode_changed)(void* game) = nullptr;
    void (*controls_changed)(void* game) = nullptr;
    // Points series: the list's titles (in the series list's order), and what
    // the series page's items do with the series chosen from it.
    const char* const* series_names = nullptr;
    int series_count = 0;
    // The series files that cannot be raced, as "NAME: reason" lines listed
    // after them where the cursor passes over.
    const char* const* series_broken = nullptr;
    int series_broken_count = 0;
    void (*enter_next_event)(void* game, int series) = nullptr;
    void (*practice_next_event)(void* game, int series) = nullptr;
    void (*reset_points)(void* game, int series) = nullptr;
    // The line under the series page: its next event and the standings' leader, say.
    void (*series_footer)(void* game, int series, char* out, int size) = nullptr;
    // The standings of a series: their rows, their pages of eight rounds and
    // the page that holds the latest round begun.
    void (*standings_extent)(void* game, int series, int& rows, int& round_pages, int& latest_page) = nullptr;
    // Named setups: false (and a message shown) when the file cannot be read or written.
    bool (*read_setup)(void* game, const char* name) = nullptr;
    bool (*write_setup)(void* game, const char* name) = nullptr;
    // Multiplayer: the server of the server_name setting, with the password given.
    void (*connect)(void* game, const char* password) = nullptr;
    void (*disconnect)(void* game) = nullptr;
    void (*request_restart)(void* game) = nullptr;
};

constexpr int saved_setup_limit = 64;

// The pages' own state, the menu's context.
struct menu_pages {
    menu m;
    menu_game game;
    int stability = 0;  // the integer stability the derived keys were last set for
    int series = -1;    // the series chosen from the list, -1 before one is
    int standings_page = 0; // the standings screen's page of eight rounds
    int standings_top = 0;  // its first row shown
    text_setting setup_name = {"Setup Name", 63, ""};
    choice_setting fill_gates;  // New Race's "Fill gates": what every gate but the player's becomes
    text_setting password = {"Password", 63, ""}; // of the server to connect to; never saved
    const char* saved_setups[saved_setup_limit] = {}; // names of setups found or written, interned
    int saved_setup_count = 0;
};

// Builds every page; false when memory runs out.
[[nodiscard]] bool menu_pages_build(menu_pages& p, const menu_game& game);
void menu_pages_free(menu_pages& p);
// The main menu, as the only page open.
void menu_pages_open(menu_pages& p);
// A setup name known to the setups page (read from the content at start, or written).
void menu_pages_note_setup(menu_pages& p, const char* name);
// The line under the current page: the capture prompt, the editing hint or
// what the page's keys do.
void menu_pages_hint(const menu_pages& p, char* out, int size);
