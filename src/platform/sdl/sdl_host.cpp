/*
 * Implements the host operations on SDL2 over an sdl_host record that sdl_host_create allocates
 * and sdl_host_destroy frees. The video and event subsystems start lazily, on the first
 * display-mode query or window open. Opening makes the window and its GL context (ES first when
 * asked, then desktop GL), a frame mutex, and the input device list. Each frame, begin_frame takes
 * the frame mutex and swap releases it. window_set_mode only records a request, which sdl_pump
 * applies after draining SDL's events, under the same mutex. Event timestamps are moved from SDL's
 * millisecond ticks onto the platform clock.
 */
#include "platform/sdl/sdl_host.h"

#include <cstdio>
#include <new>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/sdl/sdl_internal.h"

// SDL's own allocations are not tracked: the platform layer allocates without
// tracking, so that tracked allocations come from the game thread only.

namespace {

sdl_host& state(host& h) { return sdl_state(h); }

// The same clock that event timestamps are converted onto, so both can be compared directly.
int64_t sdl_time_now_us(host&) { return platform_clock_us(); }
// A negative wait becomes no wait.
void sdl_sleep_ms(host&, int ms) { SDL_Delay(Uint32(ms > 0 ? ms : 0)); }
void sdl_yield(host&) { SDL_Delay(0); }

bool start_video(sdl_host& s)
{
    // Both the display-mode query and the window open call this, so only the first call starts
    // anything.
    if (s.video_started)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log_printf("Can't start the video system: %s\n", SDL_GetError());
        return false;
    }
    s.video_started = true;
    // The offset is taken once and turns SDL tick milliseconds into platform microseconds: a
    // platform time of 5,000,000 us at 2000 ticks gives 3,000,000, so an event at 2500 ms lands at
    // 5,500,000 us.
    s.ticks_offset_us = platform_clock_us() - int64_t(SDL_GetTicks64()) * 1000;
    log_printf("Video driver %s\n", SDL_GetCurrentVideoDriver());
    return true;
}

int64_t event_time(host& h, Uint32 sdl_ms) { return state(h).ticks_offset_us + int64_t(sdl_ms) * 1000; }

void push_event(host& h, uint32_t code, bool pressed, Uint32 sdl_ms)
{
    host_event_push(h, code, pressed, event_time(h, sdl_ms));
}

// Typed characters arrive as UTF-8; the game takes the Latin-1 ones as codes 0..255.
void push_text(host& h, const char* text, Uint32 sdl_ms)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p++;
        // A two-byte sequence is decoded: "é", bytes C3 A9, gives (0x03 << 6) | 0x29 = 0xE9, which
        // is 233.
        if (c >= 0xC0 && c < 0xE0 && (*p & 0xC0) == 0x80)
            c = ((c & 0x1F) << 6) | (*p++ & 0x3F);
        else if (c >= 0x80) {
            // Any other byte of 0x80 or more (a longer sequence, a stray continuation, or a
            // two-byte lead without its continuation) skips its continuation bytes and pushes
            // nothing.
            while ((*p & 0xC0) == 0x80)
                p++;
            continue;
        }
        // Two-byte sequences above 255 are dropped; plain ASCII passes through as its own code.
        if (c < 256)
            push_event(h, c, true, sdl_ms);
    }
}

int bits_of(Uint32 format)
{
    // SDL counts the padding byte of 32-bit formats out; the display runs at 32.
    int bits = int(SDL_BITSPERPIXEL(format));
    // A 4-byte format reported as 24 bits, such as one with an unused padding byte, counts as 32;
    // a true 3-byte format stays 24.
    return bits == 24 && SDL_BYTESPERPIXEL(format) == 4 ? 32 : bits;
}

const display_mode_list& sdl_display_modes(host& h)
{
    sdl_host& s = state(h);
    // The list is built once. If video cannot start, the list is returned unbuilt and not marked,
    // so a later call tries again.
    if (s.modes_built || !start_video(s))
        return s.modes;
    s.modes_built = true;
    SDL_DisplayMode dm;
    // The desktop stays all zero when SDL cannot report it; callers treat a zero width or height
    // as unknown.
    display_mode_found desktop = {0, 0, 0, 0};
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0)
        desktop = {dm.w, dm.h, bits_of(dm.format), dm.refresh_rate};
    int count = SDL_GetNumDisplayModes(0);
    // Capped to the size of found.
    if (count > display_mode_limit)
        count = display_mode_limit;
    display_mode_found found[display_mode_limit];
    int n = 0;
    for (int i = 0; i < count; i++)
        if (SDL_GetDisplayMode(0, i, &dm) == 0)
            found[n++] = {dm.w, dm.h, bits_of(dm.format), dm.refresh_rate};
    display_modes_build(s.modes, desktop, found, n);
    return s.modes;
}

// Full screen at the listed mode that fits best: the desktop's own mode needs no
// switch; another is set on the display first.
void enter_fullscreen(host& h, int width, int height)
{
    sdl_host& s = state(h);
    const display_mode_list& modes = sdl_display_modes(h);
    display_mode m = display_mode_choose(modes, width, height);
    // Only width and height are compared with the desktop; depth and refresh are not.
    if (m.width == modes.desktop.width && m.height == modes.desktop.height) {
        SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_DisplayMode dm = {0, m.width, m.height, 0, nullptr};
        SDL_SetWindowDisplayMode(s.window, &dm);
        SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN);
    }
    s.fullscreen = true;
}

void enter_windowed(host& h, int width, int height)
{
    sdl_host& s = state(h);
    // A width or height of zero or less means the desktop size, or 640×480 when that is unknown.
    if (width <= 0 || height <= 0) {
        const display_mode_list& modes = sdl_display_modes(h);
        width = modes.desktop.width > 0 ? modes.desktop.width : 640;
        height = modes.desktop.height > 0 ? modes.desktop.height : 480;
    }
    // Fullscreen is left before the resize, so that the size applies to the window.
    SDL_SetWindowFullscreen(s.window, 0);
    SDL_SetWindowSize(s.window, width, height);
    s.fullscreen = false;
}

// The switch asked for by window_set_mode, done between frames.
void apply_pending_mode(host& h)
{
    sdl_host& s = state(h);
    if (!s.mode_pending || !s.window)
        return;
    SDL_LockMutex(s.frame_mutex);
    // While busy is set, begin_frame gives no frame. The request is cleared before the switch, so
    // a request made during it waits for the next pump.
    s.busy = true;
    s.mode_pending = false;
    if (s.mode_fullscreen)
        enter_fullscreen(h, s.mode_width, s.mode_height);
    else
        enter_windowed(h, s.mode_width, s.mode_height);
    // The drawable size is read again because the switch changes it.
    SDL_GL_GetDrawableSize(s.window, &s.client_width, &s.client_height);
    s.busy = false;
    SDL_UnlockMutex(s.frame_mutex);
}

void window_event(host& h, const SDL_WindowEvent& w)
{
    sdl_host& s = state(h);
    if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        log_printf("WM_SIZE message %dx%d\n", w.data1, w.data2);
        SDL_LockMutex(s.frame_mutex);
        // The drawable size is in pixels, which is what the frame is drawn at; it is read under
        // the frame mutex so it does not change within a held frame.
        SDL_GL_GetDrawableSize(s.window, &s.client_width, &s.client_height);
        SDL_UnlockMutex(s.frame_mutex);
    }
}

uint32_t mouse_button_code(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return event_mouse_left;
    case SDL_BUTTON_MIDDLE:
        return event_mouse_middle;
    case SDL_BUTTON_RIGHT:
        return event_mouse_right;
    default:
        return 0;
    }
}

void sdl_pump(host& h)
{
    if (!state(h).video_started)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            push_event(h, event_close, true, e.quit.timestamp);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeats are ignored, so only real presses and releases reach the game.
            if (e.key.repeat)
                break;
            int scan = sdl_scancode_to_set1(e.key.keysym.scancode);
            // Keys with no set-1 code are dropped.
            if (scan >= 0)
                push_event(h, key_code_of_scan(uint32_t(scan)), e.type == SDL_KEYDOWN, e.key.timestamp);
            break;
        }
        case SDL_TEXTINPUT:
            push_text(h, e.text.text, e.text.timestamp);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Buttons other than left, middle and right map to 0 and are dropped.
            if (uint32_t code = mouse_button_code(e.button.button))
                push_event(h, code, e.type == SDL_MOUSEBUTTONDOWN, e.button.timestamp);
            break;
        case SDL_WINDOWEVENT:
            window_event(h, e.window);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            // Controller and joystick buttons go to the input code with their time already
            // converted.
            sdl_input_event(h, e, event_time(h, e.common.timestamp));
            break;
        default:
            break;
        }
    }
    // Run after the queue is drained, so a pending switch happens between frames.
    apply_pending_mode(h);
}

void set_context_attributes(const window_request& r, int major, int minor, int profile)
{
    // The reset keeps the attributes of a failed ES attempt from carrying into the desktop
    // attempt.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, r.depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    // 32 bits of colour are 24 bits of red, green and blue.
    bool deep = r.colour_bits >= 24;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
}

const char* profile_name(int profile)
{
    return profile == SDL_GL_CONTEXT_PROFILE_ES     ? "ES"
           : profile == SDL_GL_CONTEXT_PROFILE_CORE ? "core"
                                                    : "compatibility";
}

// Window and context together: the window's pixel format depends on the API
// (desktop GL or ES), so a context of the other API needs a new window.
bool create_window_and_context(host& h, const window_request& r, int width, int height, int major, int minor,
                               int profile)
{
    sdl_host& s = state(h);
    set_context_attributes(r, major, minor, profile);
    log_printf("Creating window\n");
    // Resizable: resizes arrive as size-change events, which update the client size.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    s.window = SDL_CreateWindow(r.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!s.window) {
        log_printf("Can't create window!\n");
        log_printf("%s\n", SDL_GetError());
        return false;
    }
    log_printf("Creating OpenGL %s %d.%d context\n", profile_name(profile), major, minor);
    s.context = SDL_GL_CreateContext(s.window);
    if (!s.context) {
        log_printf("%s\n", SDL_GetError());
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
        return false;
    }
    return true;
}

bool sdl_window_open(host& h, const window_request& r)
{
    sdl_host& s = state(h);
    if (!start_video(s))
        return false;
    const display_mode_list& modes = sdl_display_modes(h);

    // SDL delivers a window's events only to the thread that made it, so the
    // message side always runs on the main thread.
    bool threaded = option_bool("threaded", 0);
    log_printf("Options:\n");
    log_printf("%10s [%s]\n", "threaded:", threaded ? "on" : "off");
    if (threaded)
        log_printf("No message processing thread on this system: messages are pumped by the game\n");

    int width = r.width, height = r.height;
    // A width or height of zero or less means the desktop size, or 640×480 when that is unknown.
    if (width <= 0 || height <= 0) {
        width = modes.desktop.width > 0 ? modes.desktop.width : 640;
        height = modes.desktop.height > 0 ? modes.desktop.height : 480;
    }
    // The game's request sets the defaults; the platform options may override them.
    int major = option_int("glmajor", r.gl_major);
    int minor = option_int("glminor", r.gl_minor);
    bool gles = option_bool("gles", r.dialect == gl_dialect::es);
    bool core = option_bool("glcore", r.dialect == gl_dialect::core);
    int desktop_profile = core ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY;

    log_printf("Choosing pixel format\n");
    bool made = false;
    // ES is tried first only when asked for; if it fails, the desktop profile is tried with the
    // same version numbers.
    if (gles) {
        made = create_window_and_context(h, r, width, height, major, minor, SDL_GL_CONTEXT_PROFILE_ES);
        if (!made)
            log_printf("Can't create OpenGL ES context - trying desktop OpenGL\n");
    }
    if (!made && !create_window_and_context(h, r, width, height, major, minor, desktop_profile)) {
        log_printf("Couldn't create OpenGL context with attributes\n");
        return false;
    }
    SDL_GL_MakeCurrent(s.window, s.context);
    // The main loop paces itself; a vertical-sync wait would hide its timing.
    SDL_GL_SetSwapInterval(0);

    s.frame_mutex = SDL_CreateMutex();
    // Without the mutex, frames cannot be held, so the context and window are torn down and the
    // open fails.
    if (!s.frame_mutex) {
        log_printf("Can't create frame mutex\n");
        SDL_GL_DeleteContext(s.context);
        SDL_DestroyWindow(s.window);
        s.context = nullptr;
        s.window = nullptr;
        return false;
    }
    // Fullscreen is entered after creation, at the listed mode that best fits the chosen size.
    if (r.fullscreen)
        enter_fullscreen(h, width, height);
    SDL_GL_GetDrawableSize(s.window, &s.client_width, &s.client_height);
    SDL_RaiseWindow(s.window);

    sdl_input_roll_call(h);
    input_add_default_aliases(h.input);
    h.input.system_names_loaded = false; // the layout's names are known now
    return true;
}

void sdl_window_close(host& h)
{
    sdl_host& s = state(h);
    // The context is deleted before its window.
    if (s.context) {
        log_printf("Deleting OpenGL context\n");
        SDL_GL_DeleteContext(s.context);
        s.context = nullptr;
    }
    if (s.window) {
        log_printf("Closing input devices\n");
        input_close(h.input);
        // A frame begun but never swapped still holds the mutex; it is released before the mutex
        // is destroyed.
        if (s.frame_held)
            SDL_UnlockMutex(s.frame_mutex);
        s.frame_held = false;
        SDL_DestroyMutex(s.frame_mutex);
        s.frame_mutex = nullptr;
        log_printf("Destroying window\n");
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
        s.fullscreen = false;
        log_printf("Window shutdown complete\n");
    }
}

bool sdl_window_begin_frame(host& h, int& width, int& height)
{
    sdl_host& s = state(h);
    // There is no frame while there is no window or context, during a mode switch, or while the
    // window is minimised.
    if (!s.window || !s.context || s.busy || (SDL_GetWindowFlags(s.window) & SDL_WINDOW_MINIMIZED))
        return false;
    // frame_held keeps a second begin_frame without a swap from locking again.
    if (!s.frame_held) {
        SDL_LockMutex(s.frame_mutex);
        s.frame_held = true;
    }
    width = s.client_width;
    height = s.client_height;
    // A zero client size releases the mutex and gives no frame.
    if (width > 0 && height > 0)
        return true;
    SDL_UnlockMutex(s.frame_mutex);
    s.frame_held = false;
    return false;
}

bool sdl_window_swap(host& h)
{
    sdl_host& s = state(h);
    if (!s.window)
        return false;
    // The swap happens even with no frame held; the mutex is released only when one was.
    SDL_GL_SwapWindow(s.window);
    if (s.frame_held) {
        s.frame_held = false;
        SDL_UnlockMutex(s.frame_mutex);
    }
    return true;
}

void sdl_window_set_mode(host& h, int width, int height, bool fullscreen)
{
    sdl_host& s = state(h);
    // A later request overwrites an earlier one; only the last is applied, at the next pump.
    s.mode_pending = true;
    s.mode_width = width;
    s.mode_height = height;
    s.mode_fullscreen = fullscreen;
}

void* sdl_gl_proc_address(host& h, const char* name)
{
    // Function addresses are looked up only while a context exists.
    return state(h).context ? SDL_GL_GetProcAddress(name) : nullptr;
}

void sdl_message_box(host& h, const char* caption, const char* text)
{
    // Without a display the box cannot show; the text must still reach the user.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, state(h).window) != 0)
        fprintf(stderr, "%s: %s", caption, text);
}

const char* sdl_key_system_name(host& h, int scan)
{
    // Key names need the video subsystem; before it starts, every name is empty.
    if (!state(h).video_started)
        return "";
    SDL_Scancode sc = sdl_set1_to_scancode(scan);
    // The set-1 code is mapped back to an SDL scancode, then to the key it produces in the current
    // layout.
    return sc == SDL_SCANCODE_UNKNOWN ? "" : SDL_GetKeyName(SDL_GetKeyFromScancode(sc));
}

const audio_driver* sdl_audio_device(host&) { return &sdl_audio_driver; }

const host_ops sdl_ops = {
    "sdl",           sdl_time_now_us,     sdl_sleep_ms,        sdl_yield,
    sdl_pump,        sdl_window_open,     sdl_window_close,    sdl_window_begin_frame,
    sdl_window_swap, sdl_gl_proc_address, sdl_message_box,     sdl_display_modes,
    sdl_window_set_mode, sdl_key_system_name, sdl_audio_device,
};

} // namespace

bool sdl_host_create(host& h)
{
    // On allocation failure, false is returned and h is left as it was.
    auto* s = new (std::nothrow) sdl_host;
    if (!s)
        return false;
    h.ops = &sdl_ops;
    h.impl = s;
    // Events left from an earlier use of the host are dropped.
    event_queue_clear(h.events);
    return true;
}

void sdl_host_destroy(host& h)
{
    // Without a record there is nothing to destroy, so a second destroy does nothing.
    if (!h.impl)
        return;
    // The window, context and frame mutex go before the subsystems they depend on are stopped.
    sdl_window_close(h);
    sdl_host& s = state(h);
    // Each subsystem is stopped only if it was started.
    if (s.pads_started)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    if (s.video_started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_Quit();
    // The record is deleted and impl cleared, so a later destroy returns early.
    delete &s;
    h.impl = nullptr;
}
