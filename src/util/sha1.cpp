/*
 * Computes SHA-1 digests incrementally. sha1_init sets the starting words, sha1_update buffers
 * input into 64-byte blocks and compresses each full one with sha1_block, and sha1_final pads,
 * feeds the padding through the same update path, and reads the five words out big-endian. Because
 * final changes the state's length and block, calling it twice on one state gives a different
 * result.
 */
#include "util/sha1.h"

#include <algorithm>
#include <cstring>

namespace {

// The callers here pass 1, 5 and 30; n must stay within 1..31, since a shift by 32 is undefined.
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void sha1_block(uint32_t h[5], const uint8_t* p)
{
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
               uint32_t(p[4 * i + 3]);
    // The 16 big-endian words of the block are expanded to the 80 that the rounds use.
    for (int i = 16; i < 80; i++)
        w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

} // namespace

void sha1_init(sha1_state& s)
{
    s.h[0] = 0x67452301;
    s.h[1] = 0xEFCDAB89;
    s.h[2] = 0x98BADCFE;
    s.h[3] = 0x10325476;
    s.h[4] = 0xC3D2E1F0;
    s.length = 0;
    s.used = 0;
}

void sha1_update(sha1_state& s, std::span<const uint8_t> bytes)
{
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    s.length += n;
    // A partial block is topped up first; if the input does not fill it, the early return keeps
    // used as it is.
    if (s.used > 0) {
        size_t take = std::min<size_t>(n, 64 - s.used);
        memcpy(s.block + s.used, p, take);
        s.used += uint32_t(take);
        p += take;
        n -= take;
        if (s.used < 64)
            return;
        sha1_block(s.h, s.block);
        s.used = 0;
    }
    // Whole blocks are hashed straight from the input without copying.
    for (; n >= 64; p += 64, n -= 64)
        sha1_block(s.h, p);
    if (n > 0)
        memcpy(s.block, p, n);
    s.used = uint32_t(n);
}

void sha1_update(sha1_state& s, std::string_view text)
{
    sha1_update(s, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

sha1_digest sha1_final(sha1_state& s)
{
    // The bit count is taken before padding, because the update below adds the padding to length.
    uint64_t bits = s.length * 8;
    uint8_t pad[72] = {0x80};
    // Pad to 56 mod 64, then the big-endian bit length fills the block.
    size_t pad_length = (s.used < 56 ? 56 : 120) - s.used;
    for (int i = 0; i < 8; i++)
        pad[pad_length + i] = uint8_t(bits >> (56 - 8 * i));
    sha1_update(s, std::span<const uint8_t>(pad, pad_length + 8));

    sha1_digest d;
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 4; j++)
            d.bytes[4 * i + j] = uint8_t(s.h[i] >> (24 - 8 * j));
    return d;
}

sha1_digest sha1_of(std::span<const uint8_t> bytes)
{
    sha1_state s;
    sha1_init(s);
    sha1_update(s, bytes);
    return sha1_final(s);
}

void sha1_to_hex(const sha1_digest& d, char out[sha1_hex_length + 1])
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 20; i++) {
        // The high nibble comes first, so byte 0xab prints as "ab".
        out[2 * i] = digits[d.bytes[i] >> 4];
        out[2 * i + 1] = digits[d.bytes[i] & 15];
    }
    out[sha1_hex_length] = 0;
}
