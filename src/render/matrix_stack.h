// Matrix stacks in the manner of the fixed-function GL: model-view,
// projection and one texture matrix for each of texture units 0..7, each a
// stack of 32 column-major 4x4 matrices. Operations act on the top of the
// stack the matrix mode selects and mark it dirty, so that a draw uploads only
// what changed.
#pragma once

#include <cstdint>

struct mat4 {
    float m[16]; // column-major: m[column * 4 + row]
};

mat4 mat4_identity();
mat4 mat4_multiply(const mat4& a, const mat4& b); // a x b
mat4 mat4_rotation(float degrees, float x, float y, float z); // about the normalised axis
mat4 mat4_scaling(float x, float y, float z);
mat4 mat4_translation(float x, float y, float z);
mat4 mat4_frustum(float l, float r, float b, float t, float n, float f);
mat4 mat4_ortho(float l, float r, float b, float t, float n, float f);

constexpr int matrix_stack_count = 10;  // model-view, projection, texture units 0..7
constexpr int matrix_stack_depth = 32;
constexpr int texture_unit_count = 8;

struct matrix_stacks {
    mat4 stack[matrix_stack_count][matrix_stack_depth];
    int depth[matrix_stack_count]; // 0: only the base matrix
    int mode;                      // the stack operations apply to
    int unit;                      // active texture unit, 0..7
    uint32_t dirty;                // bit 0 model-view, 1 projection, 2..9 texture matrices
};

void matrix_stacks_reset(matrix_stacks& s); // every stack at depth 0 with the identity, all dirty
mat4& matrix_top(matrix_stacks& s, int stack);
// 0x1700 model-view, 0x1701 projection, 0x1702 the active unit's texture matrix.
void matrix_mode(matrix_stacks& s, uint32_t mode);
// Records the unit (0..7) and, while a texture matrix is selected, follows it.
// False for another unit, which changes nothing.
bool matrix_active_unit(matrix_stacks& s, int unit);
void matrix_load(matrix_stacks& s, const mat4& m);
void matrix_multiply(matrix_stacks& s, const mat4& m); // top = top x m
// At the deepest level a push logs "Error: ksglPushMatrix overflowed" and an
// empty stack's pop "Error: ksglPopMatrix with empty stack"; both change nothing.
void matrix_push(matrix_stacks& s);
void matrix_pop(matrix_stacks& s);
