/*
 * A fixed ring of events: push writes at first + count modulo 256 and refuses when full. Pop takes
 * only the oldest, and only once its stamp is due, so events leave in push order.
 */
#include "platform/events.h"

bool event_queue_push(event_queue& q, const input_event& e)
{
    if (q.count >= event_queue_size)
        return false;
    q.ring[(q.first + q.count) % event_queue_size] = e;
    q.count++;
    return true;
}

bool event_queue_pop_until(event_queue& q, int64_t limit_us, input_event& out)
{
    if (q.count == 0 || q.ring[q.first].time_us > limit_us)
        return false;
    out = q.ring[q.first];
    q.first = (q.first + 1) % event_queue_size;
    q.count--;
    return true;
}

void event_queue_clear(event_queue& q)
{
    q.first = 0;
    q.count = 0;
}
