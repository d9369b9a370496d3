#include "analysis/averages.h"

#include <algorithm>
#include <cstddef>

namespace {

// The index of the first entry that holds a number; the size when none does.
std::size_t firstNumber(const Values &values)
{
    const auto found = std::find_if(values.begin(), values.end(), [](Value v) { return v.hasValue(); });
    return std::size_t(found - values.begin());
}

// The exponential average of `input(i)` for i below `size`, its inputs starting at `origin`:
// the seed, the mean of the first n inputs, stands at origin + n, and the entries before it
// are none. Unlike a plain continuation after the last stored position, the last stored
// position is computed again: on a live chart its bar changes in place, and a value left
// from the bar's first sight would stay wrong on screen.
template <class Input>
void exponential(std::size_t size, Values &out, int n, Input input, std::size_t origin = 0)
{
    const auto period = static_cast<std::size_t>(n);
    const std::size_t seedAt = origin + period;
    if (n < 1 || size <= seedAt) {
        out.resize(size);
        return;
    }
    const std::size_t stored = std::min(out.size(), size);
    const bool fresh = stored <= seedAt || !out.hasValue(seedAt);
    out.resize(size);
    std::size_t start = std::max(seedAt + 1, stored == 0 ? 0 : stored - 1);
    if (fresh) {
        double sum = 0.0;
        for (std::size_t i = origin; i < seedAt; ++i)
            sum += input(i);
        out[seedAt] = sum / n;
        start = seedAt + 1;
    }
    const double k = 2.0 / (n + 1);
    double prev = out[start - 1].value();
    for (std::size_t i = start; i < size; ++i) {
        prev = input(i) * k + prev * (1.0 - k);
        out[i] = prev;
    }
}

} // namespace

void MA(const Values &values, Values &out, int n)
{
    rollingMean(values.size(), out, n, [&](std::size_t i) { return values[i].value(); },
                firstNumber(values));
}

void EMA(const std::vector<Bar> &bars, Values &out, int n)
{
    exponential(bars.size(), out, n, [&](std::size_t i) { return bars[i].mClose; });
}

void EMA2(const Values &values, Values &out, int n)
{
    exponential(values.size(), out, n, [&](std::size_t i) { return values[i].value(); },
                firstNumber(values));
}
