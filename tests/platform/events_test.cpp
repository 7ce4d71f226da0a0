/*
 * Tests the bounded event queue, reads of host events up to a time limit, and sleeping on the null
 * host, whose clock is the now_us field the test sets directly.
 */
#include <gtest/gtest.h>

#include "platform/host.h"
#include "platform/null/null_host.h"

// When the queue is full, the newest events are dropped: the 256 that come out are codes 0 to 255,
// in push order.
TEST(event_queue, keeps_the_first_256_and_drops_the_rest)
{
    event_queue q;
    for (int i = 0; i < 300; i++)
        event_queue_push(q, {uint32_t(i), true, i});
    EXPECT_EQ(q.count, event_queue_size);
    input_event e;
    for (int i = 0; i < event_queue_size; i++) {
        ASSERT_TRUE(event_queue_pop_until(q, INT64_MAX, e));
        EXPECT_EQ(e.code, uint32_t(i));
    }
    EXPECT_FALSE(event_queue_pop_until(q, INT64_MAX, e));
}

TEST(event_queue, an_event_after_the_limit_stays_queued)
{
    host h;
    null_host n;
    null_host_init(h, n);
    host_event_push(h, 7, true, 5000);
    host_event_push(h, 8, true, 5001);
    input_event e;
    // The limit is inclusive: the event stamped 5000 comes out at limit 5000, and the one at 5001
    // waits for a later limit.
    ASSERT_TRUE(host_event_next_until(h, 5000, e));
    EXPECT_EQ(e.code, 7u);
    EXPECT_FALSE(host_event_next_until(h, 5000, e));
    ASSERT_TRUE(host_event_next_until(h, 5001, e));
    EXPECT_EQ(e.code, 8u);
}

TEST(host_sleep, whole_milliseconds_and_never_into_the_past)
{
    host h;
    null_host n;
    null_host_init(h, n);
    n.now_us = 10'000'000;
    host_sleep_until(h, 10'020'400); // rounded up to millisecond 10021
    EXPECT_EQ(n.now_us / 1000, 10021);
    int64_t before = n.now_us;
    // When the target is already in the past, the clock stays where it was.
    host_sleep_until(h, before - 5000);
    EXPECT_EQ(n.now_us, before);
}
