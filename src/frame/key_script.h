// --keys FILE: key presses at set times of the main loop's own time, for
// scripted runs (tests, recorded videos). Each line is "SECONDS KEY", the key
// by its name as the bindings write it ("Down", "Enter", "Esc", "Left Ctrl",
// "X", "Mouse Left", "XInputGamepad0 button 12"); blank lines and lines
// starting with '#' are skipped. A key is pressed in the first frame whose
// loop time reaches its second and released one frame later, through the
// input queue that real keys take; a key that types a character ("X", "7",
// "Space") types it too, as a keyboard does, so texts can be edited. A line
// "SECONDS type TEXT" types TEXT as it stands, one character a frame; what
// comes after it in the file waits until it is typed. "SECONDS KEY down" and
// "SECONDS KEY up" hold a key (a throttle, a mouse button for a drag) from
// one time to the other; "SECONDS cursor X Y" moves the mouse to window pixel
// (X, Y), where it stays until the next such line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "util/table.h"

struct host;

constexpr int key_script_name_size = 64;
constexpr int key_script_held_limit = 32;

enum class key_action : uint8_t {
    tap,    // pressed, and released a frame later
    down,   // pressed until an "up" line
    up,     // released
    cursor, // the mouse moves
};

struct key_press {
    double seconds;
    char name[key_script_name_size];
    uint32_t code; // 0 until resolved, and for a key the window does not have
    bool typed;    // a character of a "type" line: code is the character, typed alone
    key_action action;
    float cursor[2]; // a cursor line's pixel
};

struct key_script {
    table<key_press> presses; // by time; lines of the same time in file order
    size_t next = 0;          // the first not yet pressed
    uint32_t held[key_script_held_limit] = {}; // pressed last frame, released this one
    int held_count = 0;
    bool has_cursor = false; // a cursor line has been reached: the mouse stands at cursor
    float cursor[2] = {};
};

// Reads the file before any window opens. False, with the message to print
// (ending in a newline) in error, when it cannot be read or a line is not
// "SECONDS KEY" with a time of 0 or more and a key name that could exist, or
// "SECONDS type TEXT" with printable characters, "SECONDS KEY down|up" or
// "SECONDS cursor X Y" with finite numbers.
[[nodiscard]] bool key_script_read(key_script& s, const char* file, char* error, size_t error_size);
// The names turned into event codes once the window's devices are known; a
// name no device has is logged and its presses skipped.
void key_script_resolve(key_script& s, host& h);
// Once a frame at loop time `seconds`: last frame's keys released, this
// frame's pressed, stamped now_us.
void key_script_frame(key_script& s, host& h, double seconds, int64_t now_us);
void key_script_free(key_script& s);
