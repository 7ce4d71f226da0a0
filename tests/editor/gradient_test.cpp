// Gradients, their profile and the edinfo file.
#include <cmath>
#include <fstream>
#include <sstream>

#include "content/content_file.h"
#include "editor_fixture.h"
#include "platform/alloc.h"

namespace {

// Builds a gradient from (0, 0) to (length, 0) and inserts each point through
// gradient_insert_point, so insertion's ordering and replacement rules apply. A negative result
// fails the calling test. The caller owns the point table and frees it with table_free.
gradient make(std::initializer_list<gradient_point> points, float length = 10)
{
    gradient g = {{0, 0}, {length, 0}, {}};
    for (const gradient_point& p : points)
        EXPECT_GE(gradient_insert_point(g, p.distance, p.height, p.type), 0);
    return g;
}

// Outside its points a profile holds the end heights: the line gives 0 at -5 and 2 at 100. A lone
// point gives its height at any distance, and a profile with no points gives 0.
TEST(gradient, profile_values)
{
    // Straight segments interpolate. At 2, halfway from (0, 0) to (4, 2), the value is 1; at 6, on
    // the level stretch from (4, 2) to (8, 2), it is 2.
    gradient line = make({{0, 0, segment_line}, {4, 2, segment_line}, {8, 2, segment_line}});
    // Curves: a curve point between two lines takes the previous slope on
    // the left, and a curve after a curve the mean of both slopes.
    gradient curve = make({{0, 0, segment_curve}, {4, 4, segment_curve}, {8, 0, segment_line}});
    gradient single = make({{3, 5, segment_line}});
    gradient none = make({});
    struct row {
        const gradient* g;
        float d, want;
    } rows[] = {
        {&line, -5, 0},  {&line, 2, 1},     {&line, 6, 2},  {&line, 100, 2}, // before, inside, after
        {&curve, 4, 4},  {&curve, 0, 0},    {&curve, 8, 0},                  // the points themselves
        {&curve, 2, 2.5f},                                                   // m0 = 1, m1 = 0: 0.5*0+... see below
        {&single, -1, 5}, {&single, 9, 5},  {&none, 4, 0},                   // a lone point; no points: flat
    };
    // Segment 0 of curve: h0 = 0, h1 = 4, span 4, m0 = slope 1, m1 = mean(1, -1) = 0; at t = 1/2:
    // 0.5*0 + 0.125*1*4 + 0.5*4 + (-0.125)*0*4 = 2.5.
    for (const row& r : rows)
        EXPECT_NEAR(gradient_value(*r.g, r.d), r.want, 1e-5) << r.d;
    for (gradient* g : {&line, &curve, &single, &none})
        table_free(g->points);
}

TEST(gradient, points_stay_sorted_and_a_point_on_a_neighbour_replaces_it)
{
    gradient g = make({{5, 1, 0}, {1, 2, 0}, {3, 3, 1}});
    ASSERT_EQ(g.points.count, 3u);
    EXPECT_EQ(g.points[0].distance, 1);
    EXPECT_EQ(g.points[2].distance, 5);
    // Points given at 5, 1 and 3 were stored as 1, 3, 5. A new point at distance 3 lands on the
    // existing one and replaces it in place: index 1 is returned, the count stays 3 and the height
    // becomes 7.
    EXPECT_EQ(gradient_insert_point(g, 3, 7, 0), 1);
    EXPECT_EQ(g.points.count, 3u);
    EXPECT_EQ(g.points[1].height, 7);
    EXPECT_LT(gradient_insert_point(g, NAN, 1, 0), 0);
    for (float d : {-1.0f, 0.5f, 3.0f, 4.999f, 9.0f})
        EXPECT_TRUE(std::isfinite(gradient_value(g, d)));
    table_free(g.points);
}

TEST(gradient, distances_linear_and_radial)
{
    // With start (0, 0) and end (10, 0), the linear distance of (3, 4) is its projection on the
    // axis, 3. The radial distance is its distance from the start, 5.
    gradient g = make({}, 10);
    EXPECT_FLOAT_EQ(gradient_linear_distance(g, 3, 4), 3);
    EXPECT_FLOAT_EQ(gradient_radial_distance(g, 3, 4), 5);
    EXPECT_FLOAT_EQ(gradient_radial_distance(g, -3, 4), 4); // behind the start: sideways only
    // Start and end coincide, so the axis has zero length. The linear distance must still be 0 and
    // the radial one finite, never NaN.
    gradient dot = {{2, 2}, {2, 2}, {}};
    EXPECT_EQ(gradient_linear_distance(dot, 9, 9), 0);
    EXPECT_TRUE(std::isfinite(gradient_radial_distance(dot, -9, 9)));
}

TEST(gradient, set_from_terrain_keeps_only_the_bends)
{
    // The loop fills 17 by 17 heights, so it relies on terrain_create(t, 3, 1) giving that grid.
    // Heights rise by one per column to 8 at column 8 and fall back to 0 at column 16.
    terrain t;
    ASSERT_TRUE(terrain_create(t, 3, 1));
    for (int row = 0; row < 17; row++)
        for (int col = 0; col < 17; col++)
            t.heights[row * 17 + col] = col <= 8 ? float(col) : float(16 - col); // a ridge at x = 8
    // Along z = 4 from x 0 to 16 the slope is constant on each side of the ridge. Only the start,
    // the ridge at distance 8 and height 8, and the end at 16 remain.
    gradient g = {{0, 4}, {16, 4}, {}};
    ASSERT_TRUE(gradient_set_from_terrain(g, t));
    ASSERT_EQ(g.points.count, 3u);
    EXPECT_EQ(g.points[1].distance, 8);
    EXPECT_EQ(g.points[1].height, 8);
    EXPECT_EQ(g.points[2].distance, 16);
    EXPECT_EQ(g.points[0].type, segment_curve);
    table_free(g.points);
    terrain_destroy(t);
}

using edinfo = editor_ground_test;

// Each malformed line is skipped without ending the parse: a point before any gradient, an
// add_gradient with three numbers or a NaN, an unknown word and an empty line. Points read as
// type, distance, height. "7 5 3" lands on the point at distance 5 and replaces its height with 3,
// and type 7 is expected back as segment_line.
TEST_F(edinfo, broken_lines_are_ignored_and_orphan_points_dropped)
{
    const char* text = "add_point 0 1 2\n"          // before any gradient
                       "add_gradient 1 2 3\n"       // three numbers
                       "add_gradient nan 0 1 1\n"   // not a number
                       "junk\n\n"
                       "add_gradient 0 0 10 0\n"
                       "add_point 1 5 2\n"
                       "add_point 0 0 1\n"
                       "add_point 7 5 3\n"          // on the first point: replaces it, type 7 is a line
                       "add_point x 1 1\n";
    table<gradient> list = {};
    edinfo_parse(list, text);
    ASSERT_EQ(list.count, 1u);
    ASSERT_EQ(list[0].points.count, 2u);
    EXPECT_EQ(list[0].points[0].distance, 0);
    EXPECT_EQ(list[0].points[1].height, 3);
    EXPECT_EQ(list[0].points[1].type, segment_line);
    gradients_free(list);
    // A 5000-character line must not swallow or spoil the valid line that follows it.
    std::string long_line(5000, 'a');
    edinfo_parse(list, (long_line + "\nadd_gradient 0 0 1 1\n").c_str());
    EXPECT_EQ(list.count, 1u);
    gradients_free(list);
}

// Parse, write, parse the written text and write again: both files must match byte for byte. The
// expected text pins the format: six decimals of the stored float, so 20.2 prints as 20.200001,
// and add_point written as type, distance, height.
TEST_F(edinfo, save_load_save_gives_the_same_bytes)
{
    table<gradient> list = {};
    edinfo_parse(list, "add_gradient 10.1 20.2 30.3 -40.4\nadd_point 1 0 0.3333\nadd_point 0 12.345678 -7.1\n"
                       "add_gradient 0 0 0 0\n");
    std::string first = home_file("first"), second = home_file("second");
    ASSERT_TRUE(edinfo_write(list, first.c_str()));
    char* text = file_to_string(first.c_str());
    ASSERT_NE(text, nullptr);
    table<gradient> again = {};
    edinfo_parse(again, text);
    ASSERT_TRUE(edinfo_write(again, second.c_str()));
    char* text2 = file_to_string(second.c_str());
    ASSERT_NE(text2, nullptr);
    EXPECT_STREQ(text, text2);
    EXPECT_NE(strstr(text, "add_gradient 10.100000 20.200001 30.299999 -40.400002\nadd_point 1 0.000000 0.333300\n"),
              nullptr);
    free_tracked(text);
    free_tracked(text2);
    gradients_free(list);
    gradients_free(again);
}

using gradient_tools = editor_ground_test;

TEST_F(gradient_tools, a_zero_length_gradient_changes_nothing)
{
    // A gradient from (8, 8) to (8, 8) has zero length. Both painting tools pressed there for
    // three frames must leave all 289 heights at 0.
    edinfo_parse(e->gradients, "add_gradient 8 8 8 8\nadd_point 0 0 5\nadd_point 0 0 6\n");
    e->selected_gradient = 0;
    for (const char* tool : {"Gradient Linear Paint", "Gradient Radial Add"}) {
        ASSERT_TRUE(editor_button(*e, tool));
        press(8, 8);
        frames(3);
        release();
    }
    for (int i = 0; i < 17 * 17; i++)
        ASSERT_EQ(tr->ground.heights[i], 0);
}

TEST_F(gradient_tools, linear_paint_moves_towards_the_profile_by_the_strength)
{
    // The profile climbs from 0 at distance 0 to 8 at distance 16 along z = 8. At (8, 8) the
    // distance is 8, so the target height is 4; the height is expected to reach 2, then 4, and
    // stay at 4.
    edinfo_parse(e->gradients, "add_gradient 0 8 16 8\nadd_point 0 0 0\nadd_point 0 16 8\n");
    e->selected_gradient = 0;
    ASSERT_TRUE(editor_button(*e, "Gradient Linear Paint"));
    ASSERT_TRUE(editor_set(*e, "Radius", 3));
    ASSERT_TRUE(editor_set(*e, "Focus", 1));
    ASSERT_TRUE(editor_set(*e, "Strength", -1)); // s = 1/2: half the way each frame
    press(8, 8);
    frames(1);
    EXPECT_FLOAT_EQ(h(8, 8), 2); // the profile is 4 here
    frames(1);
    EXPECT_FLOAT_EQ(h(8, 8), 4);
    frames(5);
    EXPECT_FLOAT_EQ(h(8, 8), 4); // never past it
    release();
}

TEST_F(gradient_tools, flat_gradients_turn_freely_and_shaped_ones_keep_their_length)
{
    ASSERT_TRUE(editor_button(*e, "Gradient Placement"));
    ASSERT_TRUE(editor_button(*e, "New Gradient"));
    ASSERT_EQ(e->gradients.count, 1u);
    gradient& g = e->gradients[0];
    // The gradient runs from (2, 2) to (6, 2) with a flat profile. Dragging its end to (2, 12)
    // makes the length the distance from (2, 2) to (2, 12), which is 10.
    g.start[0] = 2, g.start[1] = 2, g.end[0] = 6, g.end[1] = 2;
    ASSERT_TRUE(gradient_flatten(g));
    press(6, 2); // the end
    cursor(2, 12);
    frames(1);
    release();
    EXPECT_FLOAT_EQ(gradient_length(e->gradients[0]), 10);
    EXPECT_FLOAT_EQ(e->gradients[0].points[1].distance, 10); // the flat profile follows
    e->gradients[0].points[1].height = 3;                    // shaped now
    // Once shaped, the gradient only turns. Its end dragged towards (12, 2) lands at x 2 + 10 and
    // keeps length 10.
    press(2, 12);
    cursor(12, 2);
    frames(1);
    release();
    EXPECT_NEAR(gradient_length(e->gradients[0]), 10, 1e-4);
    EXPECT_NEAR(e->gradients[0].end[0], 12, 1e-4);
    press(2, 2); // the start of a shaped gradient moves it whole
    cursor(3, 3);
    frames(1);
    release();
    // Dragging the start by (1, 1) carries the end from (12, 2) to (13, 3).
    EXPECT_NEAR(e->gradients[0].end[0], 13, 1e-4);
    EXPECT_NEAR(e->gradients[0].end[1], 3, 1e-4);
}

TEST_F(gradient_tools, copy_needs_a_selection_and_moves_sideways)
{
    // With nothing selected, Copy only posts a status. After New Gradient the new gradient is
    // selected, so the copy is appended at index 1, selected, 10 ft further along z, with both
    // profile points.
    ASSERT_TRUE(editor_button(*e, "Gradient Placement"));
    ASSERT_TRUE(editor_button(*e, "Copy Gradient"));
    EXPECT_EQ(last_status(), "No gradient selected");
    ASSERT_TRUE(editor_button(*e, "New Gradient"));
    ASSERT_TRUE(editor_button(*e, "Copy Gradient"));
    ASSERT_EQ(e->gradients.count, 2u);
    EXPECT_EQ(e->selected_gradient, 1);
    EXPECT_FLOAT_EQ(e->gradients[1].start[1], e->gradients[0].start[1] + 10);
    EXPECT_EQ(e->gradients[1].points.count, 2u);
}

TEST_F(gradient_tools, profile_points_are_inserted_and_dragged_past_a_neighbour_go)
{
    // The gradient runs from (0, 8) to (16, 8), so its centre is (8, 8) and its length 16.
    // Pressing (8, 6) maps to distance 8 - 8 + 8 = 8 and height 8 - 6 = 2, which is inserted
    // between the two points as index 1.
    edinfo_parse(e->gradients, "add_gradient 0 8 16 8\nadd_point 0 0 0\nadd_point 0 16 0\n");
    e->selected_gradient = 0;
    ASSERT_TRUE(editor_button(*e, "Gradient Edit"));
    // The profile view: distance x - centre + length / 2, height centre z - z.
    press(8, 6); // distance 8, height 2: between the points
    release();
    ASSERT_EQ(e->gradients[0].points.count, 3u);
    EXPECT_EQ(e->gradients[0].points[1].height, 2);
    press(8, 6);
    cursor(9, 5);
    frames(1);
    EXPECT_EQ(e->gradients[0].points[1].distance, 9);
    EXPECT_EQ(e->gradients[0].points[1].height, 3);
    // At x 16.5 the distance 16.5 passes the end point at 16. The dragged point is removed and the
    // point selection cleared.
    cursor(16.5f, 5);
    frames(1);
    release();
    EXPECT_EQ(e->gradients[0].points.count, 2u);
    EXPECT_EQ(e->selected_point, -1);
}

} // namespace
