// The ground's drawing under Mesa's llvmpipe (SDL's offscreen driver), on the
// stock Copper Ridge:
//
// ground_frame/W/H: one frame of ground from the start line, against
// raw_ground_frame/W/H: the same patches with the same textures drawn by
// plain GL calls (the drawing layer's own cost is the difference);
// lod_refresh: one frame's share (8000 units) of the refinement distances,
// against lod_full_pass: a whole pass, for scale;
// rebuild_step: one step of repainting the finest level, against
// plain_quad_1024: one full-texture quad drawn into a 1024 x 1024 texture.
// ground_torture_bench has the frames in torture mode.
#include <algorithm>
#include <chrono>

#include "ground_bench_setup.h"

namespace {

void ground_frame(benchmark::State& state)
{
    if (skip_unless_ready(state))
        return;
    ground_bench& b = bench();
    int width = int(state.range(0)), height = int(state.range(1));
    for (auto _ : state) {
        b.view(width, height);
        ksglClear(gl_color_buffer_bit | gl_depth_buffer_bit);
        ground_draw(b.t);
        ksglFinish();
    }
    int count = 0;
    uint32_t vao = 0;
    (void)ground_drawn_patches(b.t, count, vao);
    state.counters["patches"] = count;
}
BENCHMARK(ground_frame)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

void raw_ground_frame(benchmark::State& state)
{
    if (skip_unless_ready(state))
        return;
    ground_bench& b = bench();
    int width = int(state.range(0)), height = int(state.range(1));
    b.view(width, height);
    ground_draw(b.t); // the program, its uniforms and matrices, and the patches
    int count = 0;
    uint32_t vao = 0;
    const ground_patch* patches = ground_drawn_patches(b.t, count, vao);
    gl_table gl = {};
    (void)gl_table_load(b.gl.h, gl);
    int program = 0;
    gl.GetIntegerv(0x8B8D, &program); // the current program
    int mesh_offset = gl.GetUniformLocation(gl_uint(program), "u_meshoffset");
    int mesh_scale = gl.GetUniformLocation(gl_uint(program), "u_meshscale");
    int tex_offset = gl.GetUniformLocation(gl_uint(program), "u_texoffset");
    int tex_scale = gl.GetUniformLocation(gl_uint(program), "u_texscale");
    for (auto _ : state) {
        gl.Clear(gl_color_buffer_bit | gl_depth_buffer_bit);
        gl.BindVertexArray(vao);
        gl.ActiveTexture(gl_texture0 + 3);
        gl.BindTexture(gl_texture_2d, b.t.heights_texture);
        int bound = -1;
        for (int i = 0; i < count; i++) {
            const ground_patch& p = patches[i];
            if (p.level != bound) {
                const ground_level& l = b.t.pyramid.levels[p.level];
                for (int k = 0; k < 3; k++) {
                    gl.ActiveTexture(gl_texture0 + gl_enum(k));
                    gl.BindTexture(gl_texture_2d, l.textures[k]);
                }
                const float offset[2] = {-float(l.origin[0]) * b.t.spacing, -float(l.origin[1]) * b.t.spacing};
                gl.Uniform2fv(tex_offset, 1, offset);
                gl.Uniform1f(tex_scale, 1 / (float(l.size) * b.t.spacing));
                bound = p.level;
            }
            gl.Uniform2fv(mesh_offset, 1, p.offset);
            gl.Uniform1f(mesh_scale, p.scale);
            gl.DrawElements(gl_triangles, p.index_count, gl_unsigned_short,
                            reinterpret_cast<const void*>(size_t(p.first_index) * sizeof(uint16_t)));
        }
        gl.Finish();
    }
    gl.BindVertexArray(0);
    gl.ActiveTexture(gl_texture0);
    state.counters["patches"] = count;
}
BENCHMARK(raw_ground_frame)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

void lod_refresh(benchmark::State& state)
{
    if (skip_unless_ready(state))
        return;
    terrain& t = bench().t;
    for (auto _ : state) {
        // A pass that finishes starts again, as if the ground had been dug meanwhile.
        if (!t.lod.running)
            t.change_count++;
        ground_lod_refresh(t, ground_lod_frame_budget);
    }
}
BENCHMARK(lod_refresh)->Unit(benchmark::kMicrosecond);

void lod_full_pass(benchmark::State& state)
{
    if (skip_unless_ready(state))
        return;
    terrain& t = bench().t;
    for (auto _ : state) {
        t.change_count++;
        ground_lod_refresh(t, -1);
    }
}
BENCHMARK(lod_full_pass)->Unit(benchmark::kMillisecond);

// Steps of repainting the finest level in place, again and again; the
// slowest step (painting a whole map's base) is the one a frame feels.
void rebuild_step(benchmark::State& state)
{
    if (skip_unless_ready(state))
        return;
    terrain& t = bench().t;
    double slowest = 0;
    for (auto _ : state) {
        if (t.pyramid.rebuilding == ground_idle)
            t.pyramid.levels[0].flags |= level_redraw;
        auto start = std::chrono::steady_clock::now();
        ground_texture_update(t);
        ksglFinish();
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["texels"] = ground_config().texture_size;
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(rebuild_step)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least a step that paints a whole level texture costs: one quad over it.
void plain_quad_1024(benchmark::State& state)
{
    if (skip_unless_ready(state))
        return;
    const ground_level& l = bench().t.pyramid.levels[0];
    gl_uint target = bench().t.pyramid.levels[ground_spare].textures[0];
    gl_uint framebuffer = 0;
    ksglGenFramebuffers(1, &framebuffer);
    for (auto _ : state) {
        ksglBindFramebuffer(gl_framebuffer, framebuffer);
        ksglFramebufferTexture2D(gl_framebuffer, gl_color_attachment0, gl_texture_2d, target, 0);
        ksglViewport(0, 0, 1024, 1024);
        ksglDisable(gl_depth_test);
        ksglUseProgram(ksgl_unlit);
        ksglMatrixMode(gl_projection);
        ksglLoadIdentity();
        ksglMatrixMode(gl_modelview);
        ksglLoadIdentity();
        ksglBindTexture(gl_texture_2d, l.textures[0]);
        ksglBegin(gl_quads);
        ksglColor(1, 1, 1, 1);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            ksglTexCoord(c[0], c[1], 0, 1);
            ksglVertex(2 * c[0] - 1, 2 * c[1] - 1, 0);
        }
        ksglEnd();
        ksglBindFramebuffer(gl_framebuffer, 0);
        ksglFinish();
    }
    ksglDeleteFramebuffers(1, &framebuffer);
}
BENCHMARK(plain_quad_1024)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
