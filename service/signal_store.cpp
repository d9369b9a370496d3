#include "service/signal_store.h"

#include "core/readers/app_conf_text.h"
#include "core/readers/number_text.h"
#include "service/appdata.h"
#include "service/log.h"

#include <algorithm>
#include <optional>

namespace {

// The signal series that the server numbers without naming them.
const QMap<QString, QString> &builtInTradeKeys()
{
    static const QMap<QString, QString> table = {
        {"0", "US30|D1|BUY"},      {"1", "US30|m30|BUY"},     {"2", "SPX500|D1|BUY"},
        {"3", "SPX500|m30|BUY"},   {"4", "NAS100|D1|BUY"},    {"5", "NAS100|m30|BUY"},
        {"6", "GER30|D1|BUY"},     {"7", "GER30|m30|BUY"},    {"8", "VN30F1M|D1|BUY"},
        {"9", "VN30F1M|m30|BUY"},  {"10", "US30|m15|BUY"},    {"11", "SPX500|m15|BUY"},
        {"12", "NAS100|m15|BUY"},  {"13", "GER30|m15|BUY"},   {"14", "VN30F1M|m15|BUY"},
        {"15", "BIOTECH|m15|BUY"}, {"16", "BIOTECH|m30|BUY"},
    };
    return table;
}

TradeKey keyOfFields(const QStringList &fields, const QMap<QString, QString> &aliases)
{
    if (fields.size() == 5) {
        QString symbol = fields[0];
        if (symbol.startsWith(QLatin1Char('1')))
            symbol.remove(0, 1);
        return symbol + QLatin1Char('|') + fields[1] + QLatin1Char('|') + fields[2];
    }
    if (fields.size() == 3)
        return getTradeKey(fields[0], aliases);
    return {};
}

// yyyymmdd-hhmmss packed as yyyymmddhhmmss.
std::optional<qint64> packedTime(const QString &dateTime)
{
    const QStringList parts = dateTime.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return std::nullopt;
    const auto date = parseDecimal(parts[0]);
    const auto time = parseDecimal(parts[1]);
    // Wider numbers are no yyyymmdd-hhmmss and would overflow the packed number.
    if (!date || !time || *date < 0 || *date > 99999999 || *time < 0 || *time > 999999)
        return std::nullopt;
    return *date * 1000000 + *time;
}

// The line as it was stored while its trade was open: every field but the result, then "N".
QString openForm(const QStringList &fields)
{
    QString open;
    for (qsizetype i = 0; i + 1 < fields.size(); ++i)
        open += fields[i] + QLatin1Char('|');
    return open + QLatin1Char('N');
}

enum class Walk { Ignore, Updated, Append };

// Compares the signal with the series' trades from the newest back. A newer trade that is still
// open does not stop a closed signal that is older; any other newer trade makes the signal stale.
Walk walkTrades(std::vector<Trade> &series, qint64 time, const QString &result,
                const QStringList &fields, SignalLines &signalLines)
{
    for (auto trade = series.rbegin(); trade != series.rend(); ++trade) {
        if (trade->mTime > time) {
            if (!trade->mProfitLoss && result != QLatin1String("N"))
                continue;
            return Walk::Ignore;
        }
        if (trade->mTime < time)
            break;
        if (result == QLatin1String("N") || trade->mProfitLoss == result)
            return Walk::Ignore;
        trade->mProfitLoss = result;
        const qsizetype open = signalLines.lastIndexOf(openForm(fields));
        if (open >= 0)
            signalLines.replace(open, fields.join(QLatin1Char('|')));
        return Walk::Updated;
    }
    return Walk::Append;
}

QString firstField(const QString &line)
{
    return line.section(QLatin1Char('|'), 0, 0);
}

// The first field of an analytics line: its date yyyymmdd, eight digits. A line without one is
// no day: it would be shown as one and sent back as "date_from".
bool isAnalyticsDay(const QString &field)
{
    return field.size() == 8 && readDigits(field, 8);
}

} // namespace

TradeKey getTradeKey(const QString &id, const QMap<QString, QString> &aliases)
{
    if (const auto alias = aliases.constFind(id); alias != aliases.cend())
        return *alias;
    if (const auto known = builtInTradeKeys().constFind(id); known != builtInTradeKeys().cend())
        return *known;
    qCWarning(lcService) << "unknown signal key id" << id;
    return {};
}

TradeKey getTradeKey(const QString &id)
{
    return getTradeKey(id, appData().mTradeKey);
}

qint64 fileSignal(SignalLines &signalLines, TradeMap &trades, const QMap<QString, QString> &aliases,
                  const SignalLine &line)
{
    const QStringList fields = line.split(QLatin1Char('|'));
    const TradeKey key = keyOfFields(fields, aliases);
    if (key.isEmpty())
        return 0;
    const auto time = packedTime(fields[fields.size() - 2]);
    if (!time)
        return 0;
    const QString result = fields.last();
    auto &series = trades[key];
    switch (walkTrades(series, *time, result, fields, signalLines)) {
    case Walk::Ignore:
        return 0;
    case Walk::Updated:
        return kSignalUpdated;
    case Walk::Append:
        break;
    }
    if (signalLines.contains(line))
        return 0;
    signalLines.append(line);
    series.push_back({*time, result == QLatin1String("N") ? std::nullopt
                                                          : std::optional<QString>(result)});
    return 1;
}

QStringList boundedSignalBatch(QStringList lines)
{
    if (lines.size() > kSignalBatchLines) {
        qCWarning(lcService) << "signal batch of" << lines.size() << "lines: the first"
                             << kSignalBatchLines << "filed";
        lines.resize(kSignalBatchLines);
    }
    return lines;
}

QStringList boundedAnalyticsBatch(QStringList lines)
{
    if (lines.size() > kAnalyticsLines) {
        qCWarning(lcService) << "analytics batch of" << lines.size() << "lines: the newest"
                             << kAnalyticsLines << "filed";
        lines.remove(0, lines.size() - kAnalyticsLines);
    }
    return lines;
}

qsizetype mergeAnalytics(QStringList &analytics, const QStringList &lines)
{
    if (lines.isEmpty())
        return 0;
    // Only a line of the very same day replaces the newest one: a date that merely begins the
    // same way, or a batch without a date, must not delete a stored day.
    const QString day = firstField(lines.first());
    if (!day.isEmpty() && !analytics.isEmpty() && firstField(analytics.last()) == day)
        analytics.removeLast();
    qsizetype added = 0;
    for (const QString &line : lines) {
        if (line.trimmed().size() > 8 && isAnalyticsDay(firstField(line))) {
            analytics.append(line);
            ++added;
        }
    }
    if (analytics.size() > kAnalyticsLines)
        analytics = analytics.mid(analytics.size() - kAnalyticsKept);
    return std::min(added, analytics.size());
}

qint64 analyticsDateFrom(const QStringList &analytics)
{
    if (analytics.isEmpty())
        return 0;
    const auto date = parseDecimal(QStringView(analytics.last()).left(8));
    if (!date) {
        qCWarning(lcService) << "stored analytics line without a date; asking for all";
        return 0;
    }
    return *date;
}

qint64 signalsDateFrom(const TradeMap &trades, const QStringList &signalLines)
{
    if (signalLines.isEmpty())
        return 0;
    qint64 newest = 0;
    for (const auto &[key, series] : trades) {
        if (!series.empty())
            newest = std::max(newest, series.back().mTime / 1000000);
    }
    return newest;
}

qint64 AppData::addGenSignal(const QString &line)
{
    try {
        return fileSignal(mGenSignals, mTrades, mTradeKey, line);
    } catch (const std::exception &e) {
        qCWarning(lcService) << "filing a signal failed:" << e.what();
        return 0;
    }
}
