// Support and resistance levels: a rebuild from long bar files, the cached answer of a repaint,
// and the feed of one new minute.
#include "market/symbol.h"
#include "analysis/indicators/levels_indicator.h"
#include "analysis/levels/sym_levels.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

const QString kCode = QStringLiteral("LVLFX");

// Bars every stepMinutes around the clock on weekdays (a world-market code), days long, ending
// on `end`; the price swings in waves of about a week so every timeframe sees both sides.
std::vector<Bar> waves(QDate end, int days, int stepMinutes)
{
    std::vector<Bar> bars;
    double t = 0;
    for (QDate d = end.addDays(-days); d <= end; d = d.addDays(1)) {
        if (d.dayOfWeek() > 5)
            continue;
        const qint64 date = d.year() * 10000 + d.month() * 100 + d.day();
        for (int m = 0; m < 1440; m += stepMinutes, t += stepMinutes) {
            const double price = 100 + 10 * std::sin(t / 7000) + 2 * std::sin(t / 300);
            bars.emplace_back(date, (m / 60) * 10000 + (m % 60) * 100, price, price * 1.001,
                              price * 0.999, price * 1.0002, 100);
        }
    }
    return bars;
}

struct LevelsDesk
{
    QTemporaryDir dir;
    ChartWindow *window = nullptr;
    std::vector<Bar> recent;

    LevelsDesk()
    {
        appData().mDir = dir.path();
        const QDate end(2024, 6, 28);
        const std::vector<Bar> minutes = waves(end, 730, 1);
        write(kCode, minutes);
        write(kCode + ".m15", waves(end, 3650, 15));
        recent.assign(minutes.end() - 3000, minutes.end());
    }
    static void write(const QString &name, const std::vector<Bar> &bars)
    {
        QFile file(appDir() + "/" + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(serialize(bars));
    }
    static QString appDir() { return *appData().mDir; }

    // A window on the code in the hourly timeframe whose instrument holds the newest minutes.
    LevelsIndicator &open()
    {
        appData().mDir = dir.path();
        appData().mFxSymsName = QStringList{kCode};
        appData().mSymLevels.clear();
        if (!appData().mMdiController)
            appData().mMdiController = std::make_unique<MdiController>();
        if (!window) {
            ChartWindowSetting s;
            s.sym = kCode;
            s.tf = QStringLiteral("H1");
            window = appData().mMdiController->addWindow(s);
        }
        Symbol &sym = *window->symbol;
        sym.mTF = 60;
        sym.mT1Bars = recent;
        sym.mTnBars = recent;
        return *dynamic_cast<LevelsIndicator *>(
            sym.getIndicator(QStringLiteral("Support/ Resistance")));
    }
};

LevelsDesk &desk()
{
    static LevelsDesk d;
    appData().mDir = d.dir.path();
    return d;
}

// The engine of the code is gone (unsubscribed): the next update reads both file tails.
void BM_LevelsRebuild(benchmark::State &state)
{
    LevelsIndicator &levels = desk().open();
    for (auto _ : state) {
        appData().mSymLevels.clear();
        benchmark::DoNotOptimize(levels.updateData());
    }
    state.counters["levels"] = double(levels.mLevels.size());
}
BENCHMARK(BM_LevelsRebuild)->Unit(benchmark::kMillisecond);

// A repaint within the same minute: the cached levels of the window's timeframe.
void BM_LevelsCached(benchmark::State &state)
{
    LevelsIndicator &levels = desk().open();
    levels.updateData();
    for (auto _ : state)
        benchmark::DoNotOptimize(levels.updateData());
}
BENCHMARK(BM_LevelsCached)->Unit(benchmark::kMicrosecond);

// One new minute a call: the sets are fed from memory and the levels found again.
void BM_LevelsPerMinute(benchmark::State &state)
{
    LevelsIndicator &levels = desk().open();
    levels.updateData();
    Symbol &sym = *desk().window->symbol;
    Bar next = sym.mT1Bars.back();
    // Minutes of the days after the files end, one after the other.
    QDate day(2024, 7, 1);
    qint64 date = 20240701;
    int minute = 0;
    for (auto _ : state) {
        if (++minute == 1440) {
            minute = 0;
            day = day.addDays(1);
            date = day.year() * 10000 + day.month() * 100 + day.day();
        }
        next.mDateTime = date * 1000000 + (minute / 60) * 10000 + (minute % 60) * 100;
        // Small swings, so that the Trend runs stay as short as a market's.
        next.mClose = next.mOpen * (1 + 0.0008 * std::sin(minute / 40.0));
        sym.mT1Bars.push_back(next);
        benchmark::DoNotOptimize(levels.updateData());
    }
}
BENCHMARK(BM_LevelsPerMinute)->Unit(benchmark::kMicrosecond);

} // namespace
