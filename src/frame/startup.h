// Start-up and shutdown of the program, in their fixed order, around the main loop.
#pragma once

#include "platform/host.h"

// The whole program on a host; returns the process exit code.
int frame_main(int argc, const char* const* argv, host& h);
