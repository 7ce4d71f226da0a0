// Treadmarks and roost on a small flat ground, without files or GL.
#include <gtest/gtest.h>

#include <cmath>

#include "terrain/roost.h"
#include "terrain/terrain.h"
#include "terrain/treadmarks.h"

namespace {

// A 129-sample grid at spacing 1, with surface 0 set to its defaults and a tile count of 1 so that
// surface is the one in use.
struct marks : ::testing::Test {
    terrain t;
    void SetUp() override
    {
        ASSERT_TRUE(terrain_create(t, 6, 1)); // 128 ft
        surface_defaults(t.surfaces[0]);
        t.tile_count = 1;
    }
    void TearDown() override { terrain_destroy(t); }
    // Marks the treadmark type as defined so the lay code uses it; the test then sets its fields.
    treadmark_type& type(int i)
    {
        treadmark_type& k = t.surfaces[0].treadmark_types[i];
        k.defined = 1;
        return k;
    }
    // A touching wheel at (x, z) moving towards -z at the given speed, with slip along z.
    static wheel_sample at(float x, float z, float slip = 0, float speed = 20)
    {
        wheel_sample s;
        s.touching = true;
        s.position[0] = x;
        s.position[2] = z;
        s.slip[2] = slip;
        s.velocity[2] = -speed;
        return s;
    }
    // A wheel rolled along -z from z0 in steps of 1 ft, touching throughout.
    int roll(treadmark_wheel& w, float x, float z0, float length, int key, float slip = 0)
    {
        // d runs from 0 to length inclusive, so length 24 gives 25 samples; the limit of 100000
        // keeps the mark cap out of the way.
        int laid = 0;
        for (float d = 0; d <= length; d += 1)
            laid += treadmarks_lay(t, w, at(x, z0 - d, slip), key, 100000);
        return laid;
    }
};

TEST_F(marks, marks_are_centred_half_a_step_behind_each_step)
{
    treadmark_type& k = type(0);
    k.spacing = 6;
    treadmark_wheel w;
    // With spacing 6, 24 ft of travel completes 4 steps, and each mark sits 3 ft behind its step's
    // start: z 97, 91, 85, 79.
    EXPECT_EQ(roll(w, 40, 100, 24, 0), 4);
    ASSERT_EQ(t.decals.count, 4u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(t.decals[i].x, 40);
        EXPECT_FLOAT_EQ(t.decals[i].z, 100 - 3 - 6 * float(i));
        EXPECT_NEAR(t.decals[i].angle, 0, 1e-6) << "travel towards -z";
        // Treadmarks carry no name; named decals come from the track's file.
        EXPECT_EQ(t.decals[i].name, nullptr);
    }
    EXPECT_EQ(t.treadmarks_laid, 4);
    // One pending decal per appended mark.
    EXPECT_EQ(t.pyramid.pending_decals, 4) << "appended marks are only stamped";
}

TEST_F(marks, thresholds_and_wheels_choose_the_type)
{
    struct row {
        const char* what;
        float slip_threshold;
        int front, key;
        float slip;
        bool laid;
    };
    // A negative threshold lays only while slip stays under its magnitude, a positive one once
    // slip reaches it; front 1 limits marks to key 1.
    const row rows[] = {
        {"negative threshold, slipping little", -5, -1, 0, 2, true},
        {"negative threshold, slipping hard", -5, -1, 0, 8, false},
        {"positive threshold met", 5, -1, 0, 8, true},
        {"front only, rear wheel", 0, 1, 0, 0, false},
        {"front only, front wheel", 0, 1, 1, 0, true},
    };
    for (const row& r : rows) {
        // Each row starts on a fresh terrain so decals and counters from the previous row do not
        // carry over.
        terrain_destroy(t);
        SetUp();
        treadmark_type& k = type(0);
        k.slip_threshold = r.slip_threshold;
        k.front = r.front;
        treadmark_wheel w;
        // Only whether any mark appeared is compared.
        EXPECT_EQ(roll(w, 40, 100, 12, r.key, r.slip) > 0, r.laid) << r.what;
    }
}

TEST_F(marks, a_landing_starts_anew_and_bad_spacings_lay_nothing)
{
    type(0).spacing = 6;
    treadmark_wheel w;
    // 4 ft is short of one 6 ft step, so this lays nothing.
    roll(w, 40, 100, 4, 0);
    wheel_sample air;
    (void)treadmarks_lay(t, w, air, 0, 100000); // off the ground over 30 ft
    size_t before = t.decals.count;
    // Travel restarts at the landing: 7 ft from z 66 completes one step, centred at 63.
    roll(w, 40, 66, 7, 0);
    ASSERT_EQ(t.decals.count, before + 1);
    EXPECT_FLOAT_EQ(t.decals[before].z, 66 - 3) << "the first mark after the landing starts at the landing";

    type(0).spacing = 0;
    treadmark_wheel still;
    // Spacing 0 or negative lays no marks however far the wheel rolls.
    EXPECT_EQ(roll(still, 80, 100, 30, 0), 0);
    type(0).spacing = -6;
    EXPECT_EQ(roll(still, 80, 100, 30, 0), 0);
}

TEST_F(marks, past_the_limit_the_oldest_marks_make_room_and_a_clear_takes_them_all)
{
    decal painted = {};
    painted.x = painted.z = 64;
    painted.size = painted.aspect = 1;
    painted.name = "painted.png"; // from the track's decals file: never a treadmark
    // The painted decal goes in first and must survive both the trimming and the clear.
    ASSERT_TRUE(decal_append(t, painted));
    type(0).spacing = 1;
    treadmark_wheel w;
    const int limit = 16;
    int laid = 0;
    // 101 samples 1 ft apart complete 100 steps; the limit of 16 caps how many treadmarks remain.
    for (int i = 0; i <= 100; i++)
        laid += treadmarks_lay(t, w, at(20, 120 - float(i)), 0, limit);
    EXPECT_EQ(laid, 100) << "marks keep coming";
    EXPECT_EQ(t.treadmarks_laid, 100);
    EXPECT_LE(t.treadmark_count, limit + 1);
    // Every decal but the painted one is a treadmark.
    ASSERT_EQ(t.decals.count, size_t(t.treadmark_count) + 1);
    EXPECT_STREQ(t.decals[0].name, "painted.png");
    // The newest stay, in the order they were laid.
    for (size_t i = 2; i < t.decals.count; i++)
        EXPECT_GT(t.decals[i - 1].z, t.decals[i].z);
    // The last step ends at z 20, and its mark sits half a step behind at 20.5.
    EXPECT_FLOAT_EQ(t.decals[t.decals.count - 1].z, 120 - 100 + 0.5f);
    // After the oldest marks go, every index left in the region map must still name an existing
    // decal.
    for (const table<int>& region : t.decal_regions.regions)
        for (int index : region)
            EXPECT_LT(size_t(index), t.decals.count) << "the map lists only decals that are there";

    // The clear removes treadmarks only and resets both counters.
    treadmarks_clear(t);
    EXPECT_EQ(t.decals.count, 1u);
    EXPECT_EQ(t.treadmarks_laid, 0);
    EXPECT_EQ(t.treadmark_count, 0);
}

struct roost_test : marks {
    // The pool is allocated in the fixture and deleted in TearDown before the terrain.
    roost_pool* pool = new roost_pool;
    void SetUp() override
    {
        marks::SetUp();
        roost_reset(*pool, 1);
        roost_type& r = t.surfaces[0].roost_types[0];
        r.mode = 1;
        r.count = 3;
        // Roost needs slip above 4; randomize 0 keeps throws repeatable.
        r.slip_threshold = 4;
        r.randomize = 0;
    }
    void TearDown() override
    {
        delete pool;
        marks::TearDown();
    }
    // A rear wheel spinning backwards at the contact point.
    static wheel_sample spinning()
    {
        // Slip 30 is far above the threshold, and the wheel barely moves forward.
        wheel_sample s = at(40, 40, 30, 0.1f);
        s.centre[0] = 40;
        s.centre[1] = 1;
        s.centre[2] = 40;
        s.angular[0] = -30; // the tread at the bottom runs towards +z
        s.slip[2] = 30;
        s.velocity[2] = -0.1f;
        return s;
    }
};

TEST_F(roost_test, thrown_clods_rise_fly_and_land)
{
    // One emit throws the type's count of 3.
    EXPECT_EQ(roost_emit(*pool, t, spinning(), 10, 6.3f, 0), 3);
    EXPECT_EQ(pool->flying, 3);
    for (int i = 0; i < 3; i++) {
        const roost_particle& p = pool->nodes[i];
        ASSERT_NE(p.type, nullptr);
        // The wheel travels towards -z, so behind it means velocity z of zero or more.
        EXPECT_GE(p.velocity[2], 0) << "thrown backwards, behind the wheel";
    }
    // A still wheel, or one slipping below the threshold, throws nothing.
    wheel_sample slow = spinning();
    // Slip 1 is under the threshold of 4.
    slow.slip[2] = 1;
    EXPECT_EQ(roost_emit(*pool, t, slow, 10, 6.3f, 0), 0);
    int tics = 0;
    // The loop stops at 1280 tics so a clod that never lands fails the test instead of hanging.
    while (pool->flying > 0 && tics < 10 * 128) {
        roost_fly(*pool, t);
        tics++;
    }
    EXPECT_EQ(pool->flying, 0) << "every clod comes down";
    EXPECT_LT(tics, 10 * 128);
    // The refused emit added nothing to the emitted total.
    EXPECT_EQ(pool->emitted, 3);
}

TEST_F(roost_test, a_rising_clod_below_the_ground_is_not_retired)
{
    wheel_sample s = spinning();
    ASSERT_EQ(roost_emit(*pool, t, s, 1, 0.1f, 0), 1);
    roost_particle& p = pool->nodes[0];
    // The clod is put below the ground while still rising; it stays in flight until its velocity
    // turns downward.
    p.position[1] = -2;
    p.velocity[1] = 20;
    roost_fly(*pool, t);
    EXPECT_EQ(pool->flying, 1);
    p.velocity[1] = -1;
    roost_fly(*pool, t);
    EXPECT_EQ(pool->flying, 0);
    // A retired clod has its type cleared.
    EXPECT_EQ(p.type, nullptr);
}

TEST_F(roost_test, splash_the_full_pool_and_a_huge_drag)
{
    roost_type& r = t.surfaces[0].roost_types[0];
    // Mode 2 throws to the sides rather than straight back; the huge drag must not produce
    // infinities or NaNs.
    r.mode = 2;
    r.drag = 1e9f;
    wheel_sample s = spinning();
    s.velocity[2] = -40;
    ASSERT_EQ(roost_emit(*pool, t, s, 2, 6.3f, 0), 2);
    // Out to either side of the travel at 45 degrees.
    EXPECT_GT(std::fabs(pool->nodes[0].velocity[0]), 0);
    for (int k = 0; k < 20; k++)
        roost_fly(*pool, t);
    for (int i = 0; i < roost_pool_size; i++)
        for (float v : pool->nodes[i].velocity)
            EXPECT_TRUE(std::isfinite(v));
    r.mode = 1;
    r.count = 3000;
    r.drag = 0.5f;
    // Emitting goes on until a call throws nothing, which the check below ties to a full pool.
    while (roost_emit(*pool, t, spinning(), 1000, 6.3f, 0) > 0) {
    }
    EXPECT_EQ(pool->flying, roost_pool_size);
}

} // namespace
