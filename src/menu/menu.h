// The menu engine: pages of items with a cursor. An item is a setting of the
// configuration (a choice, a number, a text or a key binding), an action, a
// link to another page, or a plain line. Up and down move the cursor over the
// items that can be chosen, wrapping at the ends; left and right change the
// value under it (choices cycle, numbers move by their step within their
// bounds); enter runs an action, follows a link, edits a text in place or
// starts the capture of a key binding; esc goes back a page and closes the
// menu from the first. A page longer than the screen scrolls; a chooser page
// lists long lists twenty entries a page, page up and page down turning them.
//
// The engine knows nothing of the game: the pages hand it callbacks with a
// context pointer, and the frame feeds it keys, typed characters and the mouse.
#pragma once

#include <cstdint>

#include "records/settings.h"
#include "util/table.h"

constexpr int menu_rows = 20;        // item rows on screen; a chooser's page
constexpr int menu_depth_limit = 8;  // pages open one inside another
constexpr int menu_label_size = 128; // a label made when it is shown

enum class menu_item_kind : uint8_t {
    choice,  // a choice_setting: left and right cycle, enter opens its chooser or cycles
    number,  // a number_setting: left and right move by the step within the bounds
    text,    // a text_setting: enter edits it in place
    binding, // a key_binding: enter captures a key or an axis, erase clears it
    action,  // enter runs it
    link,    // enter opens another page
    label,   // a line of text the cursor passes over
};

// What the menu does with a key. Erase is backspace, erase_forward delete.
enum class menu_key : uint8_t {
    up, down, left, right, enter, back, page_up, page_down, home, end, erase, erase_forward, count
};

using menu_action = void (*)(void* context, int arg);
using menu_label = void (*)(void* context, int arg, char* out, int size);

struct menu_item {
    menu_item_kind kind = menu_item_kind::label;
    const char* label = nullptr;   // shown; nullptr: the setting's own label
    menu_label label_of = nullptr; // a label made afresh each time it is shown (over label)
    void* setting = nullptr;       // the choice_setting, number_setting, text_setting or key_binding
    const int* order = nullptr;    // a choice's values in the order it steps and lists them; nullptr: as stored
    const char* const* names = nullptr; // a choice's values as shown; nullptr: their stored names
    int page = -1;                 // link: the page it opens; choice: the chooser of its values (-1 none)
    menu_action run = nullptr;     // action: what enter does; link: done before the page opens
    menu_action changed = nullptr; // after the setting's value changed
    int arg = 0;                   // handed to run, changed and label_of
};

menu_item menu_choice(choice_setting& s, menu_action changed = nullptr, int arg = 0);
menu_item menu_number(number_setting& s, menu_action changed = nullptr, int arg = 0);
menu_item menu_text(text_setting& s, menu_action changed = nullptr, int arg = 0);
menu_item menu_binding(key_binding& b, menu_action changed = nullptr, int arg = 0);
menu_item menu_action_item(const char* label, menu_action run, int arg = 0);
menu_item menu_link(const char* label, int page, menu_action run = nullptr, int arg = 0);
menu_item menu_line(const char* label);

struct menu_page {
    const char* title = "";
    table<menu_item> items;
    int cursor = 0;                // the selected item
    int top = 0;                   // the first item on screen
    bool chooser = false;          // turned twenty entries a page
    bool lists_choice = false;     // a chooser of the values of the choice that opened it
    menu_action opened = nullptr;  // fills the items afresh when the page opens (arg: the page)
    menu_label footer = nullptr;   // a line shown under the items (arg: the page)
    // A page that is a screen of its own (the standings): the keys go here
    // first, all but esc, which still goes back; true when it took the key.
    bool (*keys)(void* context, int page, menu_key k) = nullptr;
};

// A text being edited in place.
struct menu_edit {
    bool on = false;
    char text[text_setting_limit + 1] = "";
    int caret = 0; // characters before the caret
};

struct menu {
    table<menu_page> pages;
    int stack[menu_depth_limit] = {};
    int depth = 0;      // pages open; 0 when the menu is closed
    void* context = nullptr; // handed to every callback
    menu_edit edit;
    bool capturing = false;  // the selected binding waits for a key or an axis
    menu_item opener;        // the choice whose chooser is open
    menu_action closed = nullptr; // the menu closed (esc on the first page)
};

// The page of that index, which the caller fills; pages are made once.
menu_page& menu_page_at(menu& m, int page);
[[nodiscard]] bool menu_add(menu_page& p, const menu_item& item);
void menu_clear_items(menu_page& p);
void menu_free(menu& m);

bool menu_is_open(const menu& m);
// Opens the menu on a page, as the only page open.
void menu_open(menu& m, int page);
void menu_close(menu& m);
// Opens a page over the current one; its items are filled afresh.
void menu_go(menu& m, int page);
// Back a page; from the first page the menu closes.
void menu_back(menu& m);
int menu_current(const menu& m); // the page shown, -1 when closed
menu_page& menu_current_page(menu& m);
menu_item* menu_selected(menu& m); // nullptr on an empty page or with the menu closed
const menu_item* menu_selected(const menu& m);

// True when the key did something (a key the menu has no use for is left to others).
bool menu_press(menu& m, menu_key k);
// A typed character (32 ... 126) while a text is edited.
bool menu_type(menu& m, int character);

// Where the mouse is over the items: a row on screen (0 ... menu_rows - 1)
// and what part of it, or the scroll marks above and below them.
enum class menu_zone : uint8_t { none, item, decrease, increase, scroll_up, scroll_down };
// The mouse moved over a row: the cursor follows it.
void menu_point(menu& m, int row, menu_zone zone);
// The left button: what enter (on the item), left or right (on the value's
// arrows) would do there, or a scroll.
void menu_click(menu& m, int row, menu_zone zone);

// A binding's capture ends: with the binding changed (its changed callback
// runs) or left as it was.
void menu_capture_done(menu& m, bool bound);

// The label an item shows, and its value as text ("" for actions, links and lines).
void menu_item_label(const menu& m, const menu_item& item, char* out, int size);
void menu_item_value(const menu_item& item, char* out, int size);
// A binding as the controls page shows it: the key's name, or the axis's
// name with "(Negative)" or "(Positive)"; "" for none.
void menu_binding_text(const key_binding& b, char* out, int size);
bool menu_item_selectable(const menu_item& item);
// The items of the current page that are on screen: first and count.
void menu_visible(const menu& m, int& first, int& count);
