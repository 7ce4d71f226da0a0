/*
 * Checks the digest code against fixed input and digest pairs, and checks that feeding the same
 * text in pieces of any size gives the same digest as feeding it at once.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/sha1.h"

namespace {

// Runs one init, update and final pass over the text and returns the digest as hex text.
std::string hex_of(std::string_view text)
{
    sha1_state s;
    sha1_init(s);
    sha1_update(s, text);
    // The extra character holds the terminator, which building the returned string reads up to.
    char hex[sha1_hex_length + 1];
    sha1_to_hex(sha1_final(s), hex);
    return hex;
}

TEST(sha1, known_digests)
{
    struct row {
        std::string input, digest;
    };
    const row rows[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        // 55, 56 and 64 bytes: the padding's length field falls in or past the last block
        {std::string(55, 'x'), "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},
        {std::string(56, 'x'), "901305367c259952f4e7af8323f480d59f81335b"},
        {std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
    };
    for (const row& r : rows)
        EXPECT_EQ(hex_of(r.input), r.digest) << r.input.size() << " bytes";
}

TEST(sha1, split_updates_equal_one_update)
{
    std::string text;
    for (int i = 0; i < 300; i++)
        text += char('a' + i % 26);
    std::string whole = hex_of(text);
    // Steps of 63, 64 and 65 make pieces end just before, on and just past a 64-byte block
    // boundary; steps of 1 and 3 leave partial blocks buffered across many calls.
    for (size_t step : {1, 3, 55, 63, 64, 65, 200}) {
        sha1_state s;
        sha1_init(s);
        for (size_t at = 0; at < text.size(); at += step)
            sha1_update(s, std::string_view(text).substr(at, step));
        char hex[sha1_hex_length + 1];
        sha1_to_hex(sha1_final(s), hex);
        EXPECT_EQ(whole, hex) << "step " << step;
    }
}

} // namespace
