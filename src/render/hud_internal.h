// What the HUD's screens share: their state, and the few shapes they draw.
#pragma once

#include "render/gl_table.h"
#include "render/hud.h"

struct bike;

constexpr int graph_samples = 1024;

struct hud_state {
    gl_uint tach = 0, shifter = 0, pitboard = 0, title = 0; // pictures; 0 when missing
    const char* version = "";

    bool graph_on = false;
    // Fork position, fork speed, fork speed blend; swingarm position, shock
    // speed, shock speed blend.
    float graph[6][graph_samples] = {};
    int graph_index = 0;
    bool graph_started = false;

    bool stats_on = false;
    int stats_max[6] = {}; // ground polygons, model polygons, billboards, decals, texture and shader changes

    double longest_step = 0; // seconds since the last drawing of the frame-rate line
};

hud_state& hud();

// The watched slot's bike, or nullptr.
const bike* hud_bike(const hud_input& in, int slot);
float gauge_unit();             // U: tan 35 deg / 3 of H
float view_aspect_lines(float lines); // the view's width in a text frame of that many lines

// Screen-space drawing: the unlit program on texture unit 0, no depth test
// or face culling, the model-view matrix selected. Every screen starts with it.
void hud_begin();
// An untextured rectangle, blended.
void hud_rect(float x0, float y0, float x1, float y1, float r, float g, float b, float a);
// A picture on a rectangle in white, texture rectangle s0..s1 across, t0 (top) .. t1.
void hud_picture(gl_uint texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1);
void hud_bind_white();
