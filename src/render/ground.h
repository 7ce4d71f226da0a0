// Drawing the ground. The ground is an adaptive quadtree of square patches
// whose vertices take their heights from a texture of the height field; the
// patches are coloured from a small pyramid of camera-centred texture levels
// (colour, normal-and-light, specular), each painted on the GPU from the tile
// map, an atlas of the surface pictures, the baked shadows and the decals. A
// level is painted anew in small steps spread over frames when the camera
// moves away from its centre or something under it changed, so that no frame
// pays for a whole level.
//
// Everything here runs on the thread that owns the GL context.
#pragma once

#include <cstdint>

struct terrain;

// The renderer's settings, read when a track's ground is built (the
// wireframe switch also at any time).
struct ground_settings {
    float detail = 0.125f / 70;  // height error (ft) per foot of distance at which a patch splits
    int mesh_shift = 4;          // a drawn patch is a grid of 2^mesh_shift cells a side
    int level_bits = 5;          // optional levels: 1 "High", 2 "Mid", 4 "Low", 8 "ExtraLow"
    int texture_size = 1024;     // texels a side of every level texture
    int blocks_per_step = 1;     // decal blocks drawn per update step (1..16)
    bool mipmaps = true;         // of the level textures
    bool submesh = true;         // patches as pre-built grids, else as fans
    bool wireframe = false;      // a second pass draws the mesh as lines
    // How the view bounds the ground's triangles and its shading; the scene
    // benchmark turns them all off to measure the frame against the plain
    // way. screen_detail: a height error counts by the pixels it makes, so
    // that the default detail is the same few pixels' error at any window and
    // field of view, and a level splits only the nodes over it; off, by its
    // feet per foot of distance alone, and a level splits a ring round it
    // too. view_culling: patches outside the view volume are skipped; off,
    // only those behind the camera. nearest_first: patches are drawn nearest
    // the camera first, so that hidden ground fails the depth test before it
    // is shaded; off, in the order the quadtree walk finds them. quarters: a
    // patch that the finest level holds in part takes it where it holds it;
    // off, the whole patch the coarser level. coarse_patches: a patch split
    // only to keep the camera's node small or for a texture level takes the
    // grid density its height error needs (down to an eighth, never finer
    // than a step per height element), its neighbours stitching to it by
    // density; off, every patch is a full grid.
    bool screen_detail = true;
    bool view_culling = true;
    bool nearest_first = true;
    bool quarters = true;
    bool coarse_patches = true;
};
ground_settings& ground_config();

// Installs the terrain's GPU side, so that a track load makes the ground's
// textures; uninstall before the GL context goes.
void ground_gpu_install();
void ground_gpu_uninstall();

// Loading: the surface atlas after the surfaces are read, the pyramid after
// the tile map ("Creating terrain texture pyramid").
void ground_build_atlas(terrain& t);
[[nodiscard]] bool ground_build_pyramid(terrain& t);

// The level-of-detail arrays for the settings; false when memory runs out.
[[nodiscard]] bool ground_lod_create(terrain& t, float detail, int mesh_shift, bool submesh);
// Advances the recomputation of the refinement distances by `budget` units
// (10 a triangle and 1 a sample scanned); budget < 0: a whole pass.
void ground_lod_refresh(terrain& t, int budget);

// The heights texture brought up to date in 128 x 128 blocks: at most
// `budget` blocks (budget < 0: all). Returns the blocks uploaded.
int terrain_upload_heights(terrain& t, int budget);
// Everything at once: every block and the refinement distances.
void terrain_resync_all(terrain& t);
// The ground's upkeep once per frame, after the tics: heights blocks within
// the budget (2^terrain_resync_rate; < 0 unlimited) and a frame's share of
// the refinement distances.
constexpr int ground_lod_frame_budget = 8000;
void terrain_update(terrain& t, int resync_budget);

// Once per frame, after the camera is stored in t.view: the pyramid's work
// of the frame. KS_TERRAIN_TEXTURE_TORTURE=1 repaints every level every frame.
void ground_texture_update(terrain& t);
// Draws the ground with the current projection and model-view (the camera's).
void ground_draw(terrain& t);
// The texture levels as small pictures along the bottom of the screen, for
// --debug-ground-textures; width and height are the viewport's.
void ground_draw_levels_overlay(const terrain& t, int width, int height);

// True when every level stands where the camera of the last update wants it,
// painted, with no step running.
bool ground_levels_fresh(const terrain& t);
// The same for one level (0 the finest): placed where the camera wants it,
// painted, and not being painted anew.
bool ground_level_fresh(const terrain& t, int index);

// True when the torture mode is on (read once, on the first update).
bool ground_torture();

// A patch as the last ground_draw drew it: what a plain GL loop needs to
// draw the same picture (the benchmark's measure of the drawing's cost).
struct ground_patch {
    float offset[2];  // low corner, feet
    float scale;      // side, feet
    int level;        // texture level
    int flags;        // stitch flags: the edges that join coarser patches
    int coarse;       // its grid's density halved this many times
    int first_index;  // of its triangles in the patch index buffer (16-bit indices)
    int index_count;
};
// The sub-mesh patches of the last ground_draw (none with fans) and the
// vertex array they are drawn from.
const ground_patch* ground_drawn_patches(const terrain& t, int& count, uint32_t& vertex_array);
