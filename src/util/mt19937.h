// The 32-bit Mersenne Twister MT19937. Track loading seeds it with the time in
// seconds (or KS_SEED) for the gate drop; the auto pilot draws from it.
#pragma once

#include <cstdint>

constexpr int mt19937_words = 624;

struct mt19937 {
    uint32_t state[mt19937_words];
    int next; // index of the next word to temper; mt19937_words means regenerate first
};

void mt19937_seed(mt19937& m, uint32_t seed);
uint32_t mt19937_next(mt19937& m);
// Uniform in [0, 1) with 32 bits of resolution.
double mt19937_unit(mt19937& m);
