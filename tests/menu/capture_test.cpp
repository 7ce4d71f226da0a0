// Binding by capture: keys after a quarter second, axes moved past half their
// range and held there for a quarter second.
#include <gtest/gtest.h>

#include <vector>

#include "menu/capture.h"

// Times are in microseconds from a start of 1,000,000: a key 100 ms in is only waited on, while
// one 250 ms in binds and ends the capture.
TEST(capture, a_key_binds_only_after_a_quarter_second)
{
    binding_capture c;
    // No axes are watched, so the resting readings are nullptr with a count of 0.
    capture_begin(c, nullptr, 0, 1000000);
    EXPECT_EQ(capture_key(c, 4096 + 0x1C, 1000000 + 100000).kind, capture_result_kind::waiting);
    capture_result r = capture_key(c, 4096 + 0x2D, 1000000 + 250000);
    EXPECT_EQ(r.kind, capture_result_kind::key);
    // The bound code is that of the key pressed at 250 ms, not the first one.
    EXPECT_EQ(r.code, 4096u + 0x2D);
    EXPECT_FALSE(c.on);
}

// Each row gives the resting readings, timed readings of two axes, and the axis and range
// expected; lo lies 1/16 and hi 15/16 of the way from the rest value to the value held, both
// divided by 32768.
TEST(capture, an_axis_binds_over_seven_eighths_of_its_travel_once_it_settles)
{
    struct step {
        int64_t ms;
        int readings[2];
        capture_result_kind expect;
    };
    struct row {
        const char* what;
        int rest[2];
        std::vector<step> steps;
        int axis;
        float lo, hi;
    };
    // The trigger reaches its full reading at 200 ms and binds at 450 ms, 250 ms later; the
    // growing stick last changes at 300 ms and so binds at 550 ms, not 350.
    const row rows[] = {
        {"a trigger pulled fully: lo 1/16, hi 15/16 of the way",
         {0, 0},
         {{100, {0, 16384}, capture_result_kind::waiting},
          {200, {0, 32767}, capture_result_kind::waiting},
          {449, {0, 32767}, capture_result_kind::waiting},
          {450, {0, 32767}, capture_result_kind::axis}},
         1, 0.0625f * 32767 / 32768, 0.9375f * 32767 / 32768},
        {"a stick pushed left binds negative",
         {0, 0},
         {{100, {-32768, 0}, capture_result_kind::waiting}, {350, {-32768, 0}, capture_result_kind::axis}},
         0, -0.0625f, -0.9375f},
        {"half the range is not enough",
         {0, 0},
         {{100, {16384, 0}, capture_result_kind::waiting}, {900, {16384, 0}, capture_result_kind::waiting}},
         0, 0, 0},
        {"an axis resting at one end counts from there",
         {-32768, 0},
         {{100, {32767, 0}, capture_result_kind::waiting}, {360, {32767, 0}, capture_result_kind::axis}},
         0, -1 + 2 * 0.0625f, -1 + 2 * 0.9375f},
        {"still growing: the quarter second starts again",
         {0, 0},
         {{100, {20000, 0}, capture_result_kind::waiting},
          {300, {30000, 0}, capture_result_kind::waiting},
          {400, {30000, 0}, capture_result_kind::waiting},
          {550, {30000, 0}, capture_result_kind::axis}},
         0, 30000.0f / 32768 / 16, 30000.0f / 32768 * 15 / 16},
    };
    // Each row starts a fresh capture at time 0 with its resting readings; step times are in
    // milliseconds and passed on as microseconds.
    for (const row& r : rows) {
        binding_capture c;
        capture_begin(c, r.rest, 2, 0);
        capture_result last;
        for (const step& s : r.steps) {
            last = capture_axes(c, s.readings, 2, s.ms * 1000);
            ASSERT_EQ(last.kind, s.expect) << r.what << " at " << s.ms;
        }
        // Rows that never bind have no axis or range to check.
        if (last.kind != capture_result_kind::axis)
            continue;
        EXPECT_EQ(last.axis, r.axis) << r.what;
        EXPECT_NEAR(last.lo, r.lo, 1e-4) << r.what;
        EXPECT_NEAR(last.hi, r.hi, 1e-4) << r.what;
        EXPECT_FALSE(c.on);
    }
}
