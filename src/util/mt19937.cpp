/*
 * Generates 32-bit pseudo-random words. Seeding fills the 624-word state and marks it used up, so
 * the first draw regenerates the whole state; each draw then tempers the next word until all 624
 * are spent.
 */
#include "util/mt19937.h"

namespace {

constexpr int shift_words = 397;
constexpr uint32_t matrix_a = 0x9908B0DF;
constexpr uint32_t upper_mask = 0x80000000;
constexpr uint32_t lower_mask = 0x7FFFFFFF;

void regenerate(mt19937& m)
{
    for (int i = 0; i < mt19937_words; i++) {
        uint32_t y = (m.state[i] & upper_mask) | (m.state[(i + 1) % mt19937_words] & lower_mask);
        m.state[i] = m.state[(i + shift_words) % mt19937_words] ^ (y >> 1) ^ ((y & 1) ? matrix_a : 0);
    }
    m.next = 0;
}

} // namespace

void mt19937_seed(mt19937& m, uint32_t seed)
{
    m.state[0] = seed;
    for (int i = 1; i < mt19937_words; i++)
        m.state[i] = 1812433253u * (m.state[i - 1] ^ (m.state[i - 1] >> 30)) + uint32_t(i);
    m.next = mt19937_words;
}

uint32_t mt19937_next(mt19937& m)
{
    if (m.next >= mt19937_words)
        regenerate(m);
    uint32_t y = m.state[m.next++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680;
    y ^= (y << 15) & 0xEFC60000;
    y ^= y >> 18;
    return y;
}

// Multiplying by 1/2^32 maps 0..2^32-1 into [0, 1); the largest word gives just under 1.
double mt19937_unit(mt19937& m) { return mt19937_next(m) * (1.0 / 4294967296.0); }
