/*
 * Turns the stored trade series into rows of text for a list, and a chosen trade into the mark for
 * a chart. Times are packed as yyyymmddhhmmss in one integer, so comparing the numbers compares
 * the moments. A series key reads code|timeframe|side; keyParts() splits it and rowOf() joins the
 * parts with each trade. A trade whose key or time cannot be read is left out of the rows. The
 * functions keep no state and only read the store.
 */
#include "screens/trade_rows.h"

#include <algorithm>

namespace {

constexpr qint64 kRecentSecs = 8 * 24 * 3600;
constexpr qsizetype kShortKey = 11;

// 2024-03-05 07:08:09 becomes 20240305070809. The date terms are widened to 64 bits before they
// are multiplied, as the result does not fit in 32.
qint64 pack(const QDateTime &utc)
{
    const QDate d = utc.date();
    const QTime t = utc.time();
    return qint64(d.year()) * 10000000000 + qint64(d.month()) * 100000000 +
           qint64(d.day()) * 1000000 + t.hour() * 10000 + t.minute() * 100 + t.second();
}

std::optional<QDateTime> unpack(qint64 time)
{
    // The last six digits are the clock: 20240305070809 splits into 20240305 and 70809, read as 7,
    // 8 and 9. A number holding a date alone, 20240305, gives year 0 and is refused.
    const qint64 date = time / 1000000;
    const qint64 clock = time % 1000000;
    const QDate d(int(date / 10000), int(date / 100 % 100), int(date % 100));
    const QTime t(int(clock / 10000), int(clock / 100 % 100), int(clock % 100));
    if (time < 0 || !d.isValid() || !t.isValid())
        return std::nullopt;
    return QDateTime(d, t, Qt::UTC);
}

// The code, timeframe and side of a key; none when it has fewer than three parts or a part
// that a chart cannot take is empty.
std::optional<TradeInfo> keyParts(const QString &key, bool exactlyThree)
{
    // split() keeps empty parts, so "ABC||BUY" has three parts and is refused below for its empty
    // timeframe.
    const QStringList parts = key.split(QLatin1Char('|'));
    if (parts.size() < 3 || (exactlyThree && parts.size() != 3))
        return std::nullopt;
    if (parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty())
        return std::nullopt;
    TradeInfo info;
    info.mSym = parts[0];
    info.mTF = parts[1];
    info.mBuySell = parts[2];
    return info;
}

std::optional<TradeRow> rowOf(TradeInfo info, const Trade &trade, bool world, bool withTf)
{
    const auto when = tradeTimeText(trade.mTime, info.mTF, world);
    if (!when)
        return std::nullopt;
    info.mTrade = trade;
    TradeRow row;
    row.what = withTf ? info.mSym + QLatin1Char(' ') + info.mTF : info.mSym;
    row.when = *when;
    row.result = trade.mProfitLoss ? QStringLiteral("P/L ") + *trade.mProfitLoss : QString();
    // Moved last, since the texts above still read info.
    row.trade = std::move(info);
    return row;
}

} // namespace

qint64 recentCutOff(const QDateTime &now)
{
    const QDateTime utc = now.toUTC();
    const QTime t = utc.time();
    // Subtracted as a real date before packing, because packed numbers cannot cross a month's end.
    // 2024-03-05 10:15:30 gives 2024-02-26 00:00:30, packed as 20240226000030.
    return pack(utc.addSecs(-qint64(t.hour()) * 3600 - qint64(t.minute()) * 60 - kRecentSecs));
}

bool isWorldSeries(const QString &key, const QStringList &worldCodes)
{
    return worldCodes.contains(key.section(QLatin1Char('|'), 0, 0));
}

QStringList seriesOrder(const TradeMap &trades)
{
    QStringList placed;
    QStringList sorted;
    for (const auto &[key, series] : trades) {
        // "ABC|D1|BUY" has 10 characters and opens the sorted part; "ABC|D1|SELL" has 11 and does
        // not. Once sorted holds a key, this test fails for all later ones.
        if (sorted.isEmpty() && key.size() >= kShortKey)
            placed.append(key);
        else
            sorted.append(key);
    }
    std::sort(sorted.begin(), sorted.end());
    return placed + sorted;
}

std::vector<TradeRow> recentRows(const TradeMap &trades, bool world, qint64 cutOff,
                                 const QStringList &worldCodes)
{
    std::vector<TradeRow> rows;
    for (const auto &[key, series] : trades) {
        if (isWorldSeries(key, worldCodes) != world)
            continue;
        const auto parts = keyParts(key, false);
        if (!parts)
            continue;
        // Stopping early relies on each series being stored oldest first. A trade exactly at the
        // cut-off is kept.
        for (auto trade = series.rbegin(); trade != series.rend() && trade->mTime >= cutOff;
             ++trade) {
            if (auto row = rowOf(*parts, *trade, world, true))
                rows.push_back(std::move(*row));
        }
    }
    // The rows were gathered series by series, so they need one common order; trades of the same
    // moment stay in store order.
    std::stable_sort(rows.begin(), rows.end(), [](const TradeRow &a, const TradeRow &b) {
        return a.trade.mTrade.mTime > b.trade.mTrade.mTime;
    });
    return rows;
}

std::vector<TradeRow> seriesRows(const TradeMap &trades, const QString &key,
                                 const QStringList &worldCodes)
{
    std::vector<TradeRow> rows;
    const auto parts = keyParts(key, true);
    const auto series = trades.find(key);
    if (!parts || series == trades.end())
        return rows;
    const bool world = isWorldSeries(key, worldCodes);
    for (auto trade = series->second.rbegin(); trade != series->second.rend(); ++trade) {
        if (auto row = rowOf(*parts, *trade, world, false))
            rows.push_back(std::move(*row));
    }
    return rows;
}

std::optional<QString> tradeTimeText(qint64 time, const QString &tf, bool world)
{
    const auto at = unpack(time);
    if (!at)
        return std::nullopt;
    const QString pattern = tf == QLatin1String("D1") ? QStringLiteral("yyyy-MM-dd")
                                                      : QStringLiteral("yyyy-MM-dd – HH:mm");
    // The suffix only names the zone. The digits are shown as stored, with no conversion.
    return at->toString(pattern) + (world ? QStringLiteral(" UTC") : QStringLiteral(" VN"));
}

SigInfo signalToShow(const TradeInfo &trade)
{
    SigInfo signal;
    signal.mTime = trade.mTrade.mTime;
    // Any side other than exactly "BUY" gets the warning kind.
    signal.mKind = trade.mBuySell == QLatin1String("BUY") ? SigInfo::kBuy : SigInfo::kWarning;
    signal.mTF = trade.mTF;
    // showTrade() turns this on once the history has been loaded.
    signal.mReady = false;
    return signal;
}
