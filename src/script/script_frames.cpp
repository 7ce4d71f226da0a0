/*
 * Builds a custom image for an animated texture in three steps, tracked per handle in
 * script_host.frames. Begin zeroes a buffer shaped like frame 0. Paste copies or composites
 * rectangles, given as fractions of the sides, from frames of the same size and channel count. End
 * builds the mipmaps and hands the chain to animation_show. Paste and end need a preceding begin,
 * and end clears it, so each new image starts with begin again.
 */
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/alloc.h"
#include "script/script_internal.h"

namespace {

constexpr double pixel_bound = 1099511627776.0; // 2^40: beyond every image side

// This is a linear search by handle. With make set, an unknown handle gets a new entry; the result
// is null only when the table cannot grow.
custom_frame* frame_of(uint32_t handle, bool make)
{
    for (custom_frame& f : script_host.frames)
        if (f.handle == handle)
            return &f;
    if (!make)
        return nullptr;
    custom_frame f;
    f.handle = handle;
    return table_push(script_host.frames, f) ? &script_host.frames[script_host.frames.count - 1] : nullptr;
}

const image_pixels* animation_frame(uint32_t handle, int64_t frame)
{
    const script_services& s = script_world_state().services;
    // Frames above INT32_MAX are refused here, because the service takes an int32 and narrowing
    // them would wrap.
    if (!s.animation_frame || handle == 0 || frame < 0 || frame > INT32_MAX)
        return nullptr;
    int32_t frames = 0;
    return s.animation_frame(handle, int32_t(frame), frames);
}

// A fraction of a side in pixels: ceil(fraction x side - 0.5), bounded.
int64_t pixels_of(double fraction, int32_t side)
{
    // The result rounds to nearest, with halves going down. 0.25 of 10 gives ceil(2.0) = 2, and
    // 0.26 of 10 gives ceil(2.1) = 3.
    double v = std::ceil(fraction * side - 0.5);
    return int64_t(v < -pixel_bound ? -pixel_bound : v > pixel_bound ? pixel_bound : v);
}

int64_t size_of(double fraction, int32_t side)
{
    // Sizes truncate toward zero instead, so 0.99 of 10 gives 9.
    double v = std::trunc(fraction * side);
    return int64_t(v < -pixel_bound ? -pixel_bound : v > pixel_bound ? pixel_bound : v);
}

// Clips a span [source, source + n) onto [destination, ...) within sides of
// length side in both images; false when nothing is left.
bool clip(int64_t& source, int64_t& destination, int64_t& n, int32_t side)
{
    // This shifts both starts until neither is negative, shrinking n by the same amount. Example:
    // source 2, destination -3, n 10, side 8 becomes source 5, destination 0, n 7, and the min
    // below gives n = 3.
    if (destination < 0) {
        source -= destination;
        n += destination;
        destination = 0;
    }
    if (source < 0) {
        destination -= source;
        n += source;
        source = 0;
    }
    // Once both starts are non-negative, a start at or past the side leaves nothing to copy.
    if (source >= side || destination >= side)
        return false;
    // A negative or zero span, from a negative size or an over-shifted start, returns false here.
    n = std::min({n, side - source, side - destination});
    return n > 0;
}

// "Over" with integer division by 255, byte by byte.
void composite(uint8_t* d, const uint8_t* s)
{
    // A transparent source leaves the destination alone, except that over an empty destination it
    // copies its colour too.
    int as = s[3], ad = d[3];
    if (as == 0) {
        if (ad == 0)
            memcpy(d, s, 4);
        return;
    }
    // An opaque source, or an empty destination, is simply copied, alpha included.
    if (as == 255 || ad == 0) {
        memcpy(d, s, 4);
        return;
    }
    // Over an opaque destination, only the colour blends, and the alpha stays 255.
    if (ad == 255) {
        for (int c = 0; c < 3; c++)
            d[c] = uint8_t((s[c] * as + d[c] * (255 - as)) / 255);
        return;
    }
    // The general case weights each colour by its contribution to the result's alpha. For as = ad
    // = 128, weight = 48896 and d[3] = 128 + 16256/255 = 191.
    int weight = ad * (255 - as) + as * 255;
    for (int c = 0; c < 3; c++)
        d[c] = uint8_t((s[c] * as * 255 + d[c] * ad * (255 - as)) / weight);
    d[3] = uint8_t(as + ad * (255 - as) / 255);
}

} // namespace

bool script_frame_begin(uint32_t handle)
{
    // Frame 0 fixes the size and channel count of the custom image.
    const image_pixels* source = animation_frame(handle, 0);
    if (!source)
        return false;
    custom_frame* f = frame_of(handle, true);
    if (!f)
        return false;
    // A buffer per animation, grown when a larger frame or RGBA asks for more.
    size_t bytes = image_chain_bytes(source->width, source->height, source->channels);
    // The buffer only grows, so a smaller later frame reuses it.
    if (bytes > f->capacity) {
        auto* grown = static_cast<uint8_t*>(realloc_tracked(f->chain.pixels, bytes));
        if (!grown)
            return false;
        f->chain.pixels = grown;
        f->capacity = bytes;
    }
    f->chain.width = source->width;
    f->chain.height = source->height;
    f->chain.channels = source->channels;
    // Only the base level is cleared here; the mip levels are written by the build in
    // script_frame_end.
    memset(f->chain.pixels, 0, size_t(source->width) * size_t(source->height) * size_t(source->channels));
    f->begun = true;
    return true;
}

bool script_frame_paste(uint32_t handle, int64_t frame, const double fractions[6])
{
    custom_frame* f = frame_of(handle, false);
    const image_pixels* source = animation_frame(handle, frame);
    // Size and channels must match the begun image, so that one row stride indexes both buffers.
    if (!f || !f->begun || !source || source->width != f->chain.width || source->height != f->chain.height ||
        source->channels != f->chain.channels)
        return false;
    int32_t w = source->width, h = source->height, channels = source->channels;
    // The fractions are, in order: source x and y, destination x and y, width and height.
    int64_t sx = pixels_of(fractions[0], w), sy = pixels_of(fractions[1], h);
    int64_t dx = pixels_of(fractions[2], w), dy = pixels_of(fractions[3], h);
    int64_t nx = size_of(fractions[4], w), ny = size_of(fractions[5], h);
    if (!clip(sx, dx, nx, w) || !clip(sy, dy, ny, h))
        return false;
    for (int64_t row = 0; row < ny; row++) {
        const uint8_t* from = source->pixels + ((sy + row) * w + sx) * channels;
        uint8_t* to = f->chain.pixels + ((dy + row) * w + dx) * channels;
        // RGB rows have no alpha, so they are copied whole; RGBA pixels are composited one by one.
        if (channels == 3) {
            memcpy(to, from, size_t(nx) * 3);
            continue;
        }
        for (int64_t k = 0; k < nx; k++)
            composite(to + k * 4, from + k * 4);
    }
    return true;
}

bool script_frame_end(uint32_t handle)
{
    custom_frame* f = frame_of(handle, false);
    const script_services& s = script_world_state().services;
    // Without a begin since the last end, or without the show service, nothing is shown.
    if (!f || !f->begun || !s.animation_show)
        return false;
    if (f->chain.channels == 4)
        image_build_mips_rgba(f->chain.pixels, f->chain.width, f->chain.height);
    else
        image_build_mips_rgb(f->chain.pixels, f->chain.width, f->chain.height);
    // begun is cleared before the show, so even a failed show needs a new begin.
    f->begun = false;
    if (!s.animation_show(handle, f->chain))
        return false;
    script_host.stats.custom_frames++;
    return true;
}

void script_frames_free()
{
    // Each buffer is freed before the table itself.
    for (custom_frame& f : script_host.frames)
        free_tracked(f.chain.pixels);
    table_free(script_host.frames);
}
