// The sky box: five pictures on the faces of a cube of side 2 round the
// camera (north z = -1, east x = +1, south z = +1, west x = -1, up y = +1),
// drawn after the camera's turn and before its translation, so that the sky
// never moves. The face table says where each picture's corners lie; the
// stock content paints its pictures from the same table, so that their edges
// meet.
#pragma once

#include "render/gl_table.h"

struct lighting;

constexpr int sky_face_count = 5;

// A face's corners in picture order: the picture's top left, top right,
// bottom right and bottom left, as points of the cube.
struct sky_face {
    float corners[4][3];
};

// Seen from inside: the top of every side picture is up, and its left lies to
// the left of a viewer facing the face; the top of the up picture is north.
constexpr sky_face sky_faces[sky_face_count] = {
    {{{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}}, // north
    {{{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}}},     // east
    {{{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},     // south
    {{{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}}, // west
    {{{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}},     // up
};

// Texture coordinates run from the inset to 1 - inset across a face, so that
// the faces never show their neighbours' edge texels.
constexpr float sky_inset = 1.0f / 128;

// The direction (not normalised) through the point of face f at picture
// coordinates (s, t), 0..1 from the top left.
inline void sky_face_direction(int face, float s, float t, float out[3])
{
    const sky_face& f = sky_faces[face];
    for (int k = 0; k < 3; k++) {
        float top = f.corners[0][k] + (f.corners[1][k] - f.corners[0][k]) * s;
        float bottom = f.corners[3][k] + (f.corners[2][k] - f.corners[3][k]) * s;
        out[k] = top + (bottom - top) * t;
    }
}

// The five faces with the unlit program in white, depth writing off, the
// textures given (0: the missing-texture picture). Each bind counts as a
// texture change of the frame.
void sky_draw(const gl_uint textures[sky_face_count]);
