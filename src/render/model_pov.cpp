// The ray-tracer export: each submesh as a "mesh2" block of vertex, normal
// and texture-coordinate vectors and face indices, several submeshes in a
// "union". The scene around it is the track editor's.
#include "content/content_file.h"
#include "render/model_internal.h"

namespace {

// count vectors of `size` floats each, the last without a comma.
bool vectors(content_file* out, const char* title, const float* values, int32_t count, int size)
{
    bool ok = content_printf(out, "\t%s {\n\t\t%d\n", title, int(count)) > 0;
    for (int32_t i = 0; ok && i < count; i++) {
        const float* v = values + size_t(i) * size_t(size);
        const char* comma = i + 1 < count ? "," : "";
        ok = size == 3 ? content_printf(out, "\t\t<%f,%f,%f>%s\n", v[0], v[1], v[2], comma) > 0
                       : content_printf(out, "\t\t<%f,%f>%s\n", v[0], v[1], comma) > 0;
    }
    return ok && content_puts(out, "\t}\n");
}

bool mesh(content_file* out, const model_submesh& s)
{
    bool ok = content_puts(out, "mesh2 {\n") && vectors(out, "vertex_vectors", s.positions, s.vertex_count, 3) &&
              vectors(out, "normal_vectors", s.normals, s.vertex_count, 3) &&
              vectors(out, "uv_vectors", s.texcoords, s.vertex_count, 2);
    ok = ok && content_printf(out, "\tface_indices {\n\t\t%d\n", int(s.triangle_count)) > 0;
    for (int32_t i = 0; ok && i < s.triangle_count; i++) {
        const uint32_t* t = s.triangles + 3 * i;
        ok = content_printf(out, "\t\t<%d,%d,%d>%s\n", int(t[0]), int(t[1]), int(t[2]),
                            i + 1 < s.triangle_count ? "," : "") > 0;
    }
    return ok && content_puts(out, "\t}\n}\n");
}

} // namespace

bool model_export_pov(const model* m, content_file* out)
{
    bool several = m->submesh_count > 1;
    bool ok = !several || content_puts(out, "union {\n");
    for (int32_t i = 0; ok && i < m->submesh_count; i++)
        ok = mesh(out, m->submeshes[i]);
    return ok && (!several || content_puts(out, "}\n"));
}
