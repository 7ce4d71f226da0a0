// The six programs' GLSL, written in the OpenGL ES 3.0 dialect. Each source
// opens with "#version 300 es\n//#version 150\n": desktop contexts skip the
// first 18 characters, so that "#version 150" becomes the version line.
#pragma once

struct ksgl_shader_source {
    const char* name;
    const char* vertex;
    const char* fragment;
};

// Slots 1..6, in slot order.
extern const ksgl_shader_source ksgl_shader_sources[6];
