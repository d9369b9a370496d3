#pragma once

#include "tools/devserver/universe.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QtGlobal>

#include <vector>

namespace devserver {

// A bar as the server produces it; date-time packed yyyymmddhhmmss on the
// local market's clock (UTC+7).
struct GenBar
{
    qint64 dateTime = 0;
    double open = 0, high = 0, low = 0, close = 0;
    qint64 volume = 0;

    [[nodiscard]] qint64 minute() const { return dateTime / 100; }
};

// Market-clock seconds: the UTC+7 wall time counted as if it were UTC.
using MarketSecs = qint64;
[[nodiscard]] qint64 packDateTime(MarketSecs t);
[[nodiscard]] MarketSecs unpackDateTime(qint64 yyyymmddhhmmss);

// Deterministic synthetic history: the same seed gives the same bars for a
// code and minute in every run, whichever request asks for them, so files,
// updates and the live feed always agree with each other.
class BarGenerator
{
public:
    explicit BarGenerator(quint64 seed = 20240101) : mSeed(seed) {}

    // Whether the code trades in the minute that contains t.
    [[nodiscard]] static bool inSession(const Instrument &inst, MarketSecs t);
    // The complete one-minute bars of one trading day (empty on weekends).
    [[nodiscard]] std::vector<GenBar> dayBars(const Instrument &inst, QDate day) const;
    // One-minute bars from the minute of fromDateTime on (inclusive) up to
    // now; the minute that is still running comes as it stands at now.
    [[nodiscard]] std::vector<GenBar> minuteBars(const Instrument &inst, qint64 fromDateTime, MarketSecs now) const;
    // The same span folded into fifteen-minute bars.
    [[nodiscard]] std::vector<GenBar> fifteenMinuteBars(const Instrument &inst, qint64 fromDateTime,
                                                        MarketSecs now) const;
    // The bar of the running minute as it stands at now; volume 0 when the
    // code does not trade then.
    [[nodiscard]] GenBar liveBar(const Instrument &inst, MarketSecs now) const;
    // Closing price of the last trading day before the date (for adjustments).
    [[nodiscard]] double closeBefore(const Instrument &inst, QDate date) const;

    [[nodiscard]] static QByteArray serialize(const std::vector<GenBar> &bars);
    static void foldFifteen(std::vector<GenBar> &list, const GenBar &bar, bool world);

private:
    [[nodiscard]] double dayOpen(const Instrument &inst, QDate day) const;
    [[nodiscard]] GenBar partial(const Instrument &inst, const GenBar &full, int second) const;

    quint64 mSeed;
    mutable QHash<QString, std::vector<double>> mDailyOpens;
};

} // namespace devserver
