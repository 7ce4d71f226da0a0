#include "render/menu_screen.h"

#include <algorithm>

namespace {

constexpr float panel_margin = 1;     // lines left free at each side of a narrow view
constexpr float label_inset = 1.5f;   // from the panel's left edge to the labels
constexpr float value_share = 0.56f;  // of the panel's width, where the value column starts
constexpr float arrow_width = 1.5f;   // a value's arrow, and the part of the row that clicks it

} // namespace

menu_screen_layout menu_screen_layout_for(int width_px, int height_px)
{
    menu_screen_layout l;
    l.width = height_px > 0 ? menu_screen_lines * float(width_px) / float(height_px) : 0;
    float panel = std::min(menu_screen_panel_width, std::max(l.width - 2 * panel_margin, 0.0f));
    l.panel_left = (l.width - panel) / 2;
    l.panel_right = l.panel_left + panel;
    l.label_left = l.panel_left + label_inset;
    l.value_left = l.panel_left + panel * value_share;
    l.value_right = l.panel_right - label_inset;
    return l;
}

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
