// The platform clock: milliseconds since the system started, the time base of
// log prefixes, input event stamps and the main loop.
#pragma once

#include <cstdint>

int64_t platform_clock_us(); // millisecond resolution, in microseconds
