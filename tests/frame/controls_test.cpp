/*
 * controls_bind ties a key code to a control with a signed weight, controls_key records presses
 * and releases, and controls_build writes one float per control into an array of control_count.
 * Held keys bound to the same control add their weights, so opposite keys give 0.
 */
#include <gtest/gtest.h>

#include "frame/controls.h"

TEST(controls, keys_sum_into_their_entries)
{
    control_state c;
    ASSERT_TRUE(controls_bind(c, 1, control::steer, 1));
    ASSERT_TRUE(controls_bind(c, 2, control::steer, -1));
    ASSERT_TRUE(controls_bind(c, 3, control::shift, 1));
    ASSERT_TRUE(controls_bind(c, 4, control::shift, -1));
    ASSERT_TRUE(controls_bind(c, 5, control::throttle, 1));
    ASSERT_TRUE(controls_bind(c, 6, control::dab, 1));
    float v[control_count];

    controls_key(c, 1, true);
    controls_key(c, 5, true);
    controls_build(c, v);
    EXPECT_EQ(v[int(control::steer)], 1);
    EXPECT_EQ(v[int(control::throttle)], 1);

    controls_key(c, 2, true); // both steering keys cancel
    controls_key(c, 3, true);
    controls_build(c, v);
    EXPECT_EQ(v[int(control::steer)], 0);
    EXPECT_EQ(v[int(control::shift)], 1);

    // Only key 1 (+1) is left on steer, and reverse_steering flips it to -1.
    c.reverse_steering = true;
    controls_key(c, 2, false);
    controls_key(c, 4, true); // up and down together request nothing
    controls_build(c, v);
    EXPECT_EQ(v[int(control::steer)], -1);
    EXPECT_EQ(v[int(control::shift)], 0);

    c.sticky_dab = true; // each press toggles
    controls_key(c, 6, true);
    controls_key(c, 6, false);
    controls_build(c, v);
    EXPECT_EQ(v[int(control::dab)], 1);
    controls_key(c, 6, true);
    controls_build(c, v);
    EXPECT_EQ(v[int(control::dab)], 0);
    // A key code with no binding is refused with false.
    EXPECT_FALSE(controls_key(c, 99, true));
}
