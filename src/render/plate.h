// Number plates: a rider's number painted on the processor into the picture
// that the bike's plates and the rider's back wear, from the kept pixels of
// the numbers fonts. A number too wide for the plate (wider than 9/8 of it)
// takes the condensed numbers instead.
#pragma once

#include <cstdint>

#include "content/image.h"
#include "render/gl_table.h"

enum class plate_font : uint8_t { numbers, numbers_condensed, none };
const char* plate_font_name(plate_font f); // "numbers", "numbers-condensed", "none"

struct plate_paint {
    plate_font font = plate_font::none;
    int text_width = 0, text_height = 0; // pixels of the glyphs, before clipping
};

// Paints the number on a width x height RGBA picture (with room for its mip
// chain, not built): the background colour where there is no glyph and the
// foreground colour where a glyph is solid (colours 0..1). Without the
// numbers font the picture is the plain background colour. Only the base
// level's alpha tells where the glyphs lie. False when memory ran out.
[[nodiscard]] bool number_plate_paint(const char* text, int width, int height, const float background[3],
                                      const float foreground[3], image_pixels& out, plate_paint& how);

// The plate as a texture the caller owns (0 when it cannot be made). The
// plate is opaque: the models' lit pass drops what is not, and the background
// colour is part of the plate.
gl_uint number_plate_render(const char* text, int width, int height, const float background[3],
                            const float foreground[3]);
