// ".jm" models of any content: the reader must refuse them or give submeshes
// whose triangles name only their own vertices and whose kept bone
// influences name only the model's bones, never read or write out of bounds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_file.h"
#include "render/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_file(".jm", data, size);
    model m;
    if (!model_read(path.c_str(), m))
        return 0;
    if (m.submesh_count < 1 || m.bone_count < 0 || m.bone_count > model_bone_limit)
        abort();
    for (int32_t i = 0; i < m.submesh_count; i++) {
        const model_submesh& s = m.submeshes[i];
        for (int32_t t = 0; t < 3 * s.triangle_count; t++)
            if (s.triangles[t] >= uint32_t(s.vertex_count))
                abort();
        for (int32_t v = 0; s.bones && v < 4 * s.vertex_count; v++)
            if (s.bones[v] < 0 || s.bones[v] >= m.bone_count)
                abort();
    }
    model_free(m);
    return 0;
}
