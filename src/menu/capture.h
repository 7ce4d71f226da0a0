// Binding a control by capture: after the player chose a binding, the next key
// pressed, or the first axis moved well away from where it rested, becomes it.
// Every axis is read once as its rest value; the reading farthest from rest
// is followed, with the time it last grew. An axis binds once it has stopped
// growing for a quarter second more than half its range from rest, over the
// middle seven eighths of that travel. A key binds when pressed a quarter
// second or more after the capture began, so that the key that started it
// does not bind itself.
#pragma once

#include <cstdint>

constexpr int capture_axis_limit = 128;        // the axes the window lists
constexpr int64_t capture_settle_us = 250000;  // a quarter second
constexpr float capture_axis_threshold = 0.5f; // of the full reading (32768)

struct capture_axis {
    float rest = 0;     // the first reading, over 32768
    float extreme = 0;  // the reading farthest from rest so far
    int64_t grew_us = 0; // when the extreme last grew
};

struct binding_capture {
    bool on = false;
    int64_t start_us = 0;
    int axis_count = 0;
    capture_axis axes[capture_axis_limit];
};

enum class capture_result_kind : uint8_t { waiting, key, axis };

struct capture_result {
    capture_result_kind kind = capture_result_kind::waiting;
    uint32_t code = 0; // the key's event code
    int axis = 0;      // the axis's index among those read
    float lo = 0, hi = 1;
};

// Starts watching: readings[i] is axis i at rest (raw, -32768 ... 32767).
void capture_begin(binding_capture& c, const int* readings, int count, int64_t now_us);
// A pressed key or button.
capture_result capture_key(binding_capture& c, uint32_t code, int64_t now_us);
// The axes read again; the first axis that has settled far enough binds.
capture_result capture_axes(binding_capture& c, const int* readings, int count, int64_t now_us);
void capture_end(binding_capture& c);
