// The height tools on a small flat ground against heights worked out by hand,
// and the undo ring.
#include <cmath>
#include <limits>

#include "editor_fixture.h"

editor_ground_test* editor_ground_test::current = nullptr;

namespace {

using brush = editor_ground_test;

// Radius 4 ft, focus 0.5 (inner radius 2 ft), strength 0 (s = 1): the weight
// is 1 within 2 ft, 1 - 3t^2 + 2t^3 from 2 to 4 ft, 0 beyond.
void small_brush(editor& e)
{
    ASSERT_TRUE(editor_set(e, "Radius", 4));
    ASSERT_TRUE(editor_set(e, "Focus", 0.5f));
    ASSERT_TRUE(editor_set(e, "Strength", 0));
}

TEST_F(brush, raise_and_lower_follow_the_falloff_and_holding_still_moves_no_further)
{
    struct row {
        const char* tool;
        float sign;
    } rows[] = {{"Raise", 1}, {"Lower", -1}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.tool);
        ASSERT_TRUE(editor_button(*e, r.tool));
        small_brush(*e);
        press(8, 8);
        frames(30);
        release();
        EXPECT_FLOAT_EQ(h(8, 8), r.sign * 1);
        EXPECT_FLOAT_EQ(h(10, 8), r.sign * 1);  // at the inner radius
        EXPECT_FLOAT_EQ(h(11, 8), r.sign * 0.5f); // t = 1/2
        EXPECT_FLOAT_EQ(h(12, 8), 0);             // the outer radius is outside
        // A second stroke works from the new snapshot: one more step.
        press(8, 8);
        frames(2);
        release();
        EXPECT_FLOAT_EQ(h(8, 8), r.sign * 2);
        key(key_backspace);
        key(key_backspace);
        EXPECT_FLOAT_EQ(h(8, 8), 0);
    }
}

TEST_F(brush, a_stroke_covers_the_segment_between_frames)
{
    ASSERT_TRUE(editor_button(*e, "Raise"));
    small_brush(*e);
    press(4, 8);
    frames(1);
    cursor(12, 8);
    frames(1);
    release();
    for (int col = 4; col <= 12; col++)
        EXPECT_FLOAT_EQ(h(col, 8), 1) << col;
    EXPECT_FLOAT_EQ(h(8, 11), 0.5f);
}

TEST_F(brush, smooth_moves_towards_the_disc_mean_and_raise_only_fills_hollows)
{
    h(6, 8) = 9;  // a bump
    h(10, 8) = -9; // a hollow
    open();
    ASSERT_TRUE(editor_button(*e, "Smooth"));
    small_brush(*e); // n = 1: the mean of the sample and its row neighbours
    ASSERT_TRUE(editor_set_choice(*e, "SubMode", "Raise Only"));
    press(8, 8);
    frames(3);
    release();
    EXPECT_FLOAT_EQ(h(6, 8), 9);   // a bump is never lowered
    EXPECT_FLOAT_EQ(h(10, 8), -3); // the hollow rises to its mean
    EXPECT_FLOAT_EQ(h(11, 8), 0);  // the mean above it is -3: not raised, not lowered
    EXPECT_FLOAT_EQ(h(7, 8), 3);   // next to the bump, the mean is 3
}

// The running sums against a plain sum over the disc, with the grid's edges
// repeated, for a disc larger than the ground.
TEST_F(brush, smooth_running_sums_match_the_disc_sum)
{
    const int n = tr->ground.samples_per_side;
    for (int row = 0; row < n; row++)
        for (int col = 0; col < n; col++)
            h(col, row) = float((col * 7 + row * 13) % 11) - float(row == 3 ? 20 : 0);
    open();
    std::vector<float> before(tr->ground.heights, tr->ground.heights + n * n);
    ASSERT_TRUE(editor_button(*e, "Smooth"));
    ASSERT_TRUE(editor_set(*e, "Radius", 2));
    ASSERT_TRUE(editor_set(*e, "Focus", 1)); // weight 1 inside the radius
    for (float strength : {2.0f, 4.5f}) {
        ASSERT_TRUE(editor_set(*e, "Strength", strength));
        int disc = std::clamp(int(std::floor(std::exp2(strength))), 1, 1024);
        std::copy(before.begin(), before.end(), tr->ground.heights);
        open();
        ASSERT_TRUE(editor_set(*e, "Strength", strength));
        ASSERT_TRUE(editor_button(*e, "Smooth"));
        ASSERT_TRUE(editor_set(*e, "Radius", 2));
        ASSERT_TRUE(editor_set(*e, "Focus", 1));
        press(1, 2);
        frames(1);
        release();
        for (auto [col, row] : {std::pair{1, 2}, {0, 2}, {2, 3}, {1, 1}}) {
            double sum = 0;
            int count = 0;
            for (int dz = -disc + 1; dz <= disc - 1; dz++) {
                int w = int(std::floor(std::sqrt(double(disc * disc - dz * dz))));
                for (int dx = -w; dx <= w; dx++, count++)
                    sum += before[size_t(std::clamp(row + dz, 0, n - 1) * n + std::clamp(col + dx, 0, n - 1))];
            }
            float l = before[size_t(row * n + col)], mean = float(sum / count);
            float want = std::fabs(mean - l) > 0 ? mean : l;
            EXPECT_NEAR(h(col, row), want, 1e-4) << strength << " at " << col << "," << row;
        }
    }
}

TEST_F(brush, smudge_needs_the_cursor_to_move)
{
    for (int col = 0; col < 17; col++)
        for (int row = 0; row < 17; row++)
            h(col, row) = float(col);
    open();
    ASSERT_TRUE(editor_button(*e, "Smudge"));
    small_brush(*e);
    press(8, 8);
    frames(5);
    EXPECT_TRUE(statuses.empty());
    EXPECT_FLOAT_EQ(h(8, 8), 8); // still: nothing
    cursor(10, 8);               // moving +x: the ground behind (lower x) is dragged along
    frames(1);
    release();
    EXPECT_FLOAT_EQ(h(8, 8), (7.5f + 7) / 2); // s = 1: two samples, half a foot apart
    EXPECT_FLOAT_EQ(h(10, 8), (9.5f + 9) / 2);
}

TEST_F(brush, snap_sets_the_cell_to_its_two_triangles)
{
    for (int col = 0; col < 17; col++)
        for (int row = 0; row < 17; row++)
            h(col, row) = float((col * 5 + row * 3) % 7);
    h(4, 4) = 0, h(8, 4) = 4, h(4, 8) = 8, h(8, 8) = 12;
    open();
    ASSERT_TRUE(editor_button(*e, "Snap"));
    ASSERT_TRUE(editor_set(*e, "Strength", 2)); // s = 4: cells of 4 samples
    press(5, 5);                                // cell (1, 1): its diagonal joins (4,4)-(8,8)
    frames(1);
    release();
    EXPECT_FLOAT_EQ(h(6, 5), 0 + 0.5f * 4 + 0.25f * 8); // below the diagonal
    EXPECT_FLOAT_EQ(h(5, 6), 0 + 0.5f * 8 + 0.25f * 4); // above it
    EXPECT_FLOAT_EQ(h(8, 8), 12);
    EXPECT_FLOAT_EQ(h(9, 5), float((9 * 5 + 5 * 3) % 7)); // outside the cell
}

// Snap with the cursor far off the ground, or a cell larger than the grid,
// stays on the grid (the sanitiser would report a write outside it).
TEST_F(brush, snap_off_the_ground_or_past_the_grid_stays_inside)
{
    ASSERT_TRUE(editor_button(*e, "Snap"));
    struct row {
        float strength, x, z;
    } rows[] = {{2, -1e6f, 1e6f}, {5, 8, 8}, {5, -50, 900}, {0, 16, 16}};
    for (const row& r : rows) {
        h(0, 0) = 3;
        open();
        ASSERT_TRUE(editor_button(*e, "Snap"));
        ASSERT_TRUE(editor_set(*e, "Strength", r.strength));
        press(r.x, r.z);
        frames(17);
        release();
        for (int i = 0; i < 17 * 17; i++)
            ASSERT_TRUE(std::isfinite(tr->ground.heights[i]));
    }
}

TEST_F(brush, undo_restores_the_loaded_heights_then_runs_out)
{
    ASSERT_TRUE(editor_button(*e, "Raise"));
    small_brush(*e);
    press(8, 8);
    frames(3);
    release();
    EXPECT_EQ(last_status(), "OK");
    key(key_backspace);
    EXPECT_EQ(last_status(), "Undo!");
    for (int i = 0; i < 17 * 17; i++)
        ASSERT_EQ(tr->ground.heights[i], tr->ground.loaded_heights[i]);
    key(key_backspace);
    EXPECT_EQ(last_status(), "No more undo levels!");
}

TEST_F(brush, the_undo_ring_keeps_eight_levels)
{
    ASSERT_TRUE(editor_button(*e, "Raise"));
    small_brush(*e);
    for (int stroke = 1; stroke <= 10; stroke++) {
        press(8, 8);
        frames(1);
        release();
        EXPECT_FLOAT_EQ(h(8, 8), float(stroke));
    }
    for (int back = 1; back <= 7; back++) {
        key(key_backspace);
        EXPECT_FLOAT_EQ(h(8, 8), float(10 - back)) << back;
    }
    key(key_backspace);
    EXPECT_EQ(last_status(), "No more undo levels!");
    EXPECT_FLOAT_EQ(h(8, 8), 3);
}

TEST_F(brush, a_change_from_outside_asks_for_a_snapshot)
{
    tr->ground.change_count++;
    frames(1);
    EXPECT_EQ(last_status(), "Update needed!");
    key('u');
    EXPECT_EQ(last_status(), "OK");
}

TEST_F(brush, zoom_stops_at_eight_and_the_pixel_stays_positive)
{
    for (int i = 0; i < 40; i++)
        key('=');
    EXPECT_EQ(e->values[int(editor_widget::zoom)], 8);
    EXPECT_GT(editor_pixel_size(*e), 0);
    for (int i = 0; i < 40; i++)
        key('-');
    EXPECT_EQ(e->values[int(editor_widget::zoom)], -3);
    EXPECT_EQ(last_status(), "Pressed 0x2d ('-')");
}

TEST_F(brush, tiles_paint_only_defined_surfaces)
{
    ASSERT_TRUE(editor_button(*e, "Tilemap Edit"));
    ASSERT_TRUE(editor_set(*e, "Radius", 3));
    ASSERT_TRUE(editor_set(*e, "Tile", 255));
    press(8, 8);
    frames(1);
    release();
    int n = tr->ground.tiles_per_side;
    EXPECT_EQ(tr->ground.tilemap[(8 / 2) * n + 8 / 2], 3); // four surfaces: 0 .. 3
    EXPECT_EQ(tr->ground.tilemap[0], 0);
}

TEST_F(brush, a_server_race_keeps_the_ground)
{
    e->read_only = true;
    for (const char* tool : {"Raise", "Snap", "Tilemap Edit"}) {
        ASSERT_TRUE(editor_button(*e, tool));
        ASSERT_TRUE(editor_set(*e, tool[0] == 'T' ? "Tile" : "Strength", 3));
        press(8, 8);
        frames(2);
        release();
    }
    for (int i = 0; i < 17 * 17; i++)
        ASSERT_EQ(tr->ground.heights[i], 0);
    EXPECT_EQ(tr->ground.tilemap[4 * tr->ground.tiles_per_side + 4], 0);
}

} // namespace
