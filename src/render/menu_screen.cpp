/*
 * Lays out and draws a menu screen in units of text lines. The view is menu_screen_lines lines
 * tall, and its width in lines follows the aspect ratio. The panel is centred and capped in width.
 * menu_screen_hit uses the same layout as drawing, so a click lands on the row and arrow drawn
 * there. Drawing goes through menu_panel_begin (backdrop, panel and rules), then the row bands and
 * scroll marks. All texts are collected into one static list and drawn with a single
 * text_draw_pieces call before menu_panel_end.
 */
#include "render/menu_screen.h"

#include <algorithm>
#include <cstdio>

#include "render/hud.h"
#include "render/hud_internal.h"
#include "render/ksgl.h"
#include "render/text.h"
#include "render/view.h"

namespace {

constexpr float panel_margin = 1;     // lines left free at each side of a narrow view
constexpr float label_inset = 1.5f;   // from the panel's left edge to the labels
constexpr float value_share = 0.56f;  // of the panel's width, where the value column starts
constexpr float arrow_width = 1.5f;   // a value's arrow, and the part of the row that clicks it

} // namespace

// Width in lines is menu_screen_lines times width_px / height_px. The panel takes that width less
// a margin of one line at each side, at most limit and at least 0. A height of 0 gives a width of
// 0 and an empty panel.
void menu_panel_span(int width_px, int height_px, float limit, float& width, float& left, float& right)
{
    width = height_px > 0 ? menu_screen_lines * float(width_px) / float(height_px) : 0;
    float panel = std::min(limit, std::max(width - 2 * panel_margin, 0.0f));
    left = (width - panel) / 2;
    right = left + panel;
}

menu_screen_layout menu_screen_layout_for(int width_px, int height_px)
{
    menu_screen_layout l;
    menu_panel_span(width_px, height_px, menu_screen_panel_width, l.width, l.panel_left, l.panel_right);
    float panel = l.panel_right - l.panel_left;
    l.label_left = l.panel_left + label_inset;
    l.value_left = l.panel_left + panel * value_share;
    l.value_right = l.panel_right - label_inset;
    return l;
}

// Pixel centres are converted to lines, measured from the top. The line just above the first row
// reports above, and the line just below the last row reports below. For example, y 2.3 lines past
// the first row gives row 2. The decrease zone runs from value_left - 0.75 to value_left + 1.5,
// and the increase zone from value_right - 1.5 to value_right + 0.75. row stays -1 for anything
// that is not a row.
menu_screen_spot menu_screen_hit(int width_px, int height_px, int x_px, int y_px, int& row)
{
    row = -1;
    if (width_px <= 0 || height_px <= 0)
        return menu_screen_spot::none;
    menu_screen_layout l = menu_screen_layout_for(width_px, height_px);
    float unit = float(height_px) / menu_screen_lines;
    float x = (float(x_px) + 0.5f) / unit, y = (float(y_px) + 0.5f) / unit;
    if (x < l.panel_left || x >= l.panel_right)
        return menu_screen_spot::none;
    float from_first = y - menu_screen_first_row;
    if (from_first < 0)
        return from_first >= -1 ? menu_screen_spot::above : menu_screen_spot::none;
    if (from_first >= menu_screen_rows)
        return from_first < menu_screen_rows + 1 ? menu_screen_spot::below : menu_screen_spot::none;
    row = int(from_first);
    if (x >= l.value_left - arrow_width / 2 && x < l.value_left + arrow_width)
        return menu_screen_spot::decrease;
    if (x >= l.value_right - arrow_width && x < l.value_right + arrow_width / 2)
        return menu_screen_spot::increase;
    return menu_screen_spot::row;
}

namespace {

using namespace menu_look;

// Four pieces a row, plus the title, footer, message and hint.
constexpr float panel_top = 0.5f, panel_bottom = 28.4f; // lines from the top; the version string lies below
constexpr float rule_top = 3.1f, rule_height = 0.08f;
constexpr float hint_rule_top = 27.0f;
// A row is at most a label, a value and its two arrows; then the title,
// footer, message and hint.
using pieces = menu_pieces<4 * menu_screen_rows + 4>;

float y_of(float down) { return menu_y_of(down); }

float fitting(const char* text, float width, float scale) { return menu_fitting(text, width, scale); }

// The bands under the rows: the cursor's in the accent colour, headings with
// a thin rule, and the caret of a text being typed.
void draw_bands(const menu_screen& s, const menu_screen_layout& l)
{
    for (int i = 0; i < s.row_count; i++) {
        const menu_screen_row& row = s.rows[i];
        float top = menu_screen_first_row + float(i);
        if (row.flags & menu_row_selected)
            hud_rect(l.panel_left + 0.4f, y_of(top + 1), l.panel_right - 0.4f, y_of(top), accent[0], accent[1],
                     accent[2], 0.88f);
        if (row.flags & menu_row_heading)
            hud_rect(l.label_left, y_of(top + 0.96f), l.value_right, y_of(top + 0.9f), accent[0], accent[1],
                     accent[2], 0.6f);
        // before holds the first caret characters of the value, so the caret sits after that
        // prefix, measured from where the editing text starts.
        if (row.flags & menu_row_editing) {
            char before[menu_screen_text_size];
            snprintf(before, sizeof before, "%.*s", row.caret, row.value);
            float x = l.value_left + arrow_width + text_width(before);
            hud_rect(x, y_of(top + 0.92f), x + 0.1f, y_of(top + 0.08f), 1, 1, 1, 0.95f);
        }
    }
}

// Headings are fitted across both the label and value columns at the small scale. Each text is
// centred vertically in its line by (1 - scale) / 2.
void add_row(pieces& p, const menu_screen_row& row, float top, const menu_screen_layout& l)
{
    bool selected = row.flags & menu_row_selected;
    if (row.flags & menu_row_heading) {
        float scale = fitting(row.label, l.value_right - l.label_left, small_scale);
        p.add(l.label_left, top + (1 - scale) / 2, scale, accent, row.label);
        return;
    }
    const float* label = selected ? white : label_colour;
    // A row being edited or waiting counts as having a value even while its value is empty, so its
    // label stays clear of the value column.
    bool has_value = row.value[0] || (row.flags & (menu_row_editing | menu_row_waiting));
    float label_room = (has_value ? l.value_left : l.value_right) - l.label_left - 0.5f;
    float scale = fitting(row.label, label_room, 1);
    p.add(l.label_left, top + (1 - scale) / 2, scale, label, row.label);
    if (!has_value)
        return;
    const float* value = selected ? white : (row.flags & menu_row_waiting) ? dim_colour : value_colour;
    float left = l.value_left + arrow_width, right = l.value_right - arrow_width;
    // Text being edited stays left-aligned, so the caret drawn in draw_bands matches it. Other
    // values are centred between the arrows.
    if (row.flags & menu_row_editing) {
        float vs = fitting(row.value, right - left, 1);
        p.add(left, top + (1 - vs) / 2, vs, value, row.value);
        return;
    }
    float vs = fitting(row.value, right - left, 1);
    float x = (left + right - text_width(row.value) * vs) / 2;
    p.add(x, top + (1 - vs) / 2, vs, value, row.value);
    if (row.flags & menu_row_adjustable) {
        const float* arrows = selected ? white : dim_colour;
        p.add(l.value_left + 0.3f, top, 1, arrows, "<");
        p.add(l.value_right - arrow_width + 0.6f, top, 1, arrows, ">");
    }
}

} // namespace

void menu_screen_draw(const menu_screen& s)
{
    const view_extents& v = current_view();
    menu_screen_layout l = menu_screen_layout_for(v.width_px, v.height_px);
    menu_panel_begin(l.panel_left, l.panel_right);
    float centre = (l.panel_left + l.panel_right) / 2;
    draw_bands(s, l);
    if (s.more_above)
        menu_scroll_mark(centre, menu_screen_first_row - 1, true);
    if (s.more_below)
        menu_scroll_mark(centre, menu_screen_first_row + menu_screen_rows, false);

    // Reused across frames; only count is reset.
    static pieces p; // some 70 texts, every frame the menu shows
    p.count = 0;
    float title = fitting(s.title, l.panel_right - l.panel_left - 2, title_scale);
    p.add(centre - text_width(s.title) * title / 2, title_top + (title_scale - title) / 2, title, white, s.title);
    for (int i = 0; i < s.row_count; i++)
        add_row(p, s.rows[i], menu_screen_first_row + float(i), l);
    float inner = l.panel_right - l.panel_left - 2;
    // An empty list says so where its entries would be.
    float fs = fitting(s.footer, inner, s.row_count ? small_scale : 1);
    p.add(centre - text_width(s.footer) * fs / 2, s.row_count ? footer_top : menu_screen_first_row + 1, fs,
          label_colour, s.footer);
    float ms = fitting(s.message, inner, small_scale);
    p.add(centre - text_width(s.message) * ms / 2, message_top, ms, value_colour, s.message);
    float hs = fitting(s.hint, inner, small_scale);
    p.add(centre - text_width(s.hint) * hs / 2, hint_top, hs, dim_colour, s.hint);
    text_draw_pieces(p.list, p.count, true);
    menu_panel_end();
}

// Shrinks the scale just enough to fit; for example, a text 20 lines wide at scale 1 in a width of
// 10 gives 0.5. A text of width 0 keeps its scale.
float menu_fitting(const char* text, float width, float scale)
{
    float w = text_width(text) * scale;
    return w > width && w > 0 ? scale * width / w : scale;
}

// The backdrop is drawn before hud_begin and text_frame set up the line units that the rectangles
// below use.
void menu_panel_begin(float left, float right)
{
    menu_backdrop_draw();
    hud_begin();
    text_frame(menu_screen_lines);
    hud_rect(left, y_of(panel_bottom), right, y_of(panel_top), panel_colour[0], panel_colour[1], panel_colour[2],
             panel_colour[3]);
    hud_rect(left, y_of(panel_top + 0.12f), right, y_of(panel_top), accent[0], accent[1], accent[2], 1);
    // The title rule is 4 lines narrower than the panel, at most 16.
    float rule = std::min(right - left - 4, 16.0f);
    float centre = (left + right) / 2;
    hud_rect(centre - rule / 2, y_of(rule_top + rule_height), centre + rule / 2, y_of(rule_top), accent[0], accent[1],
             accent[2], 0.9f);
    hud_rect(left + 0.4f, y_of(hint_rule_top + rule_height / 2), right - 0.4f, y_of(hint_rule_top), dim_colour[0],
             dim_colour[1], dim_colour[2], 0.35f);
}

void menu_panel_end()
{
    text_frame_end();
    ksglDisable(gl_blend);
}

// A triangle inside the line band from top to top + 1: its tip is at 0.2 for up and at 0.8 for
// down.
void menu_scroll_mark(float cx, float top, bool up)
{
    hud_bind_white();
    ksglEnable(gl_blend);
    ksglBlendFunc(gl_src_alpha, gl_one_minus_src_alpha);
    ksglBegin(gl_triangles);
    ksglColor(accent[0], accent[1], accent[2], 0.9f);
    float tip = up ? y_of(top + 0.2f) : y_of(top + 0.8f), base = up ? y_of(top + 0.8f) : y_of(top + 0.2f);
    ksglVertex(cx, tip, 0);
    ksglVertex(cx - 0.6f, base, 0);
    ksglVertex(cx + 0.6f, base, 0);
    ksglEnd();
}
