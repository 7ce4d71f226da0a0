// The scrambled variants (".scram"): every stored byte is the plain byte
// XOR the top byte of a 32-bit linear congruential key stream (multiplier
// 1664525, increment 1013904223), started afresh from scramble_seed at the
// first byte of each file or archive member. It keeps casual eyes and text
// tools off shipped content; it is no protection against anyone who wants
// the bytes.
// Scrambling is its own inverse, so one call serves both ways.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t scramble_seed = 0x4b535352; // "KSSR"

// Scrambles (or unscrambles) bytes in place; key carries the stream from one
// call to the next and starts at scramble_seed.
void scramble_bytes(uint8_t* bytes, size_t n, uint32_t& key);
