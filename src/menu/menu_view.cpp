/*
 * Turns the menu's state into a menu_screen for drawing and routes mouse hits back into the
 * engine. menu_view_fill clears the screen first, so a closed menu yields only the hint and the
 * message. Otherwise it copies the title, the visible rows with their flags and values, the scroll
 * marks and the footer. The point and click functions ask menu_screen_hit which row and spot lie
 * under the pixel, map the spot to a menu_zone and hand both to the engine.
 */
#include "menu/menu_view.h"

#include <cstdio>
#include <cstring>

namespace {

// A one-to-one mapping from the screen's hit spots to the engine's zones; none falls through to
// menu_zone::none.
menu_zone zone_of(menu_screen_spot spot)
{
    switch (spot) {
    case menu_screen_spot::row:
        return menu_zone::item;
    case menu_screen_spot::decrease:
        return menu_zone::decrease;
    case menu_screen_spot::increase:
        return menu_zone::increase;
    case menu_screen_spot::above:
        return menu_zone::scroll_up;
    case menu_screen_spot::below:
        return menu_zone::scroll_down;
    case menu_screen_spot::none:
        break;
    }
    return menu_zone::none;
}

// The flags combine, so a selected text row being edited carries both selected and editing.
// Editing and waiting are set only on the selected row, because the edit and the capture belong to
// the cursor's item.
uint8_t flags_of(const menu& m, const menu_item& item, bool selected)
{
    uint8_t flags = 0;
    if (selected)
        flags |= menu_row_selected;
    if (!menu_item_selectable(item))
        flags |= menu_row_heading;
    if (item.kind == menu_item_kind::choice || item.kind == menu_item_kind::number)
        flags |= menu_row_adjustable;
    if (selected && m.edit.on && item.kind == menu_item_kind::text)
        flags |= menu_row_editing;
    if (selected && m.capturing && item.kind == menu_item_kind::binding)
        flags |= menu_row_waiting;
    return flags;
}

} // namespace

void menu_view_fill(const menu& m, const char* hint, const char* message, menu_screen& out)
{
    // The reset comes before the open check, so a closed menu leaves no rows, title or footer from
    // an earlier fill.
    out.row_count = 0;
    out.more_above = out.more_below = false;
    out.title[0] = out.footer[0] = 0;
    snprintf(out.hint, sizeof out.hint, "%s", hint ? hint : "");
    snprintf(out.message, sizeof out.message, "%s", message ? message : "");
    if (!menu_is_open(m))
        return;
    const menu_page& p = m.pages[size_t(menu_current(m))];
    // A chooser of a choice's values is titled by the choice: "Track", "Bike".
    if (p.lists_choice && m.opener.setting)
        menu_item_label(m, m.opener, out.title, sizeof out.title);
    else
        snprintf(out.title, sizeof out.title, "%s", p.title);
    int first, count;
    menu_visible(m, first, count);
    for (int i = 0; i < count; i++) {
        const menu_item& item = p.items[size_t(first + i)];
        // The cursor indexes all of the page's items, not only the visible ones, so a row is
        // selected when first plus its screen index equals the cursor.
        bool selected = first + i == p.cursor;
        menu_screen_row& row = out.rows[i];
        menu_item_label(m, item, row.label, sizeof row.label);
        row.flags = flags_of(m, item, selected);
        row.caret = 0;
        // While an edit or a capture is active, the row shows the edit buffer with its caret, or
        // the prompt, in place of the setting's stored value.
        if (row.flags & menu_row_editing) {
            snprintf(row.value, sizeof row.value, "%s", m.edit.text);
            row.caret = m.edit.caret;
        } else if (row.flags & menu_row_waiting) {
            snprintf(row.value, sizeof row.value, "%s", "Press a key...");
        } else {
            menu_item_value(item, row.value, sizeof row.value);
        }
    }
    out.row_count = count;
    int n = int(p.items.count);
    // A chooser shows menu_rows entries a page, so the page count rounds up. For example, 45
    // entries give 3 pages, and with first at 20 the footer reads Page 2 of 3. The line appears
    // only when there is more than one page.
    if (p.chooser) {
        int pages = (n + menu_rows - 1) / menu_rows;
        out.more_above = first > 0;
        out.more_below = first + menu_rows < n;
        if (pages > 1)
            snprintf(out.footer, sizeof out.footer, "Page %d of %d   (Page Up/Page Down)", first / menu_rows + 1, pages);
    } else {
        out.more_above = first > 0;
        out.more_below = first + count < n;
    }
    // The page's own footer is asked for only when the chooser's page line has not already filled
    // it.
    if (p.footer && !out.footer[0])
        p.footer(m.context, menu_current(m), out.footer, int(sizeof out.footer));
}

void menu_view_point(menu& m, int width_px, int height_px, int x_px, int y_px)
{
    int row;
    // The hit test fills row and names the spot; both go to the engine, which decides what that
    // zone means at that row.
    menu_screen_spot spot = menu_screen_hit(width_px, height_px, x_px, y_px, row);
    menu_point(m, row, zone_of(spot));
}

void menu_view_click(menu& m, int width_px, int height_px, int x_px, int y_px)
{
    int row;
    menu_screen_spot spot = menu_screen_hit(width_px, height_px, x_px, y_px, row);
    menu_click(m, row, zone_of(spot));
}
