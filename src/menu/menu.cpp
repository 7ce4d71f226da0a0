/*
 * Drives a stack of menu pages from keys, typed characters and mouse rows. Pages live in m.pages,
 * and the open chain sits in m.stack up to m.depth. menu_go pushes a page, rebuilding a choice's
 * chooser from m.opener, and menu_back pops one, calling closed when the last page goes. A key
 * goes first to a text edit in progress, then to a binding capture, then to the page's own
 * handler, and only then to cursor movement, adjustment or entering the item. Cursor changes end
 * in follow_cursor, which keeps the cursor in range and the visible rows around it.
 */
#include "menu/menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "menu/menu_internal.h"

namespace {

// An item with no changed callback changes silently.
void changed(menu& m, const menu_item& item)
{
    if (item.changed)
        item.changed(m.context, item.arg);
}

// A choice's value one step on or back, in its order, wrapping at the ends.
void choice_step(menu& m, const menu_item& item, int direction)
{
    choice_setting& s = choice_of(item);
    if (s.count <= 0)
        return;
    int at = s.index;
    // With an order table, the position is where the current index sits in it; an index missing
    // from the table counts as position 0.
    if (item.order) {
        at = 0;
        for (int i = 0; i < s.count; i++)
            if (item.order[i] == s.index)
                at = i;
    }
    // The double modulo keeps the result non-negative: stepping -1 from position 0 with 5 values
    // gives ((-1 % 5) + 5) % 5 = 4.
    at = ((at + direction) % s.count + s.count) % s.count;
    int index = item.order ? item.order[at] : at;
    // A one-value choice lands back on the same index and sends no change.
    if (index == s.index)
        return;
    s.index = index;
    changed(m, item);
}

// A number moved by its step, within its bounds. The value lands on the step's
// grid from the minimum, so that a value read from a file between two steps
// moves to the next one.
void number_step(menu& m, const menu_item& item, int direction)
{
    number_setting& s = number_of(item);
    double before = s.value;
    if (s.step > 0) {
        // Example: minimum 0, step 0.5 and a file value of 1.2 give steps 2.4; up floors to 2 and
        // adds 1 for 1.5, down ceils to 3 and subtracts 1 for 1.0. The 1e-6 makes a value already
        // on the grid, such as 1.0, move a full step despite rounding error.
        double steps = (s.value - s.minimum) / s.step;
        double on_grid = direction > 0 ? std::floor(steps + 1e-6) + 1 : std::ceil(steps - 1e-6) - 1;
        number_set(s, s.minimum + on_grid * s.step);
    }
    // The callback runs only when the value really moved, so a zero step or a move that ends where
    // it began stays silent.
    if (s.value != before)
        changed(m, item);
}

void adjust(menu& m, menu_item& item, int direction)
{
    if (item.kind == menu_item_kind::choice)
        choice_step(m, item, direction);
    else if (item.kind == menu_item_kind::number)
        number_step(m, item, direction);
}

// The first item that can be chosen from `from` on in `direction`, wrapping; -1 none.
int next_selectable(const menu_page& p, int from, int direction)
{
    int n = int(p.items.count);
    for (int k = 0; k < n; k++) {
        // Same wrap as choice_step: starting from -1 going up on a 6-item page begins at item 5.
        int i = ((from + direction * k) % n + n) % n;
        if (menu_item_selectable(p.items[size_t(i)]))
            return i;
    }
    return -1;
}

// The rows on screen follow the cursor: a chooser shows the page of twenty
// that holds it, other pages scroll no further than needed.
void follow_cursor(menu_page& p)
{
    int n = int(p.items.count);
    if (n == 0) {
        p.cursor = p.top = 0;
        return;
    }
    p.cursor = std::clamp(p.cursor, 0, n - 1);
    if (p.chooser) {
        // Integer division snaps to the page's first row: cursor 27 gives top 20.
        p.top = p.cursor / menu_rows * menu_rows;
        return;
    }
    if (p.cursor < p.top) {
        p.top = p.cursor;
        // The headings over the cursor come into view with it.
        while (p.top > 0 && !menu_item_selectable(p.items[size_t(p.top - 1)]) && p.cursor - p.top + 1 < menu_rows)
            p.top--;
    }
    if (p.cursor >= p.top + menu_rows)
        p.top = p.cursor - menu_rows + 1;
    // A page shorter than a screen always has top 0.
    p.top = std::clamp(p.top, 0, std::max(0, n - menu_rows));
}

void move_cursor(menu_page& p, int direction)
{
    int n = int(p.items.count);
    if (n == 0)
        return;
    // Starts one past the cursor so the current item is not found again; with nothing selectable,
    // the cursor stays put.
    int at = next_selectable(p, p.cursor + direction, direction);
    if (at >= 0)
        p.cursor = at;
    follow_cursor(p);
}

// Page up and down: a chooser turns to the same place on the next or previous
// page of twenty (the last entry when that page is shorter); other pages move
// a screen.
void turn_page(menu_page& p, int direction)
{
    int n = int(p.items.count);
    if (n == 0)
        return;
    // On a 45-entry chooser, cursor 30 pages down to 44 (the shorter last page) and up to 10.
    int to = std::clamp(p.cursor + direction * menu_rows, 0, n - 1);
    if (p.chooser && p.cursor / menu_rows == to / menu_rows && to != p.cursor) {
        // Already on the first or last page: to its first or last entry.
        to = direction > 0 ? n - 1 : 0;
    }
    // Searches back towards the cursor's side, so an unselectable target settles on the nearest
    // choosable item before it when paging down, or after it when paging up.
    int at = next_selectable(p, to, direction > 0 ? -1 : 1);
    if (at >= 0)
        p.cursor = at;
    follow_cursor(p);
}

void settle_cursor(menu_page& p)
{
    if (p.items.count == 0) {
        p.cursor = p.top = 0;
        return;
    }
    p.cursor = std::clamp(p.cursor, 0, int(p.items.count) - 1);
    // Moves off a heading onto the first choosable item at or after the cursor, wrapping to the
    // top.
    int at = next_selectable(p, p.cursor, 1);
    if (at >= 0)
        p.cursor = at;
    follow_cursor(p);
}

// A choice's chooser: one entry per value, in the choice's order, the cursor on
// the value chosen now.
void list_choice(menu& m, menu_page& p)
{
    menu_clear_items(p);
    // Only a choice opener with a setting fills the chooser; otherwise the page stays empty.
    if (m.opener.kind != menu_item_kind::choice || !m.opener.setting)
        return;
    const choice_setting& s = choice_of(m.opener);
    for (int k = 0; k < s.count; k++) {
        int index = m.opener.order ? m.opener.order[k] : k;
        // names, when given, are labels indexed by value, so the shown text can differ from the
        // stored value string.
        const char* name = m.opener.names ? m.opener.names[index] : s.values[index];
        // Each entry's arg is the value's index, which choose_value later stores; a failed push
        // ends the list early.
        if (!menu_add(p, menu_action_item(name, nullptr, index)))
            break;
        // The cursor takes the list position k, not the value index, since an order table can
        // reorder them.
        if (index == s.index)
            p.cursor = k;
    }
}

void choose_value(menu& m, int index)
{
    choice_setting& s = choice_of(m.opener);
    bool change = s.index != index;
    s.index = index;
    // The chooser is popped before the callback runs, so the callback sees the page that opened
    // it.
    menu_back(m);
    if (change)
        changed(m, m.opener);
}

void begin_edit(menu& m, const menu_item& item)
{
    menu_edit& e = m.edit;
    e.on = true;
    // Edits a copy; the item's text changes only when enter commits it.
    snprintf(e.text, sizeof e.text, "%s", text_of(item).text);
    e.caret = int(strlen(e.text));
}

bool edit_press(menu& m, menu_key k)
{
    menu_edit& e = m.edit;
    menu_item* item = menu_selected(m);
    int length = int(strlen(e.text));
    switch (k) {
    case menu_key::enter:
        e.on = false;
        if (item && item->kind == menu_item_kind::text && strcmp(text_of(*item).text, e.text) != 0) {
            text_set(text_of(*item), e.text);
            changed(m, *item);
        }
        break;
    case menu_key::back:
        e.on = false;
        break;
    case menu_key::left:
        e.caret = std::max(0, e.caret - 1);
        break;
    case menu_key::right:
        e.caret = std::min(length, e.caret + 1);
        break;
    case menu_key::home:
        e.caret = 0;
        break;
    case menu_key::end:
        e.caret = length;
        break;
    case menu_key::erase:
        if (e.caret > 0) {
            // Moves the tail with its terminating null one place left: caret 3 in "abcd" gives
            // "abd" with the caret at 2.
            memmove(e.text + e.caret - 1, e.text + e.caret, size_t(length - e.caret + 1));
            e.caret--;
        }
        break;
    case menu_key::erase_forward:
        if (e.caret < length)
            memmove(e.text + e.caret, e.text + e.caret + 1, size_t(length - e.caret));
        break;
    default:
        break; // up, down and the page keys wait until the text is done
    }
    // Every key is consumed while editing, so nothing reaches the page behind the text.
    return true;
}

void enter(menu& m, menu_item& item)
{
    switch (item.kind) {
    case menu_item_kind::choice:
        if (item.page >= 0) {
            // The opener is held by value in the menu, so the chooser keeps its setting, order and
            // names even if the opening page is rebuilt.
            m.opener = item;
            menu_go(m, item.page);
        } else
            choice_step(m, item, 1);
        break;
    case menu_item_kind::number:
        break;
    case menu_item_kind::text:
        begin_edit(m, item);
        break;
    case menu_item_kind::binding:
        // Only the flag is set here; the capture is finished through menu_capture_done or given up
        // with back.
        m.capturing = true;
        break;
    case menu_item_kind::action:
        // In a chooser every action picks a value, taking its arg as the index.
        if (menu_current_page(m).lists_choice)
            choose_value(m, item.arg);
        else if (item.run)
            item.run(m.context, item.arg);
        break;
    case menu_item_kind::link: {
        int page = item.page; // the run may rebuild the page that holds the item
        if (item.run)
            item.run(m.context, item.arg);
        if (page >= 0)
            menu_go(m, page);
        break;
    }
    case menu_item_kind::label:
        break;
    }
}

} // namespace

menu_page& menu_page_at(menu& m, int page)
{
    // Pages are created on demand, default-built, up to the requested index; a failed allocation
    // ends the program.
    while (int(m.pages.count) <= page)
        if (!table_push(m.pages, menu_page{})) {
            fputs("Out of virtual memory\n", stderr);
            abort();
        }
    return m.pages[size_t(page)];
}

bool menu_add(menu_page& p, const menu_item& item) { return table_push(p.items, item); }

// The storage is kept and only the count resets, so refilling a page reuses it.
void menu_clear_items(menu_page& p) { p.items.count = 0; }

void menu_free(menu& m)
{
    for (menu_page& p : m.pages)
        table_free(p.items);
    table_free(m.pages);
    m.depth = 0;
}

bool menu_is_open(const menu& m) { return m.depth > 0; }

void menu_open(menu& m, int page)
{
    m.depth = 0;
    m.edit.on = false;
    m.capturing = false;
    menu_go(m, page);
}

void menu_close(menu& m)
{
    m.depth = 0;
    m.edit.on = false;
    m.capturing = false;
}

void menu_go(menu& m, int page)
{
    if (page < 0 || page >= int(m.pages.count))
        return;
    // At the limit the top entry is replaced rather than a new one pushed, so the stack never
    // overflows.
    if (m.depth == menu_depth_limit)
        m.depth--; // the deepest page gives way: the chain of pages is never that long
    m.stack[m.depth++] = page;
    m.edit.on = false;
    m.capturing = false;
    menu_page& p = m.pages[size_t(page)];
    if (p.lists_choice)
        list_choice(m, p);
    if (p.opened)
        p.opened(m.context, page);
    // Indexed afresh rather than through p, which stays valid only while m.pages has not grown.
    settle_cursor(m.pages[size_t(page)]);
}

void menu_back(menu& m)
{
    m.edit.on = false;
    m.capturing = false;
    if (m.depth > 0)
        m.depth--;
    // closed fires when the last page is popped; otherwise the page now on top has its cursor
    // settled again.
    if (m.depth == 0 && m.closed)
        m.closed(m.context, 0);
    else if (m.depth > 0)
        settle_cursor(menu_current_page(m));
}

int menu_current(const menu& m) { return m.depth > 0 ? m.stack[m.depth - 1] : -1; }

// Needs an open menu: at depth 0, menu_current gives -1, which is no valid index.
menu_page& menu_current_page(menu& m) { return m.pages[size_t(menu_current(m))]; }

const menu_item* menu_selected(const menu& m)
{
    if (m.depth == 0)
        return nullptr;
    const menu_page& p = m.pages[size_t(menu_current(m))];
    if (p.items.count == 0 || p.cursor < 0 || p.cursor >= int(p.items.count))
        return nullptr;
    return &p.items[size_t(p.cursor)];
}

// Reuses the const lookup; the menu itself is non-const here, so casting the const away is
// permitted.
menu_item* menu_selected(menu& m) { return const_cast<menu_item*>(menu_selected(static_cast<const menu&>(m))); }

bool menu_press(menu& m, menu_key k)
{
    if (m.depth == 0)
        return false;
    if (m.edit.on)
        return edit_press(m, k);
    if (m.capturing) {
        // The capture takes every key; esc gives up.
        if (k == menu_key::back)
            m.capturing = false;
        return true;
    }
    menu_page& p = menu_current_page(m);
    // The page handler may claim any key but back, which always reaches menu_back.
    if (p.keys && k != menu_key::back && p.keys(m.context, menu_current(m), k))
        return true;
    menu_item* item = menu_selected(m);
    switch (k) {
    case menu_key::up:
        move_cursor(p, -1);
        return true;
    case menu_key::down:
        move_cursor(p, 1);
        return true;
    case menu_key::page_up:
        turn_page(p, -1);
        return true;
    case menu_key::page_down:
        turn_page(p, 1);
        return true;
    case menu_key::home:
        p.cursor = 0;
        settle_cursor(p);
        return true;
    case menu_key::end: {
        // Searches backwards from the last item, skipping trailing headings.
        int at = next_selectable(p, int(p.items.count) - 1, -1);
        if (at >= 0)
            p.cursor = at;
        follow_cursor(p);
        return true;
    }
    case menu_key::left:
    case menu_key::right:
        if (item)
            adjust(m, *item, k == menu_key::left ? -1 : 1);
        return true;
    case menu_key::enter:
        // Enter on an item that cannot be chosen does nothing.
        if (item && menu_item_selectable(*item))
            enter(m, *item);
        return true;
    case menu_key::back:
        menu_back(m);
        return true;
    case menu_key::erase:
    case menu_key::erase_forward:
        if (item && item->kind == menu_item_kind::binding) {
            key_binding& b = binding_of(*item);
            // Only a binding holding a key or an axis is cleared, so erasing an empty binding
            // sends no change.
            if (b.key_name || b.axis_name) {
                key_binding_clear(b);
                changed(m, *item);
            }
        }
        return true;
    case menu_key::count:
        break;
    }
    return false;
}

bool menu_type(menu& m, int character)
{
    // Only printable ASCII is typed; anything else is reported as not handled.
    if (m.depth == 0 || !m.edit.on || character < 32 || character > 126)
        return false;
    menu_item* item = menu_selected(m);
    menu_edit& e = m.edit;
    int length = int(strlen(e.text));
    // A full field swallows the character: true is returned though nothing is inserted.
    if (!item || item->kind != menu_item_kind::text || length >= text_of(*item).max_length)
        return true;
    // Opens a gap at the caret by moving the tail, with its null, one place right.
    memmove(e.text + e.caret + 1, e.text + e.caret, size_t(length - e.caret + 1));
    e.text[e.caret++] = char(character);
    return true;
}

void menu_point(menu& m, int row, menu_zone zone)
{
    if (m.depth == 0 || m.edit.on || m.capturing || zone == menu_zone::none || zone == menu_zone::scroll_up ||
        zone == menu_zone::scroll_down)
        return;
    menu_page& p = menu_current_page(m);
    // row counts from the first visible item: row 0 with top 20 means item 20.
    int at = p.top + row;
    if (row < 0 || row >= menu_rows || at >= int(p.items.count) || !menu_item_selectable(p.items[size_t(at)]))
        return;
    p.cursor = at;
}

void menu_click(menu& m, int row, menu_zone zone)
{
    if (m.depth == 0 || m.capturing)
        return;
    if (m.edit.on) {
        // A click elsewhere keeps the text as it was typed so far.
        edit_press(m, menu_key::enter);
        return;
    }
    menu_page& p = menu_current_page(m);
    if (zone == menu_zone::scroll_up || zone == menu_zone::scroll_down) {
        int direction = zone == menu_zone::scroll_up ? -1 : 1;
        if (p.chooser) {
            turn_page(p, direction);
        } else {
            int n = int(p.items.count);
            p.top = std::clamp(p.top + direction * menu_rows, 0, std::max(0, n - menu_rows));
            // The cursor is pulled onto the new screen; std::min covers a page shorter than a
            // screen.
            p.cursor = std::clamp(p.cursor, p.top, std::min(n, p.top + menu_rows) - 1);
            int at = next_selectable(p, p.cursor, 1);
            // If the next choosable item lies off the new screen, the cursor stays where the clamp
            // left it.
            if (at >= p.top && at < p.top + menu_rows)
                p.cursor = at;
        }
        return;
    }
    menu_point(m, row, zone);
    // menu_point leaves the cursor alone on an unchoosable row, so this test tells whether the
    // click landed on a choosable item.
    if (zone == menu_zone::none || p.cursor != p.top + row)
        return; // not over an item that can be chosen
    menu_item& item = p.items[size_t(p.cursor)];
    if (zone == menu_zone::decrease)
        adjust(m, item, -1);
    else if (zone == menu_zone::increase)
        adjust(m, item, 1);
    else if (zone == menu_zone::item)
        enter(m, item);
}

void menu_capture_done(menu& m, bool bound)
{
    m.capturing = false;
    menu_item* item = menu_selected(m);
    // Only a successful capture on a binding item reports a change; giving up just clears the
    // flag.
    if (bound && item && item->kind == menu_item_kind::binding)
        changed(m, *item);
}

void menu_visible(const menu& m, int& first, int& count)
{
    first = count = 0;
    if (m.depth == 0)
        return;
    const menu_page& p = m.pages[size_t(menu_current(m))];
    first = p.top;
    // Fewer than menu_rows on the last screen, and zero when top lies past the end.
    count = std::clamp(int(p.items.count) - p.top, 0, menu_rows);
}
