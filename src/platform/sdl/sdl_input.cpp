// Input devices on SDL. Game controllers take the layout of the pads that
// stored bindings name: "XInputGamepad0" to "XInputGamepad3", 16 buttons (the
// pad's button bits) and 6 axes (left stick x and y, right stick x and y, left
// and right trigger), sticks with y up. Other joysticks are named after the
// product, "#2" and on for a second of the same kind. The cursor is a device
// of two axes, the mouse position in the window.
#include <cctype>
#include <iterator>
#include <new>

#include "platform/log.h"
#include "platform/options.h"
#include "platform/sdl/sdl_internal.h"

namespace {

// At most four game controllers become pads, numbered 0 to 3; once four are found, the roll call
// stops looking for more.
constexpr int pad_limit = 4;
constexpr int pad_buttons = 16;
constexpr int pad_axes = 6;
// Caps on what a plain joystick may declare; larger counts are cut, and the log names the first
// dropped index.
constexpr int joystick_axis_limit = 100;
constexpr int joystick_button_limit = 500;

// Private record behind input_device::impl, with exactly one of pad and joystick set; id is the
// SDL instance id that button events carry in their which field.
struct sdl_device {
    SDL_GameController* pad = nullptr; // a game controller, or
    SDL_Joystick* joystick = nullptr;  // a plain joystick
    SDL_JoystickID id = -1;
};

// The pad's button bits, by SDL button.
constexpr int pad_bit_of_button[] = {
    12, // A
    13, // B
    14, // X
    15, // Y
    5,  // back
    10, // guide
    4,  // start
    6,  // left stick
    7,  // right stick
    8,  // left shoulder
    9,  // right shoulder
    0,  // pad up
    1,  // pad down
    2,  // pad left
    3,  // pad right
};
// The table must cover every SDL button from A to d-pad right, in SDL's order; buttons past that
// have no entry, and sdl_input_event drops them.
static_assert(std::size(pad_bit_of_button) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1);

// Pad axis index to SDL axis, in the order of the pads' layout; indices 1 and 3 are the y axes
// that pad_read_axis flips.
constexpr SDL_GameControllerAxis pad_axis_of[pad_axes] = {
    SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,        SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};

// Valid only for devices added in this file; device_with_id checks ops before calling it, so the
// cursor, whose impl is null, never reaches the cast.
sdl_device& device_of(input_device& d) { return *static_cast<sdl_device*>(d.impl); }

int pad_read_axis(input_device& d, int axis)
{
    // SDL reports -32768 to 32767, so negating -32768 would give 32768; the flip pins it to 32767,
    // while 1000 becomes -1000.
    int v = SDL_GameControllerGetAxis(device_of(d).pad, pad_axis_of[axis]);
    // SDL's sticks grow downwards; the pads' y axes grow upwards.
    if (axis == 1 || axis == 3)
        v = v == -32768 ? 32767 : -v;
    return v;
}

int joystick_read_axis(input_device& d, int axis)
{
    int v = SDL_JoystickGetAxis(device_of(d).joystick, axis);
    // Raw joystick axes are made symmetric: -32768 becomes -32767, so every axis spans ±32767.
    return v < -32767 ? -32767 : v;
}

// Releases the sdl_device record: it closes whichever SDL handle the record holds and then deletes
// the record. Both pads and joysticks use it as their free op.
void sdl_device_free(input_device& d)
{
    sdl_device& s = device_of(d);
    if (s.pad)
        SDL_GameControllerClose(s.pad);
    if (s.joystick)
        SDL_JoystickClose(s.joystick);
    delete &s;
}

// The other slots stay null; button changes reach these devices as events pushed by
// sdl_input_event.
const input_device_ops pad_ops = {nullptr, nullptr, pad_read_axis, nullptr, sdl_device_free};
const input_device_ops joystick_ops = {nullptr, nullptr, joystick_read_axis, nullptr, sdl_device_free};

// Reads the mouse position on every call; axis 0 is x, and any other index gives y.
int cursor_read_axis(input_device&, int axis)
{
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return axis == 0 ? x : y;
}

// No free op, because the cursor has no impl to release.
const input_device_ops cursor_ops = {nullptr, nullptr, cursor_read_axis, nullptr, nullptr};

// The product name without spaces and dots.
void device_name_of(const char* product, char out[device_name_size])
{
    // Keeps at most device_name_size - 1 characters and always terminates; a null product becomes
    // "Joystick", and "Pad Pro 2.0" becomes "PadPro20".
    int n = 0;
    for (const char* p = product ? product : "Joystick"; *p && n < device_name_size - 1; p++)
        if (!isspace((unsigned char)*p) && *p != '.')
            out[n++] = *p;
    out[n] = 0;
}

// Opens the joystick at this SDL index, logs it, caps its axes and buttons, and adds it under a
// unique name. Every failure path closes the SDL handle before returning.
void add_joystick(host& h, int index)
{
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    const char* product = SDL_JoystickNameForIndex(index);
    if (!joystick) {
        log_printf("Can't create \"%s\"\n", product ? product : "?");
        return;
    }
    // 33 bytes hold SDL's 32 hex digits of the GUID plus the terminator.
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick), guid, sizeof guid);
    log_printf("%s (%s)\n", product ? product : "Joystick", guid);
    int axes = SDL_JoystickNumAxes(joystick), buttons = SDL_JoystickNumButtons(joystick);
    // A device with neither axes nor buttons is closed and never added.
    if (axes <= 0 && buttons <= 0) {
        log_printf("Ignoring Dunsel device\n");
        SDL_JoystickClose(joystick);
        return;
    }
    log_printf("%d axes, %d keys\n", axes, buttons);
    if (axes > joystick_axis_limit) {
        log_printf("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"axis %d\"\n",
                   joystick_axis_limit);
        axes = joystick_axis_limit;
    }
    if (buttons > joystick_button_limit) {
        log_printf("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"button %d\"\n",
                   joystick_button_limit);
        buttons = joystick_button_limit;
    }
    if (axes > 0)
        log_printf("axis %d is %s\n", 0, "absolute");
    char base_name[device_name_size], name[device_name_size];
    device_name_of(product, base_name);
    input_device_unique_name(h.input, base_name, name);
    // The nothrow new sends an allocation failure down the same logged path as a failed
    // input_device_add; delete s does nothing when s is null.
    auto* s = new (std::nothrow) sdl_device{nullptr, joystick, SDL_JoystickInstanceID(joystick)};
    input_device* d = s ? input_device_add(h.input, name, buttons, axes, &joystick_ops, s) : nullptr;
    if (!d) {
        log_printf("Out of memory\n");
        delete s;
        SDL_JoystickClose(joystick);
        return;
    }
    // Each axis is also registered as "<device> axis <i>"; the %.200s cap keeps the name and its
    // suffix within the 256-byte buffer.
    for (int i = 0; i < axes; i++) {
        char axis_name[256];
        snprintf(axis_name, sizeof axis_name, "%.200s axis %d", name, i);
        input_axis_name_add(h.input, axis_name);
    }
}

void add_pad(host& h, int index, int pad_number)
{
    SDL_GameController* pad = SDL_GameControllerOpen(index);
    if (!pad)
        return;
    char name[device_name_size];
    snprintf(name, sizeof name, "XInputGamepad%d", pad_number);
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    auto* s = new (std::nothrow) sdl_device{pad, nullptr, id};
    input_device* d = s ? input_device_add(h.input, name, pad_buttons, pad_axes, &pad_ops, s) : nullptr;
    if (!d) {
        log_printf("Out of memory\n");
        delete s;
        SDL_GameControllerClose(pad);
        return;
    }
    log_printf("%s found\n", name);
    for (int i = 0; i < pad_axes; i++) {
        // The extra 16 bytes make room for the " axis <i>" suffix after the name.
        char axis_name[device_name_size + 16];
        snprintf(axis_name, sizeof axis_name, "%s axis %d", name, i);
        input_axis_name_add(h.input, axis_name);
    }
}

// Starts the joystick and game-controller subsystems once per host, and later calls return true
// without touching SDL. A failure leaves pads_started false, so the next roll call tries again.
bool start_pads(sdl_host& s)
{
    if (s.pads_started)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        log_printf("Can't start the joystick system: %s\n", SDL_GetError());
        return false;
    }
    s.pads_started = true;
    return true;
}

// Linear search over the host's devices. Matching ops first means the id is read only from
// sdl_device records, and pad ids are never confused with joystick ids.
input_device* device_with_id(host& h, SDL_JoystickID id, const input_device_ops* ops)
{
    for (input_device* d = h.input.devices; d; d = d->next)
        if (d->ops == ops && device_of(*d).id == id)
            return d;
    return nullptr;
}

} // namespace

void sdl_input_roll_call(host& h)
{
    // Both options default to on. With both on, a game controller is taken only as a pad; with
    // pads off, controllers are added as plain joysticks.
    bool joysticks = option_bool("dinput", 1);
    bool pads = option_bool("xinput", 1);
    if ((joysticks || pads) && start_pads(sdl_state(h))) {
        int count = SDL_NumJoysticks();
        if (!joysticks) {
            log_printf("DirectInput disabled\n");
        } else {
            log_printf("DirectInput roll call...\n");
            for (int i = 0; i < count; i++) {
                if (pads && SDL_IsGameController(i))
                    log_printf("Ignoring XInput device\n");
                else
                    add_joystick(h, i);
            }
            log_printf("End of DirectInput roll call\n");
        }
        if (!pads) {
            log_printf("XInput disabled\n");
        } else {
            log_printf("XInput roll call...\n");
            int found = 0;
            // found counts controllers tried, not opened, so a controller that fails to open still
            // uses up a pad number and one of the four slots.
            for (int i = 0; i < count && found < pad_limit; i++)
                if (SDL_IsGameController(i))
                    add_pad(h, i, found++);
            log_printf("End of XInput roll call\n");
        }
    }
    // The cursor is added even when the joystick system could not start.
    if (!input_device_add(h.input, "cursor", 0, 2, &cursor_ops, nullptr))
        log_printf("Out of memory\n");
}

void sdl_input_event(host& h, const SDL_Event& e, int64_t time_us)
{
    // Every event type other than the two controller button types is read as a joystick button
    // event; only the two DOWN types count as pressed.
    bool pressed = e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_JOYBUTTONDOWN;
    input_device* d = nullptr;
    int index = -1;
    if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) {
        d = device_with_id(h, e.cbutton.which, &pad_ops);
        if (e.cbutton.button < std::size(pad_bit_of_button))
            index = pad_bit_of_button[e.cbutton.button];
    } else {
        d = device_with_id(h, e.jbutton.which, &joystick_ops);
        index = e.jbutton.button;
    }
    // The event number is the device's base plus the button index, so pad A (bit 12) on a device
    // with base 100 pushes 112. Nothing is pushed for a device that is not polling, or for an
    // index beyond its button count.
    if (d && d->polling && index >= 0 && index < d->buttons)
        host_event_push(h, d->base + uint32_t(index), pressed, time_us);
}
