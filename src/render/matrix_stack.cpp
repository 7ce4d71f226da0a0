/*
 * Builds column-major 4x4 matrices and keeps the fixed-function style stacks. Every change to a
 * stack's top goes through mark, which sets the dirty bit of the current mode. Push copies the top
 * without marking, since the top's value is unchanged. Pop marks, because the top becomes the
 * older matrix. The texture mode is 2 plus the active unit, so matrix_mode and matrix_active_unit
 * together choose which texture stack the operations hit.
 */
#include "render/matrix_stack.h"

#include <cmath>

#include "platform/log.h"

namespace {

constexpr double degrees_to_radians = 3.14159265358979323846 / 180;

// Bit index equals the mode; for example, texture unit 3 is mode 5 and sets bit 5.
void mark(matrix_stacks& s) { s.dirty |= 1u << s.mode; }

} // namespace

mat4 mat4_identity()
{
    mat4 r = {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

mat4 mat4_multiply(const mat4& a, const mat4& b)
{
    mat4 r;
    for (int c = 0; c < 4; c++)
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++)
                sum += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    return r;
}

mat4 mat4_rotation(float degrees, float x, float y, float z)
{
    float length = std::sqrt(x * x + y * y + z * z);
    // A zero axis has no direction, so it gives the identity rather than dividing by zero.
    if (length == 0)
        return mat4_identity();
    x /= length;
    y /= length;
    z /= length;
    float c = float(std::cos(degrees * degrees_to_radians)), s = float(std::sin(degrees * degrees_to_radians));
    float k = 1 - c;
    mat4 r = mat4_identity();
    r.m[0] = x * x * k + c;
    r.m[1] = y * x * k + z * s;
    r.m[2] = x * z * k - y * s;
    r.m[4] = x * y * k - z * s;
    r.m[5] = y * y * k + c;
    r.m[6] = y * z * k + x * s;
    r.m[8] = x * z * k + y * s;
    r.m[9] = y * z * k - x * s;
    r.m[10] = z * z * k + c;
    return r;
}

mat4 mat4_scaling(float x, float y, float z)
{
    mat4 r = mat4_identity();
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

mat4 mat4_translation(float x, float y, float z)
{
    mat4 r = mat4_identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

mat4 mat4_frustum(float l, float r, float b, float t, float n, float f)
{
    mat4 m = {};
    m.m[0] = 2 * n / (r - l);
    m.m[5] = 2 * n / (t - b);
    m.m[8] = (r + l) / (r - l);
    m.m[9] = (t + b) / (t - b);
    m.m[10] = -(f + n) / (f - n);
    m.m[11] = -1;
    m.m[14] = -2 * f * n / (f - n);
    return m;
}

mat4 mat4_ortho(float l, float r, float b, float t, float n, float f)
{
    mat4 m = mat4_identity();
    m.m[0] = 2 / (r - l);
    m.m[5] = 2 / (t - b);
    m.m[10] = -2 / (f - n);
    m.m[12] = -(r + l) / (r - l);
    m.m[13] = -(t + b) / (t - b);
    m.m[14] = -(f + n) / (f - n);
    return m;
}

void matrix_stacks_reset(matrix_stacks& s)
{
    for (int i = 0; i < matrix_stack_count; i++) {
        s.stack[i][0] = mat4_identity();
        s.depth[i] = 0;
    }
    s.mode = 0;
    s.unit = 0;
    s.dirty = (1u << matrix_stack_count) - 1;
}

mat4& matrix_top(matrix_stacks& s, int stack) { return s.stack[stack][s.depth[stack]]; }

void matrix_mode(matrix_stacks& s, uint32_t mode)
{
    // Any other mode value is ignored and keeps the current mode.
    if (mode == 0x1700)
        s.mode = 0;
    else if (mode == 0x1701)
        s.mode = 1;
    else if (mode == 0x1702)
        s.mode = 2 + s.unit;
}

bool matrix_active_unit(matrix_stacks& s, int unit)
{
    if (unit < 0 || unit >= texture_unit_count)
        return false;
    s.unit = unit;
    // Only a selected texture stack follows the unit; model-view and projection stay selected.
    if (s.mode >= 2)
        s.mode = 2 + unit;
    return true;
}

void matrix_load(matrix_stacks& s, const mat4& m)
{
    matrix_top(s, s.mode) = m;
    mark(s);
}

void matrix_multiply(matrix_stacks& s, const mat4& m)
{
    mat4& top = matrix_top(s, s.mode);
    top = mat4_multiply(top, m);
    mark(s);
}

void matrix_push(matrix_stacks& s)
{
    int& d = s.depth[s.mode];
    // The deepest index is matrix_stack_depth - 1, which is 31.
    if (d >= matrix_stack_depth - 1) {
        log_printf("Error: ksglPushMatrix overflowed\n");
        return;
    }
    s.stack[s.mode][d + 1] = s.stack[s.mode][d];
    d++;
}

void matrix_pop(matrix_stacks& s)
{
    int& d = s.depth[s.mode];
    if (d == 0) {
        log_printf("Error: ksglPopMatrix with empty stack\n");
        return;
    }
    d--;
    // The top is now the matrix saved by the push, which may differ from the one the shader last
    // received.
    mark(s);
}
