// The six shader programs: building them, switching between them, their
// uniforms (locations looked up once per program and name) and the upload of
// the matrix stacks before each draw.
#include <cstring>
#include <iterator>

#include "platform/alloc.h"
#include "platform/log.h"
#include "render/ksgl_internal.h"
#include "render/ksgl_shader_sources.h"

namespace {

// Indexed by uniform_name, so the order must match that enum; the static_assert checks only the
// count. The first ten entries line up with the matrix stacks, which ksgl_upload_matrices relies
// on: model-view, projection, then u_texture0..u_texture7 for the texture matrices of units 0..7.
constexpr const char* uniform_names[] = {
    "u_modelview", "u_projection", "u_texture0", "u_texture1", "u_texture2", "u_texture3", "u_texture4",
    "u_texture5", "u_texture6", "u_texture7", "u_fog_color", "u_fog_density", "u_ambient", "u_diffuse",
    "u_shininess", "u_specular_color", "u_light_position", "u_spacing", "u_spacing_inv", "u_meshoffset",
    "u_meshscale", "u_texoffset", "u_texscale", "u_heights_dim_inv", "u_tilemap_dim_inv", "u_atlas_dim_inv",
    "u_nbones", "u_bone_c", "u_bone_t", "u_bone_r", "u_envmat", "u_tex", "u_nmap", "u_smap", "u_shadows",
    "u_heights", "u_tilemap",
};
static_assert(std::size(uniform_names) == uniform_count);

// A fixed attribute index for each vertex input name, bound into every program before linking so
// that all six programs take a vertex array at the same locations.
struct attribute_binding {
    gl_uint index;
    const char* name;
};
constexpr attribute_binding attribute_bindings[] = {
    {vattr_position, "vattr_position"}, {vattr_normal, "vattr_normal"},   {vattr_color, "vattr_color"},
    {vattr_texcoord, "vattr_texcoord"}, {vattr_tangent, "vattr_tangent"}, {vattr_weights, "vattr_weights"},
    {vattr_bones, "vattr_bones"},
};

// "#version 300 es\n//": what a desktop context skips of every source.
constexpr char es_only_head[] = "#version 300 es\n//";
// The terminating zero is left out, so a desktop source starts right at "#version 150".
constexpr size_t es_only_head_length = sizeof es_only_head - 1;
static_assert(es_only_head_length == 18);

constexpr int max_bones = 32;

// A sampler uniform of one program slot and the texture unit it reads. A sampler not listed keeps
// the GL default of unit 0.
struct sampler_unit {
    int slot;
    const char* name;
    int unit;
};
// Set once by ksglInitShaders; "u_nmap" gets unit 1 in three programs, and "u_smap" gets unit 2 in
// two.
constexpr sampler_unit sampler_units[] = {
    {ksgl_norm_env, "u_nmap", 1},          {ksgl_norm_spec_lit, "u_nmap", 1}, {ksgl_norm_spec_lit, "u_smap", 2},
    {ksgl_terrain_normals, "u_shadows", 1}, {ksgl_terrain, "u_nmap", 1},      {ksgl_terrain, "u_smap", 2},
    {ksgl_terrain, "u_heights", 3},         {ksgl_tilemap, "u_tilemap", 1},
};

// Logs a shader's or program's info log when it has one.
void log_info(const char* what, const char* name, gl_uint object, bool program)
{
    // The reported length counts the terminating zero, so 0 or 1 means an empty log. The buffer is
    // one byte longer, and its first byte is zeroed so that a driver writing nothing prints
    // nothing.
    gl_table& gl = ksgl.gl;
    int length = 0;
    (program ? gl.GetProgramiv : gl.GetShaderiv)(object, gl_info_log_length, &length);
    if (length <= 1)
        return;
    auto* text = static_cast<char*>(alloc_or_die(size_t(length) + 1));
    text[0] = 0;
    (program ? gl.GetProgramInfoLog : gl.GetShaderInfoLog)(object, length + 1, nullptr, text);
    if (text[0])
        log_printf("%s for %s:\n%s\n", what, name, text);
    free_tracked(text);
}

// Returns the shader, or 0 when creation or compilation fails; a failed shader is deleted here.
// The log is printed before the status is checked, so warnings show even when compilation
// succeeds. The head is stripped only on desktop contexts and only when the source starts with it.
gl_uint compile(gl_enum type, const char* source, const char* what, const char* name)
{
    gl_table& gl = ksgl.gl;
    if (!ksgl.info.es && strncmp(source, es_only_head, es_only_head_length) == 0)
        source += es_only_head_length;
    gl_uint shader = gl.CreateShader(type);
    if (!shader)
        return 0;
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    log_info(what, name, shader, false);
    int ok = 0;
    gl.GetShaderiv(shader, gl_compile_status, &ok);
    if (!ok) {
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Stores each object in the slot as soon as it exists, so a failure part way leaves them there for
// ksgl_delete_programs to free. The attribute bindings must come before LinkProgram to take
// effect. Returns the link status; the link log is printed either way.
bool build(int slot, const ksgl_shader_source& source)
{
    gl_table& gl = ksgl.gl;
    ksgl_program& p = ksgl.programs[slot];
    log_printf("Creating \"%s\" shader\n", source.name);
    p.vertex = compile(gl_vertex_shader, source.vertex, "vertex shader status", source.name);
    if (!p.vertex)
        return false;
    p.fragment = compile(gl_fragment_shader, source.fragment, "fragment shader status", source.name);
    if (!p.fragment)
        return false;
    p.program = gl.CreateProgram();
    if (!p.program)
        return false;
    gl.AttachShader(p.program, p.vertex);
    gl.AttachShader(p.program, p.fragment);
    for (const attribute_binding& a : attribute_bindings)
        gl.BindAttribLocation(p.program, a.index, a.name);
    gl.LinkProgram(p.program);
    log_info("link status", source.name, p.program, true);
    int linked = 0;
    gl.GetProgramiv(p.program, gl_link_status, &linked);
    return linked != 0;
}

// A name in uniform_names goes through the per-program cache. Any other name is queried on every
// call, and gives -1 when the slot has no program.
int location_by_name(int slot, const char* name)
{
    for (int i = 0; i < uniform_count; i++)
        if (strcmp(uniform_names[i], name) == 0)
            return ksgl_uniform_location(slot, uniform_name(i));
    return ksgl.programs[slot].program ? ksgl.gl.GetUniformLocation(ksgl.programs[slot].program, name) : -1;
}

// The location of a uniform of the current program, the queue run first.
int current_location(uniform_name name)
{
    ksglExecute();
    return ksgl_uniform_location(ksgl.program, name);
}

// Sizes 2 and 3 pick the matching call, and any other size is sent as 4 floats. Nothing is set
// when the current program lacks the uniform.
void set_vec(uniform_name name, int size, const float* v)
{
    int l = current_location(name);
    if (l < 0)
        return;
    if (size == 2)
        ksgl.gl.Uniform2fv(l, 1, v);
    else if (size == 3)
        ksgl.gl.Uniform3fv(l, 1, v);
    else
        ksgl.gl.Uniform4fv(l, 1, v);
}

void set_float(uniform_name name, float v)
{
    int l = current_location(name);
    if (l >= 0)
        ksgl.gl.Uniform1f(l, v);
}

} // namespace

// Each object is checked separately, so partly built slots are handled. The location cache is
// reset to uniform_unknown so that a rebuilt program is queried again.
void ksgl_delete_programs()
{
    gl_table& gl = ksgl.gl;
    for (ksgl_program& p : ksgl.programs) {
        if (p.program)
            gl.DeleteProgram(p.program);
        if (p.vertex)
            gl.DeleteShader(p.vertex);
        if (p.fragment)
            gl.DeleteShader(p.fragment);
        p.program = p.vertex = p.fragment = 0;
        for (int& l : p.location)
            l = uniform_unknown;
    }
}

// The location is queried lazily, the first time a name is asked for while the slot holds a
// program, and is kept until ksgl_delete_programs.
int ksgl_uniform_location(int slot, uniform_name name)
{
    ksgl_program& p = ksgl.programs[slot];
    if (!p.program)
        return -1;
    int& l = p.location[int(name)];
    if (l == uniform_unknown)
        l = ksgl.gl.GetUniformLocation(p.program, uniform_names[int(name)]);
    return l;
}

// Uploads only the stacks whose dirty bit is set. Stack i goes to the uniform i places after
// u_modelview. For example, dirty = 0b101 uploads the model-view matrix and texture unit 0's
// matrix to u_texture0.
void ksgl_upload_matrices()
{
    if (ksgl.program == ksgl_no_program)
        ksgl_fatal("Error: Fixed shader used\n");
    matrix_stacks& ms = ksgl.matrices;
    for (int stack = 0; stack < matrix_stack_count; stack++) {
        if (!(ms.dirty & (1u << stack)))
            continue;
        int l = ksgl_uniform_location(ksgl.program, uniform_name(int(uniform_name::modelview) + stack));
        if (l >= 0)
            ksgl.gl.UniformMatrix4fv(l, 1, 0, matrix_top(ms, stack).m);
    }
    // Every bit is cleared, including those of stacks whose uniform the program lacks, so those
    // stacks are not retried until they change again.
    ms.dirty = 0;
}

// Slot s uses source s - 1. One failure deletes every program built so far. Samplers are set only
// after all programs exist, because ksglSetSampler switches between them. It ends with
// ksgl_no_program current.
bool ksglInitShaders()
{
    for (int slot = 1; slot < ksgl_program_slots; slot++) {
        if (!build(slot, ksgl_shader_sources[slot - 1])) {
            ksgl_delete_programs();
            return false;
        }
    }
    for (const sampler_unit& s : sampler_units)
        ksglSetSampler(s.slot, s.name, s.unit);
    return true;
}

// An out-of-range slot, or the current slot, returns before the queue runs, so such calls are not
// counted. Uniforms are per-program state in GL, so all ten matrix bits are marked dirty. This
// makes the next upload send the whole state to the program just made current.
void ksglUseProgram(int slot)
{
    if (slot < 0 || slot >= ksgl_program_slots || slot == ksgl.program)
        return;
    ksglExecute();
    ksgl.gl.UseProgram(ksgl.programs[slot].program);
    ksgl.program = slot;
    ksgl.matrices.dirty = (1u << matrix_stack_count) - 1;
    ksgl.program_switches++;
}

int ksglCurrentProgram() { return ksgl.program; }
int ksglProgramSwitches() { return ksgl.program_switches; }

// Uniform1i acts on the current program, so the slot is made current first. Afterwards
// ksgl_no_program is current, not whichever program was current before.
void ksglSetSampler(int slot, const char* name, int unit)
{
    ksglUseProgram(slot);
    int l = location_by_name(slot, name);
    if (l >= 0)
        ksgl.gl.Uniform1i(l, unit);
    ksglUseProgram(ksgl_no_program);
}

void ksglSetFogColor(float r, float g, float b)
{
    const float v[3] = {r, g, b};
    set_vec(uniform_name::fog_color, 3, v);
}

void ksglSetFogDensity(float density) { set_float(uniform_name::fog_density, density); }

void ksglSetAmbient(float r, float g, float b, float a)
{
    const float v[4] = {r, g, b, a};
    set_vec(uniform_name::ambient, 4, v);
}

void ksglSetDiffuse(float r, float g, float b)
{
    const float v[3] = {r, g, b};
    set_vec(uniform_name::diffuse, 3, v);
}

void ksglSetShininess(float shininess) { set_float(uniform_name::shininess, shininess); }

void ksglSetSpecularColor(float r, float g, float b)
{
    const float v[3] = {r, g, b};
    set_vec(uniform_name::specular_color, 3, v);
}

void ksglSetLightPosition(float x, float y, float z)
{
    const float v[3] = {x, y, z};
    set_vec(uniform_name::light_position, 3, v);
}

// The inverse is sent as well; for example, a spacing of 4 sets u_spacing_inv to 0.25.
void ksglSetSpacing(float spacing)
{
    set_float(uniform_name::spacing, spacing);
    set_float(uniform_name::spacing_inv, 1 / spacing);
}

void ksglSetMeshOffsetScale(float x, float y, float scale)
{
    const float v[2] = {x, y};
    set_vec(uniform_name::meshoffset, 2, v);
    set_float(uniform_name::meshscale, scale);
}

void ksglSetTexOffsetScale(float x, float y, float scale)
{
    const float v[2] = {x, y};
    set_vec(uniform_name::texoffset, 2, v);
    set_float(uniform_name::texscale, scale);
}

void ksglSetHeightsDimInv(float inverse) { set_float(uniform_name::heights_dim_inv, inverse); }

// Writes u_spacing_inv directly, replacing any value ksglSetSpacing left in the current program.
void ksglSetTileDims(float spacing_inv, float tilemap_dim_inv, float atlas_dim_inv)
{
    set_float(uniform_name::spacing_inv, spacing_inv);
    set_float(uniform_name::tilemap_dim_inv, tilemap_dim_inv);
    set_float(uniform_name::atlas_dim_inv, atlas_dim_inv);
}

// The count is clamped to 0..32. Centres and translations are read as 3 floats per bone, and
// rotations as 9 per bone, column-major since transpose is 0. A count of 0 sets u_nbones and skips
// the arrays.
void ksglSetBones(int count, const float* centres, const float* translations, const float* rotations)
{
    if (ksgl.program == ksgl_no_program)
        return;
    // The shaders hold 32 bones; more would write past their arrays.
    if (count > max_bones)
        count = max_bones;
    if (count < 0)
        count = 0;
    int l = current_location(uniform_name::nbones);
    if (l >= 0)
        ksgl.gl.Uniform1i(l, count);
    if (count == 0)
        return;
    if ((l = current_location(uniform_name::bone_c)) >= 0)
        ksgl.gl.Uniform3fv(l, count, centres);
    if ((l = current_location(uniform_name::bone_t)) >= 0)
        ksgl.gl.Uniform3fv(l, count, translations);
    if ((l = current_location(uniform_name::bone_r)) >= 0)
        ksgl.gl.UniformMatrix3fv(l, count, 0, rotations);
}

// Reads the input row by row (rotation[r*3+c]) and writes it column by column, as GL takes it. It
// works on the norm_env program and then leaves ksgl_unlit current, whatever was current before.
void ksglSetEnvMatrix(const float rotation[9])
{
    ksglUseProgram(ksgl_norm_env);
    float transposed[9];
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++)
            transposed[c * 3 + r] = rotation[r * 3 + c];
    int l = current_location(uniform_name::envmat);
    if (l >= 0)
        ksgl.gl.UniformMatrix3fv(l, 1, 0, transposed);
    ksglUseProgram(ksgl_unlit);
}
