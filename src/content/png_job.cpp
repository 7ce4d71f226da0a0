#include "content/png_internal.h"

#include "content/content_file.h"
#include "content/image.h"
#include "platform/alloc.h"

namespace {

// libpng allocates a chunk by the length its header claims before reading
// it (a claim it only warns about), and its row buffers by the width. Its own
// blocks never need more than this: a row of the widest picture it accepts,
// a palette, the text of the info tags.
constexpr png_alloc_size_t png_block_limit = png_alloc_size_t(64) << 20; // bytes

[[noreturn]] void on_error(png_structp png, png_const_charp message)
{
    image_fail("PNG error: %s", message);
    png_longjmp(png, 1);
}

// Warnings (unknown chunks, odd colour profiles) change nothing we read.
void on_warning(png_structp, png_const_charp) {}

png_voidp on_alloc(png_structp, png_alloc_size_t n) { return n <= png_block_limit ? alloc(n) : nullptr; }
void on_free(png_structp, png_voidp block) { free_tracked(block); }

void on_read(png_structp png, png_bytep data, size_t n)
{
    auto* job = static_cast<png_job*>(png_get_io_ptr(png));
    if (n > size_t(INT32_MAX) || content_read(job->f, data, int32_t(n)) != int32_t(n))
        png_error(png, "the file ends early");
}

void on_write(png_structp png, png_bytep data, size_t n)
{
    auto* job = static_cast<png_job*>(png_get_io_ptr(png));
    if (!content_write(job->f, data, n))
        png_error(png, "write failed");
}

void on_flush(png_structp png)
{
    auto* job = static_cast<png_job*>(png_get_io_ptr(png));
    if (!content_flush(job->f))
        png_error(png, "write failed");
}

} // namespace

bool png_job_start_read(png_job& job)
{
    job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &job, on_error, on_warning, &job, on_alloc, on_free);
    job.info = job.png ? png_create_info_struct(job.png) : nullptr;
    if (!job.info)
        return false;
    png_set_read_fn(job.png, &job, on_read);
    return true;
}

bool png_job_start_write(png_job& job)
{
    job.writing = true;
    job.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &job, on_error, on_warning, &job, on_alloc, on_free);
    job.info = job.png ? png_create_info_struct(job.png) : nullptr;
    if (!job.info)
        return false;
    png_set_write_fn(job.png, &job, on_write, on_flush);
    return true;
}

void png_job_end(png_job& job)
{
    if (job.png && job.writing)
        png_destroy_write_struct(&job.png, &job.info);
    else if (job.png)
        png_destroy_read_struct(&job.png, &job.info, nullptr);
    free_tracked(job.rows);
    free_tracked(job.pixels);
    job.rows = nullptr;
    job.pixels = nullptr;
    if (job.f)
        content_close(job.f);
    job.f = nullptr;
}

bool png_job_rows(png_job& job, size_t row_bytes, bool bottom_up)
{
    job.rows = static_cast<uint8_t**>(alloc(size_t(job.height) * sizeof(uint8_t*)));
    if (!job.rows)
        return false;
    for (int32_t y = 0; y < job.height; y++)
        job.rows[y] = job.pixels + size_t(bottom_up ? job.height - 1 - y : y) * row_bytes;
    return true;
}
