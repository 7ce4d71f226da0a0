#include "platform/progress.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/log.h"

namespace {

progress_state the_progress;

constexpr double redraw_seconds = 0.125;

void draw(const char* text)
{
    progress_state& p = the_progress;
    double now = double(platform_clock_us()) * 1e-6;
    if (p.last_draw > 0 && now - p.last_draw > p.longest) {
        p.longest = now - p.last_draw;
        snprintf(p.longest_message, sizeof p.longest_message, "%s", p.showing);
    }
    p.last_draw = now;
    snprintf(p.showing, sizeof p.showing, "%s", text);
    if (p.draw)
        p.draw(text);
}

} // namespace

progress_state& progress() { return the_progress; }

void progress_reset()
{
    progress_state& p = the_progress;
    p.last_draw = 0;
    p.dots = 0;
    p.longest = 0;
    p.longest_message[0] = 0;
    p.showing[0] = 0;
}

void progress_begin(const char* message)
{
    the_progress.dots = 0;
    log_printf("%s\n", message);
    draw(message);
}

void progress_step(const char* message)
{
    progress_state& p = the_progress;
    double now = double(platform_clock_us()) * 1e-6;
    if (now - p.last_draw < redraw_seconds)
        return;
    p.dots = (p.dots + 1) % 4;
    char text[80];
    snprintf(text, sizeof text, "%.64s%.*s", message, p.dots, "...");
    draw(text);
}

void progress_done(const char* message)
{
    char text[80];
    snprintf(text, sizeof text, "%.64s...done", message);
    draw(text);
}
