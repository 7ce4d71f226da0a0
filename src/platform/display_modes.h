// The display modes a full-screen window can take: built once from what the
// window system reports, the desktop's mode first, only 16, 24 and 32 bits per
// pixel, each size and depth once, ending with an all-zero entry.
#pragma once

constexpr int display_mode_limit = 256; // modes kept; a display lists far fewer

struct display_mode {
    int width = 0, height = 0, bits = 0; // bits per pixel
};

struct display_mode_list {
    display_mode modes[display_mode_limit + 1]; // ends with an all-zero entry
    int count = 0;
    display_mode desktop; // all zero when the window system did not say
};

// A mode as the window system reports it.
struct display_mode_found {
    int width, height, bits, refresh_hz;
};

// Builds the list, logging "Registry mode is ..." for the desktop and
// "Found mode ..." for each other mode (" (ignored)" when dropped). A desktop
// of width 0 is unknown.
void display_modes_build(display_mode_list& list, const display_mode_found& desktop,
                         const display_mode_found* found, int found_count);

// The full-screen mode for a requested client size: among the listed modes at
// least that wide and high, the one with the smallest width + height; when none
// is, the desktop's (640 x 480 when unknown).
display_mode display_mode_choose(const display_mode_list& list, int width, int height);
