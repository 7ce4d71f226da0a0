// The head-up display and the other screens drawn over the view: gauges
// (suspension graph, tachometer, gear, lap board, lapping warning, name line,
// lean indicator, track map, race intro), the text column (results table,
// information lines, messages), the track cameras' running-order ticker, the
// title and loading screen and the menu backdrop. All of it is alpha-blended
// and laid out in the view extents at depth 1 of the current projection.
//
// The frame hands over what the screens show in a hud_input record each
// frame; the HUD keeps only its own state (its pictures, the suspension
// graph's samples, the render statistics' maxima, the frame-rate meter).
#pragma once

#include <cstdint>

#include "render/gl_table.h"

struct physics_world;
struct track;
struct race_state;
struct results_board;

constexpr int hud_slot_count = 160;

struct hud_input {
    const physics_world* world = nullptr;
    const track* loaded = nullptr;  // its ground, timing gates and map
    const race_state* race = nullptr;
    bool has_track = false;
    int watched_slot = hud_slot_count;
    const uint8_t* slot_modes = nullptr; // per slot: 0 local, 1 replayed, 2 auto pilot
    const bool* ghosts = nullptr;        // per slot: a ghost, not on the map
    const char* const* names = nullptr;  // per slot: the rider's name, "" none
    const results_board* results = nullptr; // final results or the running order

    const char* track_name = "";          // display name, for the race intro
    const char* event_title = nullptr;    // a series event's title; nullptr outside a series
    int32_t race_duration = 0, extra_laps = 0; // of the loaded race
    bool practice = true;                 // loaded without race parameters
    int32_t race_tic = 0, drop_tic = 0;
    double run_clock = 0;                 // seconds

    int draw_fps = 0, draw_time = 0, draw_ping = 0, draw_speed = 0; // the switches of the same names
    bool lean_indicator = false;
    float map_scale = 1;                  // 0.125 .. 8

    bool connected = false;    // to a race server
    bool holding_slot = false; // online with a slot of its own
    bool watching_only = false; // connected without a start slot
    int ping_ms = 0, offset_ms = 0;
    bool dabbing = false;       // sticky dab with the toggle on
    int erode_buffered = 0;     // erosion waiting to be applied

    bool track_camera_in_use = false; // mode 4: one of the track's cameras (not the free camera or keycam)
    bool auto_camera = false;         // mode 4: the camera follows the watched rider

    const char* console_label = nullptr; // the console line's prompt while it is open, else null
    const char* console_text = "";       // what is typed in it
};

// Start-up: the pictures "!@tach.png", "!@shifter.png", "!@pitboard.png" and
// "!@title.png", and the version text of the title screen.
void hud_start(const char* version);
// The frame's time step, for the frame-rate line (its longest since the last drawing).
void hud_note_frame_step(double dt);

// What the frame draws in screen space for a view mode, when the HUD is shown:
// 0 and 3 the gauges and the text column, 4 the ticker, the name line and the
// text column, 2 the text column, 5 the title and the text column.
void hud_draw_view(int view_mode, const hud_input& in);

void hud_draw_gauges(const hud_input& in, int slot);
void hud_draw_text(const hud_input& in, int slot);
void hud_draw_ticker(const hud_input& in);
void hud_draw_name_line(const hud_input& in, int slot);
// The title picture, the text (the loader's progress lines) at the top left
// and the version at the bottom right.
void title_screen_draw(const char* text);
void menu_backdrop_draw();

// The suspension graph: switched by the console; one sample a tic of the
// watched bike while on.
void hud_toggle_graph();
bool hud_graph_on();
void hud_sample_suspension(const physics_world& w, int slot);
// The render statistics display; switching it on resets the maxima.
void hud_render_stats_on();
