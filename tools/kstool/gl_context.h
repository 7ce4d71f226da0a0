// What the drawing commands share: the offscreen GL context (SDL's offscreen
// driver, no window on screen) with the GL command layer started, and the
// game's console messages held back until the command knows whether it
// succeeded, so that a failure stays one line.
#pragma once

#include "kstool/kstool.h"
#include "platform/host.h"

struct kstool_gl {
    host h = {};
    bool created = false;
    bool open = false;
};

// False, with the command's one-line message printed, when no context can be
// made. The back buffer is width x height pixels.
[[nodiscard]] bool kstool_gl_open(kstool_gl& g, const kstool_command& c, int width = 64, int height = 64);
// Frees the textures and models the command loaded, then the context.
void kstool_gl_close(kstool_gl& g);

// Messages are collected from now on.
void kstool_hold_messages();
// Prints the held messages on standard error as "kstool NAME: ..." and stops collecting.
void kstool_release_messages(const kstool_command& c);
// The newest held message, "" when none; collecting stops, nothing is printed.
const char* kstool_drop_messages();
