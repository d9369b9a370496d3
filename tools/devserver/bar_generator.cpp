/*
 * Makes up reproducible price bars: the same seed, instrument settings and time give the same
 * bars, so none have to be stored. dayOpen() walks a chain of daily opens, dayBars() fills one
 * weekday with minute bars that lead from its open toward the next day's, and partial() cuts a bar
 * down to what is known at a given second. The live, fifteen-minute and last-close methods build
 * on these. Times travel as packed decimals such as 20240305091500, and market time is handled as
 * UTC so that no zone shift applies. The cache of daily opens grows on demand, even in const
 * methods.
 */
#include "tools/devserver/bar_generator.h"

#include <QDateTime>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace devserver {
namespace {

const QDate kEpoch(2018, 1, 1);

// Scatters neighbouring inputs far apart, since the seeds here often differ only in a counter.
// Overflow wraps, as unsigned arithmetic defines.
quint64 mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

quint64 codeHash(const QString &code)
{
    quint64 h = 1469598103934665603ULL;
    for (QChar c : code)
        h = (h ^ c.unicode()) * 1099511628211ULL;
    return h;
}

// A small reproducible stream of numbers for one code and one day.
class Rng
{
public:
    explicit Rng(quint64 seed) : mState(seed) {}
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53 into the
    // range from 0 up to but not including 1.
    double uniform() { return double(mix(mState++) >> 11) * (1.0 / 9007199254740992.0); }
    double gauss()
    {
        // A draw of 0 would make the logarithm infinite, hence the lower bound.
        const double u1 = std::max(uniform(), 1e-12);
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    quint64 mState;
};

double roundTo(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

bool isWeekday(QDate d)
{
    return d.dayOfWeek() <= 5;
}

// Trading minutes of a day, as minutes after midnight.
const std::vector<int> &sessionMinutes(bool world)
{
    static const std::vector<int> local = [] {
        std::vector<int> m;
        for (int t = 9 * 60; t < 11 * 60 + 30; ++t)
            m.push_back(t);
        for (int t = 13 * 60; t < 14 * 60 + 45; ++t)
            m.push_back(t);
        return m;
    }();
    static const std::vector<int> allDay = [] {
        std::vector<int> m(24 * 60);
        for (int t = 0; t < 24 * 60; ++t)
            m[size_t(t)] = t;
        return m;
    }();
    return world ? allDay : local;
}

qint64 packDay(QDate d, int minuteOfDay)
{
    return qint64(d.year() * 10000 + d.month() * 100 + d.day()) * 1000000
           + qint64(minuteOfDay / 60) * 10000 + (minuteOfDay % 60) * 100;
}

// Busier at the open and at the close, as real sessions are.
double intradayActivity(size_t k, size_t n)
{
    // x runs from 0 to 1 over the day: the factor is 1.4 at both ends and 0.6 in the middle.
    const double x = n > 1 ? double(k) / double(n - 1) : 0.5;
    return 0.6 + 1.6 * (x - 0.5) * (x - 0.5) * 4.0 / 2.0;
}

} // namespace

qint64 packDateTime(MarketSecs t)
{
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    const QDate d = dt.date();
    const QTime tm = dt.time();
    return qint64(d.year() * 10000 + d.month() * 100 + d.day()) * 1000000 + tm.hour() * 10000 + tm.minute() * 100
           + tm.second();
}

// 20240305091500 splits into date 20240305 and time 91500, read as 09:15:00. An invalid date or
// time gives 0, which minuteBars() takes as a reason to return nothing.
MarketSecs unpackDateTime(qint64 v)
{
    const int date = int(v / 1000000);
    const int time = int(v % 1000000);
    const QDate d(date / 10000, date / 100 % 100, date % 100);
    const QTime tm(time / 10000, time / 100 % 100, time % 100);
    if (!d.isValid() || !tm.isValid())
        return 0;
    return QDateTime(d, tm, Qt::UTC).toSecsSinceEpoch();
}

bool BarGenerator::inSession(const Instrument &inst, MarketSecs t)
{
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    if (!isWeekday(dt.date()))
        return false;
    if (inst.world)
        return true;
    const int m = dt.time().hour() * 60 + dt.time().minute();
    return (m >= 9 * 60 && m < 11 * 60 + 30) || (m >= 13 * 60 && m < 14 * 60 + 45);
}

// The index counts calendar days, weekends included, from kEpoch, whose open is the base price.
// Each step's seed comes from its own index, so a day's open does not depend on which days were
// asked for first.
double BarGenerator::dayOpen(const Instrument &inst, QDate day) const
{
    const qint64 idx = kEpoch.daysTo(day);
    if (idx < 0)
        return inst.basePrice;
    std::vector<double> &opens = mDailyOpens[inst.code];
    const quint64 h = codeHash(inst.code) ^ mSeed;
    if (opens.empty())
        opens.push_back(inst.basePrice);
    while (qint64(opens.size()) <= idx) {
        const double p = opens.back();
        Rng rng(mix(h ^ (quint64(opens.size()) * 0x100000001b3ULL)));
        // Drawn back to the base price so that years of walking stay sensible.
        const double pull = -0.01 * std::log(p / inst.basePrice);
        // At twice the base price the pull is -0.01 * ln 2, about -0.7 % a day.
        opens.push_back(p * std::exp(pull + inst.dailyVol * rng.gauss()));
    }
    return opens[size_t(idx)];
}

std::vector<GenBar> BarGenerator::dayBars(const Instrument &inst, QDate day) const
{
    std::vector<GenBar> bars;
    if (!isWeekday(day))
        return bars;
    const std::vector<int> &minutes = sessionMinutes(inst.world);
    const size_t n = minutes.size();
    bars.reserve(n);
    Rng rng(mix(codeHash(inst.code) ^ mSeed ^ (quint64(kEpoch.daysTo(day)) << 20)));
    const double target = std::log(dayOpen(inst, day.addDays(1)));
    double logP = std::log(dayOpen(inst, day));
    const double sigma = inst.dailyVol / std::sqrt(double(n));
    for (size_t k = 0; k < n; ++k) {
        // The remaining distance is spread over the remaining minutes; for the last bar n - k is
        // 1, so the day ends one random step away from the next day's open.
        const double drift = (target - logP) / double(n - k);
        // The draws are taken in a fixed order, close, high, low and volume; reordering them
        // changes the generated bars.
        const double next = logP + drift + sigma * rng.gauss();
        GenBar b;
        b.dateTime = packDay(day, minutes[k]);
        b.open = roundTo(std::exp(logP), inst.decimals);
        b.close = roundTo(std::exp(next), inst.decimals);
        b.high = roundTo(std::max(b.open, b.close) * std::exp(std::abs(rng.gauss()) * sigma * 0.6), inst.decimals);
        b.low = roundTo(std::min(b.open, b.close) * std::exp(-std::abs(rng.gauss()) * sigma * 0.6), inst.decimals);
        b.high = std::max({b.high, b.open, b.close});
        b.low = std::min({b.low, b.open, b.close});
        if (b.low <= 0)
            b.low = std::pow(10.0, -inst.decimals);
        const double vol = inst.baseVolume * intradayActivity(k, n) * std::exp(0.5 * rng.gauss());
        b.volume = std::max<qint64>(1, qint64(std::llround(vol)));
        bars.push_back(b);
        logP = next;
    }
    return bars;
}

GenBar BarGenerator::partial(const Instrument &inst, const GenBar &full, int second) const
{
    if (second >= 59)
        return full;
    // Within the minute the price moves from the open toward the close; the
    // high and the low are reached at fixed moments of that minute.
    Rng rng(mix(codeHash(inst.code) ^ quint64(full.dateTime)));
    // The seed holds the minute but not the second, so repeated calls within a minute see the same
    // two moments.
    const int highAt = int(rng.uniform() * 60);
    const int lowAt = int(rng.uniform() * 60);
    const double frac = double(second + 1) / 60.0;
    GenBar b = full;
    // The wiggle fades as the minute passes: at second 29 frac is 0.5, so it is at most a quarter
    // of the bar's range.
    const double wiggle = (rng.uniform() - 0.5) * (full.high - full.low) * (1.0 - frac);
    b.close = roundTo(std::clamp(full.open + (full.close - full.open) * frac + wiggle, full.low, full.high),
                      inst.decimals);
    b.high = second >= highAt ? full.high : std::max(full.open, b.close);
    b.low = second >= lowAt ? full.low : std::min(full.open, b.close);
    b.volume = std::max<qint64>(1, qint64(double(full.volume) * frac));
    return b;
}

GenBar BarGenerator::liveBar(const Instrument &inst, MarketSecs now) const
{
    if (!inSession(inst, now))
        return {};
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
    const qint64 minute = packDateTime(now) / 100;
    for (const GenBar &b : dayBars(inst, dt.date()))
        if (b.minute() == minute)
            return partial(inst, b, dt.time().second());
    return {};
}

std::vector<GenBar> BarGenerator::minuteBars(const Instrument &inst, qint64 fromDateTime, MarketSecs now) const
{
    std::vector<GenBar> out;
    const MarketSecs from = unpackDateTime(fromDateTime);
    if (from == 0 || from > now)
        return out;
    const qint64 fromMinute = fromDateTime / 100;
    const qint64 nowPacked = packDateTime(now);
    const qint64 nowMinute = nowPacked / 100;
    const QDate last = QDateTime::fromSecsSinceEpoch(now, Qt::UTC).date();
    for (QDate d = QDateTime::fromSecsSinceEpoch(from, Qt::UTC).date(); d <= last; d = d.addDays(1)) {
        for (const GenBar &b : dayBars(inst, d)) {
            if (b.minute() < fromMinute)
                continue;
            // Bars come in rising time order, so the first one past now ends the work; the current
            // minute is cut to its seconds, the same bar liveBar() gives.
            if (b.minute() > nowMinute)
                return out;
            out.push_back(b.minute() == nowMinute ? partial(inst, b, int(nowPacked % 100)) : b);
        }
    }
    return out;
}

// An entry keeps the time of its first bar: one begun at 9:07 takes in 9:08, whose quarter starts
// at 900, while 9:15 opens a new one because 907 is below 915.
void BarGenerator::foldFifteen(std::vector<GenBar> &list, const GenBar &bar, bool world)
{
    const int hhmm = int(bar.dateTime % 1000000 / 100);
    const int start = hhmm - (hhmm % 100) % 15;
    const auto append = [&] { list.push_back(bar); };
    if (list.empty() || bar.dateTime / 1000000 > list.back().dateTime / 1000000)
        return append();
    GenBar &last = list.back();
    const int lastHhmm = int(last.dateTime % 1000000 / 100);
    // For instruments that are not world ones, a bar in the quarter from 11:30 or 14:45 joins the
    // day's last entry instead of opening one of its own.
    const bool joinsSessionEnd = !world && (start == 1130 || start == 1445);
    if (!joinsSessionEnd && lastHhmm < start)
        return append();
    last.close = bar.close;
    last.high = std::max(last.high, bar.high);
    last.low = std::min(last.low, bar.low);
    last.volume += bar.volume;
}

std::vector<GenBar> BarGenerator::fifteenMinuteBars(const Instrument &inst, qint64 fromDateTime, MarketSecs now) const
{
    std::vector<GenBar> out;
    for (const GenBar &b : minuteBars(inst, fromDateTime, now))
        foldFifteen(out, b, inst.world);
    return out;
}

double BarGenerator::closeBefore(const Instrument &inst, QDate date) const
{
    // Goes back at most nine days; weekends have no bars, so a Monday gets Friday's close.
    for (QDate d = date.addDays(-1); d > date.addDays(-10); d = d.addDays(-1)) {
        const std::vector<GenBar> bars = dayBars(inst, d);
        if (!bars.empty())
            return bars.back().close;
    }
    return inst.basePrice;
}

QByteArray BarGenerator::serialize(const std::vector<GenBar> &bars)
{
    // A record is 28 bytes: date, time, four float prices and the volume, 4 bytes each,
    // little-endian. The buffer can start uninitialised because the loop fills every byte.
    QByteArray out(qsizetype(bars.size()) * 28, Qt::Uninitialized);
    char *p = out.data();
    for (const GenBar &b : bars) {
        qToLittleEndian<quint32>(quint32(b.dateTime / 1000000), p);
        qToLittleEndian<quint32>(quint32(b.dateTime % 1000000), p + 4);
        const float prices[4] = {float(b.open), float(b.high), float(b.low), float(b.close)};
        for (int i = 0; i < 4; ++i) {
            quint32 bits;
            std::memcpy(&bits, &prices[i], 4);
            qToLittleEndian<quint32>(bits, p + 8 + 4 * i);
        }
        qToLittleEndian<quint32>(quint32(b.volume), p + 24);
        p += 28;
    }
    return out;
}

} // namespace devserver
