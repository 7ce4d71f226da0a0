// Input devices, key names and axes. Every input has a text name, so that a
// binding can be stored in the configuration and shown in a menu: keyboard
// keys by name or "0x%x" scan code, mouse buttons, "Close", and the buttons and
// axes of devices ("XInputGamepad0 button 3", "XInputGamepad0 axis 1", or
// "Name.key[3]" and "Name.axis[1]"). Aliases rename inputs before any lookup.
#pragma once

#include <cstdint>

struct host;
struct input_device;

// What a kind of device does; any entry may be nullptr (nothing to do).
struct input_device_ops {
    void (*open)(input_device& d);  // the first axis handle or button binding
    void (*close)(input_device& d); // the last axis handle is gone
    int (*read_axis)(input_device& d, int axis);
    void (*poll)(input_device& d, host& h); // queue button changes as events
    void (*free)(input_device& d);          // the device is dropped at window close
};

constexpr int device_name_size = 64;
constexpr int device_button_limit = 256; // a button index fits the low 8 bits of its code

struct input_device {
    input_device* next = nullptr;
    char name[device_name_size] = "";
    uint32_t base = 0;       // first event code: a multiple of 0x10000, unique per device
    int open_count = 0;      // axis handles open on it
    bool polling = false;    // its buttons are bound, so their changes become events
    bool relative = false;   // axes report motion since the last read (a mouse)
    int buttons = 0, axes = 0;
    const input_device_ops* ops = nullptr;
    void* impl = nullptr;    // the device kind's own record
    bool owned = false;      // made by input_device_add, deleted at close
};

struct input_alias {
    const char* name;   // interned
    const char* target; // interned
};

constexpr int input_alias_limit = 64;
constexpr int axis_name_limit = 128;

// The devices and names of one window.
struct input_state {
    input_device* devices = nullptr; // in roll-call order
    input_alias aliases[input_alias_limit];
    int alias_count = 0;
    const char* axis_names[axis_name_limit]; // absolute axes, for the controls menu
    int axis_name_count = 0;
    const char* system_names[512] = {};      // the window system's key names kept for writing, "" when none
    const char* system_spellings[512] = {};  // every name the window system gives a key, read as an alias; "" none
    bool system_names_loaded = false;
};

struct axis_handle {
    input_device* device = nullptr;
    int axis = 0;
};

// Device base from its name: E = 16-bit sum of the characters at even
// positions, O = sum of those at odd positions mod 256; ((O*256 + E) << 16)
// within 31 bits, moved on by 0x10000 while 0 or taken.
uint32_t input_device_base(const input_state& in, const char* name);
// Adds a device at the end of the list with its base; the name is cut to fit.
// Returns nullptr when memory runs out.
input_device* input_device_add(input_state& in, const char* name, int buttons, int axes,
                               const input_device_ops* ops, void* impl);
// The same for a record the caller keeps (it outlives the window's devices).
void input_device_attach(input_state& in, input_device& d, const char* name, int buttons, int axes,
                         const input_device_ops* ops, void* impl);
// "Name", "Name#2", "Name#3" ...: the first of these no device has yet.
void input_device_unique_name(const input_state& in, const char* name, char out[device_name_size]);
void input_axis_name_add(input_state& in, const char* name); // logs "Adding axis ..."
input_device* input_device_named(const input_state& in, const char* name);
// The target of the first alias for name, or name itself.
const char* input_resolve_alias(const input_state& in, const char* name);
// Closes and frees every device and forgets aliases and axis names.
void input_close(input_state& in);

// First alias for a name wins; a later one is logged and ignored.
void alias_add(input_state& in, const char* name, const char* target);
// The aliases every window starts with: the mouse buttons and the cursor axes.
void input_add_default_aliases(input_state& in);

// Event code of a name, or -1: special names, the window system's key names and
// the fixed key table, exactly and then loosely (case ignored, white space and
// '_' as a space), then the window system's own spellings of keys the table
// names differently ("Escape", "PageUp"); "0x%x" scan codes 0..511; device
// buttons, which switches that device's polling on. Names are written as the
// table has them.
int64_t key_code(host& h, const char* name);
// Name of an event code (interned), or nullptr for a code nothing has.
const char* key_name(host& h, uint32_t code);
// Whether a name can be a key before any window exists: a special name, a
// name of the fixed table or a window system's spelling (loosely), a scan
// code, or the form of a device's button.
bool key_name_known(const char* name);
// Scan code of a name in the fixed key table, or -1.
int key_table_scan(const char* name);
// Name of a scan code in the fixed key table, or nullptr.
const char* key_table_name(int scan);

// An axis by name ("cursor-x", "XInputGamepad0 axis 1", "Pad.axis[2]"); the
// device is opened on its first handle. False when no device has that axis.
bool axis_open(host& h, const char* name, axis_handle& out);
// Absolute axes -32767..32767 (pad sticks -32768..32767, triggers 0..32767);
// relative axes the motion since the last read. 0 for a closed handle.
int axis_read(axis_handle& a);
void axis_close(axis_handle& a);
