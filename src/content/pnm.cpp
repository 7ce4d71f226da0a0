// PPM and PGM images. A header number may be preceded by comment lines;
// samples are scaled from 0..maxval to 0..255. Binary samples are one byte
// when maxval is below 256 and two bytes, most significant first, from 256 up
// to 65535, as other programs write them.
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "content/image.h"
#include "content/image_internal.h"
#include "platform/alloc.h"

namespace {

// This is the largest sample two bytes hold; headers with a larger maxval are rejected.
constexpr int32_t maxval_limit = 65535;

struct pnm_header {
    int32_t width, height, maxval;
};

// Reads width, height and maxval in that order, with comments allowed before each. It also rejects
// a picture whose full chain at channels per pixel would pass image_bytes_limit, so the samples
// can later be adopted as a chain.
bool read_header(content_file* f, int32_t channels, pnm_header& h)
{
    return image_header_number(f, h.width) && image_header_number(f, h.height) && image_header_number(f, h.maxval) &&
           h.width > 0 && h.height > 0 && h.maxval > 0 && h.maxval <= maxval_limit &&
           image_chain_bytes(h.width, h.height, channels) <= image_bytes_limit;
}

// Clamps out-of-range samples, then rounds down: maxval 1023 with value 512 gives 130560 / 1023 =
// 127. With maxval 255 values pass through unchanged, and 65535*255 still fits an int.
uint8_t scale(int32_t value, int32_t maxval)
{
    if (value <= 0)
        return 0;
    if (value >= maxval)
        return 255;
    return uint8_t(maxval == 255 ? value : value * 255 / maxval);
}

// count samples after the one separator byte, scaled into the block.
samples_read read_binary_samples(content_file* f, int32_t maxval, growing_block& out, size_t count)
{
    // A missing separator means the data has already ended.
    if (content_getc(f) < 0)
        return samples_read::short_data;
    int32_t width = maxval > 255 ? 2 : 1;
    constexpr size_t chunk = 65536;
    uint8_t block[chunk];
    size_t done = 0;
    while (done < count) {
        size_t want = count - done;
        // At most 64 KiB is read at a time, which is 65536 one-byte or 32768 two-byte samples.
        if (want > chunk / size_t(width))
            want = chunk / size_t(width);
        if (content_read(f, block, int32_t(want) * width) != int32_t(want) * width)
            return samples_read::short_data;
        // A failed reserve has already freed and reset out, so callers need not release it.
        if (!growing_reserve(out, done + want))
            return samples_read::no_memory;
        for (size_t i = 0; i < want; i++) {
            int32_t v = width == 2 ? block[2 * i] << 8 | block[2 * i + 1] : block[i];
            out.bytes[done + i] = scale(v, maxval);
        }
        done += want;
    }
    return samples_read::ok;
}

// count decimal samples, comment lines allowed between them.
samples_read read_text_samples(content_file* f, int32_t maxval, growing_block& out, size_t count)
{
    // There is one reserve per sample, and the doubling in growing_reserve keeps reallocations
    // rare.
    for (size_t i = 0; i < count; i++) {
        int32_t v;
        if (!image_header_number(f, v))
            return samples_read::short_data;
        if (!growing_reserve(out, i + 1))
            return samples_read::no_memory;
        out.bytes[i] = scale(v, maxval);
    }
    return samples_read::ok;
}

bool write_netpbm(const char* name, const char* header, const void* data, size_t bytes)
{
    content_file* f = content_open(name, "wb");
    if (!f)
        return false;
    bool ok = content_puts(f, header) && content_write(f, data, bytes) && content_flush(f);
    content_close(f);
    return ok;
}

} // namespace

// Before the number it skips any run of comment lines. The format skips whitespace, takes one '#'
// and discards the rest of its line, and the loop repeats while that matches. Returns false when
// no decimal follows.
bool image_header_number(content_file* f, int32_t& value)
{
    char hash[2];
    while (content_scanf(f, " %1[#]%*[^\n]", hash) == 1) {
    }
    return content_scanf(f, "%d", &value) == 1;
}

bool ppm_read(content_file* f, bool binary, image_pixels& out)
{
    out = {};
    pnm_header h;
    if (!read_header(f, 3, h)) {
        image_fail("Can't get PPM dimensions");
        return false;
    }
    // This cannot overflow, because read_header bounded the whole chain, which is larger.
    size_t count = size_t(h.width) * size_t(h.height) * 3;
    growing_block b;
    samples_read read = binary ? read_binary_samples(f, h.maxval, b, count) : read_text_samples(f, h.maxval, b, count);
    if (read == samples_read::short_data) {
        free_tracked(b.bytes);
        image_fail("PPM data ends early");
        return false;
    }
    // Nothing is freed here. A no_memory result means growing_reserve already released the block,
    // and image_adopt releases it itself on failure. Both cases report the dimensions message.
    if (read == samples_read::no_memory || !image_adopt(out, b, h.width, h.height, 3)) {
        image_fail("Can't get PPM dimensions");
        return false;
    }
    return true;
}

bool pgm_read(content_file* f, grey_image& out)
{
    out = {};
    char magic[16];
    pnm_header h;
    if (content_scanf(f, "%15s", magic) != 1 || !read_header(f, 1, h)) {
        image_fail("Can't get PGM dimensions");
        return false;
    }
    size_t count = size_t(h.width) * size_t(h.height);
    growing_block b;
    // Only the second magic character is tested: P5 means binary samples, and anything else means
    // text.
    samples_read read = magic[1] == '5' ? read_binary_samples(f, h.maxval, b, count)
                                        : read_text_samples(f, h.maxval, b, count);
    if (read == samples_read::short_data) {
        free_tracked(b.bytes);
        image_fail("PGM data ends early");
        return false;
    }
    // Grey images are fitted to exactly count bytes with no mip chain, and a failed shrink fails
    // the read, unlike in image_adopt.
    void* fitted = read == samples_read::ok ? realloc_tracked(b.bytes, count) : nullptr;
    if (!fitted) {
        free_tracked(b.bytes);
        image_fail("Can't get PGM dimensions");
        return false;
    }
    out.samples = static_cast<uint8_t*>(fitted);
    out.width = h.width;
    out.height = h.height;
    return true;
}

void grey_image_free(grey_image& g)
{
    free_tracked(g.samples);
    g = {};
}

// Always writes binary P6 with maxval 255, three bytes a pixel.
bool ppm_write(const char* name, const uint8_t* rgb, int32_t width, int32_t height)
{
    char header[64];
    snprintf(header, sizeof header, "P6\n%d %d\n255\n", int(width), int(height));
    return write_netpbm(name, header, rgb, size_t(width) * size_t(height) * 3);
}

bool pgm_write(const char* name, const uint8_t* grey, int32_t width, int32_t height)
{
    char header[64];
    snprintf(header, sizeof header, "P5\n%d %d\n255\n", int(width), int(height));
    return write_netpbm(name, header, grey, size_t(width) * size_t(height));
}

bool pgm_write16(const char* name, const uint16_t* grey, int32_t width, int32_t height)
{
    size_t count = size_t(width) * size_t(height);
    auto* bytes = static_cast<uint8_t*>(alloc(count * 2));
    if (!bytes)
        return false;
    for (size_t i = 0; i < count; i++) {
        // Writes big-endian pairs to match the two-byte read path, so 0x1234 is written as 0x12,
        // 0x34.
        bytes[2 * i] = uint8_t(grey[i] >> 8);
        bytes[2 * i + 1] = uint8_t(grey[i]);
    }
    char header[64];
    snprintf(header, sizeof header, "P5\n%d %d\n65535\n", int(width), int(height));
    bool ok = write_netpbm(name, header, bytes, count * 2);
    free_tracked(bytes);
    return ok;
}
