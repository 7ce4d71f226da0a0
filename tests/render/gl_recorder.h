// A GL table that records the calls made through it, so that tests of the GL
// command layer can see what reaches the GL without a context.
#pragma once

#include <string>
#include <vector>

#include "render/gl_table.h"

struct gl_call {
    std::string name;          // "DrawArrays", "UniformMatrix4fv u_modelview", ...
    std::vector<double> args;  // the numeric arguments
    std::vector<float> floats; // uploaded floats: matrices, uniforms, vertex data
    std::vector<unsigned short> indices; // uploaded element indices
    std::string text;          // shader sources
};

struct gl_recorder {
    std::vector<gl_call> calls;
    bool es = false; // what the version string says
    std::vector<std::string> uniforms; // location - 1 of each name looked up
};

extern gl_recorder recorder;

// A table whose every entry records into `recorder`.
gl_table gl_recorder_table();
// Calls with this name, in order.
std::vector<gl_call> recorded(const std::string& name);
