#pragma once
#include "market/bar.h"
#include "analysis/values/values.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// Two doubles in one register, for the divisions and square roots of two positions at once.
using DoublePair = double __attribute__((vector_size(16)));

// The sum and the product of two values that may both be NaN, as instructions, the result in the
// first operand's register: of two NaNs the first operand's comes through, and the compiler may
// swap the operands of a sum or a product (and did, differently in each copy of a loop).
[[gnu::always_inline]] inline double sumOf(double a, double b)
{
#if defined(__x86_64__) && defined(__GNUC__)
    asm("addsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
#else
    return a + b;
#endif
}
[[gnu::always_inline]] inline double productOf(double a, double b)
{
#if defined(__x86_64__) && defined(__GNUC__)
    asm("mulsd %1, %0" : "+x"(a) : "xm"(b));
    return a;
#else
    return a * b;
#endif
}

// Room for `size` entries without a reallocation while a loop appends them. The room grows by
// doubling: a live chart adds one bar at a time, and room for exactly one more bar would copy
// the whole list on every new bar. A list that more than doubles, as one computed from its first
// bar does (it holds at most its warm-up of none), gets room for exactly its bars: older history
// doubles a long list at a time, which doubled room would leave half empty.
inline void reserveRoom(Values &list, std::size_t size)
{
    if (list.capacity() < size)
        list.reserve(2 * list.size() < size ? size : std::max(size, 2 * list.capacity()));
}

// The running averages the indicators extend on every bar change. Each keeps
// its whole state in `out`, so a later call only computes the new positions
// (and the last stored one, whose bar may have changed since).

// The mean of input(i - n + 1) .. input(i) for every position i below `size`
// from origin + n - 1 on (the first window whose inputs are all there), resuming at the last
// stored position of `out` with a rolling sum: one window sum at the start, then the
// difference of the newest and the oldest term. Entries before the first window stay none.
template <class Input>
void rollingMean(std::size_t size, Values &out, int n, Input input, std::size_t origin = 0)
{
    const auto period = static_cast<std::size_t>(n);
    if (n < 1 || size < origin + period) {
        out.resize(size);
        return;
    }
    const std::size_t stored = out.size() < size ? out.size() : size;
    const std::size_t last = stored == 0 ? 0 : stored - 1;
    const std::size_t a = std::max(last, origin + period - 1);
    // Each entry from a on is appended once, into room for all of them: a resize would first
    // fill it with none. The compiler is told that no append reallocates.
    out.resize(a);
    reserveRoom(out, size);
    const auto append = [&out](double mean) __attribute__((always_inline)) {
        if (out.size() == out.capacity())
            __builtin_unreachable();
        out.push_back(mean);
    };
    // The window sum at a, added from a downwards; each later sum is the one before plus the
    // difference of the newest and the oldest term, taken first, off the chain of additions
    // that runs from one position to the next: one addition a position on that chain.
    double sum = 0.0;
    for (std::size_t j = a + 1; j-- > a + 1 - period;)
        sum += input(j);
    append(sum / n);
    // Two positions' sums divided at a time: a division takes several times as long as an
    // addition, and one of two lanes costs about as much as one alone; each lane is the plain
    // quotient.
    const DoublePair divisor{double(n), double(n)};
    std::size_t i = a + 1;
    for (; i + 1 < size; i += 2) {
        const double first = sum + (input(i) - input(i - period));
        sum = first + (input(i + 1) - input(i + 1 - period));
        const DoublePair means = DoublePair{first, sum} / divisor;
        append(means[0]);
        append(means[1]);
    }
    if (i < size) {
        sum += input(i) - input(i - period);
        append(sum / n);
    }
}

// Simple moving average of `values` over n entries. A leading run of none in
// `values` is no input: the first average is that of the first n numbers.
void MA(const Values &values, Values &out, int n);

// Exponential moving average of the closes, factor 2 / (n + 1). The seed, the
// mean of the first n closes, stands at index n; entries before it are none. It reads an
// instrument's column of closes (8 bytes a bar), not its bars (48).
void EMA(const std::vector<double> &closes, Values &out, int n);

// The same average over `values`, from their first number on: a leading run of none is no
// input, the seed is the mean of the first n numbers and stands one place after them.
void EMA2(const Values &values, Values &out, int n);
