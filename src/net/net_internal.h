// What the client and the server of this folder share and nobody else needs.
#pragma once

#include <cstdint>
#include <cstring>

#include "net/wire.h"
#include "util/sha1.h"

// The hello's and client info's opaque words: any value the server accepts.
constexpr uint32_t net_opaque_word = 0x4b53524eu; // "NRSK"

// The password word: the first four bytes of the SHA-1 digest of the
// password text followed by the four cookie bytes, little-endian.
inline uint32_t net_password_word(const char* password, uint32_t cookie)
{
    sha1_state s;
    sha1_init(s);
    sha1_update(s, std::string_view(password));
    uint8_t c[4];
    wire_set_u32(c, cookie);
    sha1_update(s, std::span<const uint8_t>(c, 4));
    sha1_digest d = sha1_final(s);
    return wire_get_u32(d.bytes);
}
