// What the page builders share inside the menu folder.
#pragma once

#include "menu/pages.h"

// Bike Setup with its Suspension and Gearing, Advanced Stability Setup and
// setups pages.
[[nodiscard]] bool build_bike_setup(menu_pages& p);
