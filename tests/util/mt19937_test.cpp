/*
 * Checks the generator against fixed outputs for seed 5489, the generator's usual default seed,
 * and checks that two generators given the same seed stay in step.
 */
#include <gtest/gtest.h>

#include "util/mt19937.h"

TEST(mt19937, reference_sequence)
{
    mt19937 m;
    mt19937_seed(m, 5489);
    EXPECT_EQ(mt19937_next(m), 3499211612u);
    // With the draw above, these 9998 draws make the next call the 10000th.
    for (int i = 1; i < 9999; i++)
        mt19937_next(m);
    EXPECT_EQ(mt19937_next(m), 4123659995u); // the 10000th output for the default seed
}

TEST(mt19937, same_seed_same_numbers)
{
    mt19937 a, b;
    mt19937_seed(a, 20240724);
    mt19937_seed(b, 20240724);
    for (int i = 0; i < 2000; i++)
        ASSERT_EQ(mt19937_next(a), mt19937_next(b));
    double u = mt19937_unit(a);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
}
