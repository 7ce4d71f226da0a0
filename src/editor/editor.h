// The track editor: the loaded track seen from straight above, its heights
// reshaped with brushes and gradients, its timing gates, billboards, statues,
// tile map and decals moved about, and everything saved into the home
// folder's copy of the track. The editor works on the live track record; it
// draws nothing itself (render/editor_draw.cpp does) and needs no window, so
// kstool can run it too. Positions are world x, z in feet.
#pragma once

#include <cstdint>

#include "race/track.h"
#include "util/mt19937.h"
#include "util/table.h"

enum class editor_tool : int {
    raise, lower, smooth, smudge, snap, linear_paint, linear_add, radial_paint, radial_add, gradient_placement,
    gradient_edit, timing_gate, billboards, statues, tilemap, decals, count
};
constexpr const char* editor_tool_labels[] = {
    "Raise", "Lower", "Smooth", "Smudge", "Snap", "Gradient Linear Paint", "Gradient Linear Add",
    "Gradient Radial Paint", "Gradient Radial Add", "Gradient Placement", "Gradient Edit", "Timing Gate",
    "Billboards", "Statues", "Tilemap Edit", "Decals"};
static_assert(std::size(editor_tool_labels) == size_t(editor_tool::count));

// The panel's widgets. Two are labelled "Spacing": the billboards' and the decals'.
enum class editor_widget : int {
    zoom, strength, radius, focus, submode, save, billboard_spacing, height, new_gradient, copy_gradient, flatten,
    set_from_terrain, segment_type, granularity, set_ai_switch, clear_ai_switch, show_wireframe, show_collidable,
    snap_to_gradient, tile, decal_spacing, orientation, hide_different, level, count
};
enum class widget_kind : uint8_t { number, choice, button };

struct editor_widget_def {
    const char* label;
    widget_kind kind;
    float initial, step, low, high;  // a choice: its index, 1, 0, choices - 1
    const char* const* choices;      // a choice's texts
    uint32_t tools;                  // bit per tool that shows it
};
extern const editor_widget_def editor_widgets[int(editor_widget::count)];

enum submode_choice { submode_assign, submode_raise_only, submode_lower_only };
enum orientation_choice { orient_copy, orient_random, orient_flow, orient_flow2, orient_uphill };
enum level_choice { level_top, level_under_current, level_over_current, level_bottom };

enum segment_kind : int { segment_line = 0, segment_curve = 1 };
struct gradient_point {
    float distance; // feet along the gradient from its start
    float height;   // feet
    int type;       // segment_line or segment_curve, for the segment that begins here
};
struct gradient {
    float start[2], end[2];       // x, z
    table<gradient_point> points; // sorted by distance, no two at one distance
};

// What a press grabbed; the drag moves it.
enum class editor_handle : uint8_t {
    none, view, gradient_start, gradient_end, profile_point, gate_centre, gate_tip, statue_position, statue_angle,
    decal_centre, decal_angle, painting
};

constexpr int undo_levels = 8;
constexpr int editor_status_size = 128;

struct editor {
    track* tr = nullptr;
    bool read_only = false;       // a race from a server: heights, gates, statues and tiles stay
    int window[2] = {1024, 768};  // pixels of the view
    float centre[2] = {};         // the view centre, x and z
    float cursor[2] = {};         // world x, z under the mouse
    float cursor_pixels[2] = {};  // the mouse in the window
    editor_tool tool = editor_tool::raise;
    float values[int(editor_widget::count)] = {};

    bool primary = false, secondary = false; // buttons held
    int held_frames = 0;          // frames the primary button has been held
    editor_handle handle = editor_handle::none;
    bool has_last = false;        // the last stroke position (none between strokes)
    float last[2] = {};
    float trail[2] = {};          // Smudge's trailing point
    bool has_mark = false;        // 'l': the next stroke begins at the mark
    float mark[2] = {};
    float drag_from[2] = {};      // the secondary button's last position, pixels

    float* reference = nullptr;   // the heights of the last snapshot
    float* ring = nullptr;        // undo_levels copies of the heights, one block
    int ring_next = 0, ring_valid = 0;
    bool snapshot_needed = false;
    uint32_t seen_change = 0;     // the terrain's change counter as the editor last saw it

    char status[editor_status_size] = "";
    void (*status_listener)(const char* text) = nullptr; // told of every status change

    table<gradient> gradients;
    int selected_gradient = -1, selected_point = -1, selected_gate = -1, selected_billboard = -1;
    int selected_statue = -1, selected_decal = -1;
    table<int> group;             // decal indices moved together with the selected decal
    float grabbed_length = 0;     // a shaped gradient's length, kept while its end is dragged

    table<double> scratch;        // Smooth's running sums
    mt19937 random = {};
};

// Optional work done where a GL context exists (the game): the tile map's
// rows to the GPU, and the ray-tracer export, which needs the model meshes.
struct editor_ops {
    void (*tilemap_rows)(terrain& t, int row0, int row1);
    bool (*export_pov)(editor& e);
};
void editor_install_ops(const editor_ops* ops);

[[nodiscard]] bool editor_init(editor& e, track& t);
void editor_free(editor& e);

// Keys by their typed character ('s', '=', ...) or these codes.
enum editor_key : int {
    key_backspace = 8, key_delete = 127, key_left = 0x100, key_right, key_up, key_down, key_mouse_left,
    key_mouse_right
};
void editor_input(editor& e, int key, bool pressed);
// The mouse moved to pixel (x, y) of the view; the cursor follows.
void editor_mouse(editor& e, float x, float y);
// Once a frame: the current tool while the primary button is held.
void editor_frame(editor& e);

void editor_save(editor& e);
void editor_export_pov(editor& e);
void editor_snapshot(editor& e);
void editor_undo(editor& e);

// The panel: changes a widget by label (the shown one first) or presses a button.
[[nodiscard]] bool editor_set(editor& e, const char* label, float value);
[[nodiscard]] bool editor_set_choice(editor& e, const char* label, const char* choice);
[[nodiscard]] bool editor_button(editor& e, const char* label);
void editor_choose_tool(editor& e, editor_tool tool);
void editor_widget_change(editor& e, editor_widget w, float value);
const char* editor_choice_text(const editor& e, editor_widget w);

// The view: feet per pixel, the view's height in feet, the pick unit.
float editor_pixel_size(const editor& e);
float editor_pick_unit(const editor& e);
void editor_set_view(editor& e, float x, float z, float zoom);
// The world point under pixel (x, y), and back.
void editor_pixel_to_world(const editor& e, float x, float y, float out[2]);
void editor_set_status(editor& e, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Gradients. One shorter than this (feet) has no direction and changes nothing.
constexpr float gradient_shortest = 1.0f / 64;
float gradient_value(const gradient& g, float distance);
float gradient_length(const gradient& g);
float gradient_linear_distance(const gradient& g, float x, float z);
float gradient_radial_distance(const gradient& g, float x, float z);
bool gradient_profile_flat(const gradient& g);
// A point at a distance, kept sorted; one on a neighbour's distance replaces it.
[[nodiscard]] int gradient_insert_point(gradient& g, float distance, float height, int type);
[[nodiscard]] bool gradient_flatten(gradient& g);
[[nodiscard]] bool gradient_set_from_terrain(gradient& g, const terrain& t);
void gradients_free(table<gradient>& list);
// edinfo: "add_gradient" and "add_point" lines. Reading appends to list;
// writing goes to the file named (the save's temporary), false on failure.
void edinfo_parse(table<gradient>& list, const char* text);
[[nodiscard]] bool edinfo_write(const table<gradient>& list, const char* name);

// The panel down the right side of the view: the tool buttons, then the
// widgets the current tool shows, one row each. Pixels, y down.
constexpr float panel_width = 240, panel_row = 16, panel_top = 4;
struct panel_row_entry {
    bool is_tool;  // a tool button, else a widget
    int index;     // editor_tool or editor_widget
    float y;       // top of the row
};
constexpr int panel_row_limit = int(editor_tool::count) + int(editor_widget::count);
int editor_panel_rows(const editor& e, panel_row_entry* rows);
float editor_panel_left(const editor& e);
// A press of the primary button at pixel (x, y): true when it fell on the
// panel (a tool chosen, a number stepped down on the left half of its row
// and up on the right, a choice moved on, a button pressed).
bool editor_panel_click(editor& e, float x, float y);
