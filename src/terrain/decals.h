// Decals: flat pictures lying on the ground, from a track's `decals` file or
// laid by the editor (treadmarks are decals too). The ground's drawing paints
// them into its texture levels; to find the decals under a piece of ground
// quickly, the ground square is cut into 8 x 8 regions, each listing the
// decals that overlap it. Nothing here touches the GL: the textures are GPU
// names handed over by the terrain's GPU side (0 where there is none).
#pragma once

#include <cstdint>

#include "util/table.h"

struct terrain;

constexpr int decal_regions_per_side = 8;
constexpr int decal_region_count = decal_regions_per_side * decal_regions_per_side;

struct decal {
    uint32_t texture, normal_map, specular_map; // GPU texture names, 0 none
    float x, z;          // centre on the ground, feet
    float angle;         // about the vertical, radians
    float size;          // width, feet
    float aspect;        // length = size * aspect
    float sin, cos;      // of angle
    float corners[4][2]; // (u, v) in the texture of the corners (-w, -l), (+w, -l), (+w, +l), (-w, +l)
    const char* name;    // the texture as the file named it (interned); nullptr for treadmarks
};

struct decal_map {
    table<int> regions[decal_region_count]; // indices of the decals overlapping each region, ascending
    uint64_t changed = 0; // bit per region: its drawing geometry must be made again
    bool hidden = false;  // no decal is entered while set
    bool loaded = false;  // the track had a decals file (the editor writes it back)
};

// name with its extension (from the last '.' of the last path part) replaced
// by suffix: "_tnorm.png" names a picture's normal map, "_tspec.png" its shine.
void decal_side_name(char* out, size_t size, const char* name, const char* suffix);

// The file's texture corners: the whole picture.
void decal_set_whole_picture(decal& d);
// sin and cos from angle.
void decal_set_angle(decal& d, float angle);
// Half extents along x and z of the decal turned by its angle, feet.
void decal_half_extents(const decal& d, float& hx, float& hz);
// The regions [first, last] along x and z that the decal's box overlaps.
void decal_regions(const terrain& t, const decal& d, int& x0, int& z0, int& x1, int& z1);

// Reads the track's `decals` ("Loading decals"): repeated
// "[ x z ] angle size aspect texture". A missing file is no decal. Entries
// with a number that is not finite ("nan", "inf", 1e999) are skipped, as are
// those whose texture cannot be loaded; reading stops at the first entry
// that does not match. False only when memory runs out.
[[nodiscard]] bool decals_load(terrain& t, const char* folder, int verbosity);
void decals_free(terrain& t);

// Editing, for the editor and the treadmarks. An index outside the list
// shows "Out of range decal index" and changes nothing (false).
[[nodiscard]] bool decal_append(terrain& t, const decal& d);
[[nodiscard]] bool decal_replace(terrain& t, int index, const decal& d);
[[nodiscard]] bool decal_remove(terrain& t, int index);
// Before the decal at index (at the end when index is the count).
[[nodiscard]] bool decal_insert(terrain& t, int index, const decal& d);
// Removes the oldest `count` treadmarks (all of them when count < 0) in one
// pass: the map is made once anew and the ground under them redrawn. Returns
// how many went.
int decals_drop_treadmarks(terrain& t, int count);
// `toggledecals`: hides or shows every decal and redraws the whole ground.
void decals_toggle(terrain& t);

// "Decal map counts:" and eight rows of the regions' list lengths, to the log.
void decal_map_log(const terrain& t);

// The editor's save of the file decals were read from: one line per decal
// that came from a file, "[x z] angle size aspect texture". False when the
// file cannot be written.
[[nodiscard]] bool decals_write(const terrain& t, const char* name);
