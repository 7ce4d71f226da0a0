/*
 * Keeps a fixed-size table of input bindings and turns it into the control vector. controls_bind
 * and controls_bind_axis add bindings. controls_key updates key bindings from events, and
 * controls_read_axes updates axis bindings. controls_build sums every binding per entry and limits
 * each sum, and controls_unbind_all closes the axes and empties the table.
 */
#include "frame/controls.h"

#include <algorithm>

#include "records/settings.h"

bool controls_bind(control_state& c, uint32_t code, control entry, float scale)
{
    // A full table refuses the binding and returns false, leaving the caller to release anything
    // it opened.
    if (c.binding_count >= control_binding_limit)
        return false;
    c.bindings[c.binding_count++] = {code, entry, scale, 0, {}, nullptr};
    return true;
}

bool controls_bind_axis(control_state& c, const axis_handle& axis, const key_binding& range, control entry, float scale)
{
    if (c.binding_count >= control_binding_limit)
        return false;
    // Code 0 marks an axis binding. Only a pointer to range is stored, so that key_binding must
    // outlive the binding.
    c.bindings[c.binding_count++] = {0, entry, scale, 0, axis, &range};
    return true;
}

void controls_read_axes(control_state& c)
{
    for (int i = 0; i < c.binding_count; i++) {
        control_binding& b = c.bindings[i];
        if (b.axis_range)
            b.value = key_binding_axis_value(*b.axis_range, axis_read(b.axis));
    }
}

void controls_unbind_all(control_state& c)
{
    for (int i = 0; i < c.binding_count; i++)
        if (c.bindings[i].axis_range)
            axis_close(c.bindings[i].axis);
    // Only axis bindings hold an open handle to close. The latch is also cleared, so a new set of
    // bindings starts with dab off.
    c.binding_count = 0;
    c.dab_latched = false;
}

bool controls_key(control_state& c, uint32_t code, bool pressed)
{
    bool used = false;
    for (int i = 0; i < c.binding_count; i++) {
        control_binding& b = c.bindings[i];
        if (b.axis_range || b.code != code)
            continue;
        used = true;
        // With sticky dab, only a press while the value is still 0 toggles the latch, so a
        // repeated press without a release doesn't flip it back.
        if (b.entry == control::dab && c.sticky_dab && pressed && b.value == 0)
            c.dab_latched = !c.dab_latched;
        b.value = pressed ? 1.0f : 0.0f;
    }
    return used;
}

void controls_build(const control_state& c, float out[control_count])
{
    float sum[control_count] = {};
    // Bindings on the same entry add up: left (+1) and right (-1) held together give a steer of 0.
    for (int i = 0; i < c.binding_count; i++)
        sum[int(c.bindings[i].entry)] += c.bindings[i].value * c.bindings[i].scale;

    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    auto signed_unit = [](float v) { return std::clamp(v, -1.0f, 1.0f); };
    float steer = signed_unit(sum[int(control::steer)]);
    out[int(control::steer)] = c.reverse_steering ? -steer : steer;
    out[int(control::throttle)] = unit(sum[int(control::throttle)]);
    out[int(control::front_brake)] = unit(sum[int(control::front_brake)]);
    out[int(control::rear_brake)] = unit(sum[int(control::rear_brake)]);
    float shift = sum[int(control::shift)];
    // Shift is a request, not a level: a sum above 0.5 asks for +1 and one below -0.5 asks for -1,
    // so upshift and downshift together ask for nothing.
    out[int(control::shift)] = shift > 0.5f ? 1.0f : shift < -0.5f ? -1.0f : 0.0f;
    out[int(control::clutch)] = unit(sum[int(control::clutch)]);
    // With sticky dab, the keys' sum is ignored and the latch alone drives dab.
    out[int(control::dab)] = c.sticky_dab ? (c.dab_latched ? 1.0f : 0.0f) : unit(sum[int(control::dab)]);
    out[int(control::back_up)] = unit(sum[int(control::back_up)]);
    out[int(control::lean)] = signed_unit(sum[int(control::lean)]);
}
