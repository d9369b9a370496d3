#pragma once

#include "tools/devserver/bar_generator.h"

#include <QByteArray>
#include <QStringList>

namespace devserver {

// The server's generated texts: daily analytics, trade signals, the market
// dashboard, price adjustments and the app configuration. All follow from
// the market clock, so a program that asks twice gets the same lines.
class MarketTexts
{
public:
    MarketTexts(const BarGenerator &gen, quint64 seed) : mGen(gen), mSeed(seed) {}

    // Analytics lines of the trading days after dateFrom, oldest first.
    [[nodiscard]] QStringList analytics(int dateFrom, MarketSecs now) const;
    // Signal lines dated on or after dateFrom (all of them for 0).
    [[nodiscard]] QStringList signalLines(int dateFrom, MarketSecs now) const;
    // The dashboard text of the last trading day.
    [[nodiscard]] QString dashboard(MarketSecs now) const;
    [[nodiscard]] static int dashboardDate(const QString &text);
    // Adjustment lines with an effective date after dateFrom.
    [[nodiscard]] QStringList adjustments(int dateFrom, MarketSecs now) const;
    // The app configuration dated date, naming the relays.
    [[nodiscard]] static QString appConf(int date, const QString &relayIds);

    // Last trading day whose session has ended at now (yyyymmdd).
    [[nodiscard]] static QDate lastClosedDay(MarketSecs now);

private:
    const BarGenerator &mGen;
    quint64 mSeed;
};

// A JSON string whose content is the lines joined by the escaped line
// break, the form in which the program receives line lists over HTTP.
[[nodiscard]] QByteArray jsonLines(const QStringList &lines);

} // namespace devserver
