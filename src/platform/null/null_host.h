// The host without a window system, for tests and tools: a clock that the
// caller drives (sleeping and yielding move it), a window that is only a size,
// no GL and no sound device (the readback output needs none). Events are pushed into host.events by the test.
#pragma once

#include "platform/host.h"

struct null_host {
    int64_t now_us = 1000000;   // the clock; starts at 1 s
    int64_t yield_step_us = 1000; // a yield costs a millisecond, as a busy CPU would
    bool window_open = false;
    int width = 0, height = 0;  // client size of the open window
    bool window_gone = false;   // when set, the next swap fails
    int frames_swapped = 0;
    bool fullscreen = false;
    int cursor_x = 0, cursor_y = 0; // the "cursor" device's axes
    input_device cursor;
    display_mode_list modes;        // what display_modes reports; empty unless a test fills it
    int message_boxes = 0;
    void (*on_swap)(null_host& n, void* user) = nullptr; // lets a test make a frame slow
    void* user = nullptr;
};

void null_host_init(host& h, null_host& n);
void null_host_advance(null_host& n, int64_t microseconds);
