#include "platform/sdl/sdl_host.h"

#include <SDL.h>

#include <cstdio>
#include <new>

#include "platform/clock.h"
#include "platform/log.h"

// SDL's own allocations are not tracked: the platform layer allocates without
// tracking, so that tracked allocations come from the game thread only.
struct sdl_host {
    bool video_started = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int64_t ticks_offset_us = 0; // platform clock minus SDL's event clock
};

namespace {

sdl_host& state(host& h) { return *static_cast<sdl_host*>(h.impl); }

int64_t sdl_time_now_us(host&) { return platform_clock_us(); }
void sdl_sleep_ms(host&, int ms) { SDL_Delay(Uint32(ms > 0 ? ms : 0)); }
void sdl_yield(host&) { SDL_Delay(0); }

void push_event(host& h, uint32_t code, bool pressed, Uint32 sdl_ms)
{
    host_event_push(h, code, pressed, state(h).ticks_offset_us + int64_t(sdl_ms) * 1000);
}

// Typed characters arrive as UTF-8; the game takes the Latin-1 ones as codes 0..255.
void push_text(host& h, const char* text, Uint32 sdl_ms)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p++;
        if (c >= 0xC0 && c < 0xE0 && (*p & 0xC0) == 0x80)
            c = ((c & 0x1F) << 6) | (*p++ & 0x3F);
        else if (c >= 0x80) {
            while ((*p & 0xC0) == 0x80)
                p++;
            continue;
        }
        if (c < 256)
            push_event(h, c, true, sdl_ms);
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
            if (e.key.repeat)
                break;
            int scan = sdl_scancode_to_set1(e.key.keysym.scancode);
            if (scan >= 0)
                push_event(h, key_code_of_scan(uint32_t(scan)), e.type == SDL_KEYDOWN, e.key.timestamp);
            break;
        }
        case SDL_TEXTINPUT:
            push_text(h, e.text.text, e.text.timestamp);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            uint32_t code = e.button.button == SDL_BUTTON_LEFT     ? event_mouse_left
                            : e.button.button == SDL_BUTTON_MIDDLE ? event_mouse_middle
                            : e.button.button == SDL_BUTTON_RIGHT  ? event_mouse_right
                                                                   : 0;
            if (code)
                push_event(h, code, e.type == SDL_MOUSEBUTTONDOWN, e.button.timestamp);
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                log_printf("WM_SIZE message %dx%d\n", e.window.data1, e.window.data2);
            break;
        default:
            break;
        }
    }
}

void set_context_attributes(const window_request& r)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, r.depth_bits);
    int colour = r.colour_bits >= 24 ? 8 : 5;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, colour);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, colour == 5 ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, colour);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, r.gl_major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, r.gl_minor);
    int profile = r.dialect == gl_dialect::es     ? SDL_GL_CONTEXT_PROFILE_ES
                  : r.dialect == gl_dialect::core ? SDL_GL_CONTEXT_PROFILE_CORE
                                                  : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
}

bool sdl_window_open(host& h, const window_request& r)
{
    sdl_host& s = state(h);
    if (!s.video_started) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            log_printf("Can't start the video system: %s\n", SDL_GetError());
            return false;
        }
        s.video_started = true;
        s.ticks_offset_us = platform_clock_us() - int64_t(SDL_GetTicks64()) * 1000;
        log_printf("Video driver %s\n", SDL_GetCurrentVideoDriver());
    }
    set_context_attributes(r);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (r.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    log_printf("Creating window\n");
    s.window = SDL_CreateWindow(r.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, r.width, r.height, flags);
    if (!s.window) {
        log_printf("Can't create window!\n");
        log_printf("%s\n", SDL_GetError());
        return false;
    }
    log_printf("Creating OpenGL context\n");
    s.context = SDL_GL_CreateContext(s.window);
    if (!s.context) {
        log_printf("Couldn't create OpenGL context with attributes\n");
        log_printf("%s\n", SDL_GetError());
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(s.window, s.context);
    // The main loop paces itself; a vertical-sync wait would hide its timing.
    SDL_GL_SetSwapInterval(0);
    return true;
}

void sdl_window_close(host& h)
{
    sdl_host& s = state(h);
    if (s.context) {
        log_printf("Deleting OpenGL context\n");
        SDL_GL_DeleteContext(s.context);
        s.context = nullptr;
    }
    if (s.window) {
        log_printf("Destroying window\n");
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
        log_printf("Window shutdown complete\n");
    }
}

bool sdl_window_begin_frame(host& h, int& width, int& height)
{
    sdl_host& s = state(h);
    if (!s.window || !s.context || (SDL_GetWindowFlags(s.window) & SDL_WINDOW_MINIMIZED))
        return false;
    SDL_GL_GetDrawableSize(s.window, &width, &height);
    return width > 0 && height > 0;
}

bool sdl_window_swap(host& h)
{
    sdl_host& s = state(h);
    if (!s.window)
        return false;
    SDL_GL_SwapWindow(s.window);
    return true;
}

void* sdl_gl_proc_address(host& h, const char* name)
{
    return state(h).context ? SDL_GL_GetProcAddress(name) : nullptr;
}

void sdl_message_box(host& h, const char* caption, const char* text)
{
    // Without a display the box cannot show; the text must still reach the user.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, state(h).window) != 0)
        fprintf(stderr, "%s: %s", caption, text);
}

const host_ops sdl_ops = {
    "sdl",          sdl_time_now_us,     sdl_sleep_ms,           sdl_yield,
    sdl_pump,       sdl_window_open,     sdl_window_close,       sdl_window_begin_frame,
    sdl_window_swap, sdl_gl_proc_address, sdl_message_box,
};

} // namespace

bool sdl_host_create(host& h)
{
    auto* s = new (std::nothrow) sdl_host;
    if (!s)
        return false;
    h.ops = &sdl_ops;
    h.impl = s;
    event_queue_clear(h.events);
    return true;
}

void sdl_host_destroy(host& h)
{
    if (!h.impl)
        return;
    sdl_window_close(h);
    if (state(h).video_started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_Quit();
    delete &state(h);
    h.impl = nullptr;
}
