#pragma once
#include "core/readers/signal_lines.h"
#include "core/readers/trade_map.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <limits>

// A generated signal as text: "symbol|timeframe|side|yyyymmdd-hhmmss|result" or
// "keyId|yyyymmdd-hhmmss|result"; the result is "N" while the trade is open.
using SignalLine = QString;
// The name of one signal series: symbol (without the leading "1"), timeframe and side,
// joined by "|", for example "US30|D1|BUY".
using TradeKey = QString;

// What filing a signal returns when it closed (or re-closed) a known trade.
inline constexpr qint64 kSignalUpdated = std::numeric_limits<qint64>::max();

// The trade key of a signal key id: the configuration's aliases first, then the built-in table;
// "" for an unknown id.
[[nodiscard]] TradeKey getTradeKey(const QString &id);
[[nodiscard]] TradeKey getTradeKey(const QString &id, const QMap<QString, QString> &aliases);

// Files one signal line into the raw lines and the trades of its series: 1 when it was added,
// kSignalUpdated when it gave a known trade its result, 0 when it was ignored (malformed, known).
qint64 fileSignal(SignalLines &signalLines, TradeMap &trades, const QMap<QString, QString> &aliases,
                  const SignalLine &line);

// The most analytics lines the store holds; more are cut to the newest kAnalyticsKept.
inline constexpr qsizetype kAnalyticsLines = 800;
inline constexpr qsizetype kAnalyticsKept = 600;

// Merges one batch of analytics lines (oldest first): a new version of the newest stored day
// replaces it, lines of 8 characters or fewer are dropped, and more than kAnalyticsLines lines
// are cut to the newest kAnalyticsKept. Gives how many lines of the batch the store now holds
// (its last lines).
qsizetype mergeAnalytics(QStringList &analytics, const QStringList &lines);

// The newest kAnalyticsLines of a batch (a longer batch is logged): the store keeps no more of
// it, and everything older would be cut again at once.
[[nodiscard]] QStringList boundedAnalyticsBatch(QStringList lines);

// "date_from" of the analytics request: the date of the newest stored line, 0 without one.
[[nodiscard]] qint64 analyticsDateFrom(const QStringList &analytics);
// "date_from" of the signal request: the newest date among the last trades of every series,
// 0 when no signal is stored.
[[nodiscard]] qint64 signalsDateFrom(const TradeMap &trades, const QStringList &signalLines);

// The most lines one feed message or one reply may add to the signal store: as many as the
// stored file keeps. What follows them is left for a later request.
inline constexpr qsizetype kSignalBatchLines = 3000;
// The first kSignalBatchLines of a batch (a longer batch is logged).
[[nodiscard]] QStringList boundedSignalBatch(QStringList lines);
