#pragma once
#include "core/readers/sig_info.h"
#include "core/readers/trade_info.h"
#include "core/readers/trade_map.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the signal trades screen lists, worked out from the signal store without any widget.

// One trade row: three columns and the trade it shows.
struct TradeRow
{
    QString what;   // code (and timeframe in the recent section)
    QString when;   // date, time and zone
    QString result; // "P/L " and the result; "" while open
    TradeInfo trade;
};

// 00:00 of the UTC day eight days before now, with the present second, packed as
// yyyymmddhhmmss: the oldest moment of a recent trade.
[[nodiscard]] qint64 recentCutOff(const QDateTime &now);
// A series of the world markets: the world list holds the first part of its key.
[[nodiscard]] bool isWorldSeries(const QString &key, const QStringList &worldCodes);
// The series keys as the screen lists them: the keys before the first one shorter than 11
// characters in store order, then that key and all later ones sorted by their text.
[[nodiscard]] QStringList seriesOrder(const TradeMap &trades);
// The trades of one tab's series from the cut-off on, newest first. Each series is walked from
// its newest trade back and stops at its first older one.
[[nodiscard]] std::vector<TradeRow> recentRows(const TradeMap &trades, bool world, qint64 cutOff,
                                               const QStringList &worldCodes);
// The trades of one series, newest first; none unless the key has exactly three parts.
[[nodiscard]] std::vector<TradeRow> seriesRows(const TradeMap &trades, const QString &key,
                                               const QStringList &worldCodes);
// The date (daily series) or date and time of a packed trade time, with the market's zone;
// none when the packed fields are no calendar date and clock time.
[[nodiscard]] std::optional<QString> tradeTimeText(qint64 time, const QString &tf, bool world);
// The mark a tapped trade asks its chart to show.
[[nodiscard]] SigInfo signalToShow(const TradeInfo &trade);
