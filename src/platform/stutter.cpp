#include "platform/stutter.h"

#include <cstdint>

#include "platform/clock.h"
#include "platform/messages.h"

namespace {

double threshold = 0;
// Stays 0 until the first checkpoint, so that checkpoint measures from clock time zero.
int64_t last_us = 0;

} // namespace

void stutter_set_threshold(double seconds) { threshold = seconds > 0 ? seconds : 0; }

double stutter_threshold() { return threshold; }

void stutter_checkpoint(const char* name)
{
    // Each checkpoint measures the gap since the previous one and stores the current time, and it
    // reports only when a positive threshold is exceeded.
    int64_t now = platform_clock_us();
    double took = double(now - last_us) * 1e-6;
    last_us = now;
    if (threshold > 0 && took > threshold)
        message_show("Stutter in %s - %f seconds", name, took);
}
