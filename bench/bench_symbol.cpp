// The instrument: loading the tails of long histories, scrolling back through five years of
// minutes, what a bar costs in memory, saving one minute, one live bar.
#include "market/aggregation.h"
#include "market/symbol.h"
#include "analysis/indicators/indicator_list.h"
#include "platform/allocator.h"
#include "platform/pages.h"
#include "service/appdata.h"
#include "ratio.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The application of the whole run, made in bench/main.cpp.
QCoreApplication &app()
{
    return *QCoreApplication::instance();
}

// Bars every stepMinutes on weekdays around the clock, ending yesterday.
QByteArray history(qint64 days, int stepMinutes)
{
    std::vector<Bar> bars;
    const QDate end = QDate::currentDate().addDays(-1);
    double price = 50;
    quint32 seed = 7;
    for (QDate d = end.addDays(-days); d <= end; d = d.addDays(1)) {
        if (d.dayOfWeek() > 5)
            continue;
        const qint64 date = d.year() * 10000 + d.month() * 100 + d.day();
        for (int m = 0; m < 1440; m += stepMinutes) {
            seed = seed * 1664525u + 1013904223u;
            price *= 1 + (int((seed >> 8) % 201) - 100) * 1e-5;
            bars.emplace_back(date, (m / 60) * 10000 + (m % 60) * 100, price, price * 1.001,
                              price * 0.999, price, 100 + seed % 900);
        }
    }
    return serialize(bars);
}

struct Histories
{
    QTemporaryDir dir;
    Histories()
    {
        app();
        QFile one(dir.path() + "/LONG");
        one.open(QIODevice::WriteOnly);
        one.write(history(730, 1));
        QFile fifteen(dir.path() + "/LONG.m15");
        fifteen.open(QIODevice::WriteOnly);
        fifteen.write(history(3650, 15));
    }
};

Histories &histories()
{
    static Histories h;
    appData().mDir = h.dir.path();
    appData().mFxSymsName = QStringList{"LONG"};
    return h;
}

void BM_SymbolLoadData(benchmark::State &state)
{
    histories();
    const int tf = int(state.range(0));
    for (auto _ : state) {
        auto sym = std::make_shared<Symbol>("LONG");
        attachIndicators(*sym);
        sym->mTF = tf;
        const bool loaded = QCoro::waitFor(sym->loadData());
        benchmark::DoNotOptimize(loaded);
        if (!loaded)
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_SymbolLoadData)->Arg(5)->Arg(60)->Arg(1440)->Arg(7200)->Unit(benchmark::kMillisecond);

// Five years of one local code's minutes: 313,200 one-minute bars, 240 on each weekday.
struct FiveYears
{
    static constexpr int kMinutes = 313200;
    static constexpr int kPerDay = 240;
    QTemporaryDir dir;
    std::vector<Bar> bars;

    FiveYears()
    {
        app();
        std::vector<Bar> made;
        made.reserve(kMinutes);
        QDate day = QDate::currentDate().addDays(-qint64(kMinutes / kPerDay) * 7 / 5 - 7);
        double price = 50;
        quint32 seed = 11;
        while (made.size() < std::size_t(kMinutes)) {
            day = day.addDays(1);
            if (day.dayOfWeek() > 5)
                continue;
            const qint64 date = day.year() * 10000 + day.month() * 100 + day.day();
            for (int m = 9 * 60; m < 9 * 60 + kPerDay; ++m) {
                seed = seed * 1664525u + 1013904223u;
                const double open = price;
                price *= 1 + (int((seed >> 8) % 201) - 100) * 1e-5;
                made.emplace_back(date, (m / 60) * 10000 + (m % 60) * 100, open,
                                  std::max(open, price) * 1.0005, std::min(open, price) * 0.9995,
                                  price, 100 + seed % 900);
            }
        }
        const QByteArray bytes = serialize(made);
        bars = byteToBars(bytes);
        QFile file(dir.path() + "/FAR");
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
};

FiveYears &fiveYears()
{
    static FiveYears f;
    appData().mDir = f.dir.path();
    return f;
}

// Whether the indicator at a list position is on, given whether it is on by default.
using Switch = std::function<bool(int position, bool byDefault)>;

bool defaultsOn(int, bool byDefault)
{
    return byDefault;
}

bool allOn(int, bool)
{
    return true;
}

Switch onlyAt(int position)
{
    return [position](int at, bool) { return at == position; };
}

Switch defaultsOrAll(const benchmark::State &state)
{
    return state.range(0) == 1 ? Switch(allOn) : Switch(defaultsOn);
}

// A one-minute chart's instrument holding the newest `held` minutes, the indicators the switch
// turns on computed.
std::shared_ptr<Symbol> farSymbol(std::size_t held, const Switch &on)
{
    const FiveYears &f = fiveYears();
    auto sym = std::make_shared<Symbol>("FAR");
    attachIndicators(*sym);
    int position = 0;
    for (const auto &indicator : indicatorsOf(*sym)) {
        indicator->mEnabled = on(position, indicator->mEnabled);
        ++position;
    }
    sym->mTF = 1;
    sym->mT1Bars.assign(f.bars.end() - qsizetype(held), f.bars.end());
    sym->updateIndicators();
    return sym;
}

const char *indicatorsLabel(const benchmark::State &state)
{
    return state.range(0) ? "all sixteen" : "default indicators";
}

// The median of some timings.
double median(std::vector<double> ns)
{
    std::sort(ns.begin(), ns.end());
    return ns.empty() ? 0 : ns[ns.size() / 2];
}

// The call that reaches the first minute: the list holds all but the oldest 600, which the call
// puts in front, and every indicator on recomputes over the whole list. The first call also
// grows every list into memory the process never touched (page faults, counted apart); the
// later ones find that memory in the heap again, as every call of a scroll but the last does.
void BM_loadMoreDataFarEnd(benchmark::State &state)
{
    const FiveYears &f = fiveYears();
    const auto sym = farSymbol(f.bars.size() - 600, defaultsOrAll(state));
    const std::vector<Bar> held = sym->mT1Bars;
    std::vector<double> callNs;
    std::vector<double> indicatorsNs;
    for (auto _ : state) {
        state.PauseTiming();
        sym->mT1Bars = held;
        sym->mDrawBarIdx = 0;
        sym->resetIndicators();
        sym->updateIndicators();
        state.ResumeTiming();
        const double t0 = bench_ratio::threadCpuNs();
        const bool loaded = QCoro::waitFor(sym->loadMoreData());
        callNs.push_back(bench_ratio::threadCpuNs() - t0);
        state.PauseTiming();
        if (!loaded || sym->mT1Bars.size() != f.bars.size())
            state.SkipWithError("the first minutes were not loaded");
        // The part of the call that recomputes the indicators, timed again on its own.
        const double t1 = bench_ratio::threadCpuNs();
        sym->resetIndicators();
        sym->updateIndicators();
        indicatorsNs.push_back(bench_ratio::threadCpuNs() - t1);
        state.ResumeTiming();
    }
    state.counters["first_call_ms"] = callNs.front() / 1e6;
    callNs.erase(callNs.begin());
    state.counters["cpu_ms_per_call"] = median(callNs) / 1e6;
    state.counters["indicators_ms"] = median(indicatorsNs) / 1e6;
    state.counters["bars"] = double(f.bars.size());
    state.SetLabel(indicatorsLabel(state));
}
BENCHMARK(BM_loadMoreDataFarEnd)->Arg(0)->Arg(1)->Iterations(9)->Unit(benchmark::kMillisecond);

// The page faults of this thread so far: first touches of memory it was given.
long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The calls of scrolls back, timed on the processor: the slowest of all, which call of its
// scroll it was (from 1) and the pages of memory it touched for the first time, a count that
// does not hang on the machine's load, where each such touch can cost microseconds of the
// kernel's and the host's.
struct ScrollCalls
{
    double cpuNs = 0;
    int calls = 0;
    double lastCallNs = 0; // of the last call that loaded bars
    double slowestNs = 0;
    int slowest = 0;
    long slowestFaults = 0;

    // Every call of loadMoreData until there is nothing older, `pause` apart: the time a user
    // takes to scroll through the bars a call put in front, which the work done ahead of time
    // for the later calls can take.
    void scroll(Symbol &sym, std::chrono::milliseconds pause = {})
    {
        int call = 0;
        for (bool more = true; more;) {
            if (call > 0 && pause.count() > 0)
                QThread::msleep(static_cast<unsigned long>(pause.count()));
            const long faults0 = pageFaults();
            const double t0 = bench_ratio::threadCpuNs();
            more = QCoro::waitFor(sym.loadMoreData());
            const double ns = bench_ratio::threadCpuNs() - t0;
            const long faults = pageFaults() - faults0;
            cpuNs += ns;
            ++calls;
            ++call;
            if (more)
                lastCallNs = ns;
            if (ns > slowestNs) {
                slowestNs = ns;
                slowest = call;
                slowestFaults = faults;
            }
        }
    }
    void report(benchmark::State &state, double runs) const
    {
        state.counters["cpu_s"] = cpuNs / runs / 1e9;
        state.counters["calls"] = calls / runs;
        state.counters["last_call_ms"] = lastCallNs / 1e6;
        state.counters["slowest_call_ms"] = slowestNs / 1e6;
        state.counters["slowest_call"] = slowest;
        state.counters["slowest_call_faults"] = double(slowestFaults);
        state.SetLabel(indicatorsLabel(state));
    }
};

// Scrolling a one-minute chart back from the newest 600 bars (what a load holds) to the first
// minute of the file.
void BM_loadMoreDataScrollBack(benchmark::State &state)
{
    const FiveYears &f = fiveYears();
    ScrollCalls calls;
    for (auto _ : state) {
        state.PauseTiming();
        const auto sym = farSymbol(600, defaultsOrAll(state));
        state.ResumeTiming();
        calls.scroll(*sym);
        if (sym->mT1Bars.size() != f.bars.size())
            state.SkipWithError("the scroll did not reach the first minute");
    }
    calls.report(state, double(state.iterations()));
}
BENCHMARK(BM_loadMoreDataScrollBack)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

// The resident memory of the process, bytes.
double residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() * 1024;
    }
    return 0;
}

// The first scroll of a process, run as the only benchmark of one (bench/figures.sh does): a
// one-minute chart scrolled back from the newest 600 bars to the first minute, every call timed
// on memory the process never used before, and what the process holds after it: its resident
// memory above what it held before the chart, beside the bytes of the lists themselves (the
// allocator's count of the blocks in use, and the lists mapped apart), once the program has been
// idle for a moment. The second argument is the pause between the calls in ms: 0 for calls one
// after another, which leaves no time for the work done ahead of them.
void BM_loadMoreDataFirstScroll(benchmark::State &state)
{
    const FiveYears &f = fiveYears();
    ScrollCalls calls;
    double residentGrowth = 0;
    double lists = 0;
    for (auto _ : state) {
        // What the fixture freed goes back first: the growth counts the chart's memory alone.
        allocator::release();
        const double resident0 = residentBytes();
        const double inUse0 = double(allocator::bytesInUse() + mappedPageBytes());
        auto sym = farSymbol(600, defaultsOrAll(state));
        calls.scroll(*sym, std::chrono::milliseconds(state.range(1)));
        if (sym->mT1Bars.size() != f.bars.size())
            state.SkipWithError("the scroll did not reach the first minute");
        // A program at rest: the interface thread turns its event loop now and then, and the
        // allocator gives back what its delay lets it.
        for (int turn = 0; turn < 20; ++turn) {
            QThread::msleep(10);
            app().processEvents();
            benchmark::DoNotOptimize(std::make_unique<char[]>(4096).get());
        }
        residentGrowth = residentBytes() - resident0;
        lists = double(allocator::bytesInUse() + mappedPageBytes()) - inUse0;
    }
    calls.report(state, double(state.iterations()));
    state.counters["resident_growth_mb"] = residentGrowth / 1e6;
    state.counters["lists_mb"] = lists / 1e6;
    state.counters["resident_over_lists"] = lists > 0 ? residentGrowth / lists : 0;
}
BENCHMARK(BM_loadMoreDataFirstScroll)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 200})
    ->Args({1, 200})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Bytes of the blocks in use, the allocator's own count.
double heapInUse()
{
    return double(allocator::bytesInUse() + mappedPageBytes());
}

// Five years of minutes loaded to the first with the indicators the switch turns on: every
// byte the instrument and its indicators hold, the levels engine of its code included.
void loadedBytes(benchmark::State &state, const Switch &on)
{
    fiveYears();
    double bytes = 0;
    std::size_t bars = 0;
    for (auto _ : state) {
        appData().mSymLevels.clear();
        const double before = heapInUse();
        const auto sym = farSymbol(600, on);
        while (QCoro::waitFor(sym->loadMoreData())) {
        }
        bytes = heapInUse() - before;
        bars = sym->mT1Bars.size();
    }
    state.counters["bytes_per_bar"] = bytes / double(bars);
    state.counters["mb"] = bytes / 1e6;
    state.counters["bars"] = double(bars);
}

// What a loaded instrument costs a bar with all sixteen indicators on.
void BM_SymbolBytesPerBar(benchmark::State &state)
{
    loadedBytes(state, allOn);
}
BENCHMARK(BM_SymbolBytesPerBar)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with only the indicator at the argument's list position on, or none (-1): what each
// indicator's lists cost beside the bars.
void BM_SymbolBytesPerIndicator(benchmark::State &state)
{
    const int position = int(state.range(0));
    const auto list = makeIndicators();
    if (position >= int(list.size())) {
        state.SkipWithError("no indicator at that position");
        return;
    }
    loadedBytes(state, onlyAt(position));
    state.SetLabel(position < 0 ? std::string("bars alone")
                                : list[std::size_t(position)]->mName.toStdString());
}
BENCHMARK(BM_SymbolBytesPerIndicator)
    ->DenseRange(-1, 15)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SymbolSave2FileOneMinute(benchmark::State &state)
{
    app();
    QTemporaryDir dir;
    appData().mDir = dir.path();
    const qint64 records = state.range(0) * 1024 * 1024 / 28;
    const QByteArray bytes = history(records / 1440 + 2, 1).right(records * 28);
    for (const char *name : {"/SAVE", "/SAVE.m15"}) {
        QFile file(dir.path() + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    Symbol sym("SAVE");
    sym.mIsFx = 1;
    sym.mT1Bars = byteToBars(bytes.right(600 * 28));
    for (auto _ : state) {
        Bar next = sym.mT1Bars.back();
        next.mDateTime = QDateTime::fromString(QString::number(next.mDateTime), "yyyyMMddHHmmss")
                             .addSecs(60)
                             .toString("yyyyMMddHHmmss")
                             .toLongLong();
        sym.mT1Bars.push_back(next);
        sym.mToSave = true;
        if (!sym.save2File())
            state.SkipWithError("save failed");
        if (sym.mT1Bars.size() > 1200)
            sym.mT1Bars.erase(sym.mT1Bars.begin(), sym.mT1Bars.begin() + 600);
    }
}
BENCHMARK(BM_SymbolSave2FileOneMinute)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

// One bar line of the live feed: a fuller last minute, with the default indicators on.
void BM_SymbolAddBarsLiveLine(benchmark::State &state)
{
    app();
    Symbol sym("LIVE");
    attachIndicators(sym);
    sym.mIsFx = 1;
    sym.mT1Bars = byteToBars(history(2, 1).right(1200 * 28));
    sym.mTF = 5;
    for (const Bar &bar : sym.mT1Bars)
        addBar2TnBarList(bar, 5, sym.mTnBars, true);
    sym.mLoadedMore = true; // keep the lists as they are across the run
    sym.updateIndicators();
    Bar live = sym.mT1Bars.back();
    for (auto _ : state) {
        live.mVolume += 1;
        live.mClose *= 1.00001;
        live.mHigh = std::max(live.mHigh, live.mClose);
        benchmark::DoNotOptimize(sym.addBars({live}, false));
    }
}
BENCHMARK(BM_SymbolAddBarsLiveLine)->Unit(benchmark::kMicrosecond);

} // namespace
