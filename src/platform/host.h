// What the game expects of the operating system: a clock, sleeping, one window
// with a GL context, time-stamped input events, a message box. Two hosts
// implement it: platform/sdl for the real program and platform/null for tests
// and tools (no window system, a clock the caller drives).
#pragma once

#include <cstdint>

#include "platform/events.h"

enum class gl_dialect : uint8_t { compatibility, core, es, count };

struct window_request {
    const char* title = "";
    int width = 640, height = 480; // client size, windowed
    bool fullscreen = false;
    int colour_bits = 16;
    int depth_bits = 16;
    int gl_major = 3, gl_minor = 1;
    gl_dialect dialect = gl_dialect::core;
};

struct host;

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
};

struct host {
    const host_ops* ops = nullptr;
    void* impl = nullptr; // the host kind's own record
    event_queue events;
};

inline int64_t host_time_now_us(host& h) { return h.ops->time_now_us(h); }
// Whole milliseconds: sleep all but the last one, then yield until the target
// (rounded up to its millisecond) is reached. A target in the past returns at once.
void host_sleep_until(host& h, int64_t target_us);
// Pumps the window side first, then takes the oldest queued event when its
// stamp is not later than limit_us.
bool host_event_next_until(host& h, int64_t limit_us, input_event& out);
void host_event_push(host& h, uint32_t code, bool pressed, int64_t time_us);
