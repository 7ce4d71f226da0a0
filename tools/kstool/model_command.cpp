// kstool model: a model through the game's loader on the offscreen GL
// context: its submeshes, detail levels and bounds, every vertex, or the
// ray-tracer export.
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "kstool/gl_context.h"
#include "kstool/kstool.h"
#include "render/model.h"

namespace {

// Declared ahead so that the command table below can point at run before its definition.
int run(int argc, char** argv);

} // namespace

const kstool_command kstool_model = {
    "model",
    "kstool model NAME [--vertices] [--pov]",
    "Loads model NAME ('@' optional) as the game does, with its detail levels\n"
    "(\"NAME_lodN\" files), on an offscreen OpenGL context, and prints\n"
    "  model NAME version V bones B submeshes N\n"
    "  submesh I lit|env|unlit shininess S reflect R rgb R G B vertices V triangles T\n"
    "  lod DISTANCE NAME triangles T     (one line per detail level)\n"
    "  bounds X0 Y0 Z0 X1 Y1 Z1\n"
    "version 0 is the old form without a \"JM\" header. Warnings of the loader\n"
    "(repaired triangles, surplus bone influences) go to standard error.\n"
    "  --vertices   after each submesh one line per vertex:\n"
    "               v x y z nx ny nz tx ty tz u v [w0 w1 w2 w3 b0 b1 b2 b3]\n"
    "               (t the tangent, v as the model keeps it: 1 - v of the file,\n"
    "               then with bones the four kept weights and their bones)\n"
    "  --pov        the ray-tracer export of the model instead\n",
    run,
};

namespace {

// Shininess doubles as a marker: two special values select the environment and unlit kinds, and
// any other value is lit.
const char* kind(const model_submesh& s)
{
    return s.shininess == model_environment_material ? "env" : s.shininess == model_unlit_material ? "unlit" : "lit";
}

// Sums the triangles of every submesh of one detail level.
int32_t triangles(const model& m)
{
    int32_t n = 0;
    for (int32_t i = 0; i < m.submesh_count; i++)
        n += m.submeshes[i].triangle_count;
    return n;
}

// For each vertex it reads three floats each of position, normal and tangent, and two texture
// coordinates. The four weights and four bone indices are printed only when the submesh has
// weights.
void print_vertices(const model_submesh& s)
{
    for (int32_t v = 0; v < s.vertex_count; v++) {
        const float* p = s.positions + 3 * v;
        const float* n = s.normals + 3 * v;
        const float* t = s.tangents + 3 * v;
        const float* uv = s.texcoords + 2 * v;
        printf("v %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f", p[0], p[1], p[2], n[0], n[1], n[2], t[0],
               t[1], t[2], uv[0], uv[1]);
        if (s.weights) {
            const float* w = s.weights + 4 * v;
            const int32_t* b = s.bones + 4 * v;
            printf(" %.6f %.6f %.6f %.6f %d %d %d %d", w[0], w[1], w[2], w[3], int(b[0]), int(b[1]), int(b[2]),
                   int(b[3]));
        }
        putchar('\n');
    }
}

// The model itself is the first detail level. The lod lines follow only the next_level chain after
// it, and bounds prints six floats, the low corner then the high one.
void print_model(const model& m, bool vertices)
{
    printf("model %s version %d bones %d submeshes %d\n", m.name, m.version, int(m.bone_count), int(m.submesh_count));
    for (int32_t i = 0; i < m.submesh_count; i++) {
        const model_submesh& s = m.submeshes[i];
        printf("submesh %d %s shininess %g reflect %g rgb %g %g %g vertices %d triangles %d\n", int(i), kind(s),
               double(s.shininess), double(s.reflectivity), double(s.rgb[0]), double(s.rgb[1]), double(s.rgb[2]),
               int(s.vertex_count), int(s.triangle_count));
        if (vertices)
            print_vertices(s);
    }
    for (const model* level = m.next_level; level; level = level->next_level)
        printf("lod %g %s triangles %d\n", double(level->switch_distance), level->name, int(triangles(*level)));
    printf("bounds %.6f %.6f %.6f %.6f %.6f %.6f\n", m.bounds[0], m.bounds[1], m.bounds[2], m.bounds[3], m.bounds[4],
           m.bounds[5]);
}

int run(int argc, char** argv)
{
    const char* name = nullptr;
    bool vertices = false, pov = false;
    // Arguments: --vertices and --pov are flags. Any other "--" argument is refused. The first
    // plain argument is the model, and a second plain argument fails.
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--vertices") == 0)
            vertices = true;
        else if (strcmp(argv[i], "--pov") == 0)
            pov = true;
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return kstool_fail(kstool_model, "unknown option '%s'", argv[i]);
        else if (name)
            return kstool_fail(kstool_model, "one model only");
        else
            name = argv[i];
    }
    char content[1024];
    if (!name)
        return kstool_fail(kstool_model, "no model given");
    if (!kstool_content_name(name, content, sizeof content))
        return kstool_fail(kstool_model, "bad name '%s'", name);
    kstool_list_content();
    kstool_gl gl;
    // The GL context must be open before model_load; on failure this returns 1 without printing a
    // message of its own.
    if (!kstool_gl_open(gl, kstool_model))
        return 1;
    // Loader warnings are held during the load. On failure they are dropped so only the failure
    // line appears, and on success they are released.
    kstool_hold_messages();
    const model* m = model_load(content);
    if (!m) {
        kstool_drop_messages();
        kstool_gl_close(gl);
        return kstool_fail(kstool_model, "can't load '%s': %s", content, model_error());
    }
    kstool_release_messages(kstool_model);
    bool written = true;
    if (pov) {
        // Flushing first puts anything already buffered in stdout ahead of the export, which is
        // written through a separate handle on /dev/stdout.
        fflush(stdout);
        content_file* out = content_open("/dev/stdout", "wb");
        // written is false if the handle could not be opened or if the export failed.
        written = out && model_export_pov(m, out);
        if (out)
            content_close(out);
    } else {
        print_model(*m, vertices);
    }
    // The context is closed on both the export and the print paths before the exit code is chosen.
    kstool_gl_close(gl);
    return written ? 0 : kstool_fail(kstool_model, "can't write the export");
}

} // namespace
