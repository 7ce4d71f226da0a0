/*
 * Sleeping, event fetching and the message box, built on the host's ops table.
 */
#include "platform/host.h"

#include <cstdarg>
#include <cstdio>

#include "platform/stop_signal.h"

namespace {

constexpr int64_t sleep_slice_ms = 100;

} // namespace

void host_sleep_until(host& h, int64_t target_us)
{
    // A target of 1500 us becomes 2 ms.
    int64_t target_ms = (target_us + 999) / 1000; // the first whole millisecond not before the target
    // Long sleeps go in slices, so that a request to stop is seen within one.
    for (int64_t now_ms = host_time_now_us(h) / 1000; target_ms - now_ms > 1; now_ms = host_time_now_us(h) / 1000) {
        if (stop_requested())
            return;
        // With now at 10 ms and target at 250 ms, the first slice is 100 ms, then 100, then 39,
        // leaving one millisecond.
        int64_t slice = target_ms - now_ms - 1;
        h.ops->sleep_ms(h, int(slice < sleep_slice_ms ? slice : sleep_slice_ms));
    }
    while (host_time_now_us(h) / 1000 < target_ms && !stop_requested())
        h.ops->yield(h);
}

bool host_event_next_until(host& h, int64_t limit_us, input_event& out)
{
    h.ops->pump(h);
    // Devices are polled only when the window side queued nothing.
    if (h.events.count == 0)
        for (input_device* d = h.input.devices; d; d = d->next)
            if (d->polling && d->ops->poll)
                d->ops->poll(*d, h);
    return event_queue_pop_until(h.events, limit_us, out);
}

bool host_event_next(host& h, input_event& out) { return host_event_next_until(h, INT64_MAX, out); }

void host_event_push(host& h, uint32_t code, bool pressed, int64_t time_us)
{
    // A full queue drops the event without notice.
    event_queue_push(h.events, {code, pressed, time_us});
}

void host_event_push_now(host& h, uint32_t code, bool pressed) { host_event_push(h, code, pressed, host_time_now_us(h)); }

void host_message_box(host& h, const char* caption, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    h.ops->message_box(h, caption, text);
}
