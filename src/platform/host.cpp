#include "platform/host.h"

void host_sleep_until(host& h, int64_t target_us)
{
    int64_t target_ms = (target_us + 999) / 1000; // the first whole millisecond not before the target
    int64_t now_ms = host_time_now_us(h) / 1000;
    if (target_ms - now_ms > 1)
        h.ops->sleep_ms(h, int(target_ms - now_ms - 1));
    while (host_time_now_us(h) / 1000 < target_ms)
        h.ops->yield(h);
}

bool host_event_next_until(host& h, int64_t limit_us, input_event& out)
{
    h.ops->pump(h);
    return event_queue_pop_until(h.events, limit_us, out);
}

void host_event_push(host& h, uint32_t code, bool pressed, int64_t time_us)
{
    event_queue_push(h.events, {code, pressed, time_us});
}
