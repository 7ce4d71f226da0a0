/*
 * Wraps a raw deflate stream in a gzip member and appends it to out: a fixed ten-byte header, the
 * compressed bytes, then the CRC-32 and the input length.
 */
#include <zlib.h>

#include "platform/alloc.h"
#include "stock/stock.h"

namespace {

bool push_bytes(table<uint8_t>& out, const uint8_t* bytes, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (!table_push(out, bytes[i]))
            return false;
    return true;
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

bool gzip_compress(std::span<const uint8_t> data, table<uint8_t>& out)
{
    // magic, deflate, no flags, time 0, extra flags 2 (best compression), system 255 (unknown)
    const uint8_t header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 255};
    z_stream z = {};
    // The size cap keeps the length within zlib's uInt counters. Negative window bits ask deflate
    // for no zlib wrapper, because gzip supplies its own header and trailer.
    if (data.size() > 0x7fffffff || deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9,
                                                 Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // The buffer is sized by deflateBound, so a single Z_FINISH call is expected to reach
    // Z_STREAM_END.
    uLong bound = deflateBound(&z, uLong(data.size()));
    auto* deflated = static_cast<uint8_t*>(alloc(bound));
    bool ok = deflated != nullptr;
    if (ok) {
        z.next_in = const_cast<Bytef*>(data.data());
        z.avail_in = uInt(data.size());
        z.next_out = deflated;
        z.avail_out = uInt(bound);
        ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
    }
    uint8_t trailer[8];
    put32(trailer, uint32_t(crc32(0, data.data(), uInt(data.size()))));
    put32(trailer + 4, uint32_t(data.size()));
    ok = ok && push_bytes(out, header, sizeof header) && push_bytes(out, deflated, z.total_out) &&
         push_bytes(out, trailer, sizeof trailer);
    deflateEnd(&z);
    free_tracked(deflated);
    return ok;
}
