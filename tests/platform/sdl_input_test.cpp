// Game controllers on the real SDL host: a virtual pad that SDL feeds like a
// plugged-in one becomes "XInputGamepad0" with the pad layout stored bindings use.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/sdl/sdl_host.h"

namespace {

// A virtual game controller is attached before the host is created and its window opened, so the
// pad is already present when the host starts.
struct sdl_pad : ::testing::Test {
    host h;
    SDL_Joystick* joystick = nullptr;
    void SetUp() override
    {
        // Overwrite flag 0: a video driver already set in the environment is kept.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // An offscreen window never has the focus that pad input otherwise needs.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc pad;
        // SDL_zero clears every field of the description not set below.
        SDL_zero(pad);
        pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        pad.naxes = SDL_CONTROLLER_AXIS_MAX;
        pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        pad.name = "Test Pad";
        // The call returns the new device index, or a negative value with SDL_GetError set.
        int index = SDL_JoystickAttachVirtualEx(&pad);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        ASSERT_TRUE(joystick);
        ASSERT_TRUE(sdl_host_create(h));
        window_request r;
        r.width = r.height = 32;
        ASSERT_TRUE(h.ops->window_open(h, r));
    }
    void TearDown() override
    {
        sdl_host_destroy(h);
        if (joystick)
            SDL_JoystickClose(joystick);
        SDL_Quit();
    }
    // Drains every pending event into events; axis values are read only after this has pumped the
    // pad's changes through.
    void settle()
    {
        input_event e;
        while (host_event_next(h, e))
            events.push_back(e);
    }
    std::vector<input_event> events;
};

TEST_F(sdl_pad, a_stick_reads_as_the_named_axis_with_y_up)
{
    // Six names, one per SDL controller axis.
    ASSERT_EQ(h.input.axis_name_count, 6);
    EXPECT_STREQ(h.input.axis_names[1], "XInputGamepad0 axis 1");
    axis_handle left_y, right_trigger;
    ASSERT_TRUE(axis_open(h, "XInputGamepad0 axis 1", left_y));
    // The bracketed form opens an axis just as the spaced name does.
    ASSERT_TRUE(axis_open(h, "XInputGamepad0.axis[5]", right_trigger));
    // SDL's y grows downward and the host flips it: 20000 reads as -20000. The trigger is passed
    // through unchanged.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 20000); // stick pushed down
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    settle();
    EXPECT_EQ(axis_read(left_y), -20000);
    EXPECT_EQ(axis_read(right_trigger), 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    settle();
    // -32768 flipped would be 32768, one past the int16 range, so it reads as 32767.
    EXPECT_EQ(axis_read(left_y), 32767);
    axis_close(left_y);
    axis_close(right_trigger);
}

// No events come from the pad until one of its buttons has been turned into a key code; after
// that, each button has its own code.
TEST_F(sdl_pad, bound_buttons_become_events_at_the_pad_bits)
{
    settle();
    events.clear();
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1);
    settle();
    EXPECT_TRUE(events.empty()) << "an unbound pad's buttons make events";
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 0);
    settle();

    // A is pad button 12 and dpad-right is button 3, laid out as consecutive codes, so a - 12 is
    // button 0's code.
    int64_t a = key_code(h, "XInputGamepad0 button 12");
    ASSERT_GE(a, 0);
    events.clear();
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    settle();
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    settle();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, uint32_t(a));
    EXPECT_TRUE(events[0].pressed);
    EXPECT_EQ(events[1].code, uint32_t(a - 12 + 3)); // the pad-right bit
    EXPECT_STREQ(key_name(h, events[1].code), "XInputGamepad0 button 3");
}

} // namespace
