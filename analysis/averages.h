#pragma once
#include "market/bar.h"

#include <cstddef>
#include <optional>
#include <vector>

// A list of indicator values, index-aligned with a bar list; none marks a bar
// without a value yet.
using Values = std::vector<std::optional<double>>;

// The running averages the indicators extend on every bar change. Each keeps
// its whole state in `out`, so a later call only computes the new positions
// (and the last stored one, whose bar may have changed since).

// The mean of input(i - n + 1) .. input(i) for every position i below `size`
// from n - 1 on, resuming at the last stored position of `out` with a rolling
// sum: one window sum at the start, then one subtraction and one addition.
template <class Input>
void rollingMean(std::size_t size, Values &out, int n, Input input)
{
    const auto period = static_cast<std::size_t>(n);
    if (n < 1 || size < period) {
        out.resize(size);
        return;
    }
    const std::size_t stored = out.size() < size ? out.size() : size;
    const std::size_t last = stored == 0 ? 0 : stored - 1;
    const std::size_t a = last > period - 1 ? last : period - 1;
    out.resize(size);
    double sum = 0.0;
    for (std::size_t j = a + 1; j-- > a + 1 - period;)
        sum += input(j);
    out[a] = sum / n;
    for (std::size_t i = a + 1; i < size; ++i) {
        sum = sum - input(i - period) + input(i);
        out[i] = sum / n;
    }
}

// Simple moving average of `values` over n entries. A leading run of none in
// `values` is turned into zeros in place and counts as input.
void MA(Values &values, Values &out, int n);

// Exponential moving average of the closes, factor 2 / (n + 1). The seed, the
// mean of the first n closes, stands at index n; entries before it are 0.
void EMA(const std::vector<Bar> &bars, Values &out, int n);

// The same average over `values`; a leading none at index 0 first turns the
// first n entries into zeros in place.
void EMA2(Values &values, Values &out, int n);
