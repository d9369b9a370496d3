#include "analysis/atr_indicator.h"
#include "analysis/indicator_list.h"
#include "analysis/ma_indicator.h"
#include "analysis/rsi_indicator.h"
#include "common/fake_indicator_host.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

std::vector<Bar> randomWalk(int count)
{
    QRandomGenerator random(7);
    std::vector<Bar> bars;
    bars.reserve(std::size_t(count));
    double close = 100;
    for (int i = 0; i < count; ++i) {
        const double open = close + random.generateDouble() - 0.5;
        close = open + (random.generateDouble() - 0.5) * 2;
        bars.push_back(makeBar(i, open, std::max(open, close) + random.generateDouble(),
                               std::min(open, close) - random.generateDouble(), close));
    }
    return bars;
}

// All sixteen switched on, bound to the host.
std::vector<std::unique_ptr<Indicator>> allOn(FakeIndicatorHost &host)
{
    auto list = makeIndicators();
    for (const auto &indicator : list) {
        indicator->setSymbol(&host);
        indicator->mEnabled = true;
    }
    return list;
}

} // namespace

// Every indicator recomputed from the first bar, as after a new bar list.
static void BM_IndicatorsFromScratch(benchmark::State &state)
{
    FakeIndicatorHost host;
    host.mBars = randomWalk(int(state.range(0)));
    const auto list = allOn(host);
    for (auto _ : state) {
        for (const auto &indicator : list) {
            indicator->resetData();
            indicator->updateData();
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IndicatorsFromScratch)->Arg(1200)->Arg(50000)->Unit(benchmark::kMicrosecond);

// One indicator of the list (by position) recomputed from the first bar on
// 1,200 bars: where the time of the whole list goes.
static void BM_IndicatorFromScratch(benchmark::State &state)
{
    FakeIndicatorHost host;
    host.mBars = randomWalk(1200);
    const auto list = allOn(host);
    Indicator &indicator = *list.at(std::size_t(state.range(0)));
    state.SetLabel(indicator.mName.toStdString());
    for (auto _ : state) {
        indicator.resetData();
        indicator.updateData();
    }
}
BENCHMARK(BM_IndicatorFromScratch)->DenseRange(0, 15)->Unit(benchmark::kMicrosecond);

// A live tick: the last bar changed, every indicator brought up to date.
static void BM_IndicatorsLiveTick(benchmark::State &state)
{
    FakeIndicatorHost host;
    host.mBars = randomWalk(int(state.range(0)));
    const auto list = allOn(host);
    for (const auto &indicator : list)
        indicator->updateData();
    Bar &last = host.mBars.back();
    const double close = last.mClose;
    int tick = 0;
    for (auto _ : state) {
        last.mClose = close + (++tick % 7) * 0.01;
        for (const auto &indicator : list)
            indicator->updateData();
    }
}
BENCHMARK(BM_IndicatorsLiveTick)->Arg(1200)->Unit(benchmark::kMicrosecond);

// The limit the per-bar figures below compare with: one pass over the closes.
static void BM_SumOfCloses(benchmark::State &state)
{
    const auto bars = randomWalk(int(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (const Bar &bar : bars)
            sum += bar.mClose;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SumOfCloses)->Arg(1000000)->Unit(benchmark::kMillisecond);

template <class T>
static void perBar(benchmark::State &state, int period)
{
    FakeIndicatorHost host;
    host.mBars = randomWalk(int(state.range(0)));
    T indicator;
    indicator.setSymbol(&host);
    indicator.mEnabled = true;
    indicator.mPeriod = period;
    for (auto _ : state) {
        indicator.resetData();
        indicator.updateData();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

static void BM_SMA(benchmark::State &state)
{
    perBar<MAIndicator>(state, 40);
}
BENCHMARK(BM_SMA)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_EMA(benchmark::State &state)
{
    FakeIndicatorHost host;
    host.mBars = randomWalk(int(state.range(0)));
    Values out;
    for (auto _ : state) {
        out.clear();
        EMA(host.mBars, out, 26);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EMA)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_RSI(benchmark::State &state)
{
    perBar<RSIIndicator>(state, 20);
}
BENCHMARK(BM_RSI)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_ATR(benchmark::State &state)
{
    perBar<ATRIndicator>(state, 20);
}
BENCHMARK(BM_ATR)->Arg(1000000)->Unit(benchmark::kMillisecond);
