/*
 * Implements the recording GL table. Many entries append a gl_call to the global recorder. Others
 * only fill their outputs or do nothing, and status queries answer as if every shader compiled,
 * every program linked and every framebuffer were complete. Texture, buffer, vertex-array, shader
 * and program names all come from one counter, so no two objects share an id. A uniform location
 * is handed out by appending the looked-up name, and each upload is recorded under that name.
 * Assigning a fresh gl_recorder clears the calls and names but leaves the id counter running.
 */
#include "gl_recorder.h"

#include <cstring>

gl_recorder recorder;

namespace {

// Starts at 1, so no object is given the name 0.
unsigned next_id = 1;

// Records only the name and the numeric arguments; floats, indices and text stay empty.
void note(const char* name, std::vector<double> args = {}) { recorder.calls.push_back({name, std::move(args), {}, {}, {}}); }

// Locations are 1-based indices into uniforms, so location 3 names uniforms[2]. Zero, negative and
// unknown locations read "?".
std::string uniform_at(int location)
{
    return location >= 1 && size_t(location) <= recorder.uniforms.size() ? recorder.uniforms[size_t(location) - 1]
                                                                          : "?";
}

void note_floats(const char* kind, int location, const float* v, size_t n)
{
    // The call's name joins the kind and the uniform's name, e.g. "Uniform4fv" followed by the
    // name looked up for that location.
    recorder.calls.push_back({std::string(kind) + " " + uniform_at(location), {}, std::vector<float>(v, v + n), {}, {}});
}

gl_uint bound_array_buffer = 0, bound_element_buffer = 0;

} // namespace

// Copies the matching calls, oldest first; the recorder itself is left untouched.
std::vector<gl_call> recorded(const std::string& name)
{
    std::vector<gl_call> out;
    for (const gl_call& c : recorder.calls)
        if (c.name == name)
            out.push_back(c);
    return out;
}

gl_table gl_recorder_table()
{
    gl_table t = {};
    t.GetString = [](gl_enum name) -> const unsigned char* {
        note("GetString", {double(name)});
        // The version string says ES only when recorder.es is set, so a test chooses which dialect
        // the command layer is told it has.
        const char* text = name == gl_version ? (recorder.es ? "OpenGL ES 3.2 recorder" : "4.5 (Core Profile) recorder")
                           : name == gl_extensions ? "GL_recorded"
                                                   : "recorder";
        return reinterpret_cast<const unsigned char*>(text);
    };
    t.GetStringi = [](gl_enum, gl_uint) -> const unsigned char* { return nullptr; };
    // Every integer query reads 0.
    t.GetIntegerv = [](gl_enum name, int* out) {
        note("GetIntegerv", {double(name)});
        *out = 0;
    };
    // No call ever reports an error.
    t.GetError = []() -> gl_enum { return 0; };
    t.ClearColor = [](float r, float g, float b, float a) { note("ClearColor", {r, g, b, a}); };
    t.Clear = [](gl_bitfield mask) { note("Clear", {double(mask)}); };
    t.PixelStorei = [](gl_enum n, int v) { note("PixelStorei", {double(n), double(v)}); };
    t.Viewport = [](int x, int y, int w, int h) { note("Viewport", {double(x), double(y), double(w), double(h)}); };
    t.Finish = []() { note("Finish"); };
    t.Flush = []() { note("Flush"); };
    t.ReadPixels = [](int, int, int, int, gl_enum, gl_enum, void*) { note("ReadPixels"); };
    t.Enable = [](gl_enum cap) { note("Enable", {double(cap)}); };
    t.Disable = [](gl_enum cap) { note("Disable", {double(cap)}); };
    t.BlendFunc = [](gl_enum s, gl_enum d) { note("BlendFunc", {double(s), double(d)}); };
    t.DepthFunc = [](gl_enum f) { note("DepthFunc", {double(f)}); };
    t.DepthMask = [](unsigned char f) { note("DepthMask", {double(f)}); };
    t.ActiveTexture = [](gl_enum u) { note("ActiveTexture", {double(u)}); };
    t.BindTexture = [](gl_enum target, gl_uint texture) { note("BindTexture", {double(target), double(texture)}); };
    // The ids are written before the note; the record keeps only the count, not the ids.
    t.GenTextures = [](int n, gl_uint* out) {
        for (int i = 0; i < n; i++)
            out[i] = next_id++;
        note("GenTextures", {double(n)});
    };
    t.DeleteTextures = [](int n, const gl_uint*) { note("DeleteTextures", {double(n)}); };
    t.TexParameteri = [](gl_enum, gl_enum name, int value) { note("TexParameteri", {double(name), double(value)}); };
    // Recorded as width, height, level and internal format, not in GL's parameter order.
    t.TexImage2D = [](gl_enum, int level, int internal, int w, int h, int, gl_enum, gl_enum, const void*) {
        note("TexImage2D", {double(w), double(h), double(level), double(internal)});
    };
    t.TexSubImage2D = [](gl_enum, int level, int, int, int w, int h, gl_enum, gl_enum, const void*) {
        note("TexSubImage2D", {double(w), double(h), double(level)});
    };
    // Mipmap generation leaves no record.
    t.GenerateMipmap = [](gl_enum) {};
    t.DrawArrays = [](gl_enum mode, int first, int count) {
        note("DrawArrays", {double(mode), double(first), double(count)});
    };
    t.DrawElements = [](gl_enum mode, int count, gl_enum, const void*) { note("DrawElements", {double(mode), double(count)}); };
    // The offset pointer is a byte offset into the element buffer, so it is recorded as a number.
    t.DrawRangeElements = [](gl_enum mode, gl_uint start, gl_uint end, int count, gl_enum, const void* offset) {
        note("DrawRangeElements", {double(mode), double(start), double(end), double(count),
                                   double(reinterpret_cast<uintptr_t>(offset))});
    };
    t.CreateShader = [](gl_enum) -> gl_uint { return next_id++; };
    t.ShaderSource = [](gl_uint, int, const char* const* sources, const int*) {
        // Only the first source string is kept, in text, with no numeric arguments.
        recorder.calls.push_back({"ShaderSource", {}, {}, {}, sources[0]});
    };
    t.CompileShader = [](gl_uint) {};
    // Only the compile status reads 1 (the link status likewise below); any other query reads 0.
    t.GetShaderiv = [](gl_uint, gl_enum name, int* out) { *out = name == gl_compile_status ? 1 : 0; };
    t.GetShaderInfoLog = [](gl_uint, int, int*, char* log) { log[0] = 0; };
    t.DeleteShader = [](gl_uint) { note("DeleteShader"); };
    t.CreateProgram = []() -> gl_uint { return next_id++; };
    t.AttachShader = [](gl_uint, gl_uint) {};
    t.DetachShader = [](gl_uint, gl_uint) {};
    t.BindAttribLocation = [](gl_uint, gl_uint, const char*) {};
    t.LinkProgram = [](gl_uint) {};
    t.GetProgramiv = [](gl_uint, gl_enum name, int* out) { *out = name == gl_link_status ? 1 : 0; };
    t.GetProgramInfoLog = [](gl_uint, int, int*, char* log) { log[0] = 0; };
    t.DeleteProgram = [](gl_uint) { note("DeleteProgram"); };
    t.UseProgram = [](gl_uint p) { note("UseProgram", {double(p)}); };
    // Every lookup appends, even of a name seen before, so a name asked for twice gets two
    // locations; the first lookup returns 1.
    t.GetUniformLocation = [](gl_uint, const char* name) -> int {
        recorder.uniforms.push_back(name);
        return int(recorder.uniforms.size());
    };
    // The integer goes into args rather than floats.
    t.Uniform1i = [](int l, int v) { recorder.calls.push_back({"Uniform1i " + uniform_at(l), {double(v)}, {}, {}, {}}); };
    t.Uniform1f = [](int l, float v) { note_floats("Uniform1f", l, &v, 1); };
    // n counts vectors, so two vectors here record four floats.
    t.Uniform2fv = [](int l, int n, const float* v) { note_floats("Uniform2fv", l, v, size_t(n) * 2); };
    t.Uniform3fv = [](int l, int n, const float* v) { note_floats("Uniform3fv", l, v, size_t(n) * 3); };
    t.Uniform4fv = [](int l, int n, const float* v) { note_floats("Uniform4fv", l, v, size_t(n) * 4); };
    t.UniformMatrix3fv = [](int l, int n, unsigned char, const float* v) { note_floats("UniformMatrix3fv", l, v, size_t(n) * 9); };
    t.UniformMatrix4fv = [](int l, int n, unsigned char, const float* v) { note_floats("UniformMatrix4fv", l, v, size_t(n) * 16); };
    t.GenBuffers = [](int n, gl_uint* out) {
        for (int i = 0; i < n; i++)
            out[i] = next_id++;
    };
    t.DeleteBuffers = [](int, const gl_uint*) {};
    t.BindBuffer = [](gl_enum target, gl_uint b) {
        (target == gl_array_buffer ? bound_array_buffer : bound_element_buffer) = b;
        note("BindBuffer", {double(target), double(b)});
    };
    // Only target, size and usage are kept; the initial data is not read.
    t.BufferData = [](gl_enum target, gl_sizeiptr size, const void*, gl_enum usage) {
        note("BufferData", {double(target), double(size), double(usage)});
    };
    t.BufferSubData = [](gl_enum target, gl_intptr offset, gl_sizeiptr size, const void* data) {
        gl_call c = {"BufferSubData", {double(target), double(offset), double(size)}, {}, {}, {}};
        // Array-buffer data is read as floats, any other target's as unsigned shorts. size is in
        // bytes: 24 bytes give 6 floats or 12 indices.
        if (target == gl_array_buffer)
            c.floats.assign(static_cast<const float*>(data), static_cast<const float*>(data) + size / sizeof(float));
        else
            c.indices.assign(static_cast<const unsigned short*>(data),
                             static_cast<const unsigned short*>(data) + size / sizeof(unsigned short));
        recorder.calls.push_back(std::move(c));
    };
    t.GenVertexArrays = [](int n, gl_uint* out) {
        for (int i = 0; i < n; i++)
            out[i] = next_id++;
    };
    t.DeleteVertexArrays = [](int, const gl_uint*) {};
    t.BindVertexArray = [](gl_uint a) { note("BindVertexArray", {double(a)}); };
    t.EnableVertexAttribArray = [](gl_uint) {};
    t.DisableVertexAttribArray = [](gl_uint) {};
    t.VertexAttribPointer = [](gl_uint, int, gl_enum, unsigned char, int, const void*) {};
    t.VertexAttrib4f = [](gl_uint, float, float, float, float) {};
    t.GenFramebuffers = [](int, gl_uint*) {};
    t.DeleteFramebuffers = [](int, const gl_uint*) {};
    t.BindFramebuffer = [](gl_enum, gl_uint) {};
    t.FramebufferTexture2D = [](gl_enum, gl_enum, gl_enum, gl_uint, int) {};
    // Framebuffer setup does nothing, and every status check answers complete.
    t.CheckFramebufferStatus = [](gl_enum) -> gl_enum { return gl_framebuffer_complete; };
    return t;
}
