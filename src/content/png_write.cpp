/*
 * Writes 16-bit grey, RGB and RGBA PNGs straight from caller buffers. Each public writer describes
 * its format in a png_layout. write_png wraps the buffer in a png_job with one row pointer per
 * row, opens the stream and creates libpng's write structures. encode then writes the header, rows
 * and end under its own setjmp. The job never owns the pixels, and the flush result counts toward
 * success.
 */
#include <bit>
#include <csetjmp>

#include "content/content_file.h"
#include "content/png_file.h"
#include "content/png_internal.h"
#include "platform/alloc.h"

namespace {

struct png_layout {
    int colour;        // PNG_COLOR_TYPE_...
    int bit_depth;     // 8 or 16
    size_t row_bytes;
    bool bottom_up;    // the first row in memory is the image's bottom row
    bool swap;         // 16-bit samples in host order that must become big-endian
};

[[gnu::noinline]] bool encode(png_job& job, const png_layout& l)
{
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    png_set_IHDR(job.png, job.info, png_uint_32(job.width), png_uint_32(job.height), l.bit_depth, l.colour,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job.png, job.info);
    // This is set after the header so that it applies to the image rows, turning host-order
    // samples big-endian.
    if (l.swap)
        png_set_swap(job.png);
    png_write_image(job.png, job.rows);
    png_write_end(job.png, job.info);
    return true;
}

// The rows are the caller's; job.pixels only points at them and is not freed.
bool write_png(const char* name, const void* pixels, int32_t width, int32_t height, const png_layout& l)
{
    if (width <= 0 || height <= 0)
        return false;
    png_job job;
    job.width = width;
    job.height = height;
    job.pixels = static_cast<uint8_t*>(const_cast<void*>(pixels));
    job.f = content_open(name, "wb");
    bool written = job.f && png_job_rows(job, l.row_bytes, l.bottom_up) && png_job_start_write(job) &&
                   encode(job, l);
    // Cleared before png_job_end, which frees job.pixels, so the caller's buffer survives.
    job.pixels = nullptr;
    if (job.f)
        written = content_flush(job.f) && written;
    png_job_end(job);
    return written;
}

} // namespace

bool png_write_grey16(const char* name, const uint16_t* samples, int32_t width, int32_t height)
{
    png_layout l = {PNG_COLOR_TYPE_GRAY, 16, size_t(width) * 2, false, std::endian::native == std::endian::little};
    return write_png(name, samples, width, height, l);
}

bool png_write_rgb(const char* name, const uint8_t* pixels, int32_t width, int32_t height)
{
    // The rows arrive bottom-up, so the first row pointer is the last row in memory.
    png_layout l = {PNG_COLOR_TYPE_RGB, 8, size_t(width) * 3, true, false};
    return write_png(name, pixels, width, height, l);
}

bool png_write_rgba(const char* name, const uint8_t* pixels, int32_t width, int32_t height)
{
    png_layout l = {PNG_COLOR_TYPE_RGBA, 8, size_t(width) * 4, false, false};
    return write_png(name, pixels, width, height, l);
}
