#include "analysis/values/averages.h"

#include <algorithm>
#include <cstddef>

namespace {

// The index of the first entry that holds a number; the size when none does.
std::size_t firstNumber(const Values &values)
{
    const auto found = std::find_if(values.begin(), values.end(), [](Value v) { return v.hasValue(); });
    return std::size_t(found - values.begin());
}

// An entry stored by an instruction of its own: left to itself, the compiler pairs two averages
// for one store and keeps a copy of each for it, one more instruction a bar.
[[gnu::always_inline]] inline void store(Value &entry, double value)
{
#if defined(__x86_64__) && defined(__GNUC__)
    asm("movsd %1, %0" : "=m"(entry) : "x"(value));
#else
    entry = value;
#endif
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
    // An input that cannot fail: the entries from `start` on are appended once, into room for
    // all of them (a resize would first fill them with none). Otherwise the list is lengthened
    // first, so that an error leaves it as long as the inputs.
    constexpr bool appends = noexcept(input(std::size_t{}));
    if (fresh)
        start = seedAt + 1;
    out.resize(appends ? start : size);
    if (fresh) {
        double sum = 0.0;
        for (std::size_t i = origin; i < seedAt; ++i)
            sum += input(i);
        out[seedAt] = sum / n;
    }
    const double k = 2.0 / (n + 1);
    const double keep = 1.0 - k;
    double prev = out[start - 1].value();
    // The average of the bar before first, as it has always been added.
    const auto next = [&](double x) __attribute__((always_inline)) {
        prev = sumOf(productOf(prev, keep), x * k);
        return prev;
    };
    if constexpr (appends) {
        reserveRoom(out, size);
        Value *entry = out.room();
        // Four bars a round: the loop's own counting is shared by four of them.
        std::size_t i = start;
        for (; i + 4 <= size; i += 4, entry += 4) {
            store(entry[0], next(input(i)));
            store(entry[1], next(input(i + 1)));
            store(entry[2], next(input(i + 2)));
            store(entry[3], next(input(i + 3)));
        }
        for (; i < size; ++i)
            store(*entry++, next(input(i)));
        out.appended(size - start);
    } else {
        for (std::size_t i = start; i < size; ++i)
            out[i] = next(input(i));
    }
}

} // namespace

void MA(const Values &values, Values &out, int n)
{
    rollingMean(values.size(), out, n, [&](std::size_t i) { return values[i].value(); },
                firstNumber(values));
}

void EMA(const std::vector<double> &closes, Values &out, int n)
{
    // The closes' address in a local: the entries are stored by instructions of their own, and
    // around those the compiler would load the address from the vector again for every bar.
    const double *data = closes.data();
    exponential(closes.size(), out, n, [data](std::size_t i) noexcept { return data[i]; });
}

void EMA2(const Values &values, Values &out, int n)
{
    exponential(values.size(), out, n, [&](std::size_t i) { return values[i].value(); },
                firstNumber(values));
}
