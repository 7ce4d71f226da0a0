#include "platform/clock.h"

#include <ctime>

int64_t platform_clock_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds, as the game has always seen its clock.
    return (int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000) * 1000;
}
