// The object tools: timing gates, billboards, statues and decals, and above
// all that no edit lands on the wrong object after the lists change.
#include <cmath>
#include <numbers>

#include "editor_fixture.h"
#include "platform/intern.h"

namespace {

using objects = editor_ground_test;

TEST_F(objects, gates_are_aimed_and_their_switch_points_set)
{
    timing_gate g = {{8, 0, 8}, {0, 0, 1}, 3, 0};
    ASSERT_TRUE(table_push(tr->timing.gates, g));
    ASSERT_TRUE(table_push(tr->timing.gates, g));
    ASSERT_TRUE(table_push(tr->timing.first_lap, 0 + pass_only_entry));
    ASSERT_TRUE(table_push(tr->timing.normal_lap, 0));
    ASSERT_TRUE(editor_button(*e, "Timing Gate"));
    press(8, 8);
    release();
    EXPECT_EQ(e->selected_gate, 0);
    EXPECT_EQ(last_status(), "Switch Point: Mixed");
    ASSERT_TRUE(editor_button(*e, "Set AI Switch Point"));
    EXPECT_EQ(last_status(), "Switch Point: Yes");
    EXPECT_EQ(tr->timing.first_lap[0], 0);
    ASSERT_TRUE(editor_button(*e, "Clear AI Switch Point"));
    EXPECT_EQ(last_status(), "Switch Point: No");
    EXPECT_EQ(tr->timing.normal_lap[0], pass_only_entry);
    press(8, 11); // the tip
    cursor(12, 8);
    frames(1);
    release();
    EXPECT_FLOAT_EQ(tr->timing.gates[0].direction[0], 1);
    EXPECT_FLOAT_EQ(tr->timing.gates[0].radius, 4);
    tr->timing.gates[1].centre[0] = 2;
    press(2, 8);
    EXPECT_EQ(last_status(), "Gate not referenced");
    cursor(3, 9);
    frames(1);
    release();
    EXPECT_FLOAT_EQ(tr->timing.gates[1].centre[2], 9);
}

TEST_F(objects, billboards_are_picked_painted_and_removed)
{
    float at[3] = {8, 1, 8};
    ASSERT_GE(billboard_add_tagged(tr->billboards, tr->ground, at, 2, 1, "#ff0000#@tree.png"), 0);
    tr->billboards[0].from_file = true;
    ASSERT_TRUE(editor_button(*e, "Billboards"));
    press(8, 8);
    release();
    EXPECT_EQ(e->selected_billboard, 0);
    EXPECT_EQ(e->values[int(editor_widget::height)], 1);
    ASSERT_TRUE(editor_set(*e, "Spacing", 1)); // the billboards' spacing: 2 ft apart
    press(2, 2);                               // empty ground: a copy
    cursor(3, 2);
    frames(1); // within 2 ft of the copy: nothing
    cursor(5, 2);
    frames(1);
    release();
    ASSERT_EQ(tr->billboards.count, 3u);
    EXPECT_EQ(tr->billboards[2].colour[1], 0);
    EXPECT_EQ(e->selected_billboard, 2);
    cursor(8, 8);
    key('x');
    ASSERT_EQ(tr->billboards.count, 2u);
    EXPECT_EQ(e->selected_billboard, 1); // still the same billboard
    ASSERT_TRUE(editor_set(*e, "Height", 4));
    EXPECT_FLOAT_EQ(tr->billboards[1].position[1], 4);
}

TEST_F(objects, upright_statues_do_not_turn_and_far_turned_ones_stay_far)
{
    constexpr float two_pi = 2 * std::numbers::pi_v<float>;
    struct row {
        float angle, want;
    } rows[] = {{4, 4}, {1, 0}, {-7, -2 * two_pi}};
    ASSERT_TRUE(editor_button(*e, "Statues"));
    for (const row& r : rows) {
        statue_set_free(tr->statues);
        table_free(tr->statue_files);
        float at[3] = {8, 0, 8};
        ASSERT_EQ(statue_add(tr->statues, tr->statue_files, tr->ground, at, r.angle, "@cone.jm", "null", "null"), 0);
        press(8 + 4 * std::sin(r.angle), 8 + 4 * std::cos(r.angle)); // the direction handle, 4 pick units out
        cursor(8, 12);                                                 // bearing 0
        frames(1);
        release();
        EXPECT_NEAR(tr->statues.items[0].angle, r.want, 1e-5) << r.angle;
    }
}

TEST_F(objects, removing_a_statue_renumbers_the_starting_gate_and_the_selection)
{
    float at[3] = {8, 0, 8}, far[3] = {2, 0, 2};
    ASSERT_EQ(statue_add(tr->statues, tr->statue_files, tr->ground, at, 0, "@cone.jm", "null", "null"), 0);
    ASSERT_EQ(statue_add(tr->statues, tr->statue_files, tr->ground, far, 0, "@cone.jm", "null", "null"), 1);
    ASSERT_EQ(statue_add(tr->statues, tr->statue_files, tr->ground, far, 0, "@gate.jm", "null", "null"), 2);
    tr->statues.items[2].starting_gate = true;
    start_position p = {};
    p.statue = 2;
    ASSERT_TRUE(table_push(tr->timing.starts, p));
    ASSERT_TRUE(editor_button(*e, "Statues"));
    press(2, 2);
    release();
    ASSERT_EQ(e->selected_statue, 1);
    cursor(8, 8);
    key('x');
    EXPECT_EQ(tr->statues.items.count, 2u);
    EXPECT_EQ(e->selected_statue, 0);
    EXPECT_EQ(tr->timing.starts[0].statue, 1);
    EXPECT_TRUE(tr->statues.items[1].starting_gate);
    // 'd' copies the selected statue to the cursor; the gate's own is not a file statue.
    cursor(12, 4);
    key('d');
    ASSERT_EQ(tr->statues.items.count, 3u);
    EXPECT_EQ(e->selected_statue, 2);
    EXPECT_STREQ(tr->statue_files[2].model, "@cone.jm");
}

TEST_F(objects, interpolate_needs_three_alike)
{
    ASSERT_TRUE(editor_button(*e, "Statues"));
    for (float x : {2.0f, 9.0f, 14.0f}) {
        float at[3] = {x, 0, x};
        ASSERT_GE(statue_add(tr->statues, tr->statue_files, tr->ground, at, 0, "@cone.jm", "@a.png", "null"), 0);
    }
    press(2, 2);
    release();
    key('i');
    EXPECT_NEAR(tr->statues.items[1].position[0], 8, 1e-9);
    EXPECT_NEAR(tr->statues.items[1].position[2], 8, 1e-9);
    snprintf(tr->statue_files[2].texture, statue_name_size, "@b.png");
    key('i');
    EXPECT_EQ(last_status(), "Bad match for interpolate!");
}

struct decal_objects : editor_ground_test {
    const char* a = intern_string("@a.png");
    const char* b = intern_string("@b.png");
    void lay(float x, float z, const char* name)
    {
        decal d = {};
        d.x = x, d.z = z, d.size = 1, d.aspect = 1, d.name = name;
        decal_set_angle(d, 0);
        decal_set_whole_picture(d);
        ASSERT_TRUE(decal_append(tr->ground, d));
    }
    float x_of(int i) { return tr->ground.decals[size_t(i)].x; }
};

// The selection and the group follow their decals through insertions and
// removals at any place in the list.
TEST_F(decal_objects, selection_and_group_follow_inserts_and_removals)
{
    lay(2, 2, a);
    lay(4, 2, a);
    lay(8, 8, b);
    ASSERT_TRUE(editor_button(*e, "Decals"));
    struct row {
        const char* level;
        float x, z; // empty ground: a copy of the current (b) decal is laid there
    } rows[] = {{"Bottom", 14, 14}, {"Under Current", 14, 2}, {"Over Current", 2, 14}, {"Top", 12, 12}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.level);
        press(8, 8); // the b decal becomes current (the group empties when the pick changes)
        release();
        if (e->group.count == 0) {
            cursor(4, 2);
            key('m'); // the second a joins the group
        }
        ASSERT_EQ(e->group.count, 1u);
        ASSERT_TRUE(editor_set_choice(*e, "Level", r.level));
        int current = e->selected_decal, count = int(tr->ground.decals.count);
        float group_x = x_of(e->group[0]);
        press(r.x, r.z);
        release();
        ASSERT_EQ(int(tr->ground.decals.count), count + 1);
        // The b decal at (8, 8) is alone in its run of b decals.
        int want = r.level[0] == 'B' ? 0 : r.level[0] == 'U' ? current : r.level[0] == 'O' ? current + 1 : count;
        EXPECT_EQ(e->selected_decal, want);
        EXPECT_EQ(tr->ground.decals[size_t(want)].x, r.x);
        EXPECT_EQ(x_of(e->group[0]), group_x);
    }
    press(8, 8);
    release();
    cursor(4, 2);
    key('m');
    ASSERT_EQ(e->group.count, 1u);
    // Removing decals before the current one keeps it and the group right.
    float current_x = x_of(e->selected_decal), group_x = x_of(e->group[0]);
    cursor(2, 2);
    key('x');
    EXPECT_EQ(x_of(e->selected_decal), current_x);
    EXPECT_EQ(x_of(e->group[0]), group_x);
    cursor(4, 2);
    key('x'); // the group's member goes: the group forgets it
    EXPECT_EQ(e->group.count, 0u);
    EXPECT_EQ(x_of(e->selected_decal), current_x);
}

TEST_F(decal_objects, the_group_moves_and_spreads_with_the_current_decal)
{
    lay(8, 8, a);
    lay(10, 8, a);
    ASSERT_TRUE(editor_button(*e, "Decals"));
    press(8, 8);
    release();
    cursor(10, 8);
    key('m');
    press(8, 8);
    cursor(9, 9);
    frames(1);
    release();
    EXPECT_FLOAT_EQ(tr->ground.decals[1].x, 11);
    EXPECT_FLOAT_EQ(tr->ground.decals[1].z, 9);
    key('}');
    EXPECT_NEAR(tr->ground.decals[1].x, 9 + 2 * 1.0666667f, 1e-5);
    EXPECT_FLOAT_EQ(tr->ground.decals[1].size, 1);
    // 'x' on a decal removes it; 'X' takes everything within the brush radius.
    ASSERT_TRUE(editor_set(*e, "Radius", 8));
    key('X');
    EXPECT_EQ(tr->ground.decals.count, 0u);
    EXPECT_EQ(e->selected_decal, -1);
}

} // namespace
