// Pieces shared by the image readers of this folder.
#pragma once

#include <cstddef>
#include <cstdint>

struct content_file;
struct image_pixels;

// One decimal header number, after any comment lines (white space, '#', the
// rest of the line).
[[nodiscard]] bool image_header_number(content_file* f, int32_t& value);

// A tracked block for samples that arrive from a file. It grows as they come
// (doubling from 1 MiB) up to what the header promised, so that a header that
// promises more than the file holds costs no more memory than the file.
struct growing_block {
    uint8_t* bytes = nullptr;
    size_t capacity = 0;
};
// Room for the first `size` bytes (kept). False when memory runs out; the
// block is then freed.
[[nodiscard]] bool growing_reserve(growing_block& b, size_t size);
// The block as the base level of out, grown to hold the whole chain. False
// when memory runs out; the block is freed either way.
[[nodiscard]] bool image_adopt(image_pixels& out, growing_block& b, int32_t width, int32_t height, int32_t channels);

enum class samples_read { ok, short_data, no_memory };
