#pragma once
// Each benchmark reports its own figure and, as "x_<baseline>", how many times slower it is
// than a baseline run on the same data in the same process, so that the ratio holds whatever
// machine runs it, loaded or not.
#include "platform/allocator.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace bench_ratio {

using Clock = std::chrono::steady_clock;

// Nanoseconds of processor time this thread has used: on a machine shared by many builds a
// wall clock counts the time the thread waited for a processor against whatever it timed.
inline double threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Processor nanoseconds of one call of fn: the best of several batches of about 20 ms each, so
// that a stray interruption (a cache emptied by a neighbour) does not inflate the figure.
template<typename Fn> double nsPerCall(Fn &&fn)
{
    fn();
    int calls = 1;
    for (;;) {
        const double t0 = threadCpuNs();
        for (int i = 0; i < calls; ++i)
            fn();
        if (threadCpuNs() - t0 > 20e6)
            break;
        calls *= 2;
    }
    double best = std::numeric_limits<double>::max();
    for (int batch = 0; batch < 5; ++batch) {
        const double t0 = threadCpuNs();
        for (int i = 0; i < calls; ++i)
            fn();
        best = std::min(best, (threadCpuNs() - t0) / calls);
    }
    return best;
}

// Processor nanoseconds of one call of `a` and of one of `b`, each the best of several batches
// and the two interleaved twice, so that a loaded machine's interruptions count against neither.
template<typename A, typename B> std::pair<double, double> interleavedNs(A &&a, B &&b)
{
    double aNs = std::numeric_limits<double>::max();
    double bNs = std::numeric_limits<double>::max();
    for (int round = 0; round < 2; ++round) {
        aNs = std::min(aNs, nsPerCall(a));
        bNs = std::min(bNs, nsPerCall(b));
    }
    return {aNs, bNs};
}

// How many times one call of `a` takes as long as one of `b`, timed as interleavedNs does.
template<typename A, typename B> double bestRatio(A &&a, B &&b)
{
    const auto [aNs, bNs] = interleavedNs(a, b);
    return aNs / bNs;
}

// Runs the benchmark loop, then times the body as the baseline was timed (nsPerCall) and
// reports per-item nanoseconds and the ratio: on a loaded machine the loop's mean would count
// every interruption against the body and not the baseline.
template<typename Fn>
void measure(benchmark::State &state, Fn &&body, double items, double baselineNs,
             const char *ratioName)
{
    for (auto _ : state)
        body();
    const double bodyNs = nsPerCall(body);
    state.counters["ns_per_item"] = bodyNs / items;
    state.counters[ratioName] = bodyNs / baselineNs;
    state.SetItemsProcessed(int64_t(state.iterations() * items));
}

// The body against a baseline timed the same way, each the best of several batches and the
// two interleaved twice, so that a loaded machine's interruptions count against neither. For
// bodies of a few microseconds, where the loop's mean would count every interruption of a
// loaded machine against the body and not the baseline.
template<typename Body, typename Baseline>
void measureBest(benchmark::State &state, Body &&body, Baseline &&baseline, double items,
                 const char *ratioName)
{
    const auto [bodyNs, baselineNs] = interleavedNs(body, baseline);
    for (auto _ : state)
        body();
    state.counters["ns_per_item"] = bodyNs / items;
    state.counters["baseline_ns_per_item"] = baselineNs / items;
    state.counters[ratioName] = bodyNs / baselineNs;
    state.SetItemsProcessed(int64_t(state.iterations() * items));
}

// Each call that makes a result of ten million entries would otherwise have its memory cleared or
// page-faulted in again once the allocator gave the freed blocks back: kernel time, which says
// nothing of the code timed. While a benchmark holds one of these, freed memory stays with the
// allocator (the codec benchmarks report the cost of a first call on fresh memory beside it as
// "first_call_ns_per_item").
class KeepFreedMemory
{
public:
    KeepFreedMemory() { allocator::keepFreedMemory(true); }
    // The allocator's own delay again, so that the benchmarks run after these see it as they
    // would have.
    ~KeepFreedMemory() { allocator::keepFreedMemory(false); }
    KeepFreedMemory(const KeepFreedMemory &) = delete;
    KeepFreedMemory &operator=(const KeepFreedMemory &) = delete;
};

} // namespace bench_ratio
