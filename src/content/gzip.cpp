/*
 * Reads gzip content through zlib in raw-deflate mode. gzip_stream_start parses the member header
 * from the first input block and starts the inflater past it. It also turns the file's length into
 * the compressed length and leaves the inflated length unbounded. gzip_stream_fill refills the
 * file's window, and gzip_stream_read inflates straight into a caller's buffer. Both pull input as
 * needed and stop for good once the stream ends or breaks.
 */
#include "content/gzip.h"

#include <cstring>

#include "content/content_internal.h"
#include "platform/log.h"

namespace {

constexpr uint8_t flag_hcrc = 2, flag_extra = 4, flag_name = 8, flag_comment = 16;
constexpr uint8_t flag_limit = 32; // the three high flag bits are reserved
constexpr int32_t fixed_header = 10; // magic, method, flags, time, extra flags, system

// Stops the stream where the data broke off; what inflated cleanly stays readable.
void broke_off(content_file& f, const char* why)
{
    // Only a file's first failure is logged; ended stops every later inflate_into loop.
    if (!f.failed)
        log_printf("Warning: gzip data of %s %s; reading stops there\n", f.name, why);
    f.failed = true;
    f.ended = true;
}

// Inflates into [out, out + n) until it is full or the deflate data ends.
int32_t inflate_into(content_file& f, uint8_t* out, int32_t n)
{
    z_stream& z = f.inflater;
    z.next_out = out;
    z.avail_out = uInt(n);
    while (z.avail_out > 0 && !f.ended) {
        if (z.avail_in == 0) {
            // Input is refilled only once zlib has used all of it, never past the compressed
            // length.
            int32_t want = f.compressed_length - f.compressed_read;
            if (want > content_input_size)
                want = content_input_size;
            int32_t got = content_source_read(f, f.input, want);
            if (got <= 0) {
                broke_off(f, "is truncated");
                break;
            }
            f.compressed_read += got;
            z.next_in = f.input;
            z.avail_in = uInt(got);
        }
        int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_STREAM_END)
            f.ended = true;
        else if (r != Z_OK && r != Z_BUF_ERROR)
            broke_off(f, "is corrupt");
        else if (r == Z_BUF_ERROR && z.avail_in > 0)
            broke_off(f, "is corrupt"); // no progress with input and room: nothing more will come
    }
    // Fewer than n bytes come back only once the stream has ended or broken off.
    return int32_t(z.next_out - out);
}

} // namespace

int32_t gzip_header_length(std::span<const uint8_t> block)
{
    const uint8_t* p = block.data();
    size_t n = block.size();
    if (n < size_t(fixed_header) || p[0] != 0x1f || p[1] != 0x8b || p[2] != 8 || p[3] >= flag_limit)
        return -1;
    uint8_t flags = p[3];
    size_t at = fixed_header;
    if (flags & flag_extra) {
        if (at + 2 > n)
            return -1;
        // The extra field is a two-byte little-endian length plus that many bytes; an overrun is
        // caught by the final check.
        at += 2 + (size_t(p[at]) | size_t(p[at + 1]) << 8);
    }
    for (uint8_t text : {flag_name, flag_comment}) {
        if (!(flags & text))
            continue;
        const void* end = at < n ? memchr(p + at, 0, n - at) : nullptr;
        if (!end)
            return -1;
        // A NUL must end the text inside the block: flags 8 with name "a.gz" at bytes 10..13 gives
        // 15.
        at = size_t(static_cast<const uint8_t*>(end) - p) + 1;
    }
    if (flags & flag_hcrc)
        at += 2;
    return at <= n ? int32_t(at) : -1;
}

bool gzip_stream_start(content_file& f)
{
    // The header must fit in this first read of at most content_input_size bytes.
    int32_t first = f.length < content_input_size ? f.length : content_input_size;
    int32_t got = content_source_read(f, f.input, first);
    int32_t header = gzip_header_length({f.input, size_t(got)});
    if (header < 0)
        return false;
    z_stream& z = f.inflater;
    z = {};
    z.zalloc = content_zalloc;
    z.zfree = content_zfree;
    // Negative window bits select raw deflate, since the header is parsed here.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    f.inflater_ready = true;
    z.next_in = f.input + header;
    z.avail_in = uInt(got - header);
    // compressed_read counts the header bytes too, so the remaining source is compressed_length
    // minus compressed_read.
    f.compressed_read = got;
    f.compressed_length = f.length;
    f.length = content_unbounded;
    f.window_read = f.window_end = f.window;
    return true;
}

bool gzip_stream_fill(content_file& f)
{
    f.window_read = f.window;
    f.window_end = f.window + inflate_into(f, f.window, content_window_size);
    return f.window_end != f.window;
}

int32_t gzip_stream_read(content_file& f, uint8_t* out, int32_t n) { return inflate_into(f, out, n); }

void gzip_stream_end(content_file& f)
{
    // Clearing the flag makes a second call, or one after a failed inflateInit2, skip inflateEnd.
    if (f.inflater_ready)
        inflateEnd(&f.inflater);
    f.inflater_ready = false;
}
