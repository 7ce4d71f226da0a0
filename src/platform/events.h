// Time-stamped input events and the queue that the window side fills and the
// game reads. Codes: 0..255 typed characters (pressed only); 4096 + scan code
// (PC set-1, 0x100 added for extended keys) for keyboard keys; 0x2000..0x2002 the
// mouse buttons; 0xDEAD the window's close button; a device's base (a multiple
// of 0x10000) plus a button index for controller buttons.
#pragma once

#include <cstdint>

constexpr uint32_t event_key_base = 4096;
constexpr uint32_t event_mouse_left = 0x2000;
constexpr uint32_t event_mouse_middle = 0x2001;
constexpr uint32_t event_mouse_right = 0x2002;
constexpr uint32_t event_close = 0xDEAD;

constexpr uint32_t key_code_of_scan(uint32_t scan) { return event_key_base + scan; }

struct input_event {
    uint32_t code;   // 31 bits, as above
    bool pressed;
    int64_t time_us; // platform clock, microseconds (millisecond resolution)
};

constexpr int event_queue_size = 256;

// A ring of 256 events; when it is full new events are dropped, so that a
// burst of input can never push out what the game has not yet seen.
struct event_queue {
    input_event ring[event_queue_size];
    int first = 0; // index of the oldest event
    int count = 0;
};

bool event_queue_push(event_queue& q, const input_event& e); // false when full (dropped)
// The oldest event, only when its stamp is not later than limit_us.
bool event_queue_pop_until(event_queue& q, int64_t limit_us, input_event& out);
void event_queue_clear(event_queue& q);
