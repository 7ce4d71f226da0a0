// The texture loader's state and the steps shared by its files (texture.cpp,
// texture_image.cpp, texture_seq.cpp, texture_upload.cpp). No other folder
// includes it.
#pragma once

#include <cstdint>

#include "content/image.h"
#include "render/texture.h"
#include "util/table.h"

struct content_file;

struct texture_record {
    gl_uint handle;
    uint32_t generation; // of the track load that last asked for it; 0 = from before the first
    char* name;          // tracked: as asked for, after '!' and alias resolution
    char* info;          // tracked: the image's info text, nullptr when none
    texture_details details;
};

struct texture_alias {
    char* alias;  // tracked
    char* target; // tracked
};

// An animated texture: every frame kept on the CPU with its mip chain, so
// that showing another frame is one sub-image upload per level.
struct texture_animation {
    gl_uint handle;
    int32_t steps, frames;
    int32_t shown;         // frame on the texture now
    int32_t tics_per_step;
    bool loop, paused;
    int32_t start_tic;
    image_pixels* frame_images; // tracked, frames entries, each a whole chain
    int32_t* step_table;        // tracked, steps entries: the frame of each step
};

struct texture_state {
    table<texture_record> textures;
    table<texture_alias> aliases;
    table<texture_animation> animations;
    uint32_t generation = 0;
    uint64_t memory = 0;       // bytes uploaded or found in this generation
    int forced_reduction = 0;  // 0..10
    int compression = 1;       // 0, 1 or 2
    int verbosity = 0;
};

extern texture_state textures;

// A decoded image on its way to the GL: the whole chain, and the first level
// that the reductions leave on top.
struct texture_image {
    image_pixels chain;
    int32_t top = 0;
    int32_t read_width = 0, read_height = 0; // before resampling
    char* info = nullptr;                    // tracked
};

// Flags that a name asks for: "-repeat." both ways, else "-hrepeat." and
// "-vrepeat." one way each.
uint32_t texture_name_flags(const char* name);

bool is_power_of_two(int32_t n);
// Replaces a base level (in a buffer with room for its chain) by its
// nearest-pixel resampling to the largest power of two not above each side.
[[nodiscard]] bool texture_resample(image_pixels& base);
// Builds the chain below the base: RGB averaged, RGBA alpha-weighted.
void texture_build_mips(image_pixels& chain, bool max_alpha);
// Moves level `level` and what follows to the front: a chain of that level's size.
void texture_drop_levels(image_pixels& chain, int32_t level);

// Levels the forced reduction drops from a chain whose base is width x height.
int32_t texture_forced_drops(int32_t width, int32_t height, int32_t levels, int count);
// The top level after the automatic reduction, starting from top: levels
// that their next smaller level predicts within 4 in every channel go.
int32_t texture_automatic_top(const image_pixels& chain, int32_t top);

// PNG, then the chain as its info tags ask; false (with the reason in
// image_error) when the file is no readable PNG.
[[nodiscard]] bool texture_read_png(const char* name, texture_image& out);
// Resamples a base that is not a power of two (with the warning when warn is
// given) and builds its chain.
[[nodiscard]] bool texture_finish_base(const char* name, texture_image& image, bool warn, bool max_alpha);

// OpenGL ES has no generic compressed format (a compressed request there
// gives a black texture): compression is a saving of desktop contexts only.
bool texture_can_compress();
// Uploads levels top.. of a chain into a new texture; bytes gets what it
// occupies. 0 when the GL gives no texture.
gl_uint texture_upload_chain(const image_pixels& chain, int32_t top, uint32_t flags, uint32_t& bytes);
// Loads levels of a frame into an existing texture by sub-image uploads.
void texture_upload_frame(gl_uint handle, const image_pixels& frame);

// Enters a loaded texture into the cache with the current generation.
texture_record* texture_remember(const char* name, gl_uint handle, char* info, const texture_details& d);

// ".seq" from just after its "ANIM1": frames read, checked and capped. False
// with the console message on any error.
struct seq_contents {
    int32_t steps = 0, frames = 0, tics_per_step = 0;
    bool loop = false;
    int32_t read_width = 0, read_height = 0; // of the frames as stored
    int32_t* step_table = nullptr;     // tracked
    image_pixels* frame_images = nullptr; // tracked, frames entries
};
[[nodiscard]] bool seq_read(content_file* f, seq_contents& out);
void seq_free(seq_contents& s);
gl_uint texture_load_seq(const char* name, content_file* f);
