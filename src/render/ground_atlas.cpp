// The surface atlas: every surface picture of a track in one 256 x 256
// texture, a cells x cells grid (cells the smallest power of two whose
// square holds every surface), surface s in column s % cells, row s / cells.
// The tile-map program reads a tile's picture from its cell.
#include <cstring>

#include "content/image.h"
#include "render/ground_internal.h"
#include "render/ksgl.h"
#include "render/texture.h"

namespace {

constexpr int atlas_size = 256;

// The surface's picture, from the smallest mip level that still fills the
// cell, into the cell by nearest sampling. A picture that cannot be read
// leaves the cell white.
void fill_cell(uint8_t* atlas, int cells, int surface, const char* name)
{
    image_pixels image;
    if (!image_read_rgb(name, image))
        return;
    int cell = atlas_size / cells, level = 0, w = image.width, h = image.height;
    while (w > cell && h > cell && w % 2 == 0 && h % 2 == 0) {
        level++;
        image_level_size(image.width, image.height, level, w, h);
    }
    const uint8_t* source = image.pixels + image_level_offset(image.width, image.height, 3, level);
    int x0 = surface % cells * cell, y0 = surface / cells * cell;
    for (int y = 0; y < cell; y++)
        for (int x = 0; x < cell; x++) {
            const uint8_t* from = source + (size_t(y * h / cell) * size_t(w) + size_t(x * w / cell)) * 3;
            memcpy(atlas + (size_t(y0 + y) * atlas_size + size_t(x0 + x)) * 3, from, 3);
        }
    image_free(image);
}

} // namespace

void ground_build_atlas(terrain& t)
{
    ground_gpu& g = *t.gpu;
    if (g.atlas)
        ksglDeleteTextures(1, &g.atlas);
    g.atlas = 0;
    int cells = 1;
    while (cells * cells < t.tile_count)
        cells *= 2;
    g.atlas_cells = cells;
    image_pixels atlas;
    if (!image_allocate(atlas, atlas_size, atlas_size, 3))
        return;
    memset(atlas.pixels, 255, size_t(atlas_size) * atlas_size * 3);
    for (int s = 0; s < t.tile_count; s++)
        if (t.surfaces[s].texture[0])
            fill_cell(atlas.pixels, cells, s, t.surfaces[s].texture);
    image_build_mips_rgb(atlas.pixels, atlas_size, atlas_size);
    g.atlas = texture_upload(atlas.pixels, atlas_size, atlas_size, 3);
    image_free(atlas);
    // Below a cell's single texel the cells would run into each other.
    int cell = atlas_size / cells, top = 0;
    while ((1 << top) < cell)
        top++;
    ksglBindTexture(gl_texture_2d, g.atlas);
    ksglTexParameteri(gl_texture_2d, gl_texture_min_filter, int(gl_nearest_mipmap_nearest));
    ksglTexParameteri(gl_texture_2d, gl_texture_max_level, top);
    ksglBindTexture(gl_texture_2d, 0);
}
