#include "tools/devserver/market_texts.h"

#include "tools/devserver/universe.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace devserver {
namespace {

// Long enough that the analytics chart reaches its 500-day limit.
constexpr int kAnalyticsDays = 760;
constexpr int kSignalDays = 160;

quint64 dayHash(quint64 seed, QDate d, quint64 salt)
{
    quint64 x = seed ^ (quint64(d.toJulianDay()) << 16) ^ (salt * 0x9e3779b97f4a7c15ULL);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

int yyyymmdd(QDate d)
{
    return d.year() * 10000 + d.month() * 100 + d.day();
}

QDate tradingDayBefore(QDate d)
{
    do
        d = d.addDays(-1);
    while (d.dayOfWeek() > 5);
    return d;
}

QStringList pick(const QStringList &from, quint64 h, int count)
{
    QStringList out;
    for (int i = 0; i < count && !from.isEmpty(); ++i) {
        const QString c = from.at(int((h >> (i * 7)) % quint64(from.size())));
        if (!out.contains(c))
            out << c;
    }
    return out;
}

// The signal series the server runs: key, timeframe, spacing in days, and
// whether lines use the short form with a signal key id.
struct Series
{
    const char *code;
    const char *tf;
    int everyDays;
    const char *keyId; // non-null: sent as id|date-time|result
    const char *side = "BUY";
};

// Warnings (any side but BUY) in both markets, beside the buy series.
constexpr Series kSeries[] = {
    {"1US30", "D1", 6, "0"},     {"1US30", "m30", 3, nullptr}, {"1SPX500", "D1", 7, "2"},
    {"1NAS100", "m30", 4, nullptr}, {"1GER30", "D1", 8, nullptr}, {"VN30F1M", "D1", 5, "8"},
    {"VN30F1M", "m15", 2, nullptr}, {"FPT", "D1", 9, nullptr},  {"HPG", "D1", 11, nullptr},
    {"1BIOTECH", "m15", 5, "15"}, {"1XAU-USD", "H1", 4, nullptr, "SELL"},
    {"HPG", "m30", 6, nullptr, "SELL"},
};

int timeframeMinutes(const char *tf)
{
    static const QHash<QString, int> minutes{{"m1", 1},   {"m3", 3},   {"m5", 5},   {"m10", 10},
                                             {"m15", 15}, {"m30", 30}, {"H1", 60},  {"H2", 120},
                                             {"H4", 240}, {"D1", 1440}};
    return minutes.value(QLatin1String(tf), 1);
}

// The bucket of the program's bars of the timeframe that a minute of the day falls into: minute
// buckets are aligned within the hour, hour buckets count from midnight, a day is one bucket.
int bucketOf(int minuteOfDay, int tf)
{
    const int hour = minuteOfDay / 60;
    const int minute = minuteOfDay % 60;
    if (tf < 60)
        return hour * 60 + minute - minute % tf;
    if (tf < 1440)
        return hour - hour % (tf / 60);
    return 0;
}

// The minutes of the day at which the program's bars of the series' timeframe begin: a bar
// carries the time of the first traded minute of its bucket, so a signal stamped anywhere else
// lies between two bars and its mark never shows. Around-the-clock codes keep their signals before
// the local close, so that a signal of the last closed day never lies ahead of the market clock.
std::vector<int> barStarts(const Series &s, QDate day)
{
    const Instrument *inst = Universe::instance().findWire(QLatin1String(s.code));
    const int tf = timeframeMinutes(s.tf);
    const MarketSecs midnight = QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    std::vector<int> starts;
    int lastBucket = -1;
    for (int m = 0; m < 15 * 60; ++m) {
        if (inst && !BarGenerator::inSession(*inst, midnight + m * 60))
            continue;
        const int bucket = bucketOf(m, tf);
        if (starts.empty() || bucket != lastBucket)
            starts.push_back(m);
        lastBucket = bucket;
    }
    return starts;
}

} // namespace

QDate MarketTexts::lastClosedDay(MarketSecs now)
{
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
    QDate d = dt.date();
    const bool closed = dt.time() >= QTime(15, 0);
    if (d.dayOfWeek() > 5 || !closed)
        d = tradingDayBefore(d);
    return d;
}

QStringList MarketTexts::analytics(int dateFrom, MarketSecs now) const
{
    const QStringList stocks = Universe::instance().localStocks();
    QStringList lines;
    const QDate last = lastClosedDay(now);
    for (QDate d = last.addDays(-kAnalyticsDays); d <= last; d = d.addDays(1)) {
        if (d.dayOfWeek() > 5 || yyyymmdd(d) <= dateFrom)
            continue;
        const quint64 h = dayHash(mSeed, d, 1);
        QStringList parts{QString::number(yyyymmdd(d))};
        const QStringList buy = pick(stocks, h, 2 + int(h % 4));
        QStringList sell = pick(stocks, h >> 21, 1 + int((h >> 3) % 3));
        sell.removeIf([&buy](const QString &c) { return buy.contains(c); });
        parts << QStringLiteral("b;") + buy.join(QLatin1Char(';'));
        parts << QStringLiteral("s;") + sell.join(QLatin1Char(';'));
        parts << QStringLiteral("ts;") + QString::number(int((h >> 40) % 1000));
        if (h % 7 == 0)
            parts << QStringLiteral("ds");
        if (h % 5 == 1)
            parts << QStringLiteral("mk");
        if (h % 9 == 2)
            parts << QStringLiteral("mw");
        lines << parts.join(QLatin1Char('|'));
    }
    return lines;
}

QStringList MarketTexts::signalLines(int dateFrom, MarketSecs now) const
{
    QStringList lines;
    const QDate last = lastClosedDay(now);
    const QDate first = last.addDays(-kSignalDays);
    for (const Series &s : kSeries) {
        int n = 0;
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            if (d.dayOfWeek() > 5 || first.daysTo(d) % s.everyDays != 0)
                continue;
            ++n;
            const quint64 h = dayHash(mSeed, d, quint64(n) + qHash(QLatin1String(s.code)));
            const std::vector<int> starts = barStarts(s, d);
            const int minute = starts.at(size_t(h % starts.size()));
            const QString dateTime = QString::number(yyyymmdd(d)) + QLatin1Char('-')
                                     + QStringLiteral("%1").arg(minute / 60 * 10000 + minute % 60 * 100, 6, 10,
                                                                QLatin1Char('0'));
            // The newest signals are still open; older ones carry a result.
            const bool open = d.daysTo(last) < 3;
            const double pl = (double(h >> 20 & 0xfff) / 4095.0 - 0.35) * 6.0;
            const QString result = open ? QStringLiteral("N") : QString::number(pl, 'f', 2);
            if (yyyymmdd(d) < dateFrom)
                continue;
            if (s.keyId)
                lines << QStringList{QLatin1String(s.keyId), dateTime, result}.join(QLatin1Char('|'));
            else
                lines << QStringList{QLatin1String(s.code), QLatin1String(s.tf), QLatin1String(s.side), dateTime,
                                     result}
                             .join(QLatin1Char('|'));
        }
    }
    return lines;
}

QString MarketTexts::dashboard(MarketSecs now) const
{
    const QStringList stocks = Universe::instance().localStocks();
    const QDate d = lastClosedDay(now);
    static const char *keys[] = {"d1up", "d1down", "w1up", "w1down", "highvol", "lowvol", "breakout", "breakdown"};
    QStringList parts{QStringLiteral("dashboard") + QString::number(yyyymmdd(d))};
    quint64 salt = 10;
    for (const char *k : keys) {
        const quint64 h = dayHash(mSeed, d, salt++);
        parts << QLatin1String(k) + QLatin1Char(':') + pick(stocks, h, 2 + int(h % 5)).join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char('|'));
}

int MarketTexts::dashboardDate(const QString &text)
{
    return text.mid(9, 8).toInt();
}

QStringList MarketTexts::adjustments(int dateFrom, MarketSecs now) const
{
    // Effective dates at fixed distances from today; the reference price is
    // the close that the generator gives the day before, so histories served
    // by this server are already adjusted and only older copies need it.
    const Universe &u = Universe::instance();
    const QDate today = QDateTime::fromSecsSinceEpoch(now, Qt::UTC).date();
    struct Event { int daysBack; const char *code; const char *second; };
    const Event events[] = {{200, "HPG", "HSG"}, {120, "VNM", nullptr}, {45, "FPT", "MWG"}};
    QStringList lines;
    for (const Event &e : events) {
        QDate d = today.addDays(-e.daysBack);
        while (d.dayOfWeek() > 5)
            d = d.addDays(1);
        if (yyyymmdd(d) <= dateFrom)
            continue;
        const Instrument *a = u.find(QLatin1String(e.code));
        QString line = QString::number(yyyymmdd(d)) + QLatin1Char(';') + a->code + QLatin1Char(',')
                       + QString::number(mGen.closeBefore(*a, d), 'f', 2);
        if (e.second) {
            const Instrument *b = u.find(QLatin1String(e.second));
            const double ref = mGen.closeBefore(*b, d);
            line += QLatin1Char(';') + b->code + QLatin1Char(',') + QString::number(ref - 0.05, 'f', 2)
                    + QStringLiteral(",x,") + QString::number(ref + 0.05, 'f', 2);
        }
        lines << line;
    }
    return lines;
}

QString MarketTexts::appConf(int date, const QString &relayIds)
{
    QStringList l{QString::number(date),
                  QStringLiteral("# served by tarnwell-devserver"),
                  QStringLiteral("relay:") + relayIds,
                  QStringLiteral("min_version:1.0.0"),
                  QStringLiteral("cur_version:1.0.0"),
                  QStringLiteral("min_version_desktop:1.0.0"),
                  QStringLiteral("cur_version_desktop:1.0.0"),
                  QStringLiteral("min_version_android:1.0.0"),
                  QStringLiteral("cur_version_android:1.0.0"),
                  QStringLiteral("min_version_ios:1.0.0"),
                  QStringLiteral("cur_version_ios:1.0.0"),
                  QStringLiteral("trade_key:20-FPT|D1|BUY"),
                  QStringLiteral("trade_key:21-HPG|D1|BUY"),
                  QStringLiteral("Topic:MACD(9,12,26)"),
                  QStringLiteral("MACD_Signal"),
                  QStringLiteral("MACD_0"),
                  QStringLiteral("Topic:RSI(14)"),
                  QStringLiteral("RSI_30"),
                  QStringLiteral("RSI_70"),
                  QStringLiteral("Topic:Stochastic(14,3,3)"),
                  QStringLiteral("Stoch_20"),
                  QStringLiteral("Stoch_80"),
                  QStringLiteral("Topic:ADX(20)"),
                  QStringLiteral("DMPlus_DMMinus"),
                  QStringLiteral("Topic:Moving Average(20)"),
                  QStringLiteral("MA_Close"),
                  QStringLiteral("Topic:Bollinger Band(20)"),
                  QStringLiteral("BB_Upper"),
                  QStringLiteral("BB_Lower")};
    return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray jsonLines(const QStringList &lines)
{
    // QJsonDocument writes a lone string only inside an array: take the
    // element's text back out of "[...]".
    const QByteArray doc = QJsonDocument(QJsonArray{lines.join(QLatin1Char('\n'))}).toJson(QJsonDocument::Compact);
    return doc.mid(1, doc.size() - 2);
}

} // namespace devserver
