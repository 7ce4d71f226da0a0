// The placed things of a track besides its statues: camera-facing sprites
// (billboards), the flag marshals (flaggers) and the television cameras.
#pragma once

#include <cstdint>

#include "race/lighting.h"
#include "terrain/roost.h"
#include "terrain/terrain.h"
#include "util/table.h"

struct content_file;

constexpr int roost_billboard_pool = 2000; // the first billboards: reserved for roost particles
constexpr int object_name_size = 256;
constexpr int camera_gate_limit = 1024;

struct billboard {
    float position[3];  // y = ground height + y_offset
    float y_offset;
    float size;         // height, feet
    float aspect;       // width = size * aspect
    char texture[object_name_size]; // "" none
    uint8_t colour[4];  // r, g, b, a; alpha 0 is not drawn
    bool from_file;     // read from `billboards` (the editor writes these back)
};

struct start_flagger {
    int billboard;      // index of its sprite
    float rest[3], walk_off[3];
    float walk_duration; // seconds
    char frames[5][object_name_size];
};

struct finish_flagger {
    int billboard;
    char frames[4][object_name_size];
};

struct course_flagger {
    int billboard;
    int gates[4]; // watched timing gates, -1 none
    char normal[object_name_size], warning[object_name_size];
};

struct flaggers {
    bool has_start, has_finish;
    start_flagger start;
    finish_flagger finish;
    table<course_flagger> course;
};

struct track_camera {
    float position[3]; // y = ground height + y_offset
    float y_offset;
    float yaw, pitch, yaw_rate, pitch_rate; // aiming state
    float fov;         // degrees
    float autofovsize;
};

struct track_cameras {
    table<track_camera> list;
    int gate_camera[camera_gate_limit]; // the camera a timing gate selects, -1 none
};

// The roost pool: 2000 white sprites of size 1 with no texture.
[[nodiscard]] bool billboards_make_pool(table<billboard>& b);
// The roost particles as the pool's billboards: a flying one takes its
// position, size, colour and its type's texture; a free one has no texture.
void billboards_from_roost(table<billboard>& b, const roost_pool& roost);
// Repeated "[ x y z ] size aspect texture" until the first malformed entry; a
// texture may start with a "#rrggbb#" colour tag.
void billboards_read(table<billboard>& b, content_file* f, const terrain& ground);
// One billboard as a line of the file places it (colour tag and all); its
// index, -1 when memory ran out.
int billboard_add_tagged(table<billboard>& b, const terrain& ground, const float at[3], float size, float aspect,
                         const char* texture);
// The billboards read from the file, as the file's lines (colour tags
// kept), into the file named; false when it cannot be written.
[[nodiscard]] bool billboards_write(const table<billboard>& list, const char* name);
// y = the ground's height under the billboard + its offset.
void billboard_place(billboard& b, const terrain& ground);
// The start, finish and course flaggers; each is a billboard.
void flaggers_read(flaggers& fl, table<billboard>& b, content_file* f, const terrain& ground, int gate_count);
void flaggers_free(flaggers& fl);
// Camera commands, one per line.
void cameras_read(track_cameras& c, content_file* f, const terrain& ground, int verbosity);
void cameras_free(track_cameras& c);
// "#rrggbb#" at the start of a texture name: the colour and the name after it.
bool colour_tag(const char* text, uint8_t colour[3], const char*& name);
