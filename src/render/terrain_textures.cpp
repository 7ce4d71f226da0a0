// The terrain's GPU side: the mirrors of the heights, the baked shadows and
// the tile map, their upkeep as the ground changes, and the operations the
// track loader calls (installed here) to make and free the ground's GPU
// objects.
//
// Each mirror is (samples_per_side - 1) squared texels (tiles_per_side for
// the tile map) from the first samples of each row: the drawing snaps to the
// sample grid, so the last row and column are never read.
#include <cstring>
#include <new>

#include "platform/alloc.h"
#include "platform/log.h"
#include "render/ground_internal.h"
#include "render/ksgl.h"
#include "render/texture.h"
#include "terrain/terrain_gpu.h"

namespace {

gl_uint make_texture(int filter_min, int filter_mag)
{
    gl_uint texture = 0;
    ksglGenTextures(1, &texture);
    ksglBindTexture(gl_texture_2d, texture);
    ksglTexParameteri(gl_texture_2d, gl_texture_min_filter, filter_min);
    ksglTexParameteri(gl_texture_2d, gl_texture_mag_filter, filter_mag);
    ksglTexParameteri(gl_texture_2d, gl_texture_wrap_s, int(gl_clamp_to_edge));
    ksglTexParameteri(gl_texture_2d, gl_texture_wrap_t, int(gl_clamp_to_edge));
    return texture;
}

// OpenGL ES filters float textures only with an extension; elsewhere nearest
// texels stand in (heights are read at sample centres anyway).
bool float_filtering()
{
    const ksgl_info& info = ksglInfo();
    return !info.es || strstr(info.extensions, "OES_texture_float_linear");
}

void upload_block(terrain& t, int block_col, int block_row, void*)
{
    int n = t.samples_per_side - 1, side = n < resync_block_samples ? n : resync_block_samples;
    int col = block_col * resync_block_samples, row = block_row * resync_block_samples;
    ksglBindTexture(gl_texture_2d, t.heights_texture);
    ksglPixelStorei(gl_unpack_row_length, t.samples_per_side);
    ksglTexSubImage2D(gl_texture_2d, 0, col, row, side, side, gl_red, gl_float,
                      t.heights + size_t(row) * size_t(t.samples_per_side) + size_t(col));
    ksglPixelStorei(gl_unpack_row_length, 0);
}

void make_mirrors(terrain& t)
{
    int n = t.samples_per_side - 1;
    int linear = int(float_filtering() ? gl_linear : gl_nearest);
    ksglPixelStorei(gl_unpack_row_length, t.samples_per_side);
    t.heights_texture = make_texture(linear, linear);
    ksglTexImage2D(gl_texture_2d, 0, int(gl_r32f), n, n, gl_red, gl_float, t.heights);
    t.shadows_texture = make_texture(int(gl_linear_mipmap_linear), int(gl_linear));
    ksglTexImage2D(gl_texture_2d, 0, int(gl_r8), n, n, gl_red, gl_unsigned_byte, t.shadows);
    ksglGenerateMipmap(gl_texture_2d);
    ksglPixelStorei(gl_unpack_row_length, 0);
    t.tilemap_texture = make_texture(int(gl_nearest), int(gl_nearest));
    ksglTexImage2D(gl_texture_2d, 0, int(gl_r8), t.tiles_per_side, t.tiles_per_side, gl_red, gl_unsigned_byte,
                   t.tilemap);
    ksglBindTexture(gl_texture_2d, 0);
}

ground_gpu& gpu_of(terrain& t)
{
    if (!t.gpu) {
        t.gpu = static_cast<ground_gpu*>(alloc_or_die(sizeof(ground_gpu)));
        new (t.gpu) ground_gpu{};
        t.gpu->settings = ground_config();
    }
    return *t.gpu;
}

uint32_t load_texture(const char* name) { return texture_load(name); }

// Surface pictures and roost textures are loaded into the texture cache
// when the surfaces are read, so that they belong to the track's generation.
void surfaces_read(terrain& t)
{
    gpu_of(t);
    for (int s = 0; s < t.tile_count; s++) {
        const surface& f = t.surfaces[s];
        if (f.texture[0])
            (void)texture_load(f.texture);
        for (int r = 0; r < f.roost_count && r < roost_type_limit; r++)
            if (f.roost_types[r].mode != 0 && f.roost_types[r].texture[0])
                (void)texture_load(f.roost_types[r].texture);
    }
    ground_build_atlas(t);
}

bool ground_read(terrain& t)
{
    ground_gpu& g = gpu_of(t);
    make_mirrors(t);
    const ground_settings& s = g.settings;
    if (!ground_lod_create(t, s.detail, s.mesh_shift, s.submesh)) {
        log_printf("Out of memory for the ground's level of detail\n");
        return false;
    }
    ground_lod_refresh(t, -1);
    if (s.submesh && !ground_mesh_build(g, t.lod.mesh_shift)) {
        log_printf("Out of memory for the ground's patches\n");
        return false;
    }
    return ground_build_pyramid(t);
}

void release(terrain& t)
{
    gl_uint mirrors[3] = {t.heights_texture, t.shadows_texture, t.tilemap_texture};
    for (gl_uint m : mirrors)
        if (m)
            ksglDeleteTextures(1, &m);
    t.heights_texture = t.shadows_texture = t.tilemap_texture = 0;
    for (uint32_t& atlas : t.treadmark_textures)
        if (atlas) {
            gl_uint name = atlas;
            ksglDeleteTextures(1, &name);
            atlas = 0;
        }
    ground_pyramid& p = t.pyramid;
    for (int i = 0; i <= ground_level_limit; i++)
        for (gl_uint& texture : p.levels[i].textures)
            if (texture) {
                ksglDeleteTextures(1, &texture);
                texture = 0;
            }
    p.count = 0;
    ground_gpu* g = t.gpu;
    if (!g)
        return;
    if (g->atlas)
        ksglDeleteTextures(1, &g->atlas);
    if (g->framebuffer)
        ksglDeleteFramebuffers(1, &g->framebuffer);
    for (decal_geometry& d : g->regions)
        decal_geometry_free(d);
    decal_geometry_free(g->pending);
    ground_mesh_free(*g);
    if (g->fan_vao)
        ksglDeleteVertexArrays(1, &g->fan_vao);
    if (g->fan_vbo)
        ksglDeleteBuffers(1, &g->fan_vbo);
    for (table<float>& v : g->fan_vertices)
        table_free(v);
    table_free(g->patches);
    free_tracked(g);
    t.gpu = nullptr;
}

uint32_t upload_pixels(const uint8_t* chain, int width, int height) { return texture_upload(chain, width, height, 4); }

const terrain_gpu_ops ops = {load_texture, surfaces_read, ground_read, release, texture_memory, upload_pixels};

} // namespace

ground_settings& ground_config()
{
    static ground_settings settings;
    return settings;
}

void ground_gpu_install() { terrain_gpu_install(&ops); }

void ground_gpu_uninstall() { terrain_gpu_install(nullptr); }

int terrain_upload_heights(terrain& t, int budget)
{
    if (!t.heights_texture)
        return 0;
    return terrain_resync(t, budget, upload_block, nullptr);
}

void terrain_resync_all(terrain& t)
{
    (void)terrain_upload_heights(t, -1);
    ground_lod_refresh(t, -1);
}

void terrain_update(terrain& t, int resync_budget)
{
    (void)terrain_upload_heights(t, resync_budget);
    ground_lod_refresh(t, ground_lod_frame_budget);
}
