// Pieces shared by the image readers of this folder.
#pragma once

#include <cstdint>

struct content_file;

// One decimal header number, after any comment lines (white space, '#', the
// rest of the line).
[[nodiscard]] bool image_header_number(content_file* f, int32_t& value);
