#include "analysis/indicators/atr_indicator.h"
#include "analysis/patterns/pattern.h"
#include "common/fake_indicator_host.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// 505 bars of a random walk and a host with its ATR off (its values computed
// once on the first call, as the painter sees them).
struct WalkHost
{
    FakeIndicatorHost host;
    ATRIndicator atr;

    WalkHost()
    {
        QRandomGenerator random(11);
        double close = 100;
        for (int i = 0; i < 505; ++i) {
            const double open = close + random.generateDouble() - 0.5;
            close = open + (random.generateDouble() - 0.5) * 2;
            host.mBars.push_back(makeBar(i, open, std::max(open, close) + random.generateDouble(),
                                         std::min(open, close) - random.generateDouble(), close));
        }
        atr.setSymbol(&host);
        host.mIndicators = {&atr};
    }
};

// One repaint of the price pane: 500 visible bars, every pattern on, one call a bar.
void BM_GetPatterns500(benchmark::State &state)
{
    WalkHost walk;
    FakeIndicatorHost &host = walk.host;
    const PatternSwitchState all{true, nullptr};
    for (auto _ : state) {
        std::size_t found = 0;
        for (qint64 i = 5; i < qint64(host.mBars.size()); ++i)
            found += getPatterns(host, all, i, host.mBars).size();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_GetPatterns500)->Unit(benchmark::kMicrosecond);

// The same repaint with one scanner for all bars, as the painter draws them.
void BM_PatternScanner500(benchmark::State &state)
{
    WalkHost walk;
    FakeIndicatorHost &host = walk.host;
    const PatternSwitchState all{true, nullptr};
    for (auto _ : state) {
        const PatternScanner scanner(host, all, host.mBars);
        std::size_t found = 0;
        for (qint64 i = 5; i < qint64(host.mBars.size()); ++i)
            found += scanner.at(i).size();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PatternScanner500)->Unit(benchmark::kMicrosecond);

} // namespace
