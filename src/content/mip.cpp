// Pixel buffers and their mip chains.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "content/image.h"
#include "content/image_internal.h"
#include "platform/alloc.h"
#include "platform/log.h"

namespace {

// Each image_fail overwrites this buffer and image_error returns its address, so a message lasts
// only until the next failure.
char error_text[1024] = "";

// Rounds down but never below 1: 5 gives 2 and 1 stays 1, so a 1-pixel side stops shrinking while
// the other side keeps halving.
int32_t half(int32_t n) { return n > 1 ? n / 2 : 1; }

// One level from the level above it. Blocks are 2x2, or pairs along the one
// side that is still longer than a pixel.
void reduce(const uint8_t* from, int32_t fw, int32_t fh, uint8_t* to, int32_t channels, bool max_alpha)
{
    // Target pixel (x, y) covers the source from (2x, 2y), so with width 5 tw is 2 and source
    // column 4 falls in no block.
    int32_t tw = half(fw), th = half(fh);
    bool pairs = fw == 1 || fh == 1;
    int count = pairs ? 2 : 4;
    // This is 1020 for a 2x2 block and 510 for a pair.
    int full = 255 * count; // alpha sum of an opaque block
    size_t stride = size_t(fw) * size_t(channels);
    for (int32_t y = 0; y < th; y++) {
        for (int32_t x = 0; x < tw; x++) {
            const uint8_t* p[4];
            int32_t sx = fw == 1 ? 0 : 2 * x, sy = fh == 1 ? 0 : 2 * y;
            p[0] = from + size_t(sy) * stride + size_t(sx) * size_t(channels);
            if (pairs) {
                // With width 1 the pair runs down the column, one stride apart; otherwise it runs
                // along the row.
                p[1] = fw == 1 ? p[0] + stride : p[0] + channels;
            } else {
                p[1] = p[0] + channels;
                p[2] = p[0] + stride;
                p[3] = p[2] + channels;
            }
            uint8_t* out = to + (size_t(y) * size_t(tw) + size_t(x)) * size_t(channels);
            int alpha_sum = 0, alpha_max = 0;
            if (channels == 4) {
                for (int i = 0; i < count; i++) {
                    alpha_sum += p[i][3];
                    alpha_max = p[i][3] > alpha_max ? p[i][3] : alpha_max;
                }
            }
            // Partly transparent blocks weight colour by alpha so clear pixels don't bleed in:
            // opaque red 200 paired with clear red 0 gives 200*255/255 = 200, not the plain mean
            // of 100. All-clear and all-opaque blocks take the plain mean, which also keeps
            // alpha_sum from being a zero divisor.
            bool weighted = channels == 4 && alpha_sum != 0 && alpha_sum != full;
            for (int c = 0; c < 3; c++) {
                int sum = 0;
                for (int i = 0; i < count; i++)
                    sum += weighted ? p[i][c] * p[i][3] : p[i][c];
                out[c] = uint8_t(weighted ? sum / alpha_sum : sum / count);
            }
            if (channels == 4)
                out[3] = uint8_t(max_alpha ? alpha_max : alpha_sum / count);
        }
    }
}

// Each level starts right after the previous one's w*h*channels bytes, so pixels must hold
// image_chain_bytes. A 4x2 base yields 2x1 then 1x1, and the loop stops once both sides are 1.
void build(uint8_t* pixels, int32_t width, int32_t height, int32_t channels, bool max_alpha)
{
    uint8_t* level = pixels;
    int32_t w = width, h = height;
    while (w > 1 || h > 1) {
        uint8_t* next = level + size_t(w) * size_t(h) * size_t(channels);
        reduce(level, w, h, next, channels, max_alpha);
        level = next;
        w = half(w);
        h = half(h);
    }
}

} // namespace

// An 8x2 base gives 8x2, 4x1, 2x1 and 1x1, so the count is 4; a 1x1 image has one level.
int32_t image_level_count(int32_t width, int32_t height)
{
    int32_t n = 1;
    for (; width > 1 || height > 1; n++) {
        width = half(width);
        height = half(height);
    }
    return n;
}

void image_level_size(int32_t width, int32_t height, int32_t level, int32_t& level_width, int32_t& level_height)
{
    for (int32_t i = 0; i < level; i++) {
        width = half(width);
        height = half(height);
    }
    level_width = width;
    level_height = height;
}

// Sums the bytes of the levels before level: for 4x2 RGB, level 2 starts at 24 + 6 = 30.
size_t image_level_offset(int32_t width, int32_t height, int32_t channels, int32_t level)
{
    size_t bytes = 0;
    for (int32_t i = 0; i < level; i++) {
        bytes += size_t(width) * size_t(height) * size_t(channels);
        width = half(width);
        height = half(height);
    }
    return bytes;
}

size_t image_chain_bytes(int32_t width, int32_t height, int32_t channels)
{
    if (width <= 0 || height <= 0)
        return 0;
    // The offset one past the last level is the whole chain, so 4x2 RGB gives 24 + 6 + 3 = 33.
    return image_level_offset(width, height, channels, image_level_count(width, height));
}

// An empty block starts at 1 MiB, and otherwise the capacity doubles until size fits. On a failed
// realloc the old block is freed and b is reset, so the caller has nothing to release.
bool growing_reserve(growing_block& b, size_t size)
{
    if (size <= b.capacity)
        return true;
    size_t capacity = b.capacity ? b.capacity : size_t(1) << 20;
    while (capacity < size)
        capacity *= 2;
    void* grown = realloc_tracked(b.bytes, capacity);
    if (!grown) {
        free_tracked(b.bytes);
        b = {};
        return false;
    }
    b.bytes = static_cast<uint8_t*>(grown);
    b.capacity = capacity;
    return true;
}

bool image_adopt(image_pixels& out, growing_block& b, int32_t width, int32_t height, int32_t channels)
{
    out = {};
    size_t bytes = image_chain_bytes(width, height, channels);
    // Every failure releases the block, so the caller never frees b afterwards. Reserving the
    // whole chain leaves room for the mip levels after the base samples.
    if (bytes == 0 || bytes > image_bytes_limit || !growing_reserve(b, bytes)) {
        free_tracked(b.bytes);
        b = {};
        return false;
    }
    // Give back what the doubling took beyond the chain.
    void* fitted = realloc_tracked(b.bytes, bytes);
    // A failed shrink leaves the larger block valid, so that block is kept.
    out.pixels = static_cast<uint8_t*>(fitted ? fitted : b.bytes);
    b = {};
    out.width = width;
    out.height = height;
    out.channels = channels;
    return true;
}

bool image_allocate(image_pixels& out, int32_t width, int32_t height, int32_t channels)
{
    out = {};
    size_t bytes = image_chain_bytes(width, height, channels);
    if (bytes == 0 || bytes > image_bytes_limit)
        return false;
    out.pixels = static_cast<uint8_t*>(alloc(bytes));
    if (!out.pixels)
        return false;
    out.width = width;
    out.height = height;
    out.channels = channels;
    return true;
}

void image_free(image_pixels& image)
{
    free_tracked(image.pixels);
    image = {};
}

void image_build_mips_rgb(uint8_t* pixels, int32_t width, int32_t height)
{
    build(pixels, width, height, 3, false);
}

void image_build_mips_rgba(uint8_t* pixels, int32_t width, int32_t height, bool max_alpha)
{
    build(pixels, width, height, 4, max_alpha);
}

// The source stacks the chain in one picture 3/2 as tall as the base: the base on top, level 1
// below it at the left, and later levels down a column from x = half(width). For 8x12 the base is
// 8x8, level 1 is 4x4 at (0,8), level 2 is 2x2 at (4,8) and level 3 is 1x1 at (4,10).
bool image_custom_mips(const image_pixels& whole, const char* name, image_pixels& out)
{
    int32_t w = whole.width, h = whole.height * 2 / 3;
    bool fits = whole.height * 2 % 3 == 0 && h > 0;
    // Level 1 below the base at the left, then levels 2, 3, ... down the
    // column to its right; every level must lie inside the image.
    int32_t column = half(w), column_y = h;
    for (int32_t level = 2, lw, lh; fits && level < image_level_count(w, h); level++) {
        image_level_size(w, h, level, lw, lh);
        fits = column + lw <= whole.width && column_y + lh <= whole.height;
        column_y += lh;
    }
    int32_t w1, h1;
    image_level_size(w, h, 1, w1, h1);
    fits = fits && (image_level_count(w, h) < 2 || h + h1 <= whole.height);
    if (!fits || !image_allocate(out, w, h, whole.channels)) {
        // This is also reached when allocation fails, and %.950s keeps the message inside
        // error_text.
        image_fail("Warning: Invalid height for custom MIP map in '%.950s'", name);
        return false;
    }
    size_t px = size_t(whole.channels);
    size_t stride = size_t(whole.width) * px;
    int32_t x0 = 0, y0 = 0;
    for (int32_t level = 0, lw, lh; level < image_level_count(w, h); level++) {
        image_level_size(w, h, level, lw, lh);
        if (level == 1) {
            x0 = 0;
            y0 = h;
        } else if (level == 2) {
            x0 = column;
            y0 = h;
        }
        uint8_t* to = out.pixels + image_level_offset(w, h, whole.channels, level);
        for (int32_t y = 0; y < lh; y++)
            memcpy(to + size_t(y) * size_t(lw) * px, whole.pixels + size_t(y0 + y) * stride + size_t(x0) * px,
                   size_t(lw) * px);
        // Levels 0 to 2 start at fixed places, and from level 2 on each next level sits right
        // below the previous one.
        if (level >= 2)
            y0 += lh;
    }
    return true;
}

// Converts every level at once, since pixels counts the whole chain. Narrowing to three compacts
// in place front to back: write offset 3i never passes read offset 4i, and memmove handles their
// overlap. Any other target widens to four in a new buffer with alpha 255, and if that allocation
// fails the image is unchanged.
bool image_convert_channels(image_pixels& image, int32_t channels)
{
    if (image.channels == channels)
        return true;
    size_t pixels = image_chain_bytes(image.width, image.height, 1);
    if (channels == 3) {
        for (size_t i = 0; i < pixels; i++)
            memmove(image.pixels + 3 * i, image.pixels + 4 * i, 3);
        void* fitted = realloc_tracked(image.pixels, pixels * 3);
        if (fitted)
            image.pixels = static_cast<uint8_t*>(fitted);
    } else {
        auto* grown = static_cast<uint8_t*>(alloc(pixels * 4));
        if (!grown)
            return false;
        for (size_t i = 0; i < pixels; i++) {
            memcpy(grown + 4 * i, image.pixels + 3 * i, 3);
            grown[4 * i + 3] = 255;
        }
        free_tracked(image.pixels);
        image.pixels = grown;
    }
    image.channels = channels;
    return true;
}

const char* image_error() { return error_text; }

// Formats into error_text, truncated to its size, then logs the same text.
void image_fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(error_text, sizeof error_text, format, args);
    va_end(args);
    log_printf("%s\n", error_text);
}
