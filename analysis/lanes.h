#pragma once
// Helpers for the loops that run four bars, or four stretches of bars, in the lanes of one AVX
// register (compiled for AVX only where the processor has it; see each indicator's check).
#include <immintrin.h>

// Each lane of b where mask is set, else of a, as the instruction itself: the compiler turns
// some selects (one between a register and a constant, for one) into a branch for each lane.
[[gnu::always_inline, gnu::target("avx")]] inline __m256d pick(__m256d a, __m256d b, __m256d mask)
{
    __m256d r;
    asm("vblendvpd %3, %2, %1, %0" : "=x"(r) : "x"(a), "x"(b), "x"(mask));
    return r;
}
