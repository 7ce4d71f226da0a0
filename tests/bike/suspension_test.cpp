/*
 * Checks the suspension model's force functions directly, without a world: the damper's force
 * against stroke velocity, the fork's spring and trapped-air force over its travel, and the rear
 * linkage curve with the shock torque built on it. The fork and linkage tests read one catalogue
 * model and its default parameters, so their expected values come from that model's fields.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bike/suspension.h"

namespace {

// Every test below works from this one model's numbers.
const bike_model& yz250f() { return bike_catalogue()[bike_model_find("yz250f(2017)")]; }

TEST(suspension, the_damper_keeps_between_an_eighth_and_eight_times_the_high_speed_value)
{
    struct row {
        double low_speed;
        double magnitude; // at w = -1 with a high-speed coefficient of 100
    };
    // The rows fit a magnitude of the high-speed coefficient plus the low-speed value, held
    // between 100/8 = 12.5 and 100*8 = 800. So -60 gives 40 and 0 gives 100, -95 would give 5 and
    // is raised to 12.5, and 1000 would give 1100 and is cut to 800.
    const row rows[] = {{-60, 40}, {1000, 800}, {-95, 12.5}, {0, 100}};
    for (const row& r : rows) {
        suspension_params p = {0, 0, 100, 100, float(r.low_speed), float(r.low_speed)};
        EXPECT_NEAR(damper_force(-1, p), r.magnitude, 1e-4) << r.low_speed;  // compressing: pushes out
        EXPECT_NEAR(damper_force(1, p), -r.magnitude, 1e-4) << r.low_speed;  // rebounding: holds back
    }
    suspension_params p = {0, 0, 100, 100, 50, 50};
    // Exactly zero at rest, not merely small.
    EXPECT_EQ(damper_force(0, p), 0);
}

TEST(suspension, the_fork_tops_out_softly_and_its_air_stiffens)
{
    const bike_model& m = yz250f();
    bike_params p;
    bike_params_default(p, m);
    EXPECT_EQ(fork_force(m, p, 0, 0), 0); // preload or not, nothing at full extension
    // One sixty-fourth of the travel into compression; 0 is full extension and negative positions
    // are compressed.
    double u = -m.fork_travel / 64;
    bike_params no_fade = p;
    // Spring force over preload plus compression, plus the air term: the gap above the travel
    // squeezed by u, raised to the power 1.4.
    double full = (p.fork.preload - u) * p.fork.spring +
                  82.4616928100586 * (std::pow((p.fork_air_gap + m.fork_travel) / (p.fork_air_gap + m.fork_travel + u), 1.4) - 1);
    // This close to full extension only half of that force comes through.
    EXPECT_NEAR(fork_force(m, no_fade, u, 0), 0.5 * full, 1e-6);

    // Oil at 100 % (air gap 0.25) at half travel: the air adds about 86 lbf.
    bike_params oil = p;
    oil.fork_air_gap = m.fork_air_gap_max_oil;
    oil.fork.spring = 0;
    oil.fork.preload = 0;
    // Only the air term is left: (1.25/0.75)^1.4 - 1 is about 1.045, which times the constant
    // gives the 86.13 checked next.
    EXPECT_NEAR(fork_force(m, oil, -0.5, 0), 82.4616928100586 * (std::pow(1.25 / 0.75, 1.4) - 1), 1e-6);
    EXPECT_NEAR(fork_force(m, oil, -0.5, 0), 86.13, 0.01);
    // No air left at all stays finite.
    oil.fork_air_gap = 0;
    // With no gap and full compression the air ratio's denominator is zero.
    EXPECT_TRUE(std::isfinite(fork_force(m, oil, -m.fork_travel, -3)));
}

TEST(suspension, the_linkage_passes_its_points_with_a_continuous_rising_slope)
{
    const bike_model& m = yz250f();
    double s, slope;
    linkage(m, 0, s, slope);
    EXPECT_NEAR(s, 0, 1e-12);
    EXPECT_NEAR(slope, m.linkage_slope_start, 1e-6);
    linkage(m, 0.75, s, slope);
    EXPECT_NEAR(s, m.linkage_mid_stroke, 1e-6);
    EXPECT_NEAR(slope, m.linkage_slope_break, 1e-6);
    double below, above, ignored;
    // Slopes just either side of the break at 0.75 must agree, so the two pieces of the curve join
    // without a kink.
    linkage(m, 0.75 - 1e-7, ignored, below);
    linkage(m, 0.75 + 1e-7, ignored, above);
    EXPECT_NEAR(below, above, 1e-4);
    linkage(m, 1, s, slope);
    EXPECT_NEAR(s, m.linkage_full_stroke, 1e-6);
    EXPECT_NEAR(slope, m.linkage_slope_end, 1e-6);

    bike_params p;
    bike_params_default(p, m);
    EXPECT_EQ(shock_torque(m, p, 0, 0), 0);
    // More compression, more torque.
    EXPECT_GT(shock_torque(m, p, -0.2, 0), shock_torque(m, p, -0.1, 0));
}

} // namespace
