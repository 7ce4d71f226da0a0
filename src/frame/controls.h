// The nine-entry control vector, rebuilt every tic from the bound keys: each
// binding adds its key's value times its scale to its entry.
#pragma once

#include <cstdint>

#include "platform/input.h"

struct key_binding;

enum class control : uint8_t {
    steer,       // -1..1, positive to the left
    throttle,    // 0..1
    front_brake, // 0..1
    rear_brake,  // 0..1
    shift,       // request: +1, -1 or 0
    clutch,      // clutch lever 0..1 (the bike turns it into an engagement target)
    dab,         // 0..1
    back_up,     // 0..1
    lean,        // -1 forward .. 1 backward
    count
};

constexpr int control_count = int(control::count);
constexpr int control_binding_limit = 64;

struct control_binding {
    uint32_t code;  // input event code; 0 for an axis
    control entry;
    float scale;    // +1 or -1
    float value;    // 0 released .. 1 fully pressed
    axis_handle axis;              // an axis binding's open axis
    const key_binding* axis_range; // its lo and hi
};

struct control_state {
    control_binding bindings[control_binding_limit];
    int binding_count = 0;
    bool sticky_dab = false;       // each dab press toggles dab
    bool dab_latched = false;      // the toggled dab with sticky_dab
    bool reverse_steering = false; // steer negated
};

[[nodiscard]] bool controls_bind(control_state& c, uint32_t code, control entry, float scale);
// An open axis whose readings the binding's range turns into 0..1.
[[nodiscard]] bool controls_bind_axis(control_state& c, const axis_handle& axis, const key_binding& range,
                                      control entry, float scale);
// Reads every bound axis; the main loop calls it before each tic's build.
void controls_read_axes(control_state& c);
void controls_unbind_all(control_state& c);
// Follows a key event; returns whether any binding uses the code.
bool controls_key(control_state& c, uint32_t code, bool pressed);
void controls_build(const control_state& c, float out[control_count]);
