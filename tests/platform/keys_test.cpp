/*
 * Tests input naming on the null host with a window open. key_code turns names, aliases and hex
 * scan codes into codes, with keyboard codes at 4096 plus the scan code, and key_name turns codes
 * back into names. Devices get unique names and a code base taken from the name, and their buttons
 * and axes are addressed as base plus index. Axis handles share their device's open and close. The
 * last test covers building the display mode list and choosing from it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/display_modes.h"
#include "platform/host.h"
#include "platform/null/null_host.h"

namespace {

// Every test runs with a window open on the null host, and the window is closed in TearDown.
struct keys : ::testing::Test {
    host h;
    null_host n;
    void SetUp() override
    {
        null_host_init(h, n);
        window_request r;
        ASSERT_TRUE(h.ops->window_open(h, r));
    }
    void TearDown() override { h.ops->window_close(h); }
};

TEST_F(keys, names_resolve_to_codes)
{
    struct row {
        const char* name;
        int64_t code; // -1: no such input
    };
    // Hex names are strict: a trailing letter, or a value of 0x200 or more, gives -1, and so does
    // an empty name.
    const row rows[] = {
        {"Esc", 4096 + 0x01},
        {"space", 4096 + 0x39},      // loosely: case ignored
        {"left_ctrl", 4096 + 0x1D},  // '_' counts as a space
        {"keypad_enter", 4096 + 0x11C},
        {" ", 4096 + 0x39},
        {"N", 4096 + 0x31},          // the codes the N and M keys send
        {"M", 4096 + 0x32},
        {"0x1d", 4096 + 0x1D},
        {"0x1ff", 4096 + 0x1FF},
        {"0x200", -1},               // past the 512 scan codes
        {"0x1dz", -1},
        {"Close", 0xDEAD},
        {"cursor-right", 0x2002},    // a default alias of "Mouse Right"
        {"Escape", 4096 + 0x01},     // window systems' own spellings, read as aliases
        {"PageUp", 4096 + 0x149},
        {"pagedown", 4096 + 0x151},
        {"Return", 4096 + 0x1C},
        {"no such key", -1},
        {"", -1},
    };
    for (const row& r : rows)
        EXPECT_EQ(key_code(h, r.name), r.code) << '"' << r.name << '"';
}

TEST_F(keys, every_code_with_a_name_round_trips)
{
    int named = 0;
    // Each of the 512 scan codes has a name, from the table or in "0x" form, and that name maps
    // back to the same code.
    for (uint32_t code = 4096; code < 4096 + 512; code++) {
        const char* name = key_name(h, code);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(key_code(h, name), int64_t(code)) << name;
        named += strncmp(name, "0x", 2) != 0;
    }
    EXPECT_EQ(named, 97); // the fixed table's keys; " " and "Space" share one
    EXPECT_STREQ(key_name(h, 4096 + 0x1D), "Left Ctrl");
    EXPECT_STREQ(key_name(h, 4096 + 0x46), "0x46");
    EXPECT_STREQ(key_name(h, event_mouse_middle), "Mouse Middle");
    EXPECT_EQ(key_name(h, 0x1234), nullptr);
}

// Axis k reads 100 + k, so the test can tell axes apart. The counters record opens and closes, and
// the last two entries are null.
int fake_axis(input_device&, int axis) { return 100 + axis; }
int opened = 0, closed = 0;
void fake_open(input_device&) { opened++; }
void fake_close(input_device&) { closed++; }
const input_device_ops fake_ops = {fake_open, fake_close, fake_axis, nullptr, nullptr};

// A second "Pad" becomes "Pad#2". A base keeps its low 16 bits clear for the index, so button 3 is
// base + 3. Resolving a button name turns on that device's polling. Button 12 is out of range,
// because the buttons of a 12-button device run from 0 to 11.
TEST_F(keys, devices_get_unique_names_and_bases_and_their_buttons_names)
{
    char name[device_name_size];
    input_device_unique_name(h.input, "Pad", name);
    input_device* first = input_device_add(h.input, name, 12, 4, &fake_ops, nullptr);
    input_device_unique_name(h.input, "Pad", name);
    input_device* second = input_device_add(h.input, name, 12, 4, &fake_ops, nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first->name, "Pad");
    EXPECT_STREQ(second->name, "Pad#2");
    // "Pad": E = 'P' + 'd', O = 'a'.
    EXPECT_EQ(first->base, uint32_t((('a' * 256 + 'P' + 'd') << 16) & 0x7FFF0000));
    EXPECT_NE(first->base, second->base);

    EXPECT_FALSE(first->polling);
    EXPECT_EQ(key_code(h, "Pad button 3"), int64_t(first->base + 3));
    EXPECT_TRUE(first->polling); // a binding to a button starts its polling
    EXPECT_EQ(key_code(h, "Pad#2.key[11]"), int64_t(second->base + 11));
    EXPECT_EQ(key_code(h, "Pad button 12"), -1); // past its buttons
    EXPECT_STREQ(key_name(h, first->base + 3), "Pad button 3");
    EXPECT_EQ(key_code(h, key_name(h, second->base + 7)), int64_t(second->base + 7));
}

// A base already taken moves up by 0x10000. A name whose base would be 0 starts at 0x10000
// instead, so 0 is never a device base.
TEST_F(keys, a_taken_base_moves_on)
{
    input_device* a = input_device_add(h.input, "ab", 1, 0, &fake_ops, nullptr);
    input_device* b = input_device_add(h.input, "ab", 1, 0, &fake_ops, nullptr);
    EXPECT_EQ(b->base, a->base + 0x10000);
    // A name whose sums give base 0 starts at 0x10000.
    EXPECT_EQ(input_device_base(h.input, ""), 0x10000u);
}

// Two handles on one device open it once, and the device closes only when the last handle is
// closed; a closed handle then reads 0. Axis 6 of a six-axis device, and a device that does not
// exist, both fail to open. "cursor-x" and "cursor-y" read the null host's cursor fields.
TEST_F(keys, axes_open_by_name_and_alias_and_close_with_their_last_handle)
{
    opened = closed = 0;
    input_device* pad = input_device_add(h.input, "XInputGamepad0", 16, 6, &fake_ops, nullptr);
    ASSERT_TRUE(pad);
    axis_handle a, b, bad;
    ASSERT_TRUE(axis_open(h, "XInputGamepad0 axis 5", a));
    ASSERT_TRUE(axis_open(h, "XInputGamepad0.axis[1]", b));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(axis_read(a), 105);
    EXPECT_EQ(axis_read(b), 101);
    EXPECT_FALSE(axis_open(h, "XInputGamepad0 axis 6", bad));
    EXPECT_FALSE(axis_open(h, "XInputGamepad1 axis 0", bad));
    axis_close(a);
    EXPECT_EQ(closed, 0);
    axis_close(b);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(axis_read(b), 0);

    n.cursor_x = 12;
    n.cursor_y = 34;
    axis_handle x, y;
    ASSERT_TRUE(axis_open(h, "cursor-x", x));
    ASSERT_TRUE(axis_open(h, "cursor-y", y));
    EXPECT_EQ(axis_read(x), 12);
    EXPECT_EQ(axis_read(y), 34);
    axis_close(x);
    axis_close(y);
}

// A later alias for the same name is ignored, so the name resolves to the code of "X" and not that
// of "Z".
TEST_F(keys, the_first_alias_for_a_name_wins)
{
    alias_add(h.input, "throttle-key", "X");
    alias_add(h.input, "throttle-key", "Z");
    EXPECT_EQ(key_code(h, "throttle-key"), 4096 + 0x2D);
}

// Built from six found entries, the list keeps three modes. The desktop comes first and its
// duplicate is dropped, 1280x720 appears once across its two refresh rates, and the 8-bit mode is
// left out. Choosing takes the listed mode with the fewest pixels that holds the size, so 1024x768
// wins over 1280x720 for 1000x700. When no mode holds the size it takes the desktop, and an empty
// list gives 640x480.
TEST(display_modes, desktop_first_listed_depths_once_each)
{
    display_mode_list list;
    const display_mode_found desktop = {1920, 1080, 32, 60};
    const display_mode_found found[] = {
        {1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1280, 720, 32, 75}, {800, 600, 8, 60},
        {1024, 768, 16, 60},  {0, 0, 0, 0},
    };
    display_modes_build(list, desktop, found, 6);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.modes[0].width, 1920);
    EXPECT_EQ(list.modes[1].width, 1280);
    EXPECT_EQ(list.modes[2].bits, 16);
    EXPECT_EQ(list.modes[3].width, 0); // the closing entry

    struct row {
        int width, height, want_width, want_height;
    };
    const row rows[] = {
        {1000, 700, 1024, 768}, // the smallest that holds the size
        {1280, 720, 1280, 720},
        {1281, 720, 1920, 1080},
        {4000, 3000, 1920, 1080}, // none holds it: the desktop's
    };
    for (const row& r : rows) {
        display_mode m = display_mode_choose(list, r.width, r.height);
        EXPECT_EQ(m.width, r.want_width) << r.width << "x" << r.height;
        EXPECT_EQ(m.height, r.want_height) << r.width << "x" << r.height;
    }
    display_mode_list none;
    display_modes_build(none, {0, 0, 0, 0}, nullptr, 0);
    EXPECT_EQ(display_mode_choose(none, 800, 600).width, 640); // nothing known: 640 x 480
}

} // namespace
