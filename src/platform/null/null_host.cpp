/*
 * Implements the host operations over a null_host record that the test owns, reached by every
 * function through state() from host.impl. The clock is a plain counter that only sleeping,
 * yielding and null_host_advance move, so time passes only when the caller makes it. Opening a
 * window stores the requested size and rebuilds the input device list around one "cursor" device
 * whose axes read cursor_x and cursor_y. Swapping counts frames and runs on_swap, and fails while
 * window_gone is set. null_host_init must run before any of these operations.
 */
#include "platform/null/null_host.h"

#include <cstdio>

namespace {

null_host& state(host& h) { return *static_cast<null_host*>(h.impl); }

int64_t null_time_now_us(host& h) { return state(h).now_us; }
// Milliseconds are widened to 64 bits before scaling, so 16 ms adds 16000 us without int overflow.
void null_sleep_ms(host& h, int ms) { state(h).now_us += int64_t(ms) * 1000; }
void null_yield(host& h) { state(h).now_us += state(h).yield_step_us; }
void null_pump(host&) {}

int null_cursor_axis(input_device& d, int axis)
{
    auto& n = *static_cast<null_host*>(d.impl);
    // Axis 0 reads x; every other axis number reads y.
    return axis == 0 ? n.cursor_x : n.cursor_y;
}

// Only the third slot, the axis reader, is filled; the others stay null.
const input_device_ops null_cursor_ops = {nullptr, nullptr, null_cursor_axis, nullptr, nullptr};

bool null_window_open(host& h, const window_request& r)
{
    null_host& n = state(h);
    n.window_open = true;
    n.width = r.width;
    n.height = r.height;
    n.fullscreen = r.fullscreen;
    // Opening again starts the device list afresh; the cursor is the host's own record.
    input_close(h.input);
    // The device's impl is the null_host record, which is how null_cursor_axis finds cursor_x and
    // cursor_y.
    input_device_attach(h.input, n.cursor, "cursor", 0, 2, &null_cursor_ops, &n);
    input_add_default_aliases(h.input);
    return true;
}

void null_window_close(host& h)
{
    state(h).window_open = false;
    input_close(h.input);
}

bool null_window_begin_frame(host& h, int& width, int& height)
{
    null_host& n = state(h);
    if (!n.window_open)
        return false;
    width = n.width;
    height = n.height;
    return true;
}

bool null_window_swap(host& h)
{
    null_host& n = state(h);
    // window_gone is tested first, so a test can make the swap fail while the window stays open; a
    // failed swap is not counted.
    if (n.window_gone || !n.window_open)
        return false;
    n.frames_swapped++;
    // The hook runs after the count, so it sees this frame in frames_swapped and can move now_us
    // to make the frame look slow.
    if (n.on_swap)
        n.on_swap(n, n.user);
    return true;
}

void* null_gl_proc_address(host&, const char*) { return nullptr; }

void null_message_box(host& h, const char* caption, const char* text)
{
    state(h).message_boxes++;
    // The text is printed as given, with no newline added.
    fprintf(stderr, "%s: %s", caption, text);
}

const display_mode_list& null_display_modes(host& h) { return state(h).modes; }

void null_window_set_mode(host& h, int width, int height, bool fullscreen)
{
    null_host& n = state(h);
    // Fullscreen snaps the size to one of the test's listed modes; windowed takes the size as
    // asked.
    display_mode m = fullscreen ? display_mode_choose(n.modes, width, height) : display_mode{width, height, 0};
    n.width = m.width;
    n.height = m.height;
    n.fullscreen = fullscreen;
}

const char* null_key_system_name(host&, int) { return ""; }

const audio_driver* null_audio_device(host&) { return nullptr; }

const host_ops null_ops = {
    "null",           null_time_now_us,     null_sleep_ms,      null_yield,
    null_pump,        null_window_open,     null_window_close,  null_window_begin_frame,
    null_window_swap, null_gl_proc_address, null_message_box,   null_display_modes,
    null_window_set_mode, null_key_system_name, null_audio_device,
};

} // namespace

void null_host_init(host& h, null_host& n)
{
    h.ops = &null_ops;
    h.impl = &n;
    // Events left from an earlier use of the host are dropped.
    event_queue_clear(h.events);
}

void null_host_advance(null_host& n, int64_t microseconds) { n.now_us += microseconds; }
