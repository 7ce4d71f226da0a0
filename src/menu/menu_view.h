// The menu's state as the screen shows it, and the mouse over that screen.
#pragma once

#include "menu/menu.h"
#include "render/menu_screen.h"

// The current page's title and visible rows, the scroll marks, the page's
// footer (a chooser's "Page 2 of 3" when it has none) and the hint given.
void menu_view_fill(const menu& m, const char* hint, const char* message, menu_screen& out);

// The mouse at (x, y) pixels of a window of width x height: the cursor
// follows it over the rows; a click acts there.
void menu_view_point(menu& m, int width_px, int height_px, int x_px, int y_px);
void menu_view_click(menu& m, int width_px, int height_px, int x_px, int y_px);
