// What the page builders share inside the menu folder.
#pragma once

#include "menu/pages.h"

// Bike Setup with its Suspension and Gearing, Advanced Stability Setup and
// setups pages.
[[nodiscard]] bool build_bike_setup(menu_pages& p);

// A chooser page whose entries are listed afresh each time it opens, with a
// line under them (what an empty list means).
menu_page& build_chooser(menu_pages& p, menu_page_id id, const char* title, menu_action opened, menu_label footer);
