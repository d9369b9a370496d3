#pragma once
// Helpers for the loops that run four bars, or four stretches of bars, in the lanes of one AVX
// register (compiled for AVX, and run only where hasLanes() says the processor has it).
#include <immintrin.h>

// Whether the processor runs AVX: asked once.
inline bool hasLanes()
{
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}

// Each lane of b where mask is set, else of a, as the instruction itself: the compiler turns
// some selects (one between a register and a constant, for one) into a branch for each lane.
[[gnu::always_inline, gnu::target("avx")]] inline __m256d pick(__m256d a, __m256d b, __m256d mask)
{
    __m256d r;
    asm("vblendvpd %3, %2, %1, %0" : "=x"(r) : "x"(a), "x"(b), "x"(mask));
    return r;
}

// sumOf() and productOf() (analysis/values/averages.h) in the AVX encoding, for one value and for four
// lanes: of two NaNs the first operand's comes through, and the compiler may swap the operands.
[[gnu::always_inline, gnu::target("avx")]] inline double vexSumOf(double a, double b)
{
    double r;
    asm("vaddsd %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b));
    return r;
}
[[gnu::always_inline, gnu::target("avx")]] inline __m256d sumOf(__m256d a, __m256d b)
{
    __m256d r;
    asm("vaddpd %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}
[[gnu::always_inline, gnu::target("avx")]] inline __m256d productOf(__m256d a, __m256d b)
{
    __m256d r;
    asm("vmulpd %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}
