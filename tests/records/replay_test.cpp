// Replayed bikes posed from their histories, on a physics world with real
// bikes: interpolation and extrapolation, and a ridden bike's snapshots
// reproduced exactly by a bike posed from them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bike/bike_fixture.h"
#include "bike/rider.h"
#include "records/history.h"

namespace {

struct replay : bike_world {
    std::unique_ptr<history_set> h = std::make_unique<history_set>();
    void SetUp() override
    {
        bike_world::SetUp();
        history_clear_all(*h);
    }
    // A snapshot of a bike standing at (x, 2, 100).
    void add(int slot, int32_t tic, double x)
    {
        bike_state s;
        s.frame_position[0] = x;
        s.frame_position[1] = 2;
        s.frame_position[2] = 100;
        s.rider_offset[1] = 2.5;
        uint8_t bytes[snapshot_size];
        snapshot_encode(s, snapshot_scale_of(*world_bike(*w, slot)), bytes);
        history_add(*h, slot, bytes, tic);
    }
};

double frame_x(const bike& b)
{
    double at[3];
    bike_part_position(b, bike_part::frame, at);
    return at[0];
}

TEST_F(replay, poses_interpolate_and_stop_extrapolating_64_tics_past_the_newest)
{
    bike* b = yz250f(5);
    bike_set_presence(*b, 0);
    add(5, 100, 100);
    add(5, 116, 104);
    struct row {
        int32_t target;
        int version;
        double x;
    };
    const row rows[] = {
        {108, 6, 102}, // factor 0.5
        {116, 6, 104}, // on the newer snapshot
        {200, 6, 120}, // factor (116 + 64 - 100) / 16 = 5
        {400, 6, 120}, // no further
        {50, 6, 100},  // before the older: the older alone
        {108, 4, 100}, // version 4 states are not interpolated
    };
    for (const row& r : rows) {
        ASSERT_TRUE(history_pose(h->slot[5], *b, r.target, r.version));
        EXPECT_NEAR(frame_x(*b), r.x, 1e-3) << r.target << " version " << r.version;
    }
    double v[3];
    bike_part_velocity(*b, bike_part::frame, v);
    EXPECT_NEAR(v[0], 4 / (16.0 / tic_rate), 1e-3) << "moving from the older to the newer over their gap";
    EXPECT_FALSE(history_pose(h->slot[6], *b, 100, 6)) << "an empty history leaves the bike";
}

// A bike ridden in circles over bumps; every fourth tic its snapshot poses a
// second bike, which packs back to the same bytes.
TEST_F(replay, a_posed_bike_packs_back_to_the_snapshot_it_was_posed_from)
{
    shape_ground([](double x, double z) { return 0.4 * std::sin(x / 7) * std::cos(z / 5); });
    bike* ridden = yz250f(0);
    bike* posed = yz250f(1);
    ASSERT_TRUE(bike_place_at_gate(*ridden, 128, 128, 0, rider_role::local));
    ASSERT_TRUE(bike_place_at_gate(*posed, 60, 60, 0, rider_role::replayed));
    bike_apply_setup(*ridden, bike_setup{});
    const float controls[bike_input_count] = {0.4f, 0.6f, 0, 0, 0, 0, 0, 0, 0};
    int compared = 0;
    for (int32_t tic = 1; tic <= 6 * tic_rate; tic++) {
        bike_set_controls(*ridden, controls);
        bikes_tic(*w);
        if (tic % 4)
            continue;
        uint8_t s[snapshot_size], again[snapshot_size];
        state_pack(*ridden, s);
        history_add(*h, 1, s, tic);
        ASSERT_TRUE(history_pose(h->slot[1], *posed, tic, 6));
        state_pack(*posed, again);
        ASSERT_EQ(std::vector<uint8_t>(s, s + snapshot_size), std::vector<uint8_t>(again, again + snapshot_size))
            << "tic " << tic;
        compared++;
    }
    EXPECT_EQ(compared, 6 * tic_rate / 4);
}

} // namespace
