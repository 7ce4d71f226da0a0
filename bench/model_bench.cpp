// Models: reading a 10,000-vertex ".jm" (plain and gzip-compressed, with
// its repairs and tangents) against a bare strtof parse of the same numbers
// held in memory; and 400 submesh draws through the GL command layer against
// raw glDrawElements calls on the same buffers.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/data_roots.h"
#include "content/file_index.h"
#include "gl_bench_context.h"
#include "render/ksgl.h"
#include "render/model.h"
#include "stock/stock.h"

namespace {

constexpr int grid = 100; // vertices a side: 10,000 vertices, 19,602 triangles

// A rolling sheet of grid x grid vertices, as the stock meshes are written.
std::string sheet_text()
{
    std::string text = "JM1\n32 1 1 1 1 " + std::to_string(grid * grid) + " " +
                       std::to_string(2 * (grid - 1) * (grid - 1)) + "\n";
    char line[256];
    for (int z = 0; z < grid; z++)
        for (int x = 0; x < grid; x++) {
            double h = 0.3 * std::sin(x * 0.2) * std::cos(z * 0.15);
            snprintf(line, sizeof line, "%f %f %f %f %f %f %f %f\n", x * 0.1, h, z * 0.1, 0.0, 1.0, 0.0, x / 99.0,
                     z / 99.0);
            text += line;
        }
    for (int z = 0; z + 1 < grid; z++)
        for (int x = 0; x + 1 < grid; x++) {
            int a = z * grid + x;
            snprintf(line, sizeof line, "%d %d %d\n%d %d %d\n", a, a + grid, a + 1, a + 1, a + grid, a + grid + 1);
            text += line;
        }
    return text;
}

constexpr int pieces = 400; // submeshes drawn a frame

// 400 submeshes of one small quad each, spread over the viewport, so that
// the cost is the draws' and not the pixels'.
std::string pieces_text()
{
    std::string text = "JM1\n";
    char line[512];
    for (int i = 0; i < pieces; i++) {
        float x = float(i % 20) / 10 - 1, y = float(i / 20) / 10 - 1, d = 0.02f;
        snprintf(line, sizeof line,
                 "32 1 1 1 1 4 2\n%f %f 0 0 0 1 0 0\n%f %f 0 0 0 1 1 0\n%f %f 0 0 0 1 1 1\n%f %f 0 0 0 1 0 1\n"
                 "0 1 2\n0 2 3\n",
                 x, y, x + d, y, x + d, y + d, x, y + d);
        text += line;
    }
    return text;
}

struct bench_content {
    std::string folder, text;
    bench_content()
    {
        char tmp[] = "/tmp/ksmodelbench.XXXXXX";
        folder = mkdtemp(tmp) ? tmp : "/tmp";
        setenv("KS_HOME", folder.c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/xdg").c_str(), 1);
        text = sheet_text();
        write(folder + "/pieces.jm", pieces_text());
        write(folder + "/sheet.jm", text);
        table<uint8_t> packed;
        if (gzip_compress({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, packed))
            write(folder + "/packed.jm.gz", std::string(packed.items, packed.items + packed.count));
        table_free(packed);
        file_index_free();
        data_roots_free();
    }
    ~bench_content()
    {
        remove((folder + "/sheet.jm").c_str());
        remove((folder + "/pieces.jm").c_str());
        remove((folder + "/packed.jm.gz").c_str());
        rmdir(folder.c_str());
    }
    static void write(const std::string& path, const std::string& bytes)
    {
        FILE* f = fopen(path.c_str(), "wb");
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
};

bench_content& content()
{
    static bench_content c;
    return c;
}

// Every number of the file, its header words skipped, through strtof alone.
void strtof_only(benchmark::State& state)
{
    const std::string& text = content().text;
    const char* numbers = text.c_str() + text.find('\n') + 1;
    for (auto _ : state) {
        float sum = 0;
        for (const char* p = numbers; *p;) {
            char* end;
            float v = strtof(p, &end);
            if (end == p)
                break;
            sum += v;
            p = end;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(strtof_only)->Unit(benchmark::kMillisecond);

void read_model(benchmark::State& state, const char* name)
{
    content();
    for (auto _ : state) {
        model m;
        if (!model_read(name, m) || m.submeshes[0].triangle_count != 2 * (grid - 1) * (grid - 1)) {
            state.SkipWithError(model_error());
            return;
        }
        benchmark::DoNotOptimize(m.submeshes);
        model_free(m);
    }
}
void jm_plain(benchmark::State& state) { read_model(state, "@sheet.jm"); }
void jm_gzip(benchmark::State& state) { read_model(state, "@packed.jm"); }
BENCHMARK(jm_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(jm_gzip)->Unit(benchmark::kMillisecond);

gl_bench_context& gl()
{
    static gl_bench_context c(256);
    return c;
}

// The lit pass's state for the pieces: program 3 and its three maps.
const model* pieces_ready(benchmark::State& state)
{
    content();
    if (!gl().ready) {
        state.SkipWithError("no GL context");
        return nullptr;
    }
    const model* m = model_load("@pieces.jm");
    if (!m || m->submesh_count != pieces) {
        state.SkipWithError("the pieces did not load");
        return nullptr;
    }
    ksglUseProgram(ksgl_norm_spec_lit);
    const gl_enum units[3] = {gl_texture0 + 2, gl_texture0 + 1, gl_texture0};
    const ksgl_default_texture maps[3] = {ksgl_default_texture::black, ksgl_default_texture::flat_normal,
                                          ksgl_default_texture::white};
    for (int i = 0; i < 3; i++) {
        ksglActiveTexture(units[i]);
        ksglBindTexture(gl_texture_2d, ksglDefaultTexture(maps[i]));
    }
    return m;
}

void submesh_draws_layer(benchmark::State& state)
{
    const model* m = pieces_ready(state);
    if (!m)
        return;
    const float at[3] = {0, 0, 0};
    for (auto _ : state) {
        model_draw_lit(m, at, 0, nullptr, nullptr, nullptr);
        ksglFinish();
    }
}
BENCHMARK(submesh_draws_layer)->Unit(benchmark::kMicrosecond);

// The same draws with the same material uniforms, straight on the GL.
void submesh_draws_raw(benchmark::State& state)
{
    const model* m = pieces_ready(state);
    if (!m)
        return;
    const float at[3] = {0, 0, 0};
    model_draw_lit(m, at, 0, nullptr, nullptr, nullptr); // the matrices and bones uploaded once
    ksglFinish();
    gl_table t = {};
    (void)gl_table_load(gl().h, t);
    int program = 0;
    t.GetIntegerv(0x8B8D, &program); // the current program
    auto where = [&](const char* name) { return t.GetUniformLocation(gl_uint(program), name); };
    int ambient = where("u_ambient"), diffuse = where("u_diffuse"), specular = where("u_specular_color"),
        shininess = where("u_shininess");
    const float a[4] = {0.4f, 0.4f, 0.4f, 1}, d[3] = {0.6f, 0.6f, 0.6f}, sp[3] = {1, 1, 1};
    for (auto _ : state) {
        for (int i = 0; i < m->submesh_count; i++) {
            const model_submesh& s = m->submeshes[i];
            t.Uniform4fv(ambient, 1, a);
            t.Uniform3fv(diffuse, 1, d);
            t.Uniform3fv(specular, 1, sp);
            t.Uniform1f(shininess, s.shininess);
            t.BindVertexArray(s.vao);
            t.DrawElements(gl_triangles, 3 * s.triangle_count, gl_unsigned_int, nullptr);
        }
        t.BindVertexArray(0);
        t.Finish();
    }
}
BENCHMARK(submesh_draws_raw)->Unit(benchmark::kMicrosecond);

} // namespace
