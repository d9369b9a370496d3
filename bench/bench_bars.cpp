// Bar codec, aggregation, merge and price labels, each against its baseline (bench/ratio.h).
#include "market/aggregation.h"
#include "market/bar.h"
#include "market/timeframe.h"
#include "ratio.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using bench_ratio::Clock;
using bench_ratio::measure;
using bench_ratio::measureBest;
using bench_ratio::nsPerCall;

// One-minute bars of a plausible market: strictly increasing minutes over trading days.
std::vector<Bar> minuteBars(size_t count, unsigned seed = 42)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> step(-0.05, 0.05);
    std::vector<Bar> bars;
    bars.reserve(count);
    int day = 0, minute = 0;
    double price = 50;
    while (bars.size() < count) {
        if (minute == 6 * 60) {
            minute = 0;
            ++day;
        }
        const int date = 20200101 + (day / 28) % 12 * 100 + day % 28 + (day / 336) * 10000;
        const int hhmm = (9 + minute / 60) * 100 + minute % 60;
        const double open = price;
        price = std::max(1.0, price + step(rng));
        bars.emplace_back(date, hhmm * 100, open, std::max(open, price) + 0.02,
                          std::min(open, price) - 0.02, price, 100 + minute);
        ++minute;
    }
    return bars;
}

void copyBytes(const QByteArray &src, QByteArray &dst)
{
    std::memcpy(dst.data(), src.constData(), size_t(src.size()));
    benchmark::DoNotOptimize(dst.data());
}

using bench_ratio::KeepFreedMemory;

void BM_byteToBars(benchmark::State &state)
{
    const QByteArray bytes = serialize(minuteBars(size_t(state.range(0))));
    QByteArray dst(bytes.size(), Qt::Uninitialized);
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(byteToBars(bytes));
    const std::chrono::duration<double, std::nano> first = Clock::now() - t0;
    const KeepFreedMemory keep;
    measureBest(
        state, [&] { benchmark::DoNotOptimize(byteToBars(bytes)); }, [&] { copyBytes(bytes, dst); },
        double(state.range(0)), "x_memcpy");
    state.counters["first_call_ns_per_item"] = first.count() / double(state.range(0));
}
BENCHMARK(BM_byteToBars)->Arg(600)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_serialize(benchmark::State &state)
{
    const std::vector<Bar> bars = minuteBars(size_t(state.range(0)));
    const auto t0 = Clock::now();
    const QByteArray bytes = serialize(bars);
    const std::chrono::duration<double, std::nano> first = Clock::now() - t0;
    QByteArray dst(bytes.size(), Qt::Uninitialized);
    const double memcpyNs = nsPerCall([&] { copyBytes(bytes, dst); });
    const KeepFreedMemory keep;
    measure(
        state, [&] { benchmark::DoNotOptimize(serialize(bars)); }, double(state.range(0)), memcpyNs,
        "x_memcpy");
    state.counters["first_call_ns_per_item"] = first.count() / double(state.range(0));
}
BENCHMARK(BM_serialize)->Arg(600)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Folding a million one-minute bars into one timeframe, against copying them into a list.
void BM_addBar2TnBarList(benchmark::State &state)
{
    const int tf = int(state.range(0));
    const std::vector<Bar> bars = minuteBars(1000000);
    std::vector<Bar> list;
    list.reserve(bars.size());
    measureBest(
        state,
        [&] {
            list.clear();
            for (const Bar &bar : bars)
                addBar2TnBarList(bar, tf, list, false);
            benchmark::DoNotOptimize(list.data());
        },
        [&] {
            list.clear();
            for (const Bar &bar : bars)
                list.push_back(bar);
            benchmark::DoNotOptimize(list.data());
        },
        double(bars.size()), "x_copy");
}
BENCHMARK(BM_addBar2TnBarList)
    ->Arg(5)
    ->Arg(60)
    ->Arg(1440)
    ->Arg(7200)
    ->Unit(benchmark::kMillisecond);

// What the 48-byte bar costs a pass over a list, against a 32-byte record of the same fields
// with single-precision prices (what a stored record holds): the reads of a fold (date-time,
// high, low, close, volume) of every bar. At 1,200 bars (a live list, or a painted screen's 300)
// both lie in the cache; at a million the pass is bound by the bytes it reads.
struct CompactBar
{
    qint64 mDateTime;
    float mOpen, mHigh, mLow, mClose;
    qint64 mVolume;
};
static_assert(sizeof(CompactBar) == 32 && sizeof(Bar) == 48);

template<class B> void foldReads(const std::vector<B> &bars)
{
    double high = 0, low = std::numeric_limits<double>::max(), close = 0;
    qint64 volume = 0, last = 0;
    for (const B &bar : bars) {
        high = std::max(high, double(bar.mHigh));
        low = std::min(low, double(bar.mLow));
        close = bar.mClose;
        volume += bar.mVolume;
        last = bar.mDateTime;
    }
    benchmark::DoNotOptimize(high + low + close + double(volume + last));
}

void BM_barSizeFoldPass(benchmark::State &state)
{
    const std::vector<Bar> bars = minuteBars(std::size_t(state.range(0)));
    std::vector<CompactBar> compact;
    compact.reserve(bars.size());
    for (const Bar &b : bars)
        compact.push_back({b.mDateTime, float(b.mOpen), float(b.mHigh), float(b.mLow),
                           float(b.mClose), b.mVolume});
    measureBest(
        state, [&] { foldReads(bars); }, [&] { foldReads(compact); }, double(bars.size()),
        "x_compact");
}
BENCHMARK(BM_barSizeFoldPass)->Arg(1200)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The live case: one new minute arrives at the end of a list of 1,200.
void BM_mergeBars_quick(benchmark::State &state)
{
    const std::vector<Bar> all = minuteBars(1201);
    std::vector<Bar> list(all.begin(), all.end() - 1);
    const std::vector<Bar> incoming = {all.back()};
    const double appendNs = nsPerCall([&] {
        list.push_back(incoming.front());
        benchmark::DoNotOptimize(list.data());
        list.pop_back();
    });
    measure(
        state,
        [&] {
            benchmark::DoNotOptimize(mergeBars(list, incoming));
            list.pop_back();
        },
        1.0, appendNs, "x_append");
}
BENCHMARK(BM_mergeBars_quick);

// A history reply: 7,200 bars, the first 300 overlapping the last 300 of a list of 600.
void BM_mergeBars_full(benchmark::State &state)
{
    const std::vector<Bar> all = minuteBars(600 + 6900);
    const std::vector<Bar> base(all.begin(), all.begin() + 600);
    const std::vector<Bar> incoming(all.begin() + 300, all.end());
    std::vector<Bar> list;
    list.reserve(all.size());
    const double appendNs = nsPerCall([&] {
        list.assign(base.begin(), base.end());
        list.insert(list.end(), incoming.begin(), incoming.end());
        benchmark::DoNotOptimize(list.data());
    });
    measure(
        state,
        [&] {
            list.assign(base.begin(), base.end());
            benchmark::DoNotOptimize(mergeBars(list, incoming));
        },
        double(incoming.size()), appendNs, "x_append");
}
BENCHMARK(BM_mergeBars_full)->Unit(benchmark::kMicrosecond);

// Price labels of every magnitude, negatives and NaN, against Qt's plain fixed formatting.
void BM_formatLabel(benchmark::State &state)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> mantissa(0.0, 10.0);
    std::uniform_int_distribution<int> magnitude(-3, 6);
    std::vector<double> values(1000000);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = mantissa(rng) * std::pow(10.0, magnitude(rng));
        if (i % 97 == 0)
            values[i] = -values[i];
        if (i % 1009 == 0)
            values[i] = std::numeric_limits<double>::quiet_NaN();
    }
    const double numberNs = nsPerCall([&] {
        for (double v : values)
            benchmark::DoNotOptimize(QString::number(v, 'f', 2));
    });
    measure(
        state,
        [&] {
            for (double v : values)
                benchmark::DoNotOptimize(formatLabel(v));
        },
        double(values.size()), numberNs, "x_qstring_number");
}
BENCHMARK(BM_formatLabel)->Unit(benchmark::kMillisecond);

} // namespace
