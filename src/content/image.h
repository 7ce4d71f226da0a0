// Pixel buffers and the image files the program reads: PNG (through
// libpng), PPM ("P3" text, "P6" binary), PGM ("P2", "P5") and the
// predictive images "J6" (RGB) and "J7" (RGBA). Nothing here touches the GL.
//
// A pixel buffer is 8 bits per channel, RGB or RGBA, rows from the top, and
// holds its whole mip chain: each level right after the previous one, each
// halving width and height (never below 1) down to 1x1.
//
// Every reader that refuses a file leaves the reason in image_error().
#pragma once

#include <cstddef>
#include <cstdint>

struct content_file;

struct image_pixels {
    uint8_t* pixels = nullptr; // tracked block: the base level, then every smaller level
    int32_t width = 0;         // of the base level
    int32_t height = 0;
    int32_t channels = 0;      // 3 RGB, 4 RGBA
};

// A whole chain must stay below 2 GiB; larger images are refused.
constexpr size_t image_bytes_limit = 0x7fffffff;

int32_t image_level_count(int32_t width, int32_t height);
// Size of level `level` of a chain whose base is width x height.
void image_level_size(int32_t width, int32_t height, int32_t level, int32_t& level_width, int32_t& level_height);
size_t image_level_offset(int32_t width, int32_t height, int32_t channels, int32_t level);
size_t image_chain_bytes(int32_t width, int32_t height, int32_t channels);
// Room for a whole chain (contents undefined); false when the size is out of
// bounds or memory ran out.
[[nodiscard]] bool image_allocate(image_pixels& out, int32_t width, int32_t height, int32_t channels);
void image_free(image_pixels& image);

// The game's readers: PNG first (with its info text, "[mip_max_alpha]" and
// "[mip_custom]"), then by the file's first word "J6", "J7", "P3" or "P6".
// image_read_rgb drops alpha on every level; image_read_rgba gives RGB
// images alpha 255 on every level, J6 included.
[[nodiscard]] bool image_read_rgb(const char* name, image_pixels& out);
[[nodiscard]] bool image_read_rgba(const char* name, image_pixels& out);

// Rebuild every level below the base from the base: RGB levels average 2x2
// blocks (pairs once a side is 1); RGBA levels weight colours by alpha unless
// the alphas sum to 0 or to full, and take the mean alpha, or the largest
// alpha with max_alpha.
void image_build_mips_rgb(uint8_t* pixels, int32_t width, int32_t height);
void image_build_mips_rgba(uint8_t* pixels, int32_t width, int32_t height, bool max_alpha = false);

// A chain given whole in one image ("[mip_custom]"): the base fills the top
// two thirds, level 1 sits below it at the left, and levels 2, 3, ... are
// stacked downwards in the column to the right of level 1. False (with the
// warning as image_error) when the image's height is not 3/2 of a base or
// the levels do not fit beside each other.
[[nodiscard]] bool image_custom_mips(const image_pixels& whole, const char* name, image_pixels& out);

// Converts a whole chain between RGB and RGBA: alpha dropped, or alpha 255.
[[nodiscard]] bool image_convert_channels(image_pixels& image, int32_t channels);

// The reason the last reader refused its file.
const char* image_error();
[[gnu::format(printf, 1, 2)]] void image_fail(const char* format, ...);

// --- The formats one at a time ---

// Predictive images, from just after the magic word: channels 3 for "J6",
// 4 for "J7". The base level, in a buffer with room for the chain.
[[nodiscard]] bool predictive_read(content_file* f, int32_t channels, image_pixels& out);
// Writes an RGB ("J6") or RGBA ("J7") predictive image of the base level.
[[nodiscard]] bool predictive_write(const char* name, const uint8_t* pixels, int32_t width, int32_t height,
                                    int32_t channels);

// PPM from just after the magic word ("P6" binary, "P3" text); the base
// level as RGB in a buffer with room for the chain.
[[nodiscard]] bool ppm_read(content_file* f, bool binary, image_pixels& out);

struct grey_image {
    uint8_t* samples = nullptr; // tracked, width * height, rows from the top
    int32_t width = 0;
    int32_t height = 0;
};
// PGM, magic included: "P5" (any magic whose second character is '5') binary,
// any other as text; samples scaled to 0..255.
[[nodiscard]] bool pgm_read(content_file* f, grey_image& out);
void grey_image_free(grey_image& g);

// Binary PPM ("P6", maxval 255) and PGM ("P5"): maxval 255 with 8-bit samples,
// or 65535 with 16-bit big-endian samples.
[[nodiscard]] bool ppm_write(const char* name, const uint8_t* rgb, int32_t width, int32_t height);
[[nodiscard]] bool pgm_write(const char* name, const uint8_t* grey, int32_t width, int32_t height);
[[nodiscard]] bool pgm_write16(const char* name, const uint16_t* grey, int32_t width, int32_t height);
