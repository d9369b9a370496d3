#include "analysis/atr_indicator.h"
#include "analysis/pattern.h"
#include "common/fake_indicator_host.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

// One repaint of the price pane: 500 visible bars, every pattern on, ATR off
// (its values computed once on the first call, as the painter sees them).
void BM_GetPatterns500(benchmark::State &state)
{
    QRandomGenerator random(11);
    FakeIndicatorHost host;
    double close = 100;
    for (int i = 0; i < 505; ++i) {
        const double open = close + random.generateDouble() - 0.5;
        close = open + (random.generateDouble() - 0.5) * 2;
        host.mBars.push_back(makeBar(i, open, std::max(open, close) + random.generateDouble(),
                                     std::min(open, close) - random.generateDouble(), close));
    }
    ATRIndicator atr;
    atr.setSymbol(&host);
    host.mIndicators = {&atr};
    const PatternSwitchState all{true, nullptr};
    for (auto _ : state) {
        std::size_t found = 0;
        for (qint64 i = 5; i < qint64(host.mBars.size()); ++i)
            found += getPatterns(host, all, i, host.mBars).size();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_GetPatterns500)->Unit(benchmark::kMicrosecond);

} // namespace
