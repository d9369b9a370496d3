#include "analysis/averages.h"

#include <algorithm>
#include <cstddef>

namespace {

void zeroLeadingNone(Values &values)
{
    for (auto &v : values) {
        if (v.hasValue())
            break;
        v = 0.0;
    }
}

// The exponential average of `input(i)` for i below `size`. Unlike a plain
// continuation after the last stored position, the last stored position is
// computed again: on a live chart its bar changes in place, and a value left
// from the bar's first sight would stay wrong on screen.
template <class Input>
void exponential(std::size_t size, Values &out, int n, Input input)
{
    const auto period = static_cast<std::size_t>(n);
    if (n < 1 || size <= period) {
        out.resize(size);
        return;
    }
    const std::size_t stored = std::min(out.size(), size);
    const bool fresh = stored <= period || !out[period].hasValue();
    out.resize(size);
    std::size_t start = std::max(period + 1, stored == 0 ? 0 : stored - 1);
    if (fresh) {
        double sum = 0.0;
        for (std::size_t i = 0; i < period; ++i) {
            out[i] = 0.0;
            sum += input(i);
        }
        out[period] = sum / n;
        start = period + 1;
    }
    const double k = 2.0 / (n + 1);
    double prev = out[start - 1].value();
    for (std::size_t i = start; i < size; ++i) {
        prev = input(i) * k + prev * (1.0 - k);
        out[i] = prev;
    }
}

} // namespace

void MA(Values &values, Values &out, int n)
{
    zeroLeadingNone(values);
    rollingMean(values.size(), out, n, [&](std::size_t i) { return values[i].value(); });
}

void EMA(const std::vector<Bar> &bars, Values &out, int n)
{
    exponential(bars.size(), out, n, [&](std::size_t i) { return bars[i].mClose; });
}

void EMA2(Values &values, Values &out, int n)
{
    const auto period = static_cast<std::size_t>(n);
    if (n >= 1 && values.size() > period && !values[0].hasValue()) {
        for (std::size_t i = 0; i < period; ++i)
            values[i] = 0.0;
    }
    exponential(values.size(), out, n, [&](std::size_t i) { return values[i].value(); });
}
