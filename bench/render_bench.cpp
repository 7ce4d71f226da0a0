// The GL command layer under Mesa's llvmpipe (SDL's offscreen driver):
// immediate-mode throughput of the batcher, and one frame of state changes,
// matrix operations and small draws through the command queue against the
// same frame made with direct GL calls.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "gl_bench_context.h"
#include "render/ksgl.h"
#include "render/matrix_stack.h"

namespace {

constexpr int size = 256;
constexpr int objects = 200; // per frame: a state change, a matrix and one quad each

gl_bench_context& gl()
{
    static gl_bench_context c(size);
    return c;
}

// Quads of 4 vertices each, small enough that filling pixels costs little.
void batcher_quads(benchmark::State& state)
{
    if (!gl().ready) {
        state.SkipWithError("no GL context");
        return;
    }
    ksglUseProgram(ksgl_unlit);
    ksglBindTexture(gl_texture_2d, ksglDefaultTexture(ksgl_default_texture::white));
    int quads = int(state.range(0));
    for (auto _ : state) {
        ksglBegin(gl_quads);
        for (int i = 0; i < quads; i++) {
            float x = float(i % 64) / 32 - 1, y = float(i / 64 % 64) / 32 - 1;
            ksglColor(1, float(i & 1), 0, 1);
            ksglVertex(x, y, 0);
            ksglVertex(x + 0.01f, y, 0);
            ksglVertex(x + 0.01f, y + 0.01f, 0);
            ksglVertex(x, y + 0.01f, 0);
        }
        ksglEnd();
        ksglFinish();
    }
    state.counters["vertices/s"] = benchmark::Counter(double(state.iterations()) * quads * 4, benchmark::Counter::kIsRate);
}
BENCHMARK(batcher_quads)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void queued_frame(benchmark::State& state)
{
    if (!gl().ready) {
        state.SkipWithError("no GL context");
        return;
    }
    ksglUseProgram(ksgl_unlit);
    gl_uint white = ksglDefaultTexture(ksgl_default_texture::white);
    for (auto _ : state) {
        ksglClear(gl_color_buffer_bit);
        for (int i = 0; i < objects; i++) {
            ksglBindTexture(gl_texture_2d, white);
            ksglPushMatrix();
            ksglTranslate(float(i % 20) / 10 - 1, float(i / 20) / 10 - 1, 0);
            ksglBegin(gl_quads);
            ksglVertex(0, 0, 0);
            ksglVertex(0.05f, 0, 0);
            ksglVertex(0.05f, 0.05f, 0);
            ksglVertex(0, 0.05f, 0);
            ksglEnd();
            ksglPopMatrix();
        }
        ksglFinish();
    }
}
BENCHMARK(queued_frame)->Unit(benchmark::kMicrosecond);

// The same frame as a program would draw it on the GL directly: a buffer of
// the quads made once, then per object a bind, a matrix upload and a draw.
void direct_frame(benchmark::State& state)
{
    if (!gl().ready) {
        state.SkipWithError("no GL context");
        return;
    }
    ksglUseProgram(ksgl_unlit);
    gl_uint white = ksglDefaultTexture(ksgl_default_texture::white);
    const float quad[] = {0, 0, 0, 1, 0.05f, 0, 0, 1, 0.05f, 0.05f, 0, 1, 0, 0, 0, 1, 0.05f, 0.05f, 0, 1, 0, 0.05f, 0, 1};
    gl_uint vao = 0, vbo = 0;
    ksglGenVertexArrays(1, &vao);
    ksglBindVertexArray(vao);
    ksglGenBuffers(1, &vbo);
    ksglBindBuffer(gl_array_buffer, vbo);
    ksglBufferData(gl_array_buffer, sizeof quad, quad, gl_static_draw);
    ksglEnableVertexAttribArray(vattr_position);
    ksglVertexAttribPointer(vattr_position, 4, gl_float, false, 16, nullptr);
    ksglVertexAttrib4f(vattr_color, 1, 1, 1, 1);
    ksglVertexAttrib4f(vattr_texcoord, 0, 0, 0, 1);
    // Where the layer keeps it, so that this frame sets the same uniform.
    ksglDrawArrays(gl_triangles, 0, 0);
    gl_table t = {};
    (void)gl_table_load(gl().h, t);
    int program = 0;
    t.GetIntegerv(0x8B8D, &program); // the current program
    int modelview = t.GetUniformLocation(gl_uint(program), "u_modelview");
    for (auto _ : state) {
        t.Clear(gl_color_buffer_bit);
        for (int i = 0; i < objects; i++) {
            t.BindTexture(gl_texture_2d, white);
            mat4 m = mat4_translation(float(i % 20) / 10 - 1, float(i / 20) / 10 - 1, 0);
            t.UniformMatrix4fv(modelview, 1, 0, m.m);
            t.DrawArrays(gl_triangles, 0, 6);
        }
        t.Finish();
    }
    ksglBindVertexArray(0);
    ksglDeleteBuffers(1, &vbo);
    ksglDeleteVertexArrays(1, &vao);
}
BENCHMARK(direct_frame)->Unit(benchmark::kMicrosecond);

} // namespace
