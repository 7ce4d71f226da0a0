// What the game expects of the operating system: a clock, sleeping, one window
// with a GL context, time-stamped input events, a message box, a sound device. Two hosts
// implement it: platform/sdl for the real program and platform/null for tests
// and tools (no window system, a clock the caller drives).
#pragma once

#include <cstdint>

#include "platform/display_modes.h"
#include "platform/events.h"
#include "platform/input.h"

enum class gl_dialect : uint8_t { compatibility, core, es, count };

struct window_request {
    const char* title = "";
    int width = 640, height = 480; // client size; 0 x 0 takes the desktop's
    bool fullscreen = false;       // at the listed mode that fits the size best
    int colour_bits = 16;
    int depth_bits = 16;
    int gl_major = 3, gl_minor = 1;
    gl_dialect dialect = gl_dialect::core;
};

struct host;
struct audio_driver;

// One table per host kind; every entry is required.
struct host_ops {
    const char* name;
    int64_t (*time_now_us)(host& h); // platform clock, millisecond resolution
    void (*sleep_ms)(host& h, int milliseconds);
    void (*yield)(host& h);
    void (*pump)(host& h); // moves pending window-system input into h.events
    bool (*window_open)(host& h, const window_request& r);
    void (*window_close)(host& h);
    // The client size when a frame can be drawn now, else false.
    bool (*window_begin_frame)(host& h, int& width, int& height);
    bool (*window_swap)(host& h); // false when the window is gone
    void* (*gl_proc_address)(host& h, const char* name); // nullptr without GL
    void (*message_box)(host& h, const char* caption, const char* text);
    const display_mode_list& (*display_modes)(host& h); // built on first use
    // Full screen at the listed mode that fits width x height best, or a normal
    // window of that client size (the desktop's for 0 x 0). The switch happens
    // on the window side, between frames.
    void (*window_set_mode)(host& h, int width, int height, bool fullscreen);
    // The window system's name of a scan code (0..511), "" when it has none.
    const char* (*key_system_name)(host& h, int scan);
    // The driver of the host's sound device (its voices mixed in software on
    // the device's own thread); nullptr for a host without sound.
    const audio_driver* (*audio_device)(host& h);
};

struct host {
    const host_ops* ops = nullptr;
    void* impl = nullptr; // the host kind's own record
    event_queue events;
    input_state input; // the window's devices, aliases and names
};

inline int64_t host_time_now_us(host& h) { return h.ops->time_now_us(h); }
// Whole milliseconds: sleep all but the last one, then yield until the target
// (rounded up to its millisecond) is reached. A target in the past returns at once.
void host_sleep_until(host& h, int64_t target_us);
// Pumps the window side first, then takes the oldest queued event when its
// stamp is not later than limit_us. An empty queue first lets every polling
// device queue its button changes.
bool host_event_next_until(host& h, int64_t limit_us, input_event& out);
bool host_event_next(host& h, input_event& out); // no time limit
void host_event_push(host& h, uint32_t code, bool pressed, int64_t time_us);
void host_event_push_now(host& h, uint32_t code, bool pressed);
// Formats into at most 1023 characters and shows a modal box with an OK button.
[[gnu::format(printf, 3, 4)]] void host_message_box(host& h, const char* caption, const char* format, ...);
