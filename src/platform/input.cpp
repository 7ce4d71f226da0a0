/*
 * Keeps a window's input devices, aliases and axis names and opens axes by name. Each device gets
 * a unique event base and is linked at the list's tail. Owned records are deleted by input_close,
 * attached ones only unlinked. Axis handles count opens per device, so a device's open runs on the
 * first handle and its close on the last. input_close also runs close for any device that still
 * has handles.
 */
#include "platform/input.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/host.h"
#include "platform/intern.h"
#include "platform/log.h"

namespace {

// Bases occupy bits 16..30, leaving the low 16 bits for a button index.
constexpr uint32_t base_mask = 0x7FFF0000; // codes stay within 31 bits
constexpr uint32_t base_step = 0x10000;

bool base_taken(const input_state& in, uint32_t base)
{
    for (const input_device* d = in.devices; d; d = d->next)
        if (d->base == base)
            return true;
    return false;
}

} // namespace

const char* input_resolve_alias(const input_state& in, const char* name)
{
    for (int i = 0; i < in.alias_count; i++)
        if (strcmp(in.aliases[i].name, name) == 0)
            return in.aliases[i].target;
    return name;
}

input_device* input_device_named(const input_state& in, const char* name)
{
    for (input_device* d = in.devices; d; d = d->next)
        if (strcmp(d->name, name) == 0)
            return d;
    return nullptr;
}

uint32_t input_device_base(const input_state& in, const char* name)
{
    uint32_t even = 0, odd = 0;
    for (size_t i = 0; name[i]; i++) {
        if (i % 2 == 0)
            even = (even + (unsigned char)name[i]) & 0xFFFF;
        else
            odd = (odd + (unsigned char)name[i]) & 0xFF;
    }
    // For "AB": even = 65, odd = 66, (66*256 + 65) << 16 = 0x42410000. Bits above bit 30 are
    // masked off.
    uint32_t base = ((odd * 256 + even) << 16) & base_mask;
    // Every base a device may take is tried once; a full table keeps the last.
    for (uint32_t tries = 0; tries <= base_mask >> 16 && (base == 0 || base_taken(in, base)); tries++)
        base = (base + base_step) & base_mask;
    return base;
}

void input_device_unique_name(const input_state& in, const char* name, char out[device_name_size])
{
    snprintf(out, device_name_size, "%s", name);
    for (int n = 2; input_device_named(in, out); n++) {
        char suffix[16];
        int suffix_length = snprintf(suffix, sizeof suffix, "#%d", n);
        // The name is cut so the suffix always fits. "Pad" taken gives "Pad#2"; a 63-character
        // name loses its last three characters for "#2".
        snprintf(out, device_name_size, "%.*s%s", device_name_size - 1 - suffix_length, name, suffix);
    }
}

void input_device_attach(input_state& in, input_device& d, const char* name, int buttons, int axes,
                         const input_device_ops* ops, void* impl)
{
    // The reset clears next, open_count, polling and owned, so a record must not still be linked
    // in a list.
    d = input_device{};
    snprintf(d.name, sizeof d.name, "%s", name);
    // The base is taken before linking, so the device never collides with itself.
    d.base = input_device_base(in, d.name);
    d.buttons = buttons;
    d.axes = axes;
    d.ops = ops;
    d.impl = impl;
    input_device** tail = &in.devices;
    while (*tail)
        tail = &(*tail)->next;
    *tail = &d;
}

input_device* input_device_add(input_state& in, const char* name, int buttons, int axes,
                               const input_device_ops* ops, void* impl)
{
    auto* d = new (std::nothrow) input_device;
    if (!d)
        return nullptr;
    input_device_attach(in, *d, name, buttons, axes, ops, impl);
    // owned is set after attach, because attach resets the whole record.
    d->owned = true;
    return d;
}

void input_axis_name_add(input_state& in, const char* name)
{
    log_printf("Adding axis \"%s\"\n", name);
    const char* stored = intern_string(name);
    // When interning fails or the table is full, the name is logged but not kept.
    if (stored && in.axis_name_count < axis_name_limit)
        in.axis_names[in.axis_name_count++] = stored;
}

void input_close(input_state& in)
{
    while (input_device* d = in.devices) {
        // Each device is unlinked before its close and free run. Records that were attached rather
        // than added are left to their caller. system_names are not cleared; only the loaded flag
        // is.
        in.devices = d->next;
        if (d->open_count > 0 && d->ops->close)
            d->ops->close(*d);
        if (d->ops->free)
            d->ops->free(*d);
        if (d->owned)
            delete d;
    }
    in.alias_count = 0;
    in.axis_name_count = 0;
    in.system_names_loaded = false;
}

void alias_add(input_state& in, const char* name, const char* target)
{
    // Names are compared exactly, case included.
    for (int i = 0; i < in.alias_count; i++) {
        if (strcmp(in.aliases[i].name, name) == 0) {
            log_printf("Second alias for '%s' ('%s') ignored\n", name, target);
            return;
        }
    }
    const char* stored_name = intern_string(name);
    const char* stored_target = intern_string(target);
    // A full table is also logged as out of memory.
    if (!stored_name || !stored_target || in.alias_count >= input_alias_limit) {
        log_printf("Can't alias %s to %s -- out of memory\n", name, target);
        return;
    }
    in.aliases[in.alias_count++] = {stored_name, stored_target};
}

void input_add_default_aliases(input_state& in)
{
    static constexpr const char* pairs[][2] = {
        {"cursor-left", "Mouse Left"},
        {"cursor-middle", "Mouse Middle"},
        {"cursor-right", "Mouse Right"},
        {"mouse-x", "Mouse.axis[0]"},
        {"mouse-y", "Mouse.axis[1]"},
        {"mouse-left", "Mouse.key[0]"},
        {"mouse-right", "Mouse.key[1]"},
        {"mouse-middle", "Mouse.key[2]"},
        {"joystick-a-x", "Joystick1.axis[0]"},
        {"joystick-a-y", "Joystick1.axis[1]"},
        {"joystick-a-1", "Joystick1.key[0]"},
        {"joystick-a-2", "Joystick1.key[1]"},
        {"joystick-b-x", "Joystick2.axis[0]"},
        {"joystick-b-y", "Joystick2.axis[1]"},
        {"joystick-b-1", "Joystick2.key[0]"},
        {"joystick-b-2", "Joystick2.key[1]"},
        {"cursor-x", "cursor.axis[0]"},
        {"cursor-y", "cursor.axis[1]"},
    };
    for (const auto& p : pairs)
        alias_add(in, p[0], p[1]);
}

bool axis_open(host& h, const char* name, axis_handle& out)
{
    input_state& in = h.input;
    // One alias step only; an alias whose target is itself an alias is not followed further.
    name = input_resolve_alias(in, name);
    char device[64];
    int index = -1, end = -1;
    size_t length = strlen(name);
    // Two forms are accepted: "Name.axis[N]", where the device is up to 63 characters without a
    // '.', and "Name axis N", where it is one word. %n must equal the length, so trailing text
    // fails. end is reset before the second form because the first scan may have set it.
    bool parsed = (sscanf(name, "%63[^.].axis[%d]%n", device, &index, &end) == 2 && end == int(length)) ||
                  (end = -1, sscanf(name, "%63s axis %d%n", device, &index, &end) == 2 && end == int(length));
    if (!parsed || index < 0)
        return false;
    input_device* d = input_device_named(in, device);
    if (!d || index >= d->axes)
        return false;
    // open runs only for the first handle on the device.
    if (d->open_count++ == 0 && d->ops->open)
        d->ops->open(*d);
    out = {d, index};
    return true;
}

int axis_read(axis_handle& a)
{
    if (!a.device || !a.device->ops->read_axis)
        return 0;
    return a.device->ops->read_axis(*a.device, a.axis);
}

void axis_close(axis_handle& a)
{
    if (!a.device)
        return;
    // The handle is cleared, so closing it again does nothing and axis_read on it gives 0.
    if (--a.device->open_count == 0 && a.device->ops->close)
        a.device->ops->close(*a.device);
    a = {};
}
