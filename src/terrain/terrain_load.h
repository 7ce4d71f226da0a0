// Reading a track's ground from its folder and the editor's save of it. A
// folder is a content name such as "tracks/practice"; its files are opened as
// "@<folder>/<file>", home folder first. Every failure is shown as a message
// and the load gives up, leaving the terrain record empty.
#pragma once

#include "terrain/terrain.h"

struct content_file;

// terrain.hf (inline ':' samples or terrain.png), shadows.pgm, tileinfo or
// texturelist, tilemap, then (with a GPU side) the ground's textures and
// pyramid, and decals. verbosity 2 logs the digest of the samples.
[[nodiscard]] bool terrain_load(terrain& t, const char* folder, int verbosity = 0);

[[nodiscard]] bool terrain_load_heights(terrain& t, content_file* hf, const char* folder, int verbosity);
[[nodiscard]] bool terrain_load_shadows(terrain& t, const char* folder);
[[nodiscard]] bool terrain_load_surfaces(terrain& t, const char* folder, int verbosity = 0);
[[nodiscard]] bool terrain_load_tilemap(terrain& t, const char* folder);

// The surface number under (x, z); positions past the edge use the edge tile.
int terrain_surface_at(const terrain& t, float x, float z);

// The light the export bakes into the shading pictures.
struct ground_lighting {
    float sun_vector[3] = {0.57735027f, 0.57735027f, 0.57735027f}; // unit, towards the sun
    float sun_color[3] = {1, 1, 1};
    float ambient[3] = {0.5f, 0.5f, 0.5f};
};

// The editor's save into the home folder's copy of the track: terrain.hf,
// terrain.png, shading.ppm, shadingx2.ppm, tilemap and, when the track had
// them, decals. Every file is written
// under a temporary name first; only when all were written are they renamed
// into place, so a failed save leaves the previous set whole.
[[nodiscard]] bool terrain_export(terrain& t, const char* folder, const ground_lighting& light);

// "@<folder>/<file>" into out; false when it does not fit.
[[nodiscard]] bool track_file_name(char* out, size_t size, const char* folder, const char* file);
