/*
 * Keeps one global progress_state that begin, step and done all write through draw(). draw
 * measures the gap since the previous drawing on the platform clock and keeps the longest gap with
 * the text that was showing during it. It then either adds a line (begin) or rewrites the newest
 * one (step and done), and passes the joined lines to the draw callback when one is set.
 * progress_reset clears these measures and the lines between loads.
 */
#include "platform/progress.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/log.h"

namespace {

progress_state the_progress;

constexpr double redraw_seconds = 0.125;
constexpr int screen_text_size = progress_screen_lines * progress_line_size;

void draw(const char* text, bool new_line)
{
    progress_state& p = the_progress;
    double now = double(platform_clock_us()) * 1e-6;
    // last_draw 0 means nothing has been drawn since the reset, so the first drawing measures no
    // gap. The gap is charged to the text shown during it, so the text is copied before showing is
    // overwritten.
    if (p.last_draw > 0 && now - p.last_draw > p.longest) {
        p.longest = now - p.last_draw;
        static_assert(sizeof p.longest_message == sizeof p.showing);
        memcpy(p.longest_message, p.showing, sizeof p.showing);
    }
    p.last_draw = now;
    snprintf(p.showing, sizeof p.showing, "%s", text);
    // An empty screen always gets a line, so a step or done before any begin still has a line to
    // write into.
    if (new_line || p.line_count == 0) {
        if (p.line_count == progress_screen_lines) {
            memmove(p.lines[0], p.lines[1], sizeof p.lines - sizeof p.lines[0]);
            p.line_count--;
        }
        p.line_count++;
    }
    // Text longer than 79 characters is cut to fit the line.
    snprintf(p.lines[p.line_count - 1], sizeof p.lines[0], "%s", text);
    if (p.draw) {
        char screen[screen_text_size];
        progress_screen_text(screen, sizeof screen);
        p.draw(screen);
    }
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
    p.line_count = 0;
}

void progress_begin(const char* message)
{
    the_progress.dots = 0;
    log_printf("%s\n", message);
    draw(message, true);
}

void progress_step(const char* message)
{
    progress_state& p = the_progress;
    double now = double(platform_clock_us()) * 1e-6;
    // A step within 1/8 s of the last drawing is dropped entirely, dots included, and nothing is
    // logged.
    if (now - p.last_draw < redraw_seconds)
        return;
    // Dots run 1, 2, 3, 0, 1 and so on, and %.*s takes that many characters of "...": with dots 2,
    // "Loading" shows as "Loading..". The message is cut to 64 characters so the text fits in 80.
    p.dots = (p.dots + 1) % 4;
    char text[80];
    snprintf(text, sizeof text, "%.64s%.*s", message, p.dots, "...");
    draw(text, false);
}

void progress_done(const char* message)
{
    char text[80];
    // done ignores the 1/8 s limit and is always drawn.
    snprintf(text, sizeof text, "%.64s...done", message);
    draw(text, false);
}

void progress_screen_text(char* out, int size)
{
    const progress_state& p = the_progress;
    int used = 0;
    out[0] = 0;
    for (int i = 0; i < p.line_count && used < size; i++) {
        int n = snprintf(out + used, size_t(size - used), "%s%s", i ? "\n" : "", p.lines[i]);
        // snprintf reports the full length even when it cuts a line, so used reaches size and the
        // loop stops.
        used += n > 0 ? n : 0;
    }
}
