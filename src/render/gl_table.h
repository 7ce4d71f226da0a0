// The GL entry points the program uses, loaded by name through the host, so
// that nothing links a GL library and a test can put recorders in their place.
#pragma once

#include <cstdint>

struct host;

using gl_enum = unsigned int;
using gl_bitfield = unsigned int;

constexpr gl_enum gl_vendor = 0x1F00;
constexpr gl_enum gl_renderer = 0x1F01;
constexpr gl_enum gl_version = 0x1F02;
constexpr gl_enum gl_extensions = 0x1F03;
constexpr gl_enum gl_num_extensions = 0x821D;
constexpr gl_enum gl_pack_alignment = 0x0D05;
constexpr gl_enum gl_unpack_alignment = 0x0CF5;
constexpr gl_bitfield gl_color_buffer_bit = 0x4000;
constexpr gl_bitfield gl_depth_buffer_bit = 0x0100;

struct gl_table {
    const unsigned char* (*GetString)(gl_enum name);
    const unsigned char* (*GetStringi)(gl_enum name, unsigned int index); // GL 3.0 on
    void (*GetIntegerv)(gl_enum name, int* out);
    void (*ClearColor)(float r, float g, float b, float a);
    void (*Clear)(gl_bitfield mask);
    void (*PixelStorei)(gl_enum name, int value);
    void (*Viewport)(int x, int y, int width, int height);
    void (*Finish)();
};

// False (and the missing name logged) when an entry point is missing.
[[nodiscard]] bool gl_table_load(host& h, gl_table& gl);

struct gl_version_number {
    int major, minor;
    bool es;
};
// "4.5 (Core Profile) Mesa ..." or "OpenGL ES 3.2 Mesa ..."; {0, 0} when unreadable.
gl_version_number gl_parse_version(const char* text);
