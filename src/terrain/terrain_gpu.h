// The terrain's GPU side, as the loader sees it: the renderer installs these
// operations where a GL context exists (the game, kstool render, GL tests),
// and the loader calls them at their places in a load. Without them (servers,
// headless tools and tests) the ground is loaded without any texture.
#pragma once

#include <cstdint>

struct terrain;

struct terrain_gpu_ops {
    // A texture through the texture cache; 0 when it cannot be read.
    uint32_t (*texture_load)(const char* name);
    // The surfaces are read: their textures are loaded and the surface atlas built.
    void (*surfaces_read)(terrain& t);
    // The tile map is read: the heights, shadows and tile map textures, the
    // texture pyramid and the level-of-detail arrays. False when memory runs out.
    bool (*ground_read)(terrain& t);
    // Frees what the operations above made for the terrain.
    void (*release)(terrain& t);
    // Bytes of texture memory in use, for the verbose loading lines.
    uint64_t (*texture_memory)();
    // A texture the terrain owns, from an RGBA chain (the treadmark atlas);
    // release deletes those in treadmark_textures.
    uint32_t (*pixels_upload)(const uint8_t* chain, int width, int height);
};

// nullptr: no GPU side.
void terrain_gpu_install(const terrain_gpu_ops* ops);
const terrain_gpu_ops* terrain_gpu();
