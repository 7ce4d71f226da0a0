// Textures: every image that is drawn comes through one loader and one cache.
// The loader reads the program's image formats (PNG, the predictive J6/J7,
// PPM, animated ".seq" sequences and "LINK" alias files), builds the whole
// mip chain on the CPU, drops levels that a low detail setting or the image's
// own lack of detail does not justify, and uploads what is left. Textures are
// cached by name (letter case ignored) and stamped with the generation of the
// track load that last asked for them, so that a track change frees only what
// the new track no longer uses. Handles are GL texture names; 0 is none.
//
// Everything here runs on the thread that owns the GL context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/gl_table.h"

// Upload flags.
constexpr uint32_t texture_repeat_h = 1;   // repeat horizontally, else clamp to the edge
constexpr uint32_t texture_repeat_v = 2;
constexpr uint32_t texture_compress = 4;   // the GL's generic compressed format
constexpr uint32_t texture_no_mipmaps = 8; // level 0 only, plain linear filtering

// The formats, chosen by a file's first word.
enum class texture_format : uint8_t { png, j6, j7, ppm, anim1, link, count };
// "PNG", "J6", "J7", "PPM", "ANIM1", "LINK".
const char* texture_format_name(texture_format f);

constexpr int texture_forced_reduction_limit = 10; // top levels a low detail setting may drop
constexpr int seq_count_limit = 4096;               // steps or frames of a sequence beyond this are refused
constexpr int32_t seq_frame_pixel_limit = 262144;    // 512 x 512: larger frames lose top levels

// What one cached texture is, as the loader made it.
struct texture_details {
    texture_format format;
    int32_t read_width, read_height;     // as the file stored it
    int32_t upload_width, upload_height; // level 0 on the GL
    int32_t levels;                      // uploaded mip levels
    uint32_t bytes;                      // texture memory it occupies
    uint32_t flags;
};

// Settings, from the configuration and the command line.
// Forced reduction: top levels dropped from every texture loaded without '!' (0..10).
void texture_set_forced_reduction(int count);
// The same from the texture detail setting (0..10): 10 - detail levels dropped.
void texture_set_detail(int detail);
// 0 no compression, 1 images whose info text holds "[compress]", 2 every PNG.
void texture_set_compression(int mode);
// 1 and above: the console reports missing files and what the cleanup frees.
void texture_set_verbosity(int level);

// A track load begins: a new generation, and the memory counter starts again
// from 0 (textures asked for again add their size back).
void texture_new_generation();
uint32_t texture_generation();
uint64_t texture_memory(); // bytes of texture memory of this generation
// Textures made outside the loader (the ground's levels) count their bytes here.
void texture_memory_add(uint64_t bytes);

// Loads (or finds) a texture by content name. A leading '!' keeps the forced
// reduction off for it. 0 when it cannot be read.
gl_uint texture_load(const char* name);
// An already loaded texture, by name (letter case ignored, with a warning), or 0.
gl_uint texture_find(const char* name);
const char* texture_name(gl_uint handle);  // nullptr for an unknown handle
const char* texture_info(gl_uint handle);  // the image's info text; nullptr when none
bool texture_details_of(gl_uint handle, texture_details& out);
// The target of an alias name ("LINK" file), or nullptr when the name is none.
const char* texture_alias_target(const char* name);

// Advances every running animation to the tic (called once per drawn frame).
void texture_update_animations(int32_t tic);
void texture_pause_animation(gl_uint handle);
// Frame `frame` of an animated texture with its whole chain, and the
// animation's frame count; nullptr for a handle that is no animation or a
// frame out of range.
struct image_pixels;
const image_pixels* texture_animation_frame(gl_uint handle, int32_t frame, int32_t& frames);
// Shows a chain of the animation's frame size and channels on its texture
// until the animation next moves to another frame. False for a handle that
// is no animation or a chain of another shape.
bool texture_show_custom_frame(gl_uint handle, const image_pixels& chain);
void texture_restart_animation(gl_uint handle, int32_t tic);

// Frees every texture of an older generation (0 stays), or every texture with
// all, and the animations whose texture went. all also frees the tables and
// starts the generations again.
void texture_cleanup(bool all);

// A texture the caller owns, from a pixel buffer with its whole mip chain
// (RGB or RGBA, 3 or 4 bytes a pixel): clamped, trilinear, counted in the
// texture memory, not cached. The caller deletes it.
gl_uint texture_upload(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels);
