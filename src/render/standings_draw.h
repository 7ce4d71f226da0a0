// The points series' standings screen, opened from the series page of the
// menu and drawn in its look: the series' title, the header line ("Next
// Event: ..." or "... Final Standings"), the column heads "No.", "Total" and
// one "Rd %d" for each round of the page of eight, then a row per rider in
// standings order. The font is proportional, so every column is measured and
// placed on its own: numbers and totals end at their column's right edge, a
// round's points end at the right edge of its points and the motos' places
// start after them. A table wider than the panel is drawn smaller; rows past
// the screen scroll, with marks beside the first and last row shown, and the
// pages of rounds are turned with the arrows of the footer line.
#pragma once

#include <cstdint>

struct series_standings;

constexpr int standings_screen_rows = 18; // rider rows on screen

struct standings_view {
    const series_standings* standings = nullptr;
    const char* title = "";   // the series' title
    int top = 0;              // the first row shown
    const char* message = ""; // the newest message, "" for none
};

// Where the parts lie across the view, in lines from its left edge (the text
// frame of menu_screen_lines lines).
struct standings_layout {
    float width; // the view's width in lines
    float panel_left, panel_right;
    float table_left, table_right; // the rows' room, the marks beside it on the right
    float marks_x;                 // the scroll marks' centre
    float previous_x, next_x;      // the footer's arrows' left edges
    float heads_top, rows_top;     // lines from the view's top: the column heads, the first row
};
standings_layout standings_layout_for(int width_px, int height_px);

// What a pixel of the window (from the top-left corner) lies over.
enum class standings_spot : uint8_t { none, previous_rounds, next_rounds, above, below };
standings_spot standings_screen_hit(int width_px, int height_px, int x_px, int y_px);

// The backdrop, the panel and the table, over whatever the frame drew (GL).
void standings_screen_draw(const standings_view& v);
