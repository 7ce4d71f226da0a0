/*
 * Turns the configuration's bindings into input bindings. Each riding binding becomes an axis or
 * key binding in g.controls with its control entry and scale, and the frame keys become event
 * codes in g.keys. Names that don't resolve are logged and left unbound.
 */
#include "frame/bindings.h"

#include "platform/input.h"
#include "platform/log.h"

namespace {

// What each of the twelve riding bindings adds to the control vector.
struct riding_binding {
    binding key;
    control entry;
    float scale;
};
// Paired entries share one control with opposite scales, so holding left and right, or upshift and
// downshift, together cancels out once controls_build sums them.
constexpr riding_binding riding_bindings[] = {
    {binding::throttle, control::throttle, 1},    {binding::front_brake, control::front_brake, 1},
    {binding::rear_brake, control::rear_brake, 1}, {binding::left, control::steer, 1},
    {binding::right, control::steer, -1},         {binding::clutch, control::clutch, 1},
    {binding::upshift, control::shift, 1},        {binding::downshift, control::shift, -1},
    {binding::dab, control::dab, 1},              {binding::back_up, control::back_up, 1},
    {binding::lean_forward, control::lean, -1},   {binding::lean_backward, control::lean, 1},
};

// The event code of a key binding, 0 when it names no key.
uint32_t code_of(game& g, key_binding& b)
{
    if (!b.key_name)
        return 0;
    // A negative code means the name is unknown. A resolved code is also stored back into the
    // binding.
    int64_t code = key_code(*g.h, b.key_name);
    if (code < 0) {
        log_printf("Can't bind %s to '%s'\n", b.label, b.key_name);
        return 0;
    }
    b.key_code = uint32_t(code);
    return b.key_code;
}

} // namespace

void bind_configured_controls(game& g)
{
    for (const riding_binding& r : riding_bindings) {
        key_binding& b = g.config.keys[int(r.key)];
        // An axis name takes precedence over a key name. If the control table is full, the opened
        // axis is closed again so it isn't left open without a binding.
        if (b.axis_name) {
            axis_handle axis;
            if (axis_open(*g.h, b.axis_name, axis)) {
                if (!controls_bind_axis(g.controls, axis, b, r.entry, r.scale))
                    axis_close(axis);
            } else {
                log_printf("Can't bind %s to axis '%s'\n", b.label, b.axis_name);
            }
        } else if (uint32_t code = code_of(g, b)) {
            (void)controls_bind(g.controls, code, r.entry, r.scale);
        }
    }
    // These codes stay 0 when the name is missing or unknown; game_console_event treats a console
    // code of 0 as having no key.
    key_binding* k = g.config.keys;
    g.keys.pause = code_of(g, k[int(binding::pause)]);
    g.keys.step = code_of(g, k[int(binding::step)]);
    g.keys.rewind = code_of(g, k[int(binding::rewind)]);
    g.keys.skip = code_of(g, k[int(binding::skip)]);
    g.keys.prev = code_of(g, k[int(binding::prev)]);
    g.keys.next = code_of(g, k[int(binding::next)]);
    g.keys.console = code_of(g, k[int(binding::console)]);
    g.keys.screenshot = code_of(g, k[int(binding::screenshot)]);
    const setup_settings& s = g.config.setup;
    // Index 1 of each of these setup choices turns the option on; any other index leaves it off.
    g.controls.sticky_dab = s.sticky_dab.index == 1;
    g.controls.reverse_steering = s.reverse_steering.index == 1;
}
