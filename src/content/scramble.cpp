/*
 * Advances the key stream once per byte and XORs in its top byte.
 */
#include "content/scramble.h"

void scramble_bytes(uint8_t* bytes, size_t n, uint32_t& key)
{
    uint32_t k = key;
    for (size_t i = 0; i < n; i++) {
        k = k * 1664525u + 1013904223u;
        bytes[i] ^= uint8_t(k >> 24);
    }
    key = k;
}
