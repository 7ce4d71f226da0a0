#include <gtest/gtest.h>

#include <cmath>

#include "bike/ground_contact.h"

namespace {

// 33 x 33 samples, 1 ft apart, flat at height 0 unless a test shapes it.
struct ground : ::testing::Test {
    terrain t;
    void SetUp() override { ASSERT_TRUE(terrain_create(t, 4, 1)); }
    void TearDown() override { terrain_destroy(t); }
    void shape(float (*h)(int col, int row))
    {
        for (int row = 0; row < t.samples_per_side; row++)
            for (int col = 0; col < t.samples_per_side; col++)
                t.heights[row * t.samples_per_side + col] = h(col, row);
    }
    tyre_shape tyre(double x, double y, double z) const
    {
        return {{x, y, z}, {1, 0, 0}, 0.833333, 0.333333};
    }
};

TEST_F(ground, tyre_on_flat_ground)
{
    ground_touch g = tyre_ground_collide(t, tyre(10.3, 0.833333 + 0.333333 - 0.1, 12.6));
    ASSERT_TRUE(g.touching);
    EXPECT_NEAR(g.depth, 0.1, 1e-9);
    EXPECT_NEAR(g.normal[1], 1, 1e-12);
    EXPECT_NEAR(g.position[0], 10.3, 1e-9);
    EXPECT_NEAR(g.position[1], -0.1, 1e-9); // the tyre's surface, pushed into the ground
    EXPECT_NEAR(g.position[2], 12.6, 1e-9);

    ground_touch q = tyre_ground_query(t, tyre(10.3, 0.833333 + 0.333333 - 0.1, 12.6));
    EXPECT_TRUE(q.touching);
    EXPECT_NEAR(q.depth, 0.1, 1e-9);

    EXPECT_FALSE(tyre_ground_collide(t, tyre(10, 1.2, 10)).touching);
    // Far beyond the edge the ground goes on as the edge profile.
    for (double far : {-300.0, 5000.0}) {
        ground_touch out = tyre_ground_collide(t, tyre(far, 0.833333 + 0.333333 - 0.1, 12.6));
        EXPECT_TRUE(out.touching) << far;
        EXPECT_NEAR(out.depth, 0.1, 1e-9) << far;
        double centre[3] = {12, 0.4, far};
        EXPECT_NEAR(sphere_ground_collide(t, centre, 0.5).depth, 0.1, 1e-9) << far;
    }
    EXPECT_FALSE(tyre_ground_collide(t, tyre(NAN, 1, 10)).touching);
}

TEST_F(ground, buried_tyre_points_up_with_depth_2R)
{
    ground_touch g = tyre_ground_collide(t, tyre(10.5, -2, 10.5));
    ASSERT_TRUE(g.touching);
    EXPECT_NEAR(g.depth, 2 * 0.833333, 1e-9);
    EXPECT_EQ(g.normal[1], 1);
}

TEST_F(ground, tyre_on_a_slope_takes_the_slope_normal)
{
    shape([](int, int row) { return row * 0.5f; }); // rising along z
    double expected_ny = 1 / std::sqrt(1.25), expected_nz = -0.5 / std::sqrt(1.25);
    // Centre placed so that the lowest point of the tube sits 0.05 into the slope.
    double h = 0.5 * 10.4;
    double lift = (0.833333 + 0.333333 - 0.05) / expected_ny;
    ground_touch g = tyre_ground_collide(t, tyre(12.2, h + lift, 10.4));
    ASSERT_TRUE(g.touching);
    EXPECT_NEAR(g.normal[1], expected_ny, 1e-9);
    EXPECT_NEAR(g.normal[2], expected_nz, 1e-9);
    EXPECT_NEAR(g.depth, 0.05, 1e-6);
}

TEST_F(ground, tyre_lying_flat_does_not_give_nan)
{
    tyre_shape flat = {{10.5, 0.2, 10.5}, {0, 1, 0}, 0.833333, 0.333333};
    ground_touch g = tyre_ground_collide(t, flat);
    ASSERT_TRUE(g.touching);
    EXPECT_TRUE(std::isfinite(g.depth) && std::isfinite(g.normal[0]) && std::isfinite(g.position[1]));
    EXPECT_NEAR(g.depth, 0.333333 - 0.2, 1e-9);
}

TEST_F(ground, tyre_against_a_ridge_edge)
{
    // A knife-edge ridge along x at row 16: the tyre's centre circle straddles it.
    shape([](int, int row) { return row == 16 ? 3.0f : 0.0f; });
    ground_touch g = tyre_ground_collide(t, tyre(10.5, 3.5, 16.0));
    ASSERT_TRUE(g.touching);
    EXPECT_GT(g.depth, 0);
    EXPECT_GT(g.normal[1], 0);
}

TEST_F(ground, spheres_rest_on_faces_and_ignore_far_planes)
{
    double on_flat[3] = {5.5, 0.4, 5.5};
    ground_touch g = sphere_ground_collide(t, on_flat, 0.5);
    ASSERT_TRUE(g.touching);
    EXPECT_NEAR(g.depth, 0.1, 1e-9);
    EXPECT_NEAR(g.normal[1], 1, 1e-12);

    // A wall rising beyond column 20: a sphere resting on the flat floor beside
    // it is not "under" the wall's steep faces.
    shape([](int col, int) { return col >= 21 ? 10.0f : 0.0f; });
    double beside[3] = {18.5, 0.45, 9.5};
    g = sphere_ground_collide(t, beside, 0.5);
    ASSERT_TRUE(g.touching);
    EXPECT_NEAR(g.depth, 0.05, 1e-9);
    double in_air[3] = {18.5, 2, 9.5};
    EXPECT_FALSE(sphere_ground_collide(t, in_air, 0.5).touching);

    // Clear of the ground only when above every sample under it: high above
    // the floor it is; resting on the floor, reaching over the wall's foot
    // (whose top is higher than the sphere) or not finite, it is not.
    struct {
        double centre[3], radius;
        bool above;
    } clear[] = {{{18.5, 2, 9.5}, 0.5, true},
                 {{18.5, 0.45, 9.5}, 0.5, false},
                 {{19.5, 2, 9.5}, 1, false},
                 {{NAN, 2, 9.5}, 0.5, false}};
    for (const auto& c : clear)
        EXPECT_EQ(sphere_above_ground(t, c.centre, c.radius), c.above) << c.centre[0] << " " << c.centre[1];
}

TEST(surface_curves, friction_laws_and_rolling_resistance)
{
    surface s;
    surface_defaults(s);
    EXPECT_EQ(surface_friction(s, 7, 1), s.friction_coef[0]); // no points: coef 0 everywhere
    s.friction_coef[0] = 1.2f;
    s.friction_speed[0] = 0;
    s.friction_coef[1] = 0.9f;
    s.friction_speed[1] = 10;
    EXPECT_FLOAT_EQ(surface_friction(s, 5, 1), 1.05f);
    EXPECT_FLOAT_EQ(surface_friction(s, 5, 2), 1.05f);
    EXPECT_FLOAT_EQ(surface_friction(s, 5, 0), 1.125f);
    EXPECT_FLOAT_EQ(surface_friction(s, 50, 1), 0.9f);
    EXPECT_FLOAT_EQ(surface_friction(s, -1, 1), 1.2f);

    s.roll_resist[0][0] = 4;
    s.roll_resist[0][1] = 8;
    s.roll_speed[0] = 2;
    s.roll_resist[1][0] = 6;
    s.roll_resist[1][1] = 10;
    s.roll_speed[1] = 4;
    float g, f;
    surface_roll_resist(s, 1, g, f);
    EXPECT_EQ(g, 4);
    EXPECT_EQ(f, 8);
    surface_roll_resist(s, 3, g, f);
    EXPECT_FLOAT_EQ(g, 5);
    EXPECT_FLOAT_EQ(f, 9);
    surface_roll_resist(s, 100, g, f);
    EXPECT_EQ(g, 6);
}

} // namespace
