// The menu as drawn: a panel in the middle of the view with the page's title,
// twenty item rows (label on the left, value on the right between arrows for
// the values that left and right change), marks above and below the rows when
// the page scrolls, a footer line, the newest message and a line of key
// hints at the panel's foot, over the menu backdrop (whose version string
// stays clear below the panel). Laid out in a frame whose height holds menu_screen_lines text
// lines, so that it looks the same at every window size.
#pragma once

#include <cstdint>

#include "render/text.h"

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
// The view's width in lines and a panel of at most `limit` lines centred in
// it, a line left free at each side of a narrow view.
void menu_panel_span(int width_px, int height_px, float limit, float& width, float& left, float& right);

// What a pixel of the window (from the top-left corner) lies over.
enum class menu_screen_spot : uint8_t { none, row, decrease, increase, above, below };
menu_screen_spot menu_screen_hit(int width_px, int height_px, int x_px, int y_px, int& row);

// The backdrop and the panel, over whatever the frame drew (GL).
void menu_screen_draw(const menu_screen& s);

// What the screens opened from the menu share of its look: a dark glass
// panel with an amber accent, its colours, and its parts in lines from the
// view's top-left corner (in the text frame of menu_screen_lines lines).
namespace menu_look {
constexpr float panel_colour[4] = {0.03f, 0.04f, 0.06f, 0.88f};
constexpr float accent[4] = {0.96f, 0.55f, 0.12f, 1};
constexpr float label_colour[4] = {0.86f, 0.88f, 0.90f, 1};
constexpr float value_colour[4] = {1.00f, 0.84f, 0.50f, 1};
constexpr float dim_colour[4] = {0.62f, 0.64f, 0.68f, 1};
constexpr float white[4] = {1, 1, 1, 1};
constexpr float title_scale = 1.6f, title_top = 1.0f;
constexpr float small_scale = 0.8f;
constexpr float footer_top = 25.1f, message_top = 26.0f, hint_top = 27.35f;
} // namespace menu_look

// A point `down` lines below the top of the view, in the text frame (whose
// y is 1 on the top edge and grows upwards).
inline float menu_y_of(float down) { return 1 - down; }
// The texts of one drawing, each placed by its top, in lines from the view's
// top; empty texts and those past the limit are left out.
template <int limit>
struct menu_pieces {
    text_piece list[limit];
    int count = 0;
    void add(float x, float top, float scale, const float colour[4], const char* text)
    {
        if (count == limit || !text[0])
            return;
        list[count++] = {x, menu_y_of(top + scale), scale, {colour[0], colour[1], colour[2], colour[3]}, text};
    }
};
// The scale that fits a text into a width: whole, or as much smaller as needed.
float menu_fitting(const char* text, float width, float scale);
// The backdrop, then the text frame with the panel between left and right,
// its accent edge, the rule under the title and the one over the hints.
// menu_panel_end closes the frame.
void menu_panel_begin(float left, float right);
void menu_panel_end();
// A scroll mark: a triangle pointing up or down, centred on cx, in the line
// below `top`.
void menu_scroll_mark(float cx, float top, bool up);
