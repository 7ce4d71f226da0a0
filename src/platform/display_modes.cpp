/*
 * Builds the list of full-screen display modes and picks one for a requested size.
 * display_modes_build starts from an empty list, offers the desktop's mode first and then each
 * reported mode to add, which keeps only positive sizes at 16, 24 or 32 bits, drops repeats and
 * stops at display_mode_limit. display_mode_choose then scans the list in that order, so the
 * desktop's mode wins a tie.
 */
#include "platform/display_modes.h"

#include "platform/log.h"

namespace {

bool depth_listed(int bits) { return bits == 16 || bits == 24 || bits == 32; }

// Refresh rate is not compared, so the same size and depth at 60 Hz and 75 Hz is kept once.
bool already_listed(const display_mode_list& list, const display_mode_found& m)
{
    for (int i = 0; i < list.count; i++)
        if (list.modes[i].width == m.width && list.modes[i].height == m.height && list.modes[i].bits == m.bits)
            return true;
    return false;
}

// Adds m unless it is dropped; returns whether it was kept.
bool add(display_mode_list& list, const display_mode_found& m)
{
    if (m.width <= 0 || m.height <= 0 || !depth_listed(m.bits) || already_listed(list, m) ||
        list.count >= display_mode_limit)
        return false;
    list.modes[list.count++] = {m.width, m.height, m.bits};
    // modes has one more slot than the limit, so the all-zero end entry fits even when count
    // reaches display_mode_limit.
    list.modes[list.count] = {};
    return true;
}

} // namespace

void display_modes_build(display_mode_list& list, const display_mode_found& desktop,
                         const display_mode_found* found, int found_count)
{
    list = {};
    if (desktop.width > 0) {
        // The desktop is kept as the fallback for display_mode_choose even when add drops it, for
        // example at 8 bits per pixel.
        list.desktop = {desktop.width, desktop.height, desktop.bits};
        bool kept = add(list, desktop);
        log_printf("Registry mode is %dx%dx%d@%dhz%s\n", desktop.width, desktop.height, desktop.bits,
                   desktop.refresh_hz, kept ? "" : " (ignored)");
    }
    for (int i = 0; i < found_count; i++) {
        const display_mode_found& m = found[i];
        bool kept = add(list, m);
        log_printf("Found mode %dx%dx%d@%dhz%s\n", m.width, m.height, m.bits, m.refresh_hz, kept ? "" : " (ignored)");
    }
}

display_mode display_mode_choose(const display_mode_list& list, int width, int height)
{
    const display_mode* best = nullptr;
    for (int i = 0; i < list.count; i++) {
        const display_mode& m = list.modes[i];
        // The strict < keeps the earlier mode on equal sums. For a request of 800 x 600, 1024 x
        // 768 (sum 1792) loses to 800 x 600 (sum 1400).
        if (m.width >= width && m.height >= height &&
            (!best || m.width + m.height < best->width + best->height))
            best = &m;
    }
    if (best)
        return *best;
    if (list.desktop.width > 0)
        return list.desktop;
    return {640, 480, 32};
}
