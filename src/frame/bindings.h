// Binding the configuration's twenty key bindings, and the menu keys, to the
// input devices of the window.
#pragma once

#include "frame/game.h"

// Each control key or axis by its name; a name that no key or axis has is
// logged and left unbound.
void bind_configured_controls(game& g);
