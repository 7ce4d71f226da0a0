// The GL command layer: the old fixed-function style of drawing (matrix
// stacks, begin/end primitives with per-vertex colour and texture coordinate,
// state switches) on a programmable pipeline, the same for desktop GL and
// OpenGL ES 3. State changes and draws are queued; the queue runs in order
// whenever an immediate GL call needs the state current, so that a frame of
// immediate primitives costs one upload of one streaming vertex buffer.
// Everything here runs on the thread that owns the GL context.
#pragma once

#include <cstdint>

#include "render/gl_table.h"

struct host;

// Loads the entry points through the host's GL and starts the layer: reads
// the GL strings, creates the vertex batch's buffers (GL 3 and later) and the
// default textures, resets the matrices. False when an entry point is missing.
[[nodiscard]] bool ksglInit(host& h);
// The same over a table the caller filled (a test's recorder).
void ksglInitWithTable(const gl_table& gl);
// Deletes what the layer made (programs, buffers, default textures).
void ksglShutdown();

struct ksgl_info {
    const char* vendor;     // "NULL" when the GL gives nothing
    const char* renderer;
    const char* version;
    const char* extensions; // space-separated
    int major, minor;       // 0.0 when the version text is unreadable
    bool es;                // an OpenGL ES context
};
const ksgl_info& ksglInfo();

// Queued operations.
void ksglActiveTexture(gl_enum unit); // 0x84C0 + unit
void ksglBindTexture(gl_enum target, gl_uint texture);
void ksglBlendFunc(gl_enum src, gl_enum dst);
void ksglDepthFunc(gl_enum func);
void ksglDepthMask(bool flag);
void ksglEnable(gl_enum cap);
void ksglDisable(gl_enum cap);
void ksglMatrixMode(gl_enum mode); // 0x1700 model-view, 0x1701 projection, 0x1702 texture
void ksglLoadIdentity();
void ksglLoadMatrix(const float m[16]); // column-major
void ksglMultMatrix(const float m[16]);
void ksglPushMatrix();
void ksglPopMatrix();
void ksglRotate(float degrees, float x, float y, float z);
void ksglScale(float x, float y, float z);
void ksglTranslate(float x, float y, float z);
void ksglFrustum(float l, float r, float b, float t, float n, float f);
void ksglOrtho(float l, float r, float b, float t, float n, float f);
// The top of a stack (0x1700 model-view, 0x1701 projection) as it stands after
// the queued commands, column-major.
void ksglGetMatrix(gl_enum mode, float out[16]);

// Immediate-mode primitives, GL numbering: 0 points, 1 lines, 2 line loop,
// 3 line strip, 4 triangles, 5 triangle strip, 6 triangle fan, 7 quads,
// 8 quad strip, 9 polygon. No immediate operation may come between Begin and End.
void ksglBegin(gl_enum mode);
void ksglTexCoord(float s, float t, float r, float q);
void ksglColor(float r, float g, float b, float a);
void ksglVertex(float x, float y, float z);
void ksglEnd();

// Immediate operations: they run the queue, then call the GL.
void ksglExecute(); // only the queue
void ksglClear(gl_bitfield mask);
void ksglClearColor(float r, float g, float b, float a);
void ksglViewport(int x, int y, int width, int height);
void ksglPixelStorei(gl_enum name, int value);
void ksglReadPixels(int x, int y, int width, int height, gl_enum format, gl_enum type, void* pixels);
void ksglGenTextures(int n, gl_uint* textures);
void ksglDeleteTextures(int n, const gl_uint* textures);
void ksglTexParameteri(gl_enum target, gl_enum name, int value);
void ksglTexImage2D(gl_enum target, int level, int internal_format, int width, int height, gl_enum format,
                    gl_enum type, const void* pixels);
void ksglTexSubImage2D(gl_enum target, int level, int x, int y, int width, int height, gl_enum format,
                       gl_enum type, const void* pixels);
// False where the GL cannot answer (OpenGL ES 3.0).
bool ksglGetTexLevelParameteriv(gl_enum target, int level, gl_enum name, int* out);
void ksglGenerateMipmap(gl_enum target);
// Copies a width x height block of level 0 of one 2D texture into another
// of the same format, texel for texel, without drawing; false (nothing
// done) when the GL cannot.
bool ksglCanCopyTexels();
bool ksglCopyTexels(gl_uint src, int src_x, int src_y, gl_uint dst, int dst_x, int dst_y, int width, int height);
void ksglGenBuffers(int n, gl_uint* buffers);
void ksglDeleteBuffers(int n, const gl_uint* buffers);
void ksglBindBuffer(gl_enum target, gl_uint buffer);
void ksglBufferData(gl_enum target, gl_sizeiptr size, const void* data, gl_enum usage);
void ksglBufferSubData(gl_enum target, gl_intptr offset, gl_sizeiptr size, const void* data);
void ksglGenVertexArrays(int n, gl_uint* arrays);
void ksglDeleteVertexArrays(int n, const gl_uint* arrays);
void ksglBindVertexArray(gl_uint array);
void ksglEnableVertexAttribArray(gl_uint index);
void ksglDisableVertexAttribArray(gl_uint index);
void ksglVertexAttribPointer(gl_uint index, int size, gl_enum type, bool normalized, int stride,
                             const void* offset);
void ksglVertexAttrib4f(gl_uint index, float x, float y, float z, float w);
void ksglGenFramebuffers(int n, gl_uint* framebuffers);
void ksglDeleteFramebuffers(int n, const gl_uint* framebuffers);
void ksglBindFramebuffer(gl_enum target, gl_uint framebuffer);
void ksglFramebufferTexture2D(gl_enum target, gl_enum attachment, gl_enum texture_target, gl_uint texture,
                              int level);
gl_enum ksglCheckFramebufferStatus(gl_enum target);
gl_enum ksglGetError();
void ksglFlush();
void ksglFinish();
// Direct draws from the caller's own buffers: the matrices are uploaded first
// and a program must be current.
void ksglDrawArrays(gl_enum mode, int first, int count);
void ksglDrawElements(gl_enum mode, int count, gl_enum type, const void* indices);
void ksglDrawRangeElements(gl_enum mode, gl_uint start, gl_uint end, int count, gl_enum type,
                           const void* indices);

// The shader programs, by slot.
enum ksgl_program_slot : int {
    ksgl_no_program = 0,
    ksgl_unlit = 1,
    ksgl_norm_env = 2,
    ksgl_norm_spec_lit = 3,
    ksgl_terrain_normals = 4,
    ksgl_terrain = 5,
    ksgl_tilemap = 6,
};
constexpr int ksgl_program_slots = 7;

// Attribute indices the programs bind their inputs to.
constexpr gl_uint vattr_position = 0, vattr_normal = 2, vattr_color = 3, vattr_texcoord = 8, vattr_tangent = 9,
                  vattr_weights = 10, vattr_bones = 11;

// Builds the six programs and sets their sampler units; on any failure every
// shader and program made so far is deleted and the result is false.
[[nodiscard]] bool ksglInitShaders();
void ksglUseProgram(int slot); // 0..6; a switch runs the queue and re-uploads the matrices
int ksglCurrentProgram();
int ksglProgramSwitches(); // a statistic
void ksglSetSampler(int slot, const char* name, int unit); // leaves program 0 current

// Uniforms of the current program; each runs the queue first.
void ksglSetFogColor(float r, float g, float b);
void ksglSetFogDensity(float density);
void ksglSetAmbient(float r, float g, float b, float a);
void ksglSetDiffuse(float r, float g, float b);
void ksglSetShininess(float shininess);
void ksglSetSpecularColor(float r, float g, float b);
void ksglSetLightPosition(float x, float y, float z); // a direction in eye space
void ksglSetSpacing(float spacing);                   // also its inverse
void ksglSetMeshOffsetScale(float x, float y, float scale);
void ksglSetTexOffsetScale(float x, float y, float scale);
void ksglSetHeightsDimInv(float inverse);
void ksglSetTileDims(float spacing_inv, float tilemap_dim_inv, float atlas_dim_inv);
// Skinning bones, at most 32: centres and translations count x 3 floats,
// rotations count x 9 (column-major 3x3). Programs 1..6 only.
void ksglSetBones(int count, const float* centres, const float* translations, const float* rotations);
// The environment map's rotation (column-major 3x3) for program 2, stored
// transposed; program 1 is current afterwards.
void ksglSetEnvMatrix(const float rotation[9]);

// 1x1 textures for missing maps: white colour, black specular, flat normal.
enum class ksgl_default_texture : uint8_t { white, black, flat_normal, count };
gl_uint ksglDefaultTexture(ksgl_default_texture which);
