#include "frame/controls.h"

#include <algorithm>

bool controls_bind(control_state& c, uint32_t code, control entry, float scale)
{
    if (c.binding_count >= control_binding_limit)
        return false;
    c.bindings[c.binding_count++] = {code, entry, scale, 0};
    return true;
}

void controls_unbind_all(control_state& c)
{
    c.binding_count = 0;
    c.dab_latched = false;
}

bool controls_key(control_state& c, uint32_t code, bool pressed)
{
    bool used = false;
    for (int i = 0; i < c.binding_count; i++) {
        control_binding& b = c.bindings[i];
        if (b.code != code)
            continue;
        used = true;
        if (b.entry == control::dab && c.sticky_dab && pressed && b.value == 0)
            c.dab_latched = !c.dab_latched;
        b.value = pressed ? 1.0f : 0.0f;
    }
    return used;
}

void controls_build(const control_state& c, float out[control_count])
{
    float sum[control_count] = {};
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
    out[int(control::shift)] = shift > 0.5f ? 1.0f : shift < -0.5f ? -1.0f : 0.0f;
    out[int(control::clutch)] = unit(sum[int(control::clutch)]);
    out[int(control::dab)] = c.sticky_dab ? (c.dab_latched ? 1.0f : 0.0f) : unit(sum[int(control::dab)]);
    out[int(control::back_up)] = unit(sum[int(control::back_up)]);
    out[int(control::lean)] = signed_unit(sum[int(control::lean)]);
}
