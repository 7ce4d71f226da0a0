// libpng glue shared by the PNG reader and writer. libpng reports errors by
// longjmp back to the setjmp of the call that began the work. Each of our
// calls keeps everything it must free in a job record owned by its caller
// and visible to libpng (as its io pointer), and the function that calls
// setjmp is never inlined into that caller, so nothing that must be freed
// lives only in a register across the jump.
#pragma once

#include <png.h>

#include <cstdint>

struct content_file;

struct png_job {
    content_file* f = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* pixels = nullptr;   // tracked
    uint8_t** rows = nullptr;    // tracked, one pointer per row into pixels
    int32_t width = 0, height = 0, channels = 0;
    bool writing = false;
};

// Read and write structures over job.f whose errors go to image_fail and
// whose memory comes from the tracking allocator; false when out of memory.
[[nodiscard]] bool png_job_start_read(png_job& job);
[[nodiscard]] bool png_job_start_write(png_job& job);
// Destroys the libpng structures, frees the rows and pixels still held and
// closes the stream.
void png_job_end(png_job& job);
// Row pointers into job.pixels: row_bytes apart, from the top or, with
// bottom_up, the first pointer at the last row.
[[nodiscard]] bool png_job_rows(png_job& job, size_t row_bytes, bool bottom_up);
