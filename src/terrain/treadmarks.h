// Treadmarks: decals laid behind the tyres as they roll, chosen by the types
// of the surface under them (spacing, slip and speed thresholds, which
// wheel). Their pictures are packed into one treadmark atlas per track, a
// texture each for colours, normals and shine.
#pragma once

#include <cstdint>

#include "terrain/erosion.h"

struct terrain;

// Per wheel, kept in the bike.
struct treadmark_wheel {
    float last_x = 0, last_z = 0; // where the next mark's step starts
    bool restart = true;          // off the ground: the next contact starts anew
};

// One tic of one wheel (key 1 front, 0 rear). Once more than `limit` marks
// lie on the ground, the oldest eighth of them goes to make room. True when
// a mark was laid.
bool treadmarks_lay(terrain& t, treadmark_wheel& w, const wheel_sample& s, int key, int limit);
// Every treadmark gone and the count from nothing (a race restarted).
void treadmarks_clear(terrain& t);

// After the surfaces are read: the pictures of every defined treadmark type
// (each name once), their normal and shine maps ("_tnorm.png" / ".ppm",
// "_tspec.png" / ".ppm"), packed into the atlas; each type gets its
// rectangle. Verbosity 1 logs "treadmark %s colors %s" and the like with
// "found" or "not found". Uploaded where there is a GPU side. False only
// when memory runs out (the marks then have no picture).
[[nodiscard]] bool treadmark_atlas_build(terrain& t, int verbosity);
