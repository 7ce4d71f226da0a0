#include <bit>
#include <csetjmp>
#include <cstring>

#include "content/content_file.h"
#include "content/image_internal.h"
#include "content/png_file.h"
#include "content/png_internal.h"
#include "platform/alloc.h"

namespace {

constexpr size_t signature_size = 8;

// Opens name and checks the PNG signature; the stream is left after it.
bool open_png(const char* name, png_job& job)
{
    job.f = content_open(name, "rb");
    if (!job.f)
        return false;
    uint8_t signature[signature_size];
    return content_read(job.f, signature, signature_size) == int32_t(signature_size) &&
           png_sig_cmp(signature, 0, signature_size) == 0;
}

// Reads the rows of an image whose transforms are set and whose row size is
// row_bytes into job.pixels, stride bytes apart, and leaves job.pixels holding
// `bytes` and job.rows pointing at the rows. The rows of a plain (not
// interlaced) image are read one at a time into a block that grows as they
// come, so that a small file claiming a huge image costs no more memory than
// it holds; an interlaced one needs every row from the start.
void read_image(png_job& job, size_t row_bytes, size_t stride, size_t bytes)
{
    png_read_update_info(job.png, job.info);
    if (png_get_rowbytes(job.png, job.info) != row_bytes)
        png_error(job.png, "unexpected row size");
    if (png_get_interlace_type(job.png, job.info) != PNG_INTERLACE_NONE) {
        job.pixels = static_cast<uint8_t*>(alloc(bytes));
        if (!job.pixels || !png_job_rows(job, stride, false))
            png_error(job.png, "out of memory");
        png_read_image(job.png, job.rows);
    } else {
        growing_block b;
        for (int32_t y = 0; y < job.height; y++) {
            bool room = growing_reserve(b, size_t(y) * stride + row_bytes);
            job.pixels = b.bytes; // freed by the job's end when libpng gives up
            if (!room)
                png_error(job.png, "out of memory");
            png_read_row(job.png, job.pixels + size_t(y) * stride, nullptr);
        }
        bool room = growing_reserve(b, bytes);
        job.pixels = b.bytes;
        if (!room || !png_job_rows(job, stride, false))
            png_error(job.png, "out of memory");
    }
    png_read_end(job.png, job.info);
}

void check_size(png_job& job, int32_t bytes_per_pixel)
{
    job.width = int32_t(png_get_image_width(job.png, job.info));
    job.height = int32_t(png_get_image_height(job.png, job.info));
    if (job.width <= 0 || job.height <= 0 ||
        image_chain_bytes(job.width, job.height, bytes_per_pixel) > image_bytes_limit)
        png_error(job.png, "image too large");
}

[[gnu::noinline]] bool decode_rgb(png_job& job)
{
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    png_set_sig_bytes(job.png, signature_size);
    png_read_info(job.png, job.info);
    check_size(job, 4);
    int colour = png_get_color_type(job.png, job.info);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(job.png);
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(job.png, job.info) < 8)
        png_set_expand_gray_1_2_4_to_8(job.png);
    if (!(colour & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(job.png);
    bool transparency = png_get_valid(job.png, job.info, PNG_INFO_tRNS);
    if (transparency)
        png_set_tRNS_to_alpha(job.png);
    png_set_strip_16(job.png);
    png_set_interlace_handling(job.png);
    job.channels = (transparency || (colour & PNG_COLOR_MASK_ALPHA)) ? 4 : 3;
    size_t row_bytes = size_t(job.width) * size_t(job.channels);
    read_image(job, row_bytes, row_bytes, image_chain_bytes(job.width, job.height, job.channels));
    return true;
}

[[gnu::noinline]] bool decode_grey16(png_job& job)
{
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    png_set_sig_bytes(job.png, signature_size);
    png_read_info(job.png, job.info);
    check_size(job, 2);
    int colour = png_get_color_type(job.png, job.info);
    // Palette images are converted to grey like RGB ones, so that every
    // height image gives samples in the one grey layout.
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(job.png);
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(job.png, job.info) < 8)
        png_set_expand_gray_1_2_4_to_8(job.png);
    if (colour & PNG_COLOR_MASK_COLOR)
        png_set_rgb_to_gray_fixed(job.png, 1, -1, -1);
    png_set_strip_alpha(job.png);
    bool sixteen = png_get_bit_depth(job.png, job.info) == 16;
    if (sixteen && std::endian::native == std::endian::little)
        png_set_swap(job.png);
    png_set_interlace_handling(job.png);
    // Rows are read two bytes a sample apart; 8-bit rows fill the first half
    // and are widened afterwards.
    job.channels = 2;
    size_t stride = size_t(job.width) * 2;
    read_image(job, size_t(job.width) * (sixteen ? 2 : 1), stride, stride * size_t(job.height));
    if (!sixteen) {
        for (int32_t y = 0; y < job.height; y++) {
            uint8_t* row = job.rows[y];
            for (int32_t x = job.width - 1; x >= 0; x--) {
                uint16_t v = uint16_t(row[x] * 257);
                memcpy(row + 2 * x, &v, 2);
            }
        }
    }
    return true;
}

// Every text chunk, then the content file name + ".info".
char* info_text(png_job& job, const char* name)
{
    png_textp texts = nullptr;
    int count = png_get_text(job.png, job.info, &texts, nullptr);
    char info_name[content_name_limit + 8];
    snprintf(info_name, sizeof info_name, "%s.info", name);
    char* side = strlen(name) + 5 < sizeof info_name ? file_to_string(info_name) : nullptr;
    size_t length = side ? strlen(side) : 0;
    for (int i = 0; i < count; i++)
        length += strlen(texts[i].text);
    if (length == 0) {
        free_tracked(side);
        return nullptr;
    }
    auto* text = static_cast<char*>(alloc(length + 1));
    if (text) {
        size_t at = 0;
        for (int i = 0; i < count; i++) {
            size_t n = strlen(texts[i].text);
            memcpy(text + at, texts[i].text, n);
            at += n;
        }
        if (side)
            memcpy(text + at, side, strlen(side));
        text[length] = 0;
    }
    free_tracked(side);
    return text;
}

} // namespace

png_result png_read_image(const char* name, image_pixels& out, char** info)
{
    *info = nullptr;
    png_job job;
    if (!open_png(name, job)) {
        png_job_end(job);
        return png_result::not_png;
    }
    bool read = png_job_start_read(job) && decode_rgb(job);
    if (read) {
        *info = info_text(job, name);
        out = {job.pixels, job.width, job.height, job.channels};
        job.pixels = nullptr;
    }
    png_job_end(job);
    return read ? png_result::read : png_result::broken;
}

int png_read_grey16(const char* name, grey16_image& out)
{
    png_job job;
    if (!open_png(name, job)) {
        png_job_end(job);
        return 0;
    }
    int result = content_is_scrambled(job.f) ? 2 : 1;
    if (!png_job_start_read(job) || !decode_grey16(job)) {
        png_job_end(job);
        return 0;
    }
    out = {reinterpret_cast<uint16_t*>(job.pixels), job.width, job.height};
    job.pixels = nullptr;
    png_job_end(job);
    return result;
}

void grey16_image_free(grey16_image& g)
{
    free_tracked(g.samples);
    g = {};
}
