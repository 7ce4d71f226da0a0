// The track's statues in two passes: lit with their texture, normal and
// specular maps, then the environment pass of the models that reflect.
#pragma once

#include "render/gl_table.h"

struct model;
struct model_lighting;
struct statue_set;

// What a statue is drawn with, loaded with the track's art.
struct statue_art {
    const model* m = nullptr; // nullptr: not drawn
    gl_uint texture = 0;      // 0: not drawn
    gl_uint normal_map = 0;   // 0: the flat normal picture
    gl_uint specular_map = 0; // 0: the white picture
};

// The statues whose art has a model and a texture, in statue order, in the
// models' light given; art holds one entry per statue. The lit program's
// light direction is set; the model-view holds the camera.
void statues_draw(const statue_set& s, const statue_art* art, const model_lighting& light, gl_uint environment);

// The name of a texture's normal or specular map: for "a/b.png" and the
// kind "_norm", "a/b_norm.seq", ".png", ".ppm" in turn, the first that the
// content holds; a "-repeat" picture keeps "-repeat" after the kind. Then
// the same after the model's name. "" when none is found.
void statue_map_name(const char* texture, const char* model, const char* kind, char* out, size_t size);
