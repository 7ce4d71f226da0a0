// The gzip member header, which the content layer parses itself before it
// hands the deflate data to zlib.
#pragma once

#include <cstdint>
#include <span>

// Length of the header at the start of block, or -1 when block does not start
// with a valid header that lies wholly inside it: magic 1f 8b, method 8 (deflate),
// flag bits below 32, six bytes of time, extra flags and system, then the
// optional extra field, name, comment and header checksum that the flags announce.
int32_t gzip_header_length(std::span<const uint8_t> block);
