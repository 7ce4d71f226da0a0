/*
 * Fills the GL function table by asking the host for each entry point by name, and parses the GL
 * version string. Each required entry point goes through load, which logs a missing name. The
 * results are combined with &=, which does not short-circuit, so one run logs every missing name,
 * not only the first. GetTexLevelParameteriv and CopyImageSubData are looked up directly instead.
 * Their absence is neither logged nor a failure, and their slots hold whatever the host returned.
 */
#include "render/gl_table.h"

#include <cstdio>

#include "platform/host.h"
#include "platform/log.h"

namespace {

// The host returns an untyped address, and the cast gives it the slot's own type. Each signature
// in gl_table must therefore match the real entry point.
template <typename F> bool load(host& h, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(h.ops->gl_proc_address(h, name));
    // Only a null address counts as missing.
    if (!slot)
        log_printf("Missing GL entry point %s\n", name);
    return slot != nullptr;
}

} // namespace

bool gl_table_load(host& h, gl_table& gl)
{
    bool ok = true;
    ok &= load(h, gl.GetString, "glGetString");
    ok &= load(h, gl.GetStringi, "glGetStringi");
    ok &= load(h, gl.GetIntegerv, "glGetIntegerv");
    ok &= load(h, gl.GetError, "glGetError");
    ok &= load(h, gl.ClearColor, "glClearColor");
    ok &= load(h, gl.Clear, "glClear");
    ok &= load(h, gl.PixelStorei, "glPixelStorei");
    ok &= load(h, gl.Viewport, "glViewport");
    ok &= load(h, gl.Finish, "glFinish");
    ok &= load(h, gl.Flush, "glFlush");
    ok &= load(h, gl.ReadPixels, "glReadPixels");
    ok &= load(h, gl.Enable, "glEnable");
    ok &= load(h, gl.Disable, "glDisable");
    ok &= load(h, gl.BlendFunc, "glBlendFunc");
    ok &= load(h, gl.DepthFunc, "glDepthFunc");
    ok &= load(h, gl.DepthMask, "glDepthMask");
    ok &= load(h, gl.ActiveTexture, "glActiveTexture");
    ok &= load(h, gl.BindTexture, "glBindTexture");
    ok &= load(h, gl.GenTextures, "glGenTextures");
    ok &= load(h, gl.DeleteTextures, "glDeleteTextures");
    ok &= load(h, gl.TexParameteri, "glTexParameteri");
    ok &= load(h, gl.TexImage2D, "glTexImage2D");
    ok &= load(h, gl.TexSubImage2D, "glTexSubImage2D");
    // Looked up without load, so a GL that lacks it still loads successfully.
    gl.GetTexLevelParameteriv =
        reinterpret_cast<decltype(gl.GetTexLevelParameteriv)>(h.ops->gl_proc_address(h, "glGetTexLevelParameteriv"));
    ok &= load(h, gl.GenerateMipmap, "glGenerateMipmap");
    ok &= load(h, gl.DrawArrays, "glDrawArrays");
    ok &= load(h, gl.DrawElements, "glDrawElements");
    ok &= load(h, gl.DrawRangeElements, "glDrawRangeElements");
    ok &= load(h, gl.CreateShader, "glCreateShader");
    ok &= load(h, gl.ShaderSource, "glShaderSource");
    ok &= load(h, gl.CompileShader, "glCompileShader");
    ok &= load(h, gl.GetShaderiv, "glGetShaderiv");
    ok &= load(h, gl.GetShaderInfoLog, "glGetShaderInfoLog");
    ok &= load(h, gl.DeleteShader, "glDeleteShader");
    ok &= load(h, gl.CreateProgram, "glCreateProgram");
    ok &= load(h, gl.AttachShader, "glAttachShader");
    ok &= load(h, gl.DetachShader, "glDetachShader");
    ok &= load(h, gl.BindAttribLocation, "glBindAttribLocation");
    ok &= load(h, gl.LinkProgram, "glLinkProgram");
    ok &= load(h, gl.GetProgramiv, "glGetProgramiv");
    ok &= load(h, gl.GetProgramInfoLog, "glGetProgramInfoLog");
    ok &= load(h, gl.DeleteProgram, "glDeleteProgram");
    ok &= load(h, gl.UseProgram, "glUseProgram");
    ok &= load(h, gl.GetUniformLocation, "glGetUniformLocation");
    ok &= load(h, gl.Uniform1i, "glUniform1i");
    ok &= load(h, gl.Uniform1f, "glUniform1f");
    ok &= load(h, gl.Uniform2fv, "glUniform2fv");
    ok &= load(h, gl.Uniform3fv, "glUniform3fv");
    ok &= load(h, gl.Uniform4fv, "glUniform4fv");
    ok &= load(h, gl.UniformMatrix3fv, "glUniformMatrix3fv");
    ok &= load(h, gl.UniformMatrix4fv, "glUniformMatrix4fv");
    ok &= load(h, gl.GenBuffers, "glGenBuffers");
    ok &= load(h, gl.DeleteBuffers, "glDeleteBuffers");
    ok &= load(h, gl.BindBuffer, "glBindBuffer");
    ok &= load(h, gl.BufferData, "glBufferData");
    ok &= load(h, gl.BufferSubData, "glBufferSubData");
    ok &= load(h, gl.GenVertexArrays, "glGenVertexArrays");
    ok &= load(h, gl.DeleteVertexArrays, "glDeleteVertexArrays");
    ok &= load(h, gl.BindVertexArray, "glBindVertexArray");
    ok &= load(h, gl.EnableVertexAttribArray, "glEnableVertexAttribArray");
    ok &= load(h, gl.DisableVertexAttribArray, "glDisableVertexAttribArray");
    ok &= load(h, gl.VertexAttribPointer, "glVertexAttribPointer");
    ok &= load(h, gl.VertexAttrib4f, "glVertexAttrib4f");
    ok &= load(h, gl.GenFramebuffers, "glGenFramebuffers");
    ok &= load(h, gl.DeleteFramebuffers, "glDeleteFramebuffers");
    ok &= load(h, gl.BindFramebuffer, "glBindFramebuffer");
    ok &= load(h, gl.FramebufferTexture2D, "glFramebufferTexture2D");
    ok &= load(h, gl.CheckFramebufferStatus, "glCheckFramebufferStatus");
    gl.CopyImageSubData =
        reinterpret_cast<decltype(gl.CopyImageSubData)>(h.ops->gl_proc_address(h, "glCopyImageSubData"));
    // False if any required name was missing; the slots that did load are filled anyway.
    return ok;
}

gl_version_number gl_parse_version(const char* text)
{
    // es stays false unless the ES form parses.
    gl_version_number v = {0, 0, false};
    if (!text)
        return v;
    // The ES form is tried first because its text does not begin with a number. "OpenGL ES 3.2
    // Mesa" gives {3, 2, true}.
    if (sscanf(text, "OpenGL ES %d.%d", &v.major, &v.minor) == 2) {
        v.es = true;
        return v;
    }
    // "4.5 (Core Profile)" gives {4, 5, false}. Text with only a major number, or none, sets both
    // to 0, undoing whatever either sscanf stored partway.
    if (sscanf(text, "%d.%d", &v.major, &v.minor) != 2)
        v.major = v.minor = 0;
    return v;
}
