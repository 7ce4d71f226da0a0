/*
 * Checks the matrix stacks that stand in for fixed-function GL matrices. Each test resets a
 * matrix_stacks, drives it with multiply, load, push, pop, mode and active-unit calls, then reads
 * a stack's top with matrix_top. Stack 0 is selected after reset; a mode value picks another
 * stack, texture stacks being numbered 2 plus the unit, and a change to a stack sets that stack's
 * bit in dirty.
 */
#include <gtest/gtest.h>

#include <functional>

#include "render/matrix_stack.h"

namespace {

// Fills the elements in the order given, so each four values make one column and a translation
// sits in elements 12 to 14.
mat4 columns(std::initializer_list<float> v)
{
    mat4 m;
    int i = 0;
    for (float f : v)
        m.m[i++] = f;
    return m;
}

void expect_near(const mat4& got, const mat4& want, const char* what)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-5) << what << " element " << i;
}

TEST(matrix_stacks, operations_compose_like_the_fixed_function_gl)
{
    struct row {
        const char* what;
        std::function<void(matrix_stacks&)> ops;
        mat4 want;
    };
    // Ortho (0,2,0,4,-1,1) gives scales 2/2=1, 2/4=0.5, -2/2=-1 and offsets -1, -1, 0; frustum
    // (-1,1,-2,2,1,3) gives 2/2=1, 2/4=0.5, -(3+1)/2=-2, -1 in element 11 and -2·3·1/2=-3 in
    // element 14.
    const row rows[] = {
        {"translate then scale", [](matrix_stacks& s) {
             matrix_multiply(s, mat4_translation(1, 2, 3));
             matrix_multiply(s, mat4_scaling(2, 3, 4));
         },
         columns({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1})},
        {"rotate 90 about an unnormalised z", [](matrix_stacks& s) { matrix_multiply(s, mat4_rotation(90, 0, 0, 2)); },
         columns({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"rotate then translate moves along the turned axis", [](matrix_stacks& s) {
             // The translation is multiplied on the right, so the rotation turns it: x 1 comes out
             // as y 1 in elements 12 to 14.
             matrix_multiply(s, mat4_rotation(90, 0, 0, 1));
             matrix_multiply(s, mat4_translation(1, 0, 0));
         },
         columns({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1})},
        {"ortho", [](matrix_stacks& s) { matrix_multiply(s, mat4_ortho(0, 2, 0, 4, -1, 1)); },
         columns({1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1})},
        {"frustum", [](matrix_stacks& s) { matrix_multiply(s, mat4_frustum(-1, 1, -2, 2, 1, 3)); },
         columns({1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0})},
        {"push, change, pop restores", [](matrix_stacks& s) {
             matrix_multiply(s, mat4_scaling(2, 2, 2));
             matrix_push(s);
             matrix_multiply(s, mat4_translation(5, 5, 5));
             matrix_pop(s);
         },
         mat4_scaling(2, 2, 2)},
        {"load replaces, then multiplies", [](matrix_stacks& s) {
             matrix_multiply(s, mat4_scaling(9, 9, 9));
             matrix_load(s, mat4_translation(1, 0, 0));
             matrix_multiply(s, mat4_translation(0, 1, 0));
         },
         mat4_translation(1, 1, 0)},
    };
    for (const row& r : rows) {
        matrix_stacks s;
        // Each row starts from a fresh reset, so no row sees another's matrices.
        matrix_stacks_reset(s);
        r.ops(s);
        expect_near(matrix_top(s, 0), r.want, r.what);
    }
}

TEST(matrix_stacks, modes_select_the_stack_and_follow_the_texture_unit)
{
    matrix_stacks s;
    matrix_stacks_reset(s);
    // Cleared so that only the multiply below shows in dirty, as bit 1 << 1 for stack 1.
    s.dirty = 0;
    matrix_mode(s, 0x1701);
    matrix_multiply(s, mat4_scaling(2, 2, 2));
    EXPECT_EQ(s.dirty, 1u << 1);
    EXPECT_TRUE(matrix_active_unit(s, 3));
    matrix_mode(s, 0x1702);
    EXPECT_EQ(s.mode, 2 + 3);
    EXPECT_TRUE(matrix_active_unit(s, 5)); // a texture matrix selected: the mode follows the unit
    EXPECT_EQ(s.mode, 2 + 5);
    // Unit 8 is refused and the unit stays 5.
    EXPECT_FALSE(matrix_active_unit(s, 8));
    EXPECT_EQ(s.unit, 5);
    matrix_mode(s, 0x1700);
    EXPECT_TRUE(matrix_active_unit(s, 1)); // the model-view stays selected
    EXPECT_EQ(s.mode, 0);
    expect_near(matrix_top(s, 1), mat4_scaling(2, 2, 2), "projection");
    expect_near(matrix_top(s, 0), mat4_identity(), "model-view untouched");
}

TEST(matrix_stacks, overflow_and_underflow_leave_the_stack_unchanged)
{
    matrix_stacks s;
    matrix_stacks_reset(s);
    matrix_pop(s);
    EXPECT_EQ(s.depth[0], 0);
    matrix_multiply(s, mat4_translation(1, 2, 3));
    for (int i = 0; i < 32; i++)
        matrix_push(s);
    // Only 31 pushes fit above the base; the pushes keep the translation on top.
    EXPECT_EQ(s.depth[0], 31); // the 32nd push overflowed
    expect_near(matrix_top(s, 0), mat4_translation(1, 2, 3), "top after the pushes");
}

} // namespace
