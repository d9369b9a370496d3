// Indicators per bar on a random walk of 1,000 to 10,000,000 bars. Each benchmark computes one
// indicator from the first bar and reports, as "x_talib", its time over that of the nearest
// TA-Lib function on the same series (when tools/talib/build_reference.sh has built it), else
// "x_sum" over one pass over the closes. Where the formulas differ (RSI reads bodies,
// the ADX divisor, the SAR seed) the nearest function is still the cost anchor.
#include "market/aggregation.h"
#include "market/symbol.h"
#include "analysis/indicators/atr_indicator.h"
#include "analysis/indicators/bb_indicator.h"
#include "analysis/indicators/envelopes_indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "analysis/indicators/ma_indicator.h"
#include "analysis/indicators/momentum_indicator.h"
#include "analysis/indicators/st_indicator.h"
#include "analysis/indicators/stoch_osc_indicator.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"
#include "common/fake_indicator_host.h"
#include "common/indicator_series.h"
#include "ratio.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>

#ifdef TARNWELL_TALIB_REFERENCE
#include <ta_libc.h>
#endif

namespace {

// A host whose closes, bodies, highs and lows and true ranges are built once, when first asked, and then brought
// in line as the instrument's are (the bars here never change): the columns, held by the
// instrument for its indicators and kept across their recomputes, are no part of one
// indicator's computation (the scroll benchmarks count their building afresh with every longer
// list).
struct WalkHost : FakeIndicatorHost
{
    mutable CloseColumn closes;
    mutable BodyColumn bodies;
    mutable HighLowColumn highLows;
    mutable TrueRangeColumn trueRanges;
    const std::vector<double> &getDrawCloses() const override { return closes.sync(mBars, 0); }
    const std::vector<double> &getDrawBodies() const override { return bodies.sync(mBars, 0); }
    const std::vector<HighLow> &getDrawHighLows() const override
    {
        return highLows.sync(mBars, 0);
    }
    const std::vector<double> &getDrawTrueRanges() const override
    {
        return trueRanges.sync(mBars, 0);
    }
};

// The walk as our indicators read it (bars) and as TA-Lib does (one array a field).
struct Walk
{
    WalkHost host;
    std::vector<double> open, high, low, close;
    std::vector<double> out1, out2, out3;
    // The first bar the TA-Lib calls compute (they read what they need before it): 0 for the
    // whole series, the last bar for what a live tick needs.
    int from = 0;

    // Pulled back towards 100 by a thousandth of its distance a bar, the walk stays within about
    // 100 +- 60 over ten million bars: every price above zero, as a market's are.
    explicit Walk(int count) : Walk(randomWalk(count, 7, 1e-3)) {}
    explicit Walk(std::vector<Bar> bars)
    {
        host.mBars = std::move(bars);
        for (const Bar &bar : host.mBars) {
            open.push_back(bar.mOpen);
            high.push_back(bar.mHigh);
            low.push_back(bar.mLow);
            close.push_back(bar.mClose);
        }
        out1.resize(close.size());
        out2.resize(close.size());
        out3.resize(close.size());
    }
    [[nodiscard]] int last() const { return int(close.size()) - 1; }
};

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

// The indicator at `position` of the list, switched on over the walk.
std::unique_ptr<Indicator> listed(Walk &walk, int position)
{
    auto list = allOn(walk.host);
    return std::move(list.at(std::size_t(position)));
}

using Reference = std::function<void(Walk &)>;
// The timed computation over a walk, made for each walk it is timed on.
using Ours = std::function<std::function<void()>(Walk &)>;

// The length against which a bar's cost must stay flat: 1,000 bars live in the first-level
// cache.
constexpr int kFlatFrom = 1000;

// Walks of at most this many bars are timed in rotation, kRotation of them with seeds of their
// own, each call on the next: a series timed over and over is learnt by the branch predictor
// (whose history holds a few thousand branches), which then favours the loop with the most
// branches on it, and no chart is ever computed twice on the same prices. Longer walks are
// beyond what it learns, and sixteen of them would not fit in memory.
constexpr int kRotateUpTo = 100000;
constexpr int kRotation = 16;

// A call of `ours` on each walk in turn, and of the reference on each in turn.
struct Rotation
{
    std::vector<std::unique_ptr<Walk>> walks;
    std::vector<std::function<void()>> ours;
    std::size_t nextOurs = 0, nextReference = 0;

    Rotation(Walk &walk, const std::function<void()> &oursOnWalk, const Ours &make)
    {
        ours.push_back(oursOnWalk);
        const int count = int(walk.host.mBars.size());
        if (count > kRotateUpTo)
            return;
        for (int k = 1; k < kRotation; ++k) {
            walks.push_back(std::make_unique<Walk>(randomWalk(count, quint32(7 + k), 1e-3)));
            ours.push_back(make(*walks.back()));
        }
    }
    void callOurs()
    {
        ours[nextOurs]();
        nextOurs = (nextOurs + 1) % ours.size();
    }
    Walk &nextWalk(Walk &first)
    {
        Walk &walk = nextReference == 0 ? first : *walks[nextReference - 1];
        nextReference = (nextReference + 1) % (walks.size() + 1);
        return walk;
    }
};

// Ours against the TA-Lib call when there is one, else against a pass over the closes, both
// in rotation over the walks of that length (Rotation). On a longer walk also "x_1000": ours'
// time a bar here over its time a bar on walks of 1,000 bars (made by `make`), the two timed
// interleaved in this one process, so that whatever state the machine is in (its caches'
// neighbours, its clock) holds for both.
void against(benchmark::State &state, Walk &walk, const std::function<void()> &ours,
             const Reference &reference, const Ours &make)
{
    Rotation rotation(walk, ours, make);
    const auto body = [&] {
        rotation.callOurs();
        benchmark::ClobberMemory();
    };
    const double bars = double(walk.host.mBars.size());
    const auto aboveZero = [](const Walk &w) {
        return *std::min_element(w.low.begin(), w.low.end()) > 0;
    };
    bool positive = aboveZero(walk);
    for (const auto &w : rotation.walks)
        positive = positive && aboveZero(*w);
    if (!positive) {
        state.SkipWithError("a price of the walk is not above zero");
        return;
    }
    const bench_ratio::KeepFreedMemory keep;
#ifdef TARNWELL_TALIB_REFERENCE
    bench_ratio::measureBest(
        state, body,
        [&] {
            reference(rotation.nextWalk(walk));
            benchmark::ClobberMemory();
        },
        bars, "x_talib");
#else
    Q_UNUSED(reference)
    bench_ratio::measureBest(
        state, body,
        [&] {
            double sum = 0;
            for (const Bar &bar : rotation.nextWalk(walk).host.mBars)
                sum += bar.mClose;
            benchmark::DoNotOptimize(sum);
        },
        bars, "x_sum");
#endif
    if (walk.host.mBars.size() > std::size_t(kFlatFrom)) {
        Walk small(kFlatFrom);
        Rotation smallRotation(small, make(small), make);
        const double ratio = bench_ratio::bestRatio(body, [&] {
            smallRotation.callOurs();
            benchmark::ClobberMemory();
        });
        state.counters["x_1000"] = ratio * kFlatFrom / bars;
    }
}

// One listed indicator recomputed from the first bar against the reference.
void listedAgainst(benchmark::State &state, int position,
                   const std::function<Reference(Indicator &)> &reference)
{
    const Ours make = [position](Walk &walk) -> std::function<void()> {
        const std::shared_ptr<Indicator> indicator = listed(walk, position);
        return [indicator] {
            indicator->resetData();
            indicator->updateData();
        };
    };
    Walk walk(int(state.range(0)));
    auto indicator = listed(walk, position);
    state.SetLabel(indicator->mName.toStdString());
    Indicator &ours = *indicator;
    against(
        state, walk,
        [&] {
            ours.resetData();
            ours.updateData();
        },
        reference(ours), make);
}

#ifdef TARNWELL_TALIB_REFERENCE
#define TALIB(call) [=](Walk & w) { int b = 0, n = 0; call; benchmark::DoNotOptimize(n); }
#else
#define TALIB(call) [=](Walk &) {}
#endif

// The nearest TA-Lib call of each listed indicator that has one, by list position.
const std::map<int, std::function<Reference(Indicator &)>> &references()
{
    static const std::map<int, std::function<Reference(Indicator &)>> table{
        {4, [](Indicator &i) {
            [[maybe_unused]] const int p = i.mPeriod;
            return TALIB(TA_SMA(w.from, w.last(), w.close.data(), p, &b, &n, w.out1.data()));
        }},
        {5, [](Indicator &i) {
            [[maybe_unused]] const int p = i.mPeriod;
            return TALIB(TA_STDDEV(w.from, w.last(), w.close.data(), p, 1.0, &b, &n, w.out1.data()));
        }},
        {6, [](Indicator &i) {
            [[maybe_unused]] const int p = i.mPeriod;
            return TALIB(TA_BBANDS(w.from, w.last(), w.close.data(), p, 2.0, 2.0, TA_MAType_SMA, &b, &n,
                                   w.out1.data(), w.out2.data(), w.out3.data()));
        }},
        {8, [](Indicator &i) {
            [[maybe_unused]] const int p = int(std::get<qint64>(i.getParam(1)));
            return TALIB(TA_SMA(w.from, w.last(), w.close.data(), p, &b, &n, w.out1.data()));
        }},
        {13, [](Indicator &i) {
            [[maybe_unused]] const int p = i.mPeriod;
            return TALIB(TA_RSI(w.from, w.last(), w.close.data(), p, &b, &n, w.out1.data()));
        }},
        {1, [](Indicator &i) {
            [[maybe_unused]] const int p = i.mPeriod;
            return TALIB(TA_ATR(w.from, w.last(), w.high.data(), w.low.data(), w.close.data(), p, &b, &n,
                                w.out1.data()));
        }},
        {2, [](Indicator &i) {
            [[maybe_unused]] const int p = i.mPeriod;
            return TALIB(TA_ADX(w.from, w.last(), w.high.data(), w.low.data(), w.close.data(), p, &b, &n,
                                w.out1.data()));
        }},
        {3, [](Indicator &i) {
            [[maybe_unused]] const int p = dynamic_cast<STIndicator &>(i).mATR->mPeriod;
            return TALIB(TA_ATR(w.from, w.last(), w.high.data(), w.low.data(), w.close.data(), p, &b, &n,
                                w.out1.data()));
        }},
        {7, [](Indicator &) {
            return TALIB(TA_MACD(w.from, w.last(), w.close.data(), 12, 26, 9, &b, &n, w.out1.data(),
                                 w.out2.data(), w.out3.data()));
        }},
        {9, [](Indicator &) {
            return TALIB(TA_MIDPRICE(w.from, w.last(), w.high.data(), w.low.data(), 9, &b, &n,
                                     w.out1.data());
                         TA_MIDPRICE(w.from, w.last(), w.high.data(), w.low.data(), 26, &b, &n,
                                     w.out2.data());
                         TA_MIDPRICE(w.from, w.last(), w.high.data(), w.low.data(), 52, &b, &n,
                                     w.out3.data()));
        }},
        {10, [](Indicator &) {
            return TALIB(TA_SAR(w.from, w.last(), w.high.data(), w.low.data(), 0.02, 0.2, &b, &n,
                                w.out1.data()));
        }},
        {11, [](Indicator &i) {
            [[maybe_unused]] const int p = i.mPeriod;
            return TALIB(TA_CCI(w.from, w.last(), w.high.data(), w.low.data(), w.close.data(), p, &b, &n,
                                w.out1.data()));
        }},
        {14, [](Indicator &i) {
            const auto &s = dynamic_cast<StochOscIndicator &>(i);
            [[maybe_unused]] const int k = s.mKPeriod, d = s.mDPeriod;
            return TALIB(TA_STOCH(w.from, w.last(), w.high.data(), w.low.data(), w.close.data(), k, d,
                                  TA_MAType_SMA, d, TA_MAType_SMA, &b, &n, w.out1.data(),
                                  w.out2.data()));
        }},
    };
    return table;
}

} // namespace


static void BM_SMA(benchmark::State &state)
{
    listedAgainst(state, 4, references().at(4));
}
static void BM_STD(benchmark::State &state)
{
    listedAgainst(state, 5, references().at(5));
}
static void BM_BB(benchmark::State &state)
{
    listedAgainst(state, 6, references().at(6));
}
static void BM_Envelopes(benchmark::State &state)
{
    listedAgainst(state, 8, references().at(8));
}
static void BM_RSI(benchmark::State &state)
{
    listedAgainst(state, 13, references().at(13));
}
static void BM_ATR(benchmark::State &state)
{
    listedAgainst(state, 1, references().at(1));
}
static void BM_ADX(benchmark::State &state)
{
    listedAgainst(state, 2, references().at(2));
}
static void BM_ST(benchmark::State &state)
{
    listedAgainst(state, 3, references().at(3));
}
static void BM_MACD(benchmark::State &state)
{
    listedAgainst(state, 7, references().at(7));
}
static void BM_Ichimoku(benchmark::State &state)
{
    listedAgainst(state, 9, references().at(9));
}
static void BM_SAR(benchmark::State &state)
{
    listedAgainst(state, 10, references().at(10));
}
static void BM_CCI(benchmark::State &state)
{
    listedAgainst(state, 11, references().at(11));
}
static void BM_Stoch(benchmark::State &state)
{
    listedAgainst(state, 14, references().at(14));
}

// Drawn, not stored: the values of every bar at once.
static void BM_Momentum(benchmark::State &state)
{
    const int p = 20;
    const Ours make = [p](Walk &walk) -> std::function<void()> {
        return [&walk, p] {
            benchmark::DoNotOptimize(
                momentumValues(walk.host.getDrawCloses(), 0, int(walk.host.mBars.size()), p));
        };
    };
    Walk walk(int(state.range(0)));
    against(state, walk, make(walk),
            TALIB(TA_ROCR100(w.from, w.last(), w.close.data(), p, &b, &n, w.out1.data())), make);
}

static void BM_EMA(benchmark::State &state)
{
    const int p = 26;
    const Ours make = [p](Walk &walk) -> std::function<void()> {
        const auto out = std::make_shared<Values>();
        return [&walk, out, p] {
            out->clear();
            EMA(walk.host.getDrawCloses(), *out, p);
        };
    };
    Walk walk(int(state.range(0)));
    against(state, walk, make(walk),
            TALIB(TA_EMA(w.from, w.last(), w.close.data(), p, &b, &n, w.out1.data())), make);
}

// A chart's worth, and the lengths at which a bar's cost must stay flat (x_1000): 1,000 bars
// live in the first-level cache, ten million in no cache at all.
static void perBar(benchmark::internal::Benchmark *b)
{
    b->Arg(1000)->Arg(1200)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(
        benchmark::kMicrosecond);
}
BENCHMARK(BM_SMA)->Apply(perBar);
BENCHMARK(BM_EMA)->Apply(perBar);
BENCHMARK(BM_STD)->Apply(perBar);
BENCHMARK(BM_BB)->Apply(perBar);
BENCHMARK(BM_Envelopes)->Apply(perBar);
BENCHMARK(BM_Momentum)->Apply(perBar);
BENCHMARK(BM_RSI)->Apply(perBar);
BENCHMARK(BM_ATR)->Apply(perBar);
BENCHMARK(BM_ADX)->Apply(perBar);
BENCHMARK(BM_ST)->Apply(perBar);
BENCHMARK(BM_MACD)->Apply(perBar);
BENCHMARK(BM_Ichimoku)->Apply(perBar);
BENCHMARK(BM_SAR)->Apply(perBar);
BENCHMARK(BM_CCI)->Apply(perBar);
BENCHMARK(BM_Stoch)->Apply(perBar);


namespace {

const QString kLiveCode = QStringLiteral("LIVEFX");

// Around the clock, a minute apart, from the first of January 2024 on: a world-market code.
std::vector<Bar> liveMinutes(int count, int stepMinutes)
{
    QRandomGenerator random(5);
    std::vector<Bar> bars;
    bars.reserve(std::size_t(count));
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    double close = 100;
    for (int i = 0; i < count; ++i) {
        const QDateTime t = start.addSecs(qint64(i) * stepMinutes * 60);
        const double open = close + (random.generateDouble() - 0.5) * 0.1;
        close = open + (random.generateDouble() - 0.5) * 0.2;
        bars.emplace_back(t.date().year() * 10000 + t.date().month() * 100 + t.date().day(),
                          t.time().hour() * 10000 + t.time().minute() * 100, open,
                          std::max(open, close) + random.generateDouble() * 0.05,
                          std::min(open, close) - random.generateDouble() * 0.05, close, 100);
    }
    return bars;
}

// A chart window on a code whose bar files lie in a temporary folder, all sixteen indicators
// on over 1,200 five-minute bars: the levels read and feed their sets as they would live.
struct LiveDesk
{
    QTemporaryDir dir;
    std::unique_ptr<Walk> walk;
    ChartWindow *window = nullptr;

    LiveDesk()
    {
        AppData &app = appData();
        app.mDir = dir.path();
        app.mFxSymsName = QStringList{kLiveCode};
        app.mSymLevels.clear();
        app.mMdiController = std::make_unique<MdiController>();
        // 1,200 five-minute bars end the minute file; the fifteen-minute file reaches two years
        // back, to the minutes' start.
        const std::vector<Bar> minutes = liveMinutes(6000, 1);
        const std::vector<Bar> fifteens = liveMinutes(2 * 365 * 96, 15);
        write(kLiveCode, minutes);
        write(kLiveCode + QStringLiteral(".m15"), fifteens);
        ChartWindowSetting setting;
        setting.sym = kLiveCode;
        setting.tf = QStringLiteral("m5");
        window = app.mMdiController->addWindow(setting);
        Symbol &sym = *window->symbol;
        sym.mTF = 5;
        sym.mT1Bars = minutes;
        for (const Bar &bar : minutes)
            addBar2TnBarList(bar, sym.mTF, sym.mTnBars, true);
        for (const auto &listedOne : makeIndicators())
            sym.getIndicator(listedOne->mName)->mEnabled = true;
        sym.updateIndicators();
        walk = std::make_unique<Walk>(sym.mTnBars);
    }
    ~LiveDesk() { appData().mMdiController.reset(); }
    LiveDesk(const LiveDesk &) = delete;
    LiveDesk &operator=(const LiveDesk &) = delete;

    void write(const QString &name, const std::vector<Bar> &bars) const
    {
        QFile file(dir.path() + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(serialize(bars));
    }
    [[nodiscard]] Symbol &symbol() const { return *window->symbol; }

    // Whether the indicator reads the values of the instrument's own indicator of its inputs
    // (the band the deviation's, the envelopes the average's) instead of computing them.
    [[nodiscard]] static bool readsTwin(Indicator &indicator)
    {
        if (auto *band = dynamic_cast<BBIndicator *>(&indicator))
            return &band->deviation() != band->mSTD.get();
        if (auto *envelopes = dynamic_cast<EnvelopesIndicator *>(&indicator))
            return &envelopes->average() != envelopes->mMA.get();
        return false;
    }

    // The TA-Lib calls of every indicator that has one, on the same bars, computing every bar
    // from the first (from 0) or only the last one (from the last bar), as a live tick needs;
    // those of the indicators that read another's values left out, as our work leaves theirs.
    [[nodiscard]] std::function<void()> allReferences(int from) const
    {
        std::vector<Reference> calls;
        for (const auto &[position, reference] : references()) {
            Indicator &indicator =
                *symbol().getIndicator(makeIndicators().at(std::size_t(position))->mName);
            if (!readsTwin(indicator))
                calls.push_back(reference(indicator));
        }
        walk->from = from;
        return [this, calls] {
            for (const Reference &call : calls)
                call(*walk);
            benchmark::ClobberMemory();
        };
    }
};

const char *allRatioName()
{
#ifdef TARNWELL_TALIB_REFERENCE
    return "x_talib";
#else
    return "x_none";
#endif
}

} // namespace

// Every indicator of the instrument recomputed from the first bar, as after a new bar list,
// against the TA-Lib calls of the fourteen that have one, but for the band's and the
// envelopes': ours read the values of the deviation and the moving average of the same period
// (the instrument's own, also on), so TA-Lib is not timed computing them twice either.
static void BM_IndicatorsFromScratch(benchmark::State &state)
{
    const LiveDesk desk;
    Symbol &sym = desk.symbol();
    bench_ratio::measureBest(
        state,
        [&] {
            sym.mIndicators->resetAll();
            sym.mIndicators->updateAll();
        },
        desk.allReferences(0), double(sym.mTnBars.size()), allRatioName());
    state.SetLabel("the band and the envelopes read the deviation's and the average's values, "
                   "TA-Lib's band and envelopes' average left out");
}
BENCHMARK(BM_IndicatorsFromScratch)->Iterations(1)->Unit(benchmark::kMicrosecond);

// A live tick: the last bar changes (its close, and the seconds of its date-time when
// state.range(0) is 1) and every indicator is brought up to date; against the TA-Lib calls
// computing the last bar alone (each reads the bars before it that its value needs), the work
// a tick asks for.
static void BM_IndicatorsLiveTick(benchmark::State &state)
{
    const LiveDesk desk;
    Symbol &sym = desk.symbol();
    const bool newSecond = state.range(0) == 1;
    Bar &minute = sym.mT1Bars.back();
    Bar &last = sym.mTnBars.back();
    const double close = last.mClose;
    const qint64 minuteStart = minute.minute();
    int tick = 0;
    bench_ratio::measureBest(
        state,
        [&] {
            ++tick;
            last.mClose = minute.mClose = close + (tick % 7) * 0.01;
            if (newSecond)
                minute.mDateTime = minuteStart + tick % 60;
            sym.updateIndicators();
        },
        desk.allReferences(desk.walk->last()), 1.0, allRatioName());
    state.SetLabel(newSecond ? "new second, against TA-Lib computing the last bar"
                             : "same second, against TA-Lib computing the last bar");
}
BENCHMARK(BM_IndicatorsLiveTick)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMicrosecond);
