// The editor's state, view, input, undo ring and snapshots.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "editor/editor_internal.h"
#include "platform/alloc.h"
#include "terrain/terrain_load.h"

namespace {

// Each choice widget's value indexes its text list; its high must be the list's last index, as
// editor_set_choice and editor_choice_text read up to it.
constexpr const char* submode_texts[] = {"Assign", "Raise Only", "Lower Only"};
constexpr const char* segment_texts[] = {"Line", "Curve"};
constexpr const char* yes_no[] = {"No", "Yes"};
constexpr const char* orientation_texts[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
constexpr const char* level_texts[] = {"Top", "Under Current", "Over Current", "Bottom"};

// A tool's bit in the tools masks of editor_widgets, which decide which widgets a tool shows.
constexpr uint32_t bit(editor_tool t) { return 1u << int(t); }
constexpr uint32_t all_tools = 0xffff;
constexpr uint32_t brushes = 0x1ff; // Raise .. Gradient Radial Add
// Button widgets whose tools mask equals exactly this value are routed to gradient_tools_widget.
constexpr uint32_t gradient_tools = 0x7e0;

// Stays null until editor_install_ops; every user checks it and the needed entry before calling.
const editor_ops* installed_ops = nullptr;

size_t sample_count(const terrain& t) { return size_t(t.samples_per_side) * size_t(t.samples_per_side); }

// Relies on the enum order: every tool up to radial_add is a brush. These are the tools that
// read_only stops in editor_frame.
bool height_tool(editor_tool t)
{
    return t <= editor_tool::radial_add || t == editor_tool::timing_gate || t == editor_tool::statues ||
           t == editor_tool::tilemap;
}

// Each zoom step halves the visible span: with extent 1024 and zoom 2 the view is 256 feet high.
float view_height(const editor& e)
{
    return e.tr->ground.extent / std::exp2(widget_value(e, editor_widget::zoom));
}

// Goes through editor_set_view so the cursor's world position is recomputed for the new centre.
void move_view(editor& e, float dx, float dz)
{
    editor_set_view(e, e.centre[0] + dx, e.centre[1] + dz, widget_value(e, editor_widget::zoom));
}

void key_status(editor& e, int key)
{
    if (key >= 0x20 && key < 0x7f)
        editor_set_status(e, "Pressed 0x%02x ('%c')", key, key);
    else
        editor_set_status(e, "Pressed 0x%02x", key);
}

// For tools up to snap a snapshot is taken first, so the reference heights the brushes measure
// against are the ground before this stroke. The trail starts at the cursor for smudge, and
// has_last is cleared so the first frame starts from the mark or the cursor.
void primary_press(editor& e)
{
    e.primary = true;
    e.held_frames = 0;
    e.has_last = false;
    e.trail[0] = e.cursor[0];
    e.trail[1] = e.cursor[1];
    if (e.tool <= editor_tool::snap)
        editor_snapshot(e);
    // Brushes and tile painting only set the handle; their work happens each frame in
    // editor_frame.
    if (e.tool <= editor_tool::radial_add || e.tool == editor_tool::tilemap)
        e.handle = editor_handle::painting;
    else if (e.tool == editor_tool::gradient_placement || e.tool == editor_tool::gradient_edit)
        gradient_tools_press(e);
    else
        objects_press(e);
}

// The second snapshot turns the finished stroke into its own undo level; the mark is cleared so
// the next stroke starts fresh.
void primary_release(editor& e)
{
    e.primary = false;
    if (e.tool <= editor_tool::snap)
        editor_snapshot(e);
    if (e.tool == editor_tool::gradient_placement || e.tool == editor_tool::gradient_edit)
        gradient_tools_release(e);
    else if (e.tool > editor_tool::radial_add && e.tool != editor_tool::tilemap)
        objects_release(e);
    e.handle = editor_handle::none;
    e.has_last = false;
    e.has_mark = false;
}

// Tools chosen by the digit keys '1' .. '9'.
constexpr editor_tool digit_tools[] = {
    editor_tool::smooth, editor_tool::snap, editor_tool::linear_paint, editor_tool::linear_add,
    editor_tool::radial_paint, editor_tool::radial_add, editor_tool::gradient_placement, editor_tool::gradient_edit,
    editor_tool::timing_gate};

} // namespace

// Indexed by editor_widget, so its entries must stay in the enum's order; labels may repeat, as
// the two "Spacing" entries do, and widget_named picks between them by tool.
const editor_widget_def editor_widgets[int(editor_widget::count)] = {
    {"Zoom", widget_kind::number, 1, 0.125f, -3, 8, nullptr, all_tools},
    {"Strength", widget_kind::number, 3, 0.25f, -5, 5, nullptr, brushes},
    {"Radius", widget_kind::number, 64, 1, 1, 128, nullptr, brushes | bit(editor_tool::tilemap) | bit(editor_tool::decals)},
    {"Focus", widget_kind::number, 0.5f, 0.03125f, 0, 1, nullptr, brushes},
    {"SubMode", widget_kind::choice, 0, 1, 0, 2, submode_texts, brushes},
    {"Save", widget_kind::button, 0, 0, 0, 0, nullptr, all_tools},
    {"Spacing", widget_kind::number, 1, 0.25f, 0.25f, 1000, nullptr, bit(editor_tool::billboards)},
    {"Height", widget_kind::number, 0, 0.25f, -50, 50, nullptr, bit(editor_tool::billboards)},
    {"New Gradient", widget_kind::button, 0, 0, 0, 0, nullptr, gradient_tools},
    {"Copy Gradient", widget_kind::button, 0, 0, 0, 0, nullptr, gradient_tools},
    {"Flatten", widget_kind::button, 0, 0, 0, 0, nullptr, gradient_tools},
    {"Set From Terrain", widget_kind::button, 0, 0, 0, 0, nullptr, gradient_tools},
    {"Segment Type", widget_kind::choice, 0, 1, 0, 1, segment_texts, bit(editor_tool::gradient_edit)},
    {"Granularity", widget_kind::number, 0, 0.0625f, 0, 1, nullptr, bit(editor_tool::gradient_edit)},
    {"Set AI Switch Point", widget_kind::button, 0, 0, 0, 0, nullptr, bit(editor_tool::timing_gate)},
    {"Clear AI Switch Point", widget_kind::button, 0, 0, 0, 0, nullptr, bit(editor_tool::timing_gate)},
    {"Show Wireframe", widget_kind::choice, 0, 1, 0, 1, yes_no, all_tools},
    {"Show Collidable", widget_kind::choice, 0, 1, 0, 1, yes_no, bit(editor_tool::statues)},
    {"Snap to Gradient", widget_kind::button, 0, 0, 0, 0, nullptr, bit(editor_tool::statues)},
    {"Tile", widget_kind::number, 0, 1, 0, 255, nullptr, bit(editor_tool::tilemap)},
    {"Spacing", widget_kind::number, 0.75f, 0.0625f, 0.25f, 4, nullptr, bit(editor_tool::decals)},
    {"Orientation", widget_kind::choice, 2, 1, 0, 4, orientation_texts, bit(editor_tool::decals)},
    {"Hide different", widget_kind::choice, 0, 1, 0, 1, yes_no, bit(editor_tool::decals)},
    {"Level", widget_kind::choice, 2, 1, 0, 3, level_texts, bit(editor_tool::decals)},
};

void editor_install_ops(const editor_ops* ops) { installed_ops = ops; }
const editor_ops* editor_installed_ops() { return installed_ops; }

// Strength is a power of two: widget value 3 gives 8, -5 gives 1/32.
float editor_strength(const editor& e) { return std::exp2(widget_value(e, editor_widget::strength)); }
// Radius is set in screen pixels, so the brush covers the same screen area at every zoom.
float editor_brush_radius(const editor& e) { return widget_value(e, editor_widget::radius) * editor_pixel_size(e); }

// The window height is taken as at least 1 so a zero-sized window cannot divide by zero.
float editor_pixel_size(const editor& e) { return view_height(e) / float(std::max(e.window[1], 1)); }
float editor_pick_unit(const editor& e) { return std::max(1.0f, view_height(e) / 100); }

// Non-finite inputs leave that part of the view unchanged. The final editor_mouse recomputes the
// cursor's world position for the new view.
void editor_set_view(editor& e, float x, float z, float zoom)
{
    if (std::isfinite(x))
        e.centre[0] = x;
    if (std::isfinite(z))
        e.centre[1] = z;
    // Past 8 the pixel size would underflow and picking divide by zero.
    if (std::isfinite(zoom))
        e.values[int(editor_widget::zoom)] = std::clamp(zoom, -3.0f, 8.0f);
    editor_mouse(e, e.cursor_pixels[0], e.cursor_pixels[1]);
}

// The window centre maps to the view centre; each pixel is editor_pixel_size feet.
void editor_pixel_to_world(const editor& e, float x, float y, float out[2])
{
    float p = editor_pixel_size(e);
    out[0] = e.centre[0] + (x - float(e.window[0]) * 0.5f) * p;
    out[1] = e.centre[1] + (y - float(e.window[1]) * 0.5f) * p;
}

// The listener fires only when the text actually changes, so repeated "Update needed!" calls every
// frame cost nothing; over-long text is cut to editor_status_size.
void editor_set_status(editor& e, const char* format, ...)
{
    char text[editor_status_size];
    va_list a;
    va_start(a, format);
    vsnprintf(text, sizeof text, format, a);
    va_end(a);
    if (strcmp(text, e.status) == 0)
        return;
    memcpy(e.status, text, sizeof text);
    if (e.status_listener)
        e.status_listener(e.status);
}

// Frees any previous state first, so init can be called again for another track. One buffer holds
// the reference heights and another holds undo_levels copies in a ring.
bool editor_init(editor& e, track& t)
{
    editor_free(e);
    terrain& g = t.ground;
    size_t n = sample_count(g);
    if (n == 0)
        return false;
    e.reference = static_cast<float*>(alloc(n * sizeof(float)));
    e.ring = static_cast<float*>(alloc(n * sizeof(float) * undo_levels));
    if (!e.reference || !e.ring) {
        editor_free(e);
        return false;
    }
    e.tr = &t;
    for (int i = 0; i < int(editor_widget::count); i++)
        e.values[i] = editor_widgets[i].initial;
    memcpy(e.reference, g.heights, n * sizeof(float));
    // Ring slot 0 starts as the loaded ground, counted as the one valid level, with the next
    // snapshot going to slot 1.
    memcpy(e.ring, g.heights, n * sizeof(float));
    e.ring_next = 1;
    e.ring_valid = 1;
    e.seen_change = g.change_count;
    e.centre[0] = e.centre[1] = g.extent * 0.5f;
    e.cursor_pixels[0] = float(e.window[0]) * 0.5f;
    e.cursor_pixels[1] = float(e.window[1]) * 0.5f;
    editor_mouse(e, e.cursor_pixels[0], e.cursor_pixels[1]);
    // A fixed seed makes random placements repeat from one session to the next.
    mt19937_seed(e.random, 5489u);
    char name[1100];
    // The edinfo file is optional; without it the gradient list stays as editor_free left it.
    if (track_file_name(name, sizeof name, t.folder, "edinfo"))
        if (char* text = file_to_string(name)) {
            edinfo_parse(e.gradients, text);
            free_tracked(text);
        }
    return true;
}

void editor_free(editor& e)
{
    free_tracked(e.reference);
    free_tracked(e.ring);
    gradients_free(e.gradients);
    table_free(e.group);
    table_free(e.scratch);
    // The listener survives the reset, so a status callback set before editor_init keeps working.
    auto listener = e.status_listener;
    e = editor{};
    e.status_listener = listener;
}

// Recording seen_change here stops editor_frame from treating the editor's own edit as an outside
// change.
void editor_heights_changed(editor& e, int col0, int row0, int col1, int row1)
{
    terrain& t = editor_ground(e);
    terrain_mark_changed(t, col0, row0, col1, row1);
    ground_mark_rect(t, col0, row0, col1, row1);
    t.change_count++;
    e.seen_change = t.change_count;
    e.snapshot_needed = true;
    editor_set_status(e, "Update needed!");
}

// Does nothing unless heights changed since the last one. Copies the ground both to the reference
// and to the next ring slot, overwriting the oldest level once all undo_levels slots are in use.
void editor_snapshot(editor& e)
{
    if (!e.snapshot_needed || !e.tr)
        return;
    const terrain& t = e.tr->ground;
    size_t n = sample_count(t);
    memcpy(e.reference, t.heights, n * sizeof(float));
    memcpy(e.ring + size_t(e.ring_next) * n, t.heights, n * sizeof(float));
    e.ring_next = (e.ring_next + 1) % undo_levels;
    e.ring_valid = std::min(e.ring_valid + 1, undo_levels);
    e.snapshot_needed = false;
    editor_set_status(e, "OK");
}

void editor_undo(editor& e)
{
    if (!e.tr)
        return;
    // Taking a pending snapshot first makes unsaved edits the newest level, so undo returns to the
    // state before them.
    editor_snapshot(e);
    if (e.ring_valid < 2) {
        editor_set_status(e, "No more undo levels!");
        return;
    }
    terrain& t = editor_ground(e);
    size_t n = sample_count(t);
    // After this step back ring_next is the newest slot and the one before it holds the prior
    // state: after init, one edit and its snapshot, ring_next 2 becomes 1 and slot 0, the loaded
    // ground, is restored.
    e.ring_next = (e.ring_next + undo_levels - 1) % undo_levels;
    e.ring_valid--;
    const float* before = e.ring + size_t((e.ring_next + undo_levels - 1) % undo_levels) * n;
    memcpy(e.reference, before, n * sizeof(float));
    memcpy(t.heights, before, n * sizeof(float));
    int last = t.samples_per_side - 1;
    // The whole grid is marked because any sample may differ from the restored level.
    terrain_mark_changed(t, 0, 0, last, last);
    ground_mark_rect(t, 0, 0, last, last);
    t.change_count++;
    e.seen_change = t.change_count;
    editor_set_status(e, "Undo!");
}

void editor_mouse(editor& e, float x, float y)
{
    // While the right button is held the view moves opposite to the pointer by the pixel delta
    // times the pixel size, so the ground follows the pointer.
    if (e.secondary && e.tr) {
        float p = editor_pixel_size(e);
        e.centre[0] -= (x - e.drag_from[0]) * p;
        e.centre[1] -= (y - e.drag_from[1]) * p;
        e.drag_from[0] = x;
        e.drag_from[1] = y;
    }
    e.cursor_pixels[0] = x;
    e.cursor_pixels[1] = y;
    if (e.tr)
        editor_pixel_to_world(e, x, y, e.cursor);
}

void editor_choose_tool(editor& e, editor_tool tool)
{
    if (tool == e.tool)
        return;
    // Switching tools closes any pending edit as its own undo level.
    editor_snapshot(e);
    e.tool = tool;
    e.handle = editor_handle::none;
}

const char* editor_choice_text(const editor& e, editor_widget w)
{
    const editor_widget_def& d = editor_widgets[int(w)];
    // The index is clamped, so an out-of-range value still names an existing text.
    return d.choices ? d.choices[std::clamp(widget_index(e, w), 0, int(d.high))] : "";
}

void editor_widget_change(editor& e, editor_widget w, float value)
{
    const editor_widget_def& d = editor_widgets[int(w)];
    // Buttons ignore value and act at once.
    if (d.kind == widget_kind::button) {
        if (w == editor_widget::save)
            editor_save(e);
        else if (d.tools == gradient_tools)
            gradient_tools_widget(e, w);
        else
            objects_widget(e, w);
        return;
    }
    if (!std::isfinite(value))
        return;
    // Choice values are rounded so a fractional value always selects a whole entry.
    if (d.kind == widget_kind::choice)
        value = std::round(value);
    // Zoom goes through editor_set_view for its own range and the cursor update.
    if (w == editor_widget::zoom) {
        editor_set_view(e, e.centre[0], e.centre[1], value);
        return;
    }
    e.values[int(w)] = std::clamp(value, d.low, d.high);
    if (w == editor_widget::segment_type)
        gradient_tools_widget(e, w);
    else if (w == editor_widget::height)
        objects_widget(e, w);
}

namespace {

// The widget of that label that the current tool shows, else the first of that label.
int widget_named(const editor& e, const char* label)
{
    int found = -1;
    for (int i = 0; i < int(editor_widget::count); i++) {
        if (strcmp(editor_widgets[i].label, label) != 0)
            continue;
        // A widget the current tool shows wins, so "Spacing" means the billboard spacing under
        // billboards and the decal spacing under decals.
        if (editor_widgets[i].tools & (1u << int(e.tool)))
            return i;
        if (found < 0)
            found = i;
    }
    return found;
}

} // namespace

// Buttons are refused here; editor_button presses them.
bool editor_set(editor& e, const char* label, float value)
{
    int w = widget_named(e, label);
    if (w < 0 || editor_widgets[w].kind == widget_kind::button)
        return false;
    editor_widget_change(e, editor_widget(w), value);
    return true;
}

// The choice must match one of the widget's texts exactly.
bool editor_set_choice(editor& e, const char* label, const char* choice)
{
    int w = widget_named(e, label);
    if (w < 0 || editor_widgets[w].kind != widget_kind::choice)
        return false;
    const editor_widget_def& d = editor_widgets[w];
    for (int i = 0; i <= int(d.high); i++)
        if (strcmp(d.choices[i], choice) == 0) {
            editor_widget_change(e, editor_widget(w), float(i));
            return true;
        }
    return false;
}

bool editor_button(editor& e, const char* label)
{
    // Tool labels are checked before widget labels, so a label naming both chooses the tool.
    for (int i = 0; i < int(editor_tool::count); i++)
        if (strcmp(editor_tool_labels[i], label) == 0) {
            editor_choose_tool(e, editor_tool(i));
            return true;
        }
    int w = widget_named(e, label);
    if (w < 0 || editor_widgets[w].kind != widget_kind::button)
        return false;
    editor_widget_change(e, editor_widget(w), 0);
    return true;
}

void editor_input(editor& e, int key, bool pressed)
{
    if (!e.tr)
        return;
    // Press and release act only when the button state really changes, so repeated events do not
    // start a second stroke.
    if (key == key_mouse_left) {
        if (pressed && !e.primary)
            primary_press(e);
        else if (!pressed && e.primary)
            primary_release(e);
        return;
    }
    if (key == key_mouse_right) {
        // Right-button drag starts from the current pixel so editor_mouse moves the view by the
        // motion from here.
        e.secondary = pressed;
        e.drag_from[0] = e.cursor_pixels[0];
        e.drag_from[1] = e.cursor_pixels[1];
        return;
    }
    if (!pressed)
        return;
    key_status(e, key);
    // Arrow keys pan by a quarter of the visible height.
    float quarter = view_height(e) * 0.25f;
    const editor_widget_def& strength = editor_widgets[int(editor_widget::strength)];
    switch (key) {
    case key_left: move_view(e, -quarter, 0); return;
    case key_right: move_view(e, quarter, 0); return;
    case key_up: move_view(e, 0, -quarter); return;
    case key_down: move_view(e, 0, quarter); return;
    case '-':
        editor_set_view(e, e.centre[0], e.centre[1], widget_value(e, editor_widget::zoom) - 0.5f);
        return;
    case '=':
        editor_set_view(e, e.centre[0], e.centre[1], widget_value(e, editor_widget::zoom) + 0.5f);
        return;
    case '[':
    case ']':
        // Brackets step strength by its widget step within its range, bypassing
        // editor_widget_change.
        e.values[int(editor_widget::strength)] =
            std::clamp(widget_value(e, editor_widget::strength) + (key == '[' ? -strength.step : strength.step),
                       strength.low, strength.high);
        return;
    case 'l':
        // While a mark is set, a stroke's first frame runs from the mark to the cursor, drawing a
        // straight line.
        e.has_mark = !e.has_mark;
        e.mark[0] = e.cursor[0];
        e.mark[1] = e.cursor[1];
        return;
    case 'u': editor_snapshot(e); return;
    case key_backspace: editor_undo(e); return;
    case 's': editor_save(e); return;
    case 'p': editor_export_pov(e); return;
    case 'f': gradient_tools_widget(e, editor_widget::flatten); return;
    default: break;
    }
    if (key >= '1' && key <= '9') {
        editor_choose_tool(e, digit_tools[key - '1']);
        return;
    }
    (void)objects_key(e, key);
}

void editor_frame(editor& e)
{
    if (!e.tr)
        return;
    terrain& t = editor_ground(e);
    // An outside change means the reference no longer matches, so a snapshot is queued.
    if (t.change_count != e.seen_change) {
        // Something besides the editor changed the ground.
        e.seen_change = t.change_count;
        e.snapshot_needed = true;
        editor_set_status(e, "Update needed!");
    }
    if (!e.primary)
        return;
    // held_frames starts at 0 on press, so the first frame always acts for the tools that act only
    // every 16th or 32nd frame.
    int frame = e.held_frames++;
    if (e.read_only && height_tool(e.tool))
        return;
    const float* from = e.has_last ? e.last : e.has_mark ? e.mark : e.cursor;
    switch (e.tool) {
    case editor_tool::snap:
        if (frame % 16 == 0)
            snap_cell(e);
        return;
    case editor_tool::tilemap:
        // Tile painting runs every 32nd frame, snap every 16th.
        if (frame % 32 != 0)
            return;
        tiles_paint(e, from, e.cursor);
        break;
    case editor_tool::gradient_placement:
    case editor_tool::gradient_edit: gradient_tools_drag(e); return;
    case editor_tool::timing_gate:
    case editor_tool::billboards:
    case editor_tool::statues:
    case editor_tool::decals: objects_drag(e); return;
    default: brush_stroke(e, from, e.cursor); break;
    }
    // Only brushes and tile painting reach here; the next stroke continues from this point, so a
    // moving cursor leaves a continuous path.
    e.last[0] = e.cursor[0];
    e.last[1] = e.cursor[1];
    e.has_last = true;
}

void editor_export_pov(editor& e)
{
    const editor_ops* ops = editor_installed_ops();
    // Export needs both an installed ops table and its export entry.
    if (!e.tr || !ops || !ops->export_pov)
        return;
    if (ops->export_pov(e))
        editor_set_status(e, "Pov!");
}
