// Predictive images: "J6" (RGB) and "J7" (RGBA). After the magic: the width
// and the height (comment lines allowed before each), one separator byte,
// then one byte per channel of every pixel, each added (mod 256) to its
// prediction. The first pixel is predicted as 0, the rest of the first row
// from the left, the first pixel of later rows from above, and every other
// pixel as clamp(left + above - above_left, 0, 255), channel by channel.
#include "content/content_file.h"
#include "content/image.h"
#include "content/image_internal.h"
#include "platform/alloc.h"

namespace {

int predict(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t channels, int32_t c)
{
    size_t stride = size_t(width) * size_t(channels);
    const uint8_t* here = pixels + size_t(y) * stride + size_t(x) * size_t(channels) + size_t(c);
    if (y == 0)
        return x == 0 ? 0 : here[-channels];
    if (x == 0)
        return here[-ptrdiff_t(stride)];
    int guess = here[-channels] + here[-ptrdiff_t(stride)] - here[-ptrdiff_t(stride) - channels];
    return guess < 0 ? 0 : guess > 255 ? 255 : guess;
}

const char* format_name(int32_t channels) { return channels == 4 ? "J7" : "J6"; }

} // namespace

bool predictive_read(content_file* f, int32_t channels, image_pixels& out)
{
    out = {};
    int32_t width, height;
    if (!image_header_number(f, width) || !image_header_number(f, height) || width <= 0 || height <= 0 ||
        image_chain_bytes(width, height, channels) > image_bytes_limit) {
        image_fail("Can't get %s dimensions", format_name(channels));
        return false;
    }
    // The data is read in blocks of whole pixels (a single row may be huge)
    // and each block's pixels are predicted once it is in.
    size_t total = size_t(width) * size_t(height) * size_t(channels);
    const size_t block = 65536 / size_t(channels) * size_t(channels);
    growing_block b;
    bool read = content_getc(f) >= 0;
    for (size_t done = 0; read && done < total;) {
        size_t n = total - done < block ? total - done : block;
        if (!growing_reserve(b, done + n)) {
            image_fail("Can't get %s dimensions", format_name(channels));
            return false;
        }
        read = content_read(f, b.bytes + done, int32_t(n)) == int32_t(n);
        for (size_t i = done / size_t(channels); read && i < (done + n) / size_t(channels); i++) {
            int32_t x = int32_t(i % size_t(width)), y = int32_t(i / size_t(width));
            for (int32_t c = 0; c < channels; c++)
                b.bytes[i * size_t(channels) + size_t(c)] = uint8_t(b.bytes[i * size_t(channels) + size_t(c)] +
                                                                    predict(b.bytes, x, y, width, channels, c));
        }
        done += n;
    }
    if (!read) {
        free_tracked(b.bytes);
        image_fail("%s data ends early", format_name(channels));
        return false;
    }
    if (!image_adopt(out, b, width, height, channels)) {
        image_fail("Can't get %s dimensions", format_name(channels));
        return false;
    }
    return true;
}

bool predictive_write(const char* name, const uint8_t* pixels, int32_t width, int32_t height, int32_t channels)
{
    size_t row = size_t(width) * size_t(channels);
    auto* stored = static_cast<uint8_t*>(alloc(row));
    content_file* f = stored ? content_open(name, "wb") : nullptr;
    bool ok = f && content_printf(f, "%s\n%d %d\n", format_name(channels), int(width), int(height)) > 0;
    for (int32_t y = 0; ok && y < height; y++) {
        for (int32_t x = 0; x < width; x++)
            for (int32_t c = 0; c < channels; c++)
                stored[size_t(x) * size_t(channels) + size_t(c)] = uint8_t(
                    pixels[size_t(y) * row + size_t(x) * size_t(channels) + size_t(c)] -
                    predict(pixels, x, y, width, channels, c));
        ok = content_write(f, stored, row);
    }
    if (f) {
        ok = content_flush(f) && ok;
        content_close(f);
    }
    free_tracked(stored);
    return ok;
}
