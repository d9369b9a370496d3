// The instrument: loading the tails of long histories, saving one minute, one live bar.
#include "analysis/indicator_list.h"
#include "service/appdata.h"
#include "market/aggregation.h"
#include "market/symbol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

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
