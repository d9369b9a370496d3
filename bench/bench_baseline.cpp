/*
 * Times a plain memcpy of 28 bytes per item, so an argument of 600 copies 16,800 bytes.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

// The memory-copy limit that decoding benchmarks compare against.
static void BM_memcpy(benchmark::State &state)
{
    std::vector<char> src(state.range(0) * 28), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        // Keeps the compiler from dropping the unread copy.
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_memcpy)->Arg(600)->Arg(100000)->Arg(1000000);
