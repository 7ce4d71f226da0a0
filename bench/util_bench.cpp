// SHA-1 over a track-sized file (the fingerprint hashes every track file at
// load), against copying the same bytes: the memory floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "util/mt19937.h"
#include "util/sha1.h"

namespace {

constexpr size_t bytes = 4 << 20;

void copy_baseline(benchmark::State& state)
{
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(copy_baseline);

void sha1_4mib(benchmark::State& state)
{
    std::vector<uint8_t> data(bytes, 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(sha1_of(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(sha1_4mib);

void mt19937_numbers(benchmark::State& state)
{
    mt19937 m;
    mt19937_seed(m, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(mt19937_next(m));
}
BENCHMARK(mt19937_numbers);

} // namespace
