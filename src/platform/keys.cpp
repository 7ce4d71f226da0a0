// Key names and codes. A name resolves through the aliases, then the special
// names, the window system's key names and the fixed table below, first exactly
// and then loosely; "0x%x" names a scan code directly. Codes are 4096 + PC
// set-1 scan code (0x100 added for extended keys), so that a stored binding
// means the same physical key on every keyboard layout and every system.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/host.h"
#include "platform/intern.h"

namespace {

struct key_entry {
    const char* name;
    int scan;
};

// The names a configuration may hold. N and M are 0x31 and 0x32, the codes
// their keys send: a binding stored as "N" or as "0x31" is the same key.
constexpr key_entry key_table[] = {
    {"Esc", 0x01}, {"0", 0x0B}, {"1", 0x02}, {"2", 0x03}, {"3", 0x04}, {"4", 0x05}, {"5", 0x06},
    {"6", 0x07}, {"7", 0x08}, {"8", 0x09}, {"9", 0x0A}, {"A", 0x1E}, {"B", 0x30}, {"C", 0x2E},
    {"D", 0x20}, {"E", 0x12}, {"F", 0x21}, {"G", 0x22}, {"H", 0x23}, {"I", 0x17}, {"J", 0x24},
    {"K", 0x25}, {"L", 0x26}, {"M", 0x32}, {"N", 0x31}, {"O", 0x18}, {"P", 0x19}, {"Q", 0x10},
    {"R", 0x13}, {"S", 0x1F}, {"T", 0x14}, {"U", 0x16}, {"V", 0x2F}, {"W", 0x11}, {"X", 0x2D},
    {"Y", 0x15}, {"Z", 0x2C}, {"-", 0x0C}, {"=", 0x0D}, {"[", 0x1A}, {"]", 0x1B}, {";", 0x27},
    {"'", 0x28}, {"`", 0x29}, {"\\", 0x2B}, {",", 0x33}, {".", 0x34}, {"/", 0x35},
    {"Backspace", 0x0E}, {"Tab", 0x0F}, {"Enter", 0x1C}, {"Left Ctrl", 0x1D}, {"Left Shift", 0x2A},
    {"Right Shift", 0x36}, {"Space", 0x39}, {" ", 0x39}, {"Caps Lock", 0x3A}, {"Right Ctrl", 0x11D},
    {"Insert", 0x152}, {"Delete", 0x153}, {"Home", 0x147}, {"End", 0x14F}, {"Page Up", 0x149},
    {"Page Down", 0x151}, {"Up", 0x148}, {"Down", 0x150}, {"Left", 0x14B}, {"Right", 0x14D},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F}, {"F6", 0x40},
    {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44}, {"F11", 0x57}, {"F12", 0x58},
    {"Pause", 0x45}, {"Num Lock", 0x145}, {"Keypad /", 0x135}, {"Keypad *", 0x37},
    {"Keypad -", 0x4A}, {"Keypad 7", 0x47}, {"Keypad 8", 0x48}, {"Keypad 9", 0x49},
    {"Keypad +", 0x4E}, {"Keypad 4", 0x4B}, {"Keypad 5", 0x4C}, {"Keypad 6", 0x4D},
    {"Keypad 1", 0x4F}, {"Keypad 2", 0x50}, {"Keypad 3", 0x51}, {"Keypad Enter", 0x11C},
    {"Keypad 0", 0x52}, {"Keypad .", 0x53},
};
static_assert(std::size(key_table) == 98);

// How window systems spell some keys that the table names otherwise; read
// as aliases so that a hand-written binding with them works on any host.
constexpr key_entry system_spellings[] = {
    {"Escape", 0x01},   {"Return", 0x1C}, {"PageUp", 0x149}, {"PageDown", 0x151},
    {"CapsLock", 0x3A}, {"Numlock", 0x145},
};

struct special_name {
    const char* name;
    uint32_t code;
};
constexpr special_name special_names[] = {
    {"Close", event_close},
    {"Mouse Left", event_mouse_left},
    {"Mouse Middle", event_mouse_middle},
    {"Mouse Right", event_mouse_right},
};

constexpr int scan_count = 512;

int loose_char(unsigned char c) { return isspace(c) || c == '_' ? ' ' : tolower(c); }

bool same_loosely(const char* a, const char* b)
{
    for (; *a && *b; a++, b++)
        if (loose_char((unsigned char)*a) != loose_char((unsigned char)*b))
            return false;
    return *a == *b;
}

// One Unicode character in UTF-8: the label of a printable key.
bool one_character(const char* s)
{
    if (!*s)
        return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s) + 1;
    while ((*p & 0xC0) == 0x80)
        p++;
    return *p == 0;
}

// The window system labels the printable keys after the keyboard layout; those
// labels are kept. For the other keys the fixed table's names are kept, so that
// a configuration reads the same on every system; keys the table lacks take
// the window system's name.
void load_system_names(host& h)
{
    input_state& in = h.input;
    if (in.system_names_loaded)
        return;
    for (int scan = 0; scan < scan_count; scan++) {
        const char* name = h.ops->key_system_name(h, scan);
        bool keep = name && *name && (one_character(name) || !key_table_name(scan));
        const char* stored = keep ? intern_string(name) : nullptr;
        in.system_names[scan] = stored ? stored : "";
        const char* spelled = name && *name ? intern_string(name) : nullptr;
        in.system_spellings[scan] = spelled ? spelled : "";
    }
    in.system_names_loaded = true;
}

using same_fn = bool (*)(const char*, const char*);
bool same_exactly(const char* a, const char* b) { return strcmp(a, b) == 0; }

int64_t named_key(const input_state& in, const char* name, same_fn same)
{
    for (const special_name& s : special_names)
        if (same(s.name, name))
            return s.code;
    for (int scan = 0; scan < scan_count; scan++)
        if (in.system_names[scan][0] && same(in.system_names[scan], name))
            return key_code_of_scan(uint32_t(scan));
    for (const key_entry& k : key_table)
        if (same(k.name, name))
            return key_code_of_scan(uint32_t(k.scan));
    return -1;
}

// The window system's own spellings, after every name that is written.
int64_t spelled_key(const input_state& in, const char* name, same_fn same)
{
    for (int scan = 0; scan < scan_count; scan++)
        if (in.system_spellings[scan] && in.system_spellings[scan][0] && same(in.system_spellings[scan], name))
            return key_code_of_scan(uint32_t(scan));
    for (const key_entry& k : system_spellings)
        if (same(k.name, name))
            return key_code_of_scan(uint32_t(k.scan));
    return -1;
}

// "0x1d": a scan code written out. Nothing may follow the number.
int64_t hex_scan(const char* name)
{
    unsigned value = 0;
    int end = -1;
    if (sscanf(name, "0x%x%n", &value, &end) != 1 || end != int(strlen(name)) || value >= unsigned(scan_count))
        return -1;
    return key_code_of_scan(value);
}

// "Name.key[3]" or "Name button 3", nothing after the number.
bool button_form(const char* name, char device[64], int& index)
{
    int end = -1;
    size_t length = strlen(name);
    return (sscanf(name, "%63[^.].key[%d]%n", device, &index, &end) == 2 && end == int(length)) ||
           (end = -1, sscanf(name, "%63s button %d%n", device, &index, &end) == 2 && end == int(length));
}

// A device's button; the index must be one of the device's buttons.
int64_t device_button(input_state& in, const char* name)
{
    char device[64];
    int index = -1;
    if (!button_form(name, device, index) || index < 0 || index >= device_button_limit)
        return -1;
    input_device* d = input_device_named(in, device);
    if (!d || index >= d->buttons)
        return -1;
    if (!d->polling) {
        d->polling = true;
        if (d->ops->open)
            d->ops->open(*d);
    }
    return d->base + uint32_t(index);
}

} // namespace

bool key_name_known(const char* name)
{
    for (const special_name& n : special_names)
        if (same_loosely(n.name, name))
            return true;
    for (const key_entry& k : key_table)
        if (same_loosely(k.name, name))
            return true;
    for (const key_entry& k : system_spellings)
        if (same_loosely(k.name, name))
            return true;
    char device[64];
    int index = -1;
    return hex_scan(name) >= 0 || (button_form(name, device, index) && index >= 0 && index < device_button_limit);
}

int key_table_scan(const char* name)
{
    for (const key_entry& k : key_table)
        if (strcmp(k.name, name) == 0)
            return k.scan;
    return -1;
}

const char* key_table_name(int scan)
{
    for (const key_entry& k : key_table)
        if (k.scan == scan)
            return k.name;
    return nullptr;
}

int64_t key_code(host& h, const char* name)
{
    load_system_names(h);
    input_state& in = h.input;
    name = input_resolve_alias(in, name);
    int64_t code = named_key(in, name, same_exactly);
    if (code < 0)
        code = named_key(in, name, same_loosely);
    if (code < 0)
        code = spelled_key(in, name, same_exactly);
    if (code < 0)
        code = spelled_key(in, name, same_loosely);
    if (code < 0)
        code = hex_scan(name);
    if (code < 0)
        code = device_button(in, name);
    return code;
}

const char* key_name(host& h, uint32_t code)
{
    load_system_names(h);
    input_state& in = h.input;
    for (const special_name& s : special_names)
        if (s.code == code)
            return s.name;
    char text[1100];
    if (code >= event_key_base && code < event_key_base + scan_count) {
        int scan = int(code - event_key_base);
        if (in.system_names[scan][0])
            return in.system_names[scan];
        if (const char* fixed = key_table_name(scan))
            return fixed;
        snprintf(text, sizeof text, "0x%x", scan);
        return intern_string(text);
    }
    if ((code & 0xFF00) != 0)
        return nullptr;
    for (input_device* d = in.devices; d; d = d->next) {
        if (d->base == (code & 0x7FFF0000) && int(code & 0xFF) < d->buttons) {
            snprintf(text, sizeof text, "%.1000s button %d", d->name, int(code & 0xFF));
            return intern_string(text);
        }
    }
    return nullptr;
}
