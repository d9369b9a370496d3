/*
 * Does the same arithmetic for 2, 4 or 8 bars at once, from one template per job that is inlined
 * into a wrapper for each width. A wrapper's target attribute allows AVX2 or AVX-512 in that
 * function alone, so the program still starts on processors without them. The public functions
 * choose the wrapper by the lane count given, which must not exceed what widest() returns. Loops
 * step by whole groups, so they may run past `count` into the spare entries.
 */
#include "analysis/indicators/cci_lanes.h"
#include "analysis/values/values.h"

#include <cstdint>
#include <cstring>

namespace {

// Lanes of doubles as wide as the processor's registers, and their bits.
template<int kLanes> struct Lanes;
// vector_size counts bytes: 16 bytes hold two 8-byte doubles. Vec and Bits are equally large, so a
// cast between them keeps the bits and converts no number.
template<> struct Lanes<2>
{
    using Vec = double __attribute__((vector_size(16)));
    using Bits = long long __attribute__((vector_size(16)));
};
template<> struct Lanes<4>
{
    using Vec = double __attribute__((vector_size(32)));
    using Bits = long long __attribute__((vector_size(32)));
};
template<> struct Lanes<8>
{
    using Vec = double __attribute__((vector_size(64)));
    using Bits = long long __attribute__((vector_size(64)));
};

// finishBlock, kLanes bars side by side and two groups of them at once in the sums.
template<int kLanes>
[[gnu::always_inline]] inline void finishBlock(const double *t, double *means,
                                               const long long *equal, std::ptrdiff_t count,
                                               std::ptrdiff_t window, double scale,
                                               double *meanDevs, double *quotients)
{
    using Vec = typename Lanes<kLanes>::Vec;
    using Bits = typename Lanes<kLanes>::Bits;
    // Only the top bit of each lane, a double's sign. Clearing it gives the absolute value without
    // a branch.
    const Bits sign = Bits{} + (std::int64_t(1) << 63);
    const double divisor = double(window);
    Vec v, w;
    Bits f;
    // The sums must become averages first, since the next loop measures each price against its
    // bar's average.
    for (std::ptrdiff_t k = 0; k < count; k += kLanes) {
        std::memcpy(&v, means + k, sizeof v);
        v = v / divisor;
        std::memcpy(means + k, &v, sizeof v);
    }
    // With 8 lanes a step covers 16 entries: a count of 17 also touches entries 17 to 31, 15 more
    // than asked and within kPast. The two sums do not depend on each other, so their additions
    // can overlap.
    for (std::ptrdiff_t k = 0; k < count; k += 2 * kLanes) {
        Vec mean0, mean1;
        std::memcpy(&mean0, means + k, sizeof mean0);
        std::memcpy(&mean1, means + k + kLanes, sizeof mean1);
        Vec sum0 = Vec{} + 0.0;
        Vec sum1 = Vec{} + 0.0;
        // The oldest price of lane 0's window; lane 1's window starts one later. With window 3 and
        // k = 4, lane 0 takes t[2], t[3], t[4] and lane 1 takes t[3], t[4], t[5].
        const double *first = t + k + 1 - window;
        for (std::ptrdiff_t j = 0; j < window; ++j) {
            std::memcpy(&v, first + j, sizeof v);
            std::memcpy(&w, first + j + kLanes, sizeof w);
            sum0 += Vec(Bits(mean0 - v) & ~sign);
            sum1 += Vec(Bits(mean1 - w) & ~sign);
        }
        std::memcpy(meanDevs + k, &sum0, sizeof sum0);
        std::memcpy(meanDevs + k + kLanes, &sum1, sizeof sum1);
    }
    for (std::ptrdiff_t k = 0; k < count; k += kLanes) {
        std::memcpy(&v, meanDevs + k, sizeof v);
        std::memcpy(&f, equal + k, sizeof f);
        const Vec meanDev = Vec(Bits(scale * v) & ~f); // 0.0 where equal
        std::memcpy(meanDevs + k, &meanDev, sizeof meanDev);
        std::memcpy(&v, t + k, sizeof v);
        std::memcpy(&w, means + k, sizeof w);
        // Where the deviation was masked to 0.0 this gives an infinity or NaN, so a reader has to
        // look at meanDevs before using the quotient.
        const Vec q = (v - w) / meanDev;
        std::memcpy(quotients + k, &q, sizeof q);
    }
}

// divideEach, kLanes entries side by side.
template<int kLanes>
[[gnu::always_inline]] inline void divideEach(double *p, std::ptrdiff_t count, double divisor,
                                              bool keepNone)
{
    using Vec = typename Lanes<kLanes>::Vec;
    using Bits = typename Lanes<kLanes>::Bits;
    const Bits none = Bits{} + (long long)(Value::kNoneBits);
    Vec v;
    for (std::ptrdiff_t k = 0; k < count; k += kLanes) {
        std::memcpy(&v, p + k, sizeof v);
        Vec q = v / divisor;
        if (keepNone) {
            // Compared as integers, so only the exact bits of none match. A matching lane becomes
            // all ones, and the next line keeps its old bits there and takes the quotient
            // elsewhere.
            const Bits isNone = Bits(v) == none;
            q = Vec((Bits(v) & isNone) | (Bits(q) & ~isNone));
        }
        std::memcpy(p + k, &q, sizeof q);
    }
}

// May run only where the processor has AVX-512: elsewhere its instructions are illegal and end the
// program.
[[gnu::target("avx512f")]] void divideEach8(double *p, std::ptrdiff_t count, double divisor,
                                            bool keepNone)
{
    divideEach<8>(p, count, divisor, keepNone);
}

[[gnu::target("avx2")]] void divideEach4(double *p, std::ptrdiff_t count, double divisor,
                                         bool keepNone)
{
    divideEach<4>(p, count, divisor, keepNone);
}

void divideEach2(double *p, std::ptrdiff_t count, double divisor, bool keepNone)
{
    divideEach<2>(p, count, divisor, keepNone);
}

[[gnu::target("avx512f")]] void finishBlock8(const double *t, double *means,
                                             const long long *equal, std::ptrdiff_t count,
                                             std::ptrdiff_t window, double scale,
                                             double *meanDevs, double *quotients)
{
    finishBlock<8>(t, means, equal, count, window, scale, meanDevs, quotients);
}

[[gnu::target("avx2")]] void finishBlock4(const double *t, double *means,
                                          const long long *equal, std::ptrdiff_t count,
                                          std::ptrdiff_t window, double scale,
                                          double *meanDevs, double *quotients)
{
    finishBlock<4>(t, means, equal, count, window, scale, meanDevs, quotients);
}

void finishBlock2(const double *t, double *means, const long long *equal,
                  std::ptrdiff_t count, std::ptrdiff_t window, double scale, double *meanDevs,
                  double *quotients)
{
    finishBlock<2>(t, means, equal, count, window, scale, meanDevs, quotients);
}

} // namespace

namespace cci_lanes {

int widest()
{
    // Fills in the data the queries below read, which matters if this runs before the runtime's
    // own constructors have.
    __builtin_cpu_init();
    // The widest is asked for first: a processor with AVX-512 has AVX2 too and would otherwise
    // stop at 4.
    if (__builtin_cpu_supports("avx512f"))
        return 8;
    if (__builtin_cpu_supports("avx2"))
        return 4;
    return 2;
}

void finishBlock(int lanes, const double *t, double *means, const long long *equal,
                 std::ptrdiff_t count, std::ptrdiff_t window, double scale, double *meanDevs,
                 double *quotients)
{
    switch (lanes) {
    case 8:
        finishBlock8(t, means, equal, count, window, scale, meanDevs, quotients);
        break;
    case 4:
        finishBlock4(t, means, equal, count, window, scale, meanDevs, quotients);
        break;
    default:
        finishBlock2(t, means, equal, count, window, scale, meanDevs, quotients);
        break;
    }
}

void divideEach(int lanes, double *p, std::ptrdiff_t count, double divisor, bool keepNone)
{
    switch (lanes) {
    case 8:
        divideEach8(p, count, divisor, keepNone);
        break;
    case 4:
        divideEach4(p, count, divisor, keepNone);
        break;
    default:
        divideEach2(p, count, divisor, keepNone);
        break;
    }
}

} // namespace cci_lanes
