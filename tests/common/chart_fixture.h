#pragma once
// Chart windows with bars made up by the test, for painting without files or a server.
#include "market/bar.h"
#include "market/symbol.h"
#include "analysis/indicators/indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "service/appdata.h"
#include "service/feed_subscription.h"
#include "chart/window/chart_window.h"

#include <QDate>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QRectF>
#include <QWebSocket>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace chart_fixture {

// The feed counts as connected while the global state holds a socket and its listener.
inline void setFeedConnected(bool connected)
{
    AppData &app = appData();
    if (connected) {
        app.mChannel.reset(new QWebSocket);
        app.mSubscription = FeedSubscription{};
    } else {
        app.mSubscription.reset();
        app.mChannel.reset();
    }
}

// Texts and pixels are compared under one font and one locale.
inline void useFixedTextStyle()
{
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (appData().mSymsName.isEmpty())
        appData().mSymsName = {QStringLiteral("AAA"), QStringLiteral("VN30F1M")};
}

// n daily bars from 2 January 2024 on, a seeded random walk around start.
inline std::vector<Bar> dailyBars(int n, quint32 seed = 1, double start = 100.0)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> move(0.0, 1.2);
    std::uniform_int_distribution<qint64> volume(1000, 90000);
    std::vector<Bar> bars;
    double close = start;
    qint64 day = 0;
    for (int i = 0; i < n; ++i, ++day) {
        const qint64 date = 20240102 + (day % 28) + (day / 28) * 100;
        const double open = close;
        close = std::max(1.0, open + move(random));
        const double high = std::max(open, close) + std::abs(move(random)) * 0.6;
        const double low = std::min(open, close) - std::abs(move(random)) * 0.6;
        bars.emplace_back(date, 90000, open, high, low, close, volume(random));
    }
    return bars;
}

// n bars of an index around start, one every stepDays (weekends skipped), moving by about
// pct per cent a bar: the ranges of a world index or the local future.
inline std::vector<Bar> indexBars(int n, int stepDays, double start, double pct, quint32 seed = 7)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> move(0.0002 * stepDays, pct / 100);
    std::uniform_int_distribution<qint64> volume(20000, 900000);
    std::vector<Bar> bars;
    QDate day(2021, 1, 4);
    double close = start;
    for (int i = 0; i < n; ++i, day = day.addDays(stepDays)) {
        while (day.dayOfWeek() > 5)
            day = day.addDays(1);
        const double open = close;
        close = open * (1 + move(random));
        const double high = std::max(open, close) * (1 + std::abs(move(random)) / 3);
        const double low = std::min(open, close) * (1 - std::abs(move(random)) / 3);
        const qint64 date = day.year() * 10000 + day.month() * 100 + day.day();
        bars.emplace_back(date, 0, open, high, low, close, volume(random));
    }
    return bars;
}

// The record of a window on code in timeframe tf placed at r on the home area.
inline ChartWindowSetting windowFrame(const QString &sym, const QString &tf, QRectF r,
                                      bool master = false)
{
    ChartWindowSetting s;
    s.sym = sym;
    s.tf = tf;
    s.x = r.x();
    s.y = r.y();
    s.currentWidth = r.width();
    s.currentHeight = r.height();
    s.isMaster = master;
    return s;
}

// A window on code in the daily timeframe whose instrument holds bars, with only the named
// indicators on (all of them when allOn).
inline std::unique_ptr<ChartWindow> windowWithBars(std::vector<Bar> bars,
                                                   const QStringList &enabled = {},
                                                   bool allOn = false, double width = 800,
                                                   double height = 450)
{
    ChartWindowSetting s;
    s.sym = QStringLiteral("AAA");
    s.currentWidth = width;
    s.currentHeight = height;
    auto w = std::make_unique<ChartWindow>(s);
    Symbol &sym = *w->symbol;
    sym.mT1Bars = bars;
    sym.mTnBars = std::move(bars);
    sym.mTF = 1440;
    for (const auto &indicator : indicatorsOf(sym)) {
        indicator->mEnabled = allOn || enabled.contains(indicator->mName);
        indicator->resetData();
        indicator->updateData();
    }
    return w;
}

} // namespace chart_fixture
