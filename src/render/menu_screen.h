// The menu as drawn: a panel in the middle of the view with the page's title,
// twenty item rows (label on the left, value on the right between arrows for
// the values that left and right change), marks above and below the rows when
// the page scrolls, a footer line, the newest message and a line of key
// hints at the panel's foot, over the menu backdrop (whose version string
// stays clear below the panel). Laid out in a frame whose height holds menu_screen_lines text
// lines, so that it looks the same at every window size.
#pragma once

#include <cstdint>

constexpr int menu_screen_lines = 30;   // text lines over the view's height
constexpr int menu_screen_rows = 20;    // item rows
constexpr float menu_screen_first_row = 4.2f; // top of row 0, lines from the top
constexpr float menu_screen_panel_width = 44; // lines, at most (narrow windows get less)
constexpr int menu_screen_text_size = 160;

enum menu_row_flags : uint8_t {
    menu_row_selected = 1,   // under the cursor
    menu_row_heading = 2,    // a line the cursor passes over
    menu_row_adjustable = 4, // left and right change the value: arrows shown
    menu_row_editing = 8,    // the value is a text being typed, with a caret
    menu_row_waiting = 16,   // the value waits for a key or an axis
};

struct menu_screen_row {
    char label[menu_screen_text_size];
    char value[menu_screen_text_size];
    uint8_t flags;
    int caret; // characters of the value before the caret, while editing
};

struct menu_screen {
    char title[menu_screen_text_size];
    menu_screen_row rows[menu_screen_rows];
    int row_count;
    bool more_above, more_below; // the page scrolls: rows hidden above or below
    char footer[menu_screen_text_size]; // a chooser's page number or the page's own line
    char hint[menu_screen_text_size];   // what the keys do now
    char message[menu_screen_text_size]; // the newest message, "" for none
};

// Where the panel's parts lie, in lines from the view's top-left corner.
struct menu_screen_layout {
    float width;                  // the view's width in lines
    float panel_left, panel_right;
    float label_left, value_left, value_right; // the value's arrows sit at its two ends
};
menu_screen_layout menu_screen_layout_for(int width_px, int height_px);

// What a pixel of the window (from the top-left corner) lies over.
enum class menu_screen_spot : uint8_t { none, row, decrease, increase, above, below };
menu_screen_spot menu_screen_hit(int width_px, int height_px, int x_px, int y_px, int& row);

// The backdrop and the panel, over whatever the frame drew (GL).
void menu_screen_draw(const menu_screen& s);
