// A model's GPU side: one static vertex buffer per submesh holding all
// positions, then all normals, tangents, texture coordinates and, with bones,
// weights and bone indices; an index buffer of its triangles; a vertex array
// object binding them to the model programs' attributes.
#include "render/ksgl.h"
#include "render/model_internal.h"

namespace {

void upload_submesh(model_submesh& s, bool bones)
{
    size_t n = size_t(s.vertex_count);
    size_t parts[] = {n * 3 * sizeof(float), n * 3 * sizeof(float), n * 3 * sizeof(float), n * 2 * sizeof(float),
                      bones ? n * 4 * sizeof(float) : 0, bones ? n * 4 * sizeof(int32_t) : 0};
    const void* data[] = {s.positions, s.normals, s.tangents, s.texcoords, s.weights, s.bones};
    size_t total = 0;
    for (size_t p : parts)
        total += p;
    ksglGenVertexArrays(1, &s.vao);
    ksglBindVertexArray(s.vao);
    ksglGenBuffers(1, &s.vbo);
    ksglBindBuffer(gl_array_buffer, s.vbo);
    ksglBufferData(gl_array_buffer, gl_sizeiptr(total), nullptr, gl_static_draw);
    size_t offset = 0;
    for (int i = 0; i < 6; i++) {
        if (parts[i] > 0)
            ksglBufferSubData(gl_array_buffer, gl_intptr(offset), gl_sizeiptr(parts[i]), data[i]);
        offset += parts[i];
    }
    struct attribute {
        gl_uint index;
        int size;
        gl_enum type;
    };
    const attribute attributes[] = {{vattr_position, 3, gl_float}, {vattr_normal, 3, gl_float},
                                    {vattr_tangent, 3, gl_float},  {vattr_texcoord, 2, gl_float},
                                    {vattr_weights, 4, gl_float},  {vattr_bones, 4, gl_int}};
    offset = 0;
    for (int i = 0; i < 6; i++) {
        if (parts[i] > 0) {
            ksglEnableVertexAttribArray(attributes[i].index);
            // Bone indices go to the shader as floats, unnormalised.
            ksglVertexAttribPointer(attributes[i].index, attributes[i].size, attributes[i].type, false, 0,
                                    reinterpret_cast<const void*>(offset));
        }
        offset += parts[i];
    }
    ksglGenBuffers(1, &s.ibo);
    ksglBindBuffer(gl_element_array_buffer, s.ibo);
    ksglBufferData(gl_element_array_buffer, gl_sizeiptr(size_t(s.triangle_count) * 3 * sizeof(uint32_t)), s.triangles,
                   gl_static_draw);
    ksglBindVertexArray(0);
    ksglBindBuffer(gl_array_buffer, 0);
}

} // namespace

void model_upload(model& m)
{
    for (int32_t i = 0; i < m.submesh_count; i++)
        if (m.submeshes[i].vertex_count > 0)
            upload_submesh(m.submeshes[i], m.bone_count > 0);
}
