// A track's light: the sun, ambient light, the sky box, lens flares, fog and
// the clip planes, from the `lighting` file of its folder.
#pragma once

#include "util/table.h"

constexpr int sky_side_count = 6;        // north, east, south, west, up, and the environment map
constexpr int flare_element_limit = 8;
constexpr int lighting_name_size = 256;

struct flare_element {
    float a, b;       // placement relative to the flare's place on screen
    float colour[3];
    float size;
    char texture[lighting_name_size];
};

struct flare {
    flare_element elements[flare_element_limit];
    int count;
    bool at_point;    // anchored at a point, else in a direction
    float where[3];
};

struct lighting {
    float sun_vector[3];     // unit, towards the sun
    float sun_color[3];
    float ambient[3];
    float global_ambient[3];
    char sky[sky_side_count][lighting_name_size];
    table<flare> flares;
    bool fog;
    float fog_colour[3];
    float fog_density;
    bool dynamic_lighting;
    float near_plane, far_plane; // feet
};

void lighting_defaults(lighting& l);
// Reads "@<folder>/lighting" over the defaults; without the file all defaults apply.
void lighting_load(lighting& l, const char* folder);
// One line of the file.
void lighting_line(lighting& l, flare& building, const char* line);
void lighting_finish(lighting& l); // clip planes clamped
void lighting_free(lighting& l);
