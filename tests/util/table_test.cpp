/*
 * Checks that a table's capacity starts at 16 and doubles when a push finds it full, that pushed
 * values keep their order, and that freeing empties it.
 */
#include <gtest/gtest.h>

#include "util/table.h"

TEST(table, starts_at_16_and_doubles)
{
    table<int> t;
    size_t capacities[] = {16, 16, 32, 64};
    // Capacity after each running total of pushes: 16 entries still fit in 16, and the 17th
    // doubles the capacity to 32.
    int pushes[] = {1, 16, 17, 33};
    int pushed = 0;
    for (int i = 0; i < 4; i++) {
        while (pushed < pushes[i])
            ASSERT_TRUE(table_push(t, pushed++));
        EXPECT_EQ(t.capacity, capacities[i]) << pushed << " entries";
    }
    for (int i = 0; i < pushed; i++)
        EXPECT_EQ(t[size_t(i)], i);
    table_free(t);
    EXPECT_EQ(t.items, nullptr);
    EXPECT_EQ(t.count, 0u);
}
