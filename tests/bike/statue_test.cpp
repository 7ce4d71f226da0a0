#include <gtest/gtest.h>

#include <cmath>

#include "bike/statue.h"

namespace {

TEST(statue_grid, regions_split_the_middle_evenly_and_keep_the_edges)
{
    const float extent = 1024;
    struct row {
        double c;
        int region;
    };
    // The outer eighths (128 ft) belong to the edge regions; 96 ft a region between.
    const row rows[] = {{-50, 0}, {0, 0}, {127, 0}, {128, 0}, {223.9, 0}, {224, 1}, {512, 4},
                        {799, 6}, {800, 7}, {1024, 7}, {5000, 7}, {NAN, 0}};
    for (const row& r : rows)
        EXPECT_EQ(statue_region(r.c, extent), r.region) << r.c;
}

TEST(statue_grid, statues_are_listed_where_their_shapes_reach)
{
    shape_sphere ball = {{0, 0, 0}, 10, 1, 2500, 250};
    shape small = {&ball, 1, 10};
    statue_set s;
    statue a, b, c;
    a.position[0] = 230; // reaches from region 0 into region 1 in x
    a.position[2] = 512;
    a.collision = &small;
    b.position[0] = 512; // no shape: never listed
    b.position[2] = 512;
    c.position[0] = 515;
    c.position[2] = 515;
    c.collision = &small;
    for (const statue& st : {a, b, c})
        ASSERT_TRUE(table_push(s.items, st));
    ASSERT_TRUE(statue_grid_build(s, 1024));
    EXPECT_EQ(s.regions[4][0].count, 1u);
    EXPECT_EQ(s.regions[4][1].count, 1u);
    EXPECT_EQ(s.regions[4][4].count, 1u);

    table<int> found;
    ASSERT_TRUE(statue_candidates(s, 200, 520, 500, 520, found));
    ASSERT_EQ(found.count, 2u); // a once, though it sits in two of the regions covered
    EXPECT_EQ(found[0], 0);
    EXPECT_EQ(found[1], 2);
    ASSERT_TRUE(statue_candidates(s, 900, 950, 900, 950, found));
    EXPECT_EQ(found.count, 0u);
    table_free(found);
    statue_set_free(s);
}

} // namespace
