// The SDL host's own record, shared by its files. Only platform/sdl sees it.
#pragma once

#include <SDL.h>

#include "platform/host.h"

struct sdl_host {
    bool video_started = false;
    bool pads_started = false;  // joystick and game-controller subsystems
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int64_t ticks_offset_us = 0; // platform clock minus SDL's event clock

    // Held by the game from window_begin_frame to window_swap; taken by the
    // window side while it changes size or mode. SDL's mutexes are recursive.
    SDL_mutex* frame_mutex = nullptr;
    bool frame_held = false;
    bool busy = false;           // the mode is changing: no frame is drawn
    bool fullscreen = false;
    int client_width = 0, client_height = 0;

    bool modes_built = false;
    display_mode_list modes;

    // A mode switch asked for, done by the next pump.
    bool mode_pending = false;
    int mode_width = 0, mode_height = 0;
    bool mode_fullscreen = false;
};

inline sdl_host& sdl_state(host& h) { return *static_cast<sdl_host*>(h.impl); }

// The roll call at window creation: joysticks, game controllers (named as the
// pads of the configuration, "XInputGamepad0" ...), then the cursor.
void sdl_input_roll_call(host& h);
// Controller and joystick button changes into events, for devices whose
// buttons are bound. time_us is the event's stamp on the platform clock.
void sdl_input_event(host& h, const SDL_Event& e, int64_t time_us);

// SDL scancode of a PC set-1 scan code, or SDL_SCANCODE_UNKNOWN.
SDL_Scancode sdl_set1_to_scancode(int set1);

// The sound device: the software mixer fed to SDL's audio callback, with the
// device's lock as the mixer's lock.
struct audio_driver;
extern const audio_driver sdl_audio_driver;
