// Billboards: camera-facing sprites standing on the ground, drawn back to
// front. Each frame's list starts with the sprites other modules submit (the
// roost particles first), then the track's own billboards and flaggers. A
// sprite takes part when it has a texture, is not wholly transparent and lies
// in front of the camera; the parts are sorted by an integer depth key with a
// stable radix sort, and neighbours of the same texture may be drawn together
// where the lookahead window finds no overlap that could show.
#pragma once

#include <cstdint>

#include "render/gl_table.h"

// One sprite of the frame: size high and size x aspect wide, standing at
// position, turned about the vertical to face the camera's direction.
struct billboard_sprite {
    float position[3]; // feet; the foot of the sprite
    float size, aspect;
    gl_uint texture;   // 0: not drawn
    uint8_t colour[4]; // vertex colour; alpha 0: not drawn
};

// Adds a sprite to this frame's list; the scene draws and then empties it.
// Other modules submit theirs before the scene's billboard stage, which
// appends the track's own.
void billboards_submit(const billboard_sprite& s);

// The depth key of a point along the camera's z axis (backward):
// floor(p . z x 1024 + 16777216), never below 0 (points more than 16,384 ft in
// front of the camera take key 0, the farthest).
int32_t billboard_key(const float p[3], const float z[3]);
// The camera's key for the labels' plane `ahead` feet in front of it.
int32_t billboard_key_ahead(const float camera[3], const float z[3], float ahead);

// Sorts n keys ascending (farthest first), stable, by their four bytes lowest
// first: order receives the indices, scratch holds n.
void billboard_radix_sort(const int32_t* keys, int n, int* order, int* scratch);

// Texture batching over a sorted order: an entry of the same texture up to
// window - 1 places later moves up behind entry u when every sprite between
// lies wholly to one side of it as seen from the camera (c, its right in the
// ground plane r). window 1 keeps strict back-to-front order.
void billboard_batch(int* order, int n, int window, const billboard_sprite* sprites, const float camera[3],
                     const float right[2]);

// Draws the frame's list from the camera (position and z axis) and empties
// it; returns the number drawn, which the frame's statistics count.
int billboards_draw(const float camera[3], const float z[3], int window);
