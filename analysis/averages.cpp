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
    std::size_t start = std::max(seedAt + 1, stored == 0 ? 0 : stored - 1);
    // Each entry from start on is written once, into room for all of them: a resize would
    // first fill it with none. Written through a pointer and counted in after the loop, the
    // list's size does not go to memory and back on every bar.
    if (fresh)
        start = seedAt + 1;
    // The entries before start are kept (all but the seed when it is computed afresh).
    out.resize(fresh ? seedAt : start);
    reserveRoom(out, size);
    if (fresh) {
        double sum = 0.0;
        for (std::size_t i = origin; i < seedAt; ++i)
            sum += input(i);
        out.push_back(sum / n);
    }
    const double k = 2.0 / (n + 1);
    double prev = out[start - 1].value();
    Value *end = out.room();
    for (std::size_t i = start; i < size; ++i) {
        prev = input(i) * k + prev * (1.0 - k);
        *end++ = prev;
    }
    out.appended(size - start);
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
