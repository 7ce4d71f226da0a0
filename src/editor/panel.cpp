// The panel's layout, shared by its drawing and its clicks.
#include <cmath>

#include "editor/editor_internal.h"

float editor_panel_left(const editor& e) { return float(e.window[0]) - panel_width; }

// Lays out the panel from panel_top: one row per tool, then a half-row gap, then one row for each
// widget whose tools mask has the current tool's bit. Each entry records whether it is a tool, its
// index and its top y. rows must have room for every tool plus every shown widget.
int editor_panel_rows(const editor& e, panel_row_entry* rows)
{
    int n = 0;
    float y = panel_top;
    for (int i = 0; i < int(editor_tool::count); i++, y += panel_row)
        rows[n++] = {true, i, y};
    y += panel_row / 2;
    for (int i = 0; i < int(editor_widget::count); i++)
        if (editor_widgets[i].tools & (1u << int(e.tool))) {
            rows[n++] = {false, i, y};
            y += panel_row;
        }
    return n;
}

bool editor_panel_click(editor& e, float x, float y)
{
    float left = editor_panel_left(e);
    if (x < left || !e.tr)
        return false;
    panel_row_entry rows[panel_row_limit];
    int n = editor_panel_rows(e, rows);
    for (int i = 0; i < n; i++) {
        if (y < rows[i].y || y >= rows[i].y + panel_row)
            continue;
        if (rows[i].is_tool) {
            editor_choose_tool(e, editor_tool(rows[i].index));
            return true;
        }
        editor_widget w = editor_widget(rows[i].index);
        const editor_widget_def& d = editor_widgets[rows[i].index];
        float v = e.values[rows[i].index];
        // Number widgets step down for a click in the panel's left half and up for one in the
        // right half. Choices wrap past high back to 0; with high 2, a value of 2 becomes 0. Any
        // other kind is set to 0.
        if (d.kind == widget_kind::number)
            editor_widget_change(e, w, v + (x < left + panel_width / 2 ? -d.step : d.step));
        else if (d.kind == widget_kind::choice)
            editor_widget_change(e, w, v + 1 > d.high ? 0 : v + 1);
        else
            editor_widget_change(e, w, 0);
        return true;
    }
    return true; // the panel's empty rows take the click too
}
