// What the model files share (model.cpp, model_read.cpp, model_draw.cpp,
// model_pov.cpp). No other folder includes it.
#pragma once

#include "render/model.h"
#include "util/table.h"

struct model_state {
    table<model*> cache;      // full-detail models in load order; each a tracked record
    uint32_t generation = 0;
    float lod_scale = 1;      // s of the level choice
    float lod_offset = 0;     // o of the level choice, feet
    bool reflections = true;
    int verbosity = 0;
    model_lighting light;
    float viewer[3] = {};     // camera position
    float distance_factor = 1; // model_lod_reference_pixels over the view's pixels a radian
};

extern model_state models;

void model_free_arrays(model_submesh& s);
// The vertex array object and buffers of every submesh of one level.
void model_upload(model& m);
