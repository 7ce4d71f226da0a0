// The host on SDL2: the real program's window, GL context, input and message box.
#pragma once

#include "platform/host.h"

struct sdl_host; // SDL's handles stay inside platform/sdl

// Fills h with the SDL host. The record lives until sdl_host_destroy.
[[nodiscard]] bool sdl_host_create(host& h);
void sdl_host_destroy(host& h);

// PC set-1 scan code (0x100 added for extended keys) of an SDL scancode, or -1.
int sdl_scancode_to_set1(int sdl_scancode);
