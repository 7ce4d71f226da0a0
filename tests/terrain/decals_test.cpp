// The decal list and its 8 x 8 map of regions, without files or GL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/messages.h"
#include "terrain/terrain.h"

namespace {

std::vector<std::string>* shown;

// Fixture for decal tests, with an 8 x 8 grid of regions over 128 ft and the messages collected in
// `seen`.
struct decals : ::testing::Test {
    terrain t;
    std::vector<std::string> seen;
    void SetUp() override
    {
        ASSERT_TRUE(terrain_create(t, 6, 1)); // 128 ft: regions of 16 ft
        shown = &seen;
        // The listener has no capture, so it reaches `seen` through the file-scope pointer.
        messages().listener = [](const char* text) { shown->push_back(text); };
    }
    void TearDown() override
    {
        messages().listener = nullptr;
        terrain_destroy(t);
    }
    // Builds a decal at angle 0 that uses the whole picture.
    static decal at(float x, float z, float size = 2, float aspect = 1, uint32_t texture = 1)
    {
        decal d = {};
        d.x = x;
        d.z = z;
        d.size = size;
        d.aspect = aspect;
        d.texture = texture;
        decal_set_angle(d, 0);
        decal_set_whole_picture(d);
        return d;
    }
    std::vector<int> region(int rx, int rz) const
    {
        // Region lists are stored row by row: z picks the row and x the column.
        const table<int>& l = t.decal_regions.regions[rz * decal_regions_per_side + rx];
        return std::vector<int>(l.items, l.items + l.count);
    }
    // A placed level over the whole ground, nothing pending.
    ground_level& level()
    {
        // Resets level 0 to cover the whole 128 ft so that edits can flag it.
        ground_level& l = t.pyramid.levels[0];
        l = ground_level{};
        l.size = 128;
        t.pyramid.count = 1;
        return l;
    }
};

TEST_F(decals, a_decal_across_a_border_is_listed_in_both_regions_in_order)
{
    ASSERT_TRUE(decal_append(t, at(40, 40)));    // inside region (2, 2)
    ASSERT_TRUE(decal_append(t, at(48, 40, 4))); // across the border x = 48
    // x = -500 is held to column 0 and z = 900 to row 7.
    ASSERT_TRUE(decal_append(t, at(-500, 900))); // far off: the corner region
    EXPECT_EQ(region(2, 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(region(3, 2), (std::vector<int>{1}));
    EXPECT_EQ(region(0, 7), (std::vector<int>{2}));
    // `changed` holds one bit per region at rz * 8 + rx, so (2, 2) is bit 18, (3, 2) is bit 19 and
    // (0, 7) is bit 56.
    EXPECT_EQ(t.decal_regions.changed, (uint64_t(1) << 18) | (uint64_t(1) << 19) | (uint64_t(1) << 56));
    // Turned by 90 degrees, a long decal spans regions along z instead of x.
    decal turned = at(8, 20, 2, 12); // 24 ft long along x at angle 0
    int x0, z0, x1, z1;
    // The ranges are inclusive region indices; x from -4 to 20 ft is held to columns 0 to 1, and z
    // = 20 lies in row 1.
    decal_regions(t, turned, x0, z0, x1, z1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 1);
    EXPECT_EQ(z0, 1);
    EXPECT_EQ(z1, 1);
    decal_set_angle(turned, 1.5707963f);
    decal_regions(t, turned, x0, z0, x1, z1);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(z0, 0);
    EXPECT_EQ(z1, 2); // z from 8 to 32 ft
}

TEST_F(decals, editing_keeps_the_lists_and_refuses_bad_indices)
{
    ground_level& l = level();
    for (float x : {10.0f, 20.0f, 30.0f})
        ASSERT_TRUE(decal_append(t, at(x, 10)));
    // Appends flag the level and count pending decals.
    EXPECT_EQ(l.flags, level_changed);
    EXPECT_EQ(t.pyramid.pending_decals, 3);
    EXPECT_EQ(region(1, 0), (std::vector<int>{1, 2}));

    ASSERT_TRUE(decal_remove(t, 0));
    EXPECT_EQ(t.decals.count, 2u);
    EXPECT_EQ(region(0, 0), std::vector<int>{});
    // After removing decal 0, the indices above it shift down, so 1 and 2 become 0 and 1.
    EXPECT_EQ(region(1, 0), (std::vector<int>{0, 1}));
    EXPECT_EQ(t.pyramid.pending_decals, -1); // no longer only appended
    ASSERT_TRUE(decal_append(t, at(100, 100)));
    EXPECT_EQ(t.pyramid.pending_decals, -1);

    // Decal 0, at x = 20, moves from region (1, 0) to (7, 7), since 120 / 16 = 7.
    ASSERT_TRUE(decal_replace(t, 0, at(120, 120)));
    EXPECT_EQ(region(1, 0), (std::vector<int>{1}));
    EXPECT_EQ(region(7, 7), (std::vector<int>{0}));

    seen.clear();
    // With 3 decals, index 3 is one past the end and -1 is negative; both are refused with a
    // message and the count stays at 3.
    EXPECT_FALSE(decal_remove(t, 3));
    EXPECT_FALSE(decal_replace(t, -1, at(1, 1)));
    EXPECT_EQ(seen, (std::vector<std::string>{"Out of range decal index", "Out of range decal index"}));
    EXPECT_EQ(t.decals.count, 3u);
}

TEST_F(decals, toggling_hides_every_decal_and_redraws_the_ground)
{
    ground_level& l = level();
    ASSERT_TRUE(decal_append(t, at(10, 10)));
    // Clearing these first lets the toggle's own effects show alone.
    t.decal_regions.changed = 0;
    l.flags = 0;
    t.pyramid.pending_decals = 0;
    decals_toggle(t);
    EXPECT_TRUE(t.decal_regions.hidden);
    EXPECT_EQ(region(0, 0), std::vector<int>{});
    // Every one of the 64 region bits is set.
    EXPECT_EQ(t.decal_regions.changed, ~uint64_t(0));
    EXPECT_EQ(l.flags, level_changed);
    EXPECT_EQ(t.pyramid.pending_decals, -1);
    // Hidden, an appended decal is kept but neither listed nor pending.
    t.pyramid.pending_decals = 0;
    ASSERT_TRUE(decal_append(t, at(20, 10)));
    EXPECT_EQ(region(1, 0), std::vector<int>{});
    EXPECT_EQ(t.pyramid.pending_decals, 0);
    decals_toggle(t);
    // Toggling back lists both decals again, including the one appended while hidden.
    EXPECT_EQ(region(0, 0), std::vector<int>{0});
    EXPECT_EQ(region(1, 0), std::vector<int>{1});
}

} // namespace
