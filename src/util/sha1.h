// SHA-1 (FIPS 180) for content fingerprints: the marker archive, the stock
// physics shapes, the track fingerprint, the password digest and the script seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct sha1_state {
    uint32_t h[5];          // running hash words
    uint64_t length;        // bytes hashed so far
    uint8_t block[64];      // partial input block
    uint32_t used;          // bytes held in block, 0..63
};

struct sha1_digest {
    uint8_t bytes[20];
};

constexpr size_t sha1_hex_length = 40;

void sha1_init(sha1_state& s);
void sha1_update(sha1_state& s, std::span<const uint8_t> bytes);
void sha1_update(sha1_state& s, std::string_view text);
sha1_digest sha1_final(sha1_state& s);

sha1_digest sha1_of(std::span<const uint8_t> bytes);

// 40 lower-case hex digits and a terminating zero.
void sha1_to_hex(const sha1_digest& d, char out[sha1_hex_length + 1]);
