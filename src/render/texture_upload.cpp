// Putting texture levels on the GL. Work is done on texture unit 7, so that
// loading a texture disturbs none of the units a drawing pass uses; unit 0 is
// left active afterwards.
#include "render/ksgl.h"
#include "render/texture_internal.h"

namespace {

constexpr gl_enum work_unit = gl_texture0 + 7;

void begin_work(gl_uint handle)
{
    ksglActiveTexture(work_unit);
    ksglBindTexture(gl_texture_2d, handle);
}

void end_work()
{
    ksglBindTexture(gl_texture_2d, 0);
    ksglActiveTexture(gl_texture0);
}

// Wrapping, then the filters: trilinear, or plain linear without mipmaps;
// a GL that refuses clamping to the edge gets nearest filtering instead.
void set_sampling(uint32_t flags)
{
    (void)ksglGetError();
    ksglTexParameteri(gl_texture_2d, gl_texture_wrap_s, int(flags & texture_repeat_h ? gl_repeat : gl_clamp_to_edge));
    ksglTexParameteri(gl_texture_2d, gl_texture_wrap_t, int(flags & texture_repeat_v ? gl_repeat : gl_clamp_to_edge));
    bool refused = ksglGetError() != gl_no_error;
    bool mipmaps = !(flags & texture_no_mipmaps);
    gl_enum minify = refused ? (mipmaps ? gl_nearest_mipmap_nearest : gl_nearest)
                             : (mipmaps ? gl_linear_mipmap_linear : gl_linear);
    ksglTexParameteri(gl_texture_2d, gl_texture_min_filter, int(minify));
    ksglTexParameteri(gl_texture_2d, gl_texture_mag_filter, int(gl_linear));
}

uint32_t level_bytes(int32_t w, int32_t h, int32_t channels, int level, bool compressed)
{
    if (compressed) {
        int is_compressed = 0, size = 0;
        if (ksglGetTexLevelParameteriv(gl_texture_2d, level, gl_texture_compressed, &is_compressed) &&
            is_compressed && ksglGetTexLevelParameteriv(gl_texture_2d, level, gl_texture_compressed_image_size, &size) &&
            size > 0)
            return uint32_t(size);
    }
    return uint32_t(w) * uint32_t(h) * uint32_t(channels);
}

} // namespace

bool texture_can_compress()
{
    const ksgl_info& info = ksglInfo();
    return info.major > 1 && !info.es;
}

gl_uint texture_upload_chain(const image_pixels& chain, int32_t top, uint32_t flags, uint32_t& bytes)
{
    bytes = 0;
    gl_uint handle = 0;
    ksglGenTextures(1, &handle);
    if (!handle)
        return 0;
    begin_work(handle);
    ksglPixelStorei(gl_unpack_alignment, 1);
    set_sampling(flags);
    gl_enum format = chain.channels == 4 ? gl_rgba : gl_rgb;
    bool compressed = flags & texture_compress;
    int internal = int(compressed ? (chain.channels == 4 ? gl_compressed_rgba : gl_compressed_rgb) : format);
    int32_t levels = image_level_count(chain.width, chain.height);
    int32_t last = flags & texture_no_mipmaps ? top : levels - 1;
    for (int32_t level = top; level <= last; level++) {
        int32_t w, h;
        image_level_size(chain.width, chain.height, level, w, h);
        const uint8_t* pixels = chain.pixels + image_level_offset(chain.width, chain.height, chain.channels, level);
        ksglTexImage2D(gl_texture_2d, level - top, internal, w, h, format, gl_unsigned_byte, pixels);
        bytes += level_bytes(w, h, chain.channels, level - top, compressed);
    }
    end_work();
    textures.memory += bytes;
    return handle;
}

void texture_upload_frame(gl_uint handle, const image_pixels& frame)
{
    begin_work(handle);
    ksglPixelStorei(gl_unpack_alignment, 1);
    gl_enum format = frame.channels == 4 ? gl_rgba : gl_rgb;
    // Plain halving: a frame that is not square stops at the level whose
    // smaller side is 1, and the levels below it keep what they held.
    int32_t w = frame.width, h = frame.height;
    for (int32_t level = 0; w * h > 0; level++, w /= 2, h /= 2) {
        const uint8_t* pixels = frame.pixels + image_level_offset(frame.width, frame.height, frame.channels, level);
        ksglTexSubImage2D(gl_texture_2d, level, 0, 0, w, h, format, gl_unsigned_byte, pixels);
    }
    end_work();
}

gl_uint texture_upload(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels)
{
    image_pixels chain;
    chain.pixels = const_cast<uint8_t*>(pixels);
    chain.width = width;
    chain.height = height;
    chain.channels = channels;
    uint32_t bytes;
    return texture_upload_chain(chain, 0, 0, bytes);
}
