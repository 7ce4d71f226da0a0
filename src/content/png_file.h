// PNG files through libpng, over the content layer's own streams: any
// stored variant of a name (archive member, gzip, scrambled) reads alike.
#pragma once

#include <cstdint>

#include "content/image.h"

enum class png_result : uint8_t { read, not_png, broken };

// The base level as RGB, or RGBA for images with alpha or a transparency
// chunk, in a buffer with room for the chain. Palettes and grey become RGB,
// 16-bit channels keep their high byte. info_text gets the concatenation of
// every text chunk and the content file name + ".info" (tracked, nullptr when
// there is none). not_png when the file is missing or has no PNG signature.
png_result png_read_image(const char* name, image_pixels& out, char** info_text);

struct grey16_image {
    uint16_t* samples = nullptr; // tracked, width * height, host byte order, rows from the top
    int32_t width = 0;
    int32_t height = 0;
};
void grey16_image_free(grey16_image& g);

// Heights: 16-bit grey samples. Grey below 8 bits is expanded to 8, 8-bit
// samples become value * 257, RGB and palette images are converted to grey
// with libpng's default weights, alpha is dropped. 2 when the file came from
// a scrambled variant, 1 for any other file, 0 on failure.
int png_read_grey16(const char* name, grey16_image& out);

// A 16-bit grey PNG of host-order samples, rows from the top.
[[nodiscard]] bool png_write_grey16(const char* name, const uint16_t* samples, int32_t width, int32_t height);
// An 8-bit RGB PNG whose rows are given bottom-up, as the GL reads them back.
[[nodiscard]] bool png_write_rgb(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
// An 8-bit RGBA PNG, rows from the top.
[[nodiscard]] bool png_write_rgba(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
