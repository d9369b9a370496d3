#include "market/bar.h"

#include "market/timeframe.h"

#include <QFile>
#include <QIODevice>
#include <QLocale>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Record fields are read and written at fixed offsets of one buffer; memcpy lets the compiler
// turn each into a single unaligned load or store.
static_assert(std::endian::native == std::endian::little,
              "bar records are little-endian; add byte swaps for this target");

template<typename T> T load(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template<typename T> void store(char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// The fields of one record as stored, so that the validity test runs on the narrow values
// (exactly the same test: widening a float to a double is exact).
struct Record
{
    qint64 dateTime;
    float open, high, low, close;
    qint64 volume;
};

// Room for a whole feed frame of live minutes or a loading chunk before the first growth.
constexpr size_t kFirstReserve = 1024;
constexpr float kInfinite = std::numeric_limits<float>::infinity();

Record decodeRecord(const char *p)
{
    return {qint64(load<quint32>(p)) * 1000000 + qint64(load<quint32>(p + 4)),
            load<float>(p + 8),
            load<float>(p + 12),
            load<float>(p + 16),
            load<float>(p + 20),
            qint64(load<quint32>(p + 24))};
}

void encodeRecord(const Bar &bar, char *p)
{
    // Floor division keeps the time a non-negative remainder.
    qint64 date = bar.mDateTime / 1000000;
    qint64 time = bar.mDateTime % 1000000;
    if (time < 0) {
        time += 1000000;
        --date;
    }
    store(p, quint32(date));
    store(p + 4, quint32(time));
    store(p + 8, float(bar.mOpen));
    store(p + 12, float(bar.mHigh));
    store(p + 16, float(bar.mLow));
    store(p + 20, float(bar.mClose));
    store(p + 24, quint32(quint64(bar.mVolume)));
}

QString plain(double v)
{
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

void appendDiff(QString &out, const char *tag, const QString &mine, const QString &theirs)
{
    out += QLatin1String(tag) + u' ' + mine + QLatin1String(" vs ") + theirs;
}

void appendPriceDiff(QString &out, const char *tag, double mine, double theirs)
{
    if (mine == theirs)
        return;
    appendDiff(out, tag, plain(mine), plain(theirs));
    out += u' ';
}

} // namespace

Bar::Bar(qint64 date, qint64 time, double open, double high, double low, double close,
         qint64 volume)
    : mDateTime(date * 1000000 + time), mOpen(open), mHigh(high), mLow(low), mClose(close),
      mVolume(volume)
{}

Bar Bar::clone(const Bar &other)
{
    return other;
}

bool Bar::isDoji(double threshold) const
{
    return std::fabs(mOpen - mClose) < threshold && mHigh - mLow > threshold;
}

namespace {

// One-entry memo of a pure function of a date: the weekly fold asks about the same two dates
// for every bar of a day, so the calendar is worked out about once a day, not once a bar.
template<int (*fn)(qint64)> int memoByDate(qint64 date)
{
    thread_local qint64 lastDate = -1;
    thread_local int lastValue = 0;
    if (date != lastDate) {
        lastValue = fn(date);
        lastDate = date;
    }
    return lastValue;
}

int sundayOnOrBefore(qint64 date)
{
    return ddaysOfDate(date) - dayofweek2(date * 1000000);
}

int dayNumber(qint64 date)
{
    return ddaysOfDate(date);
}

} // namespace

bool Bar::isStartOfWeek(qint64 prevDate) const
{
    if (prevDate <= 0)
        return true;
    // More days since prevDate than this bar's weekday means prevDate is before this week's
    // Sunday.
    return memoByDate<dayNumber>(prevDate) < memoByDate<sundayOnOrBefore>(date());
}

QString Bar::compareWith(const Bar &other) const
{
    QString out;
    if (mDateTime != other.mDateTime) {
        appendDiff(out, "DT", QString::number(mDateTime), QString::number(other.mDateTime));
        out += u' ';
    }
    appendPriceDiff(out, "O", mOpen, other.mOpen);
    appendPriceDiff(out, "H", mHigh, other.mHigh);
    appendPriceDiff(out, "L", mLow, other.mLow);
    appendPriceDiff(out, "C", mClose, other.mClose);
    if (mVolume != other.mVolume)
        appendDiff(out, "V", QString::number(mVolume), QString::number(other.mVolume));
    return out;
}

QString Bar::toString() const
{
    return u'{' + QString::number(mDateTime) + u' ' + plain(mOpen) + u' ' + plain(mHigh) + u' ' +
           plain(mLow) + u' ' + plain(mClose) + u'}';
}

QByteArray serialize(const std::vector<Bar> &bars)
{
    QByteArray out(qsizetype(bars.size()) * barRecordSize, Qt::Uninitialized);
    char *p = out.data();
    for (const Bar &bar : bars) {
        encodeRecord(bar, p);
        p += barRecordSize;
    }
    return out;
}

std::vector<Bar> byteToBars(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    if (size % barRecordSize != 0)
        throw std::out_of_range("bar records: incomplete last record");
    // Grown as valid bars are kept: a buffer of invalid records costs no memory for them.
    std::vector<Bar> bars;
    bars.reserve(std::min<size_t>(size_t(size / barRecordSize), kFirstReserve));
    qint64 lastMinute = 0;
    for (const char *p = bytes.data(), *end = p + size; p != end; p += barRecordSize) {
        const Record f = decodeRecord(p);
        const qint64 minute = f.dateTime - f.dateTime % 100;
        // Minutes of valid bars are always positive, so 0 stands for "nothing kept yet".
        // The high bounds the low, but nothing bounds the open or the close from above: an
        // infinite one would pass the sanity test, be drawn and be stored again.
        if (!barFieldsValid(f.dateTime, f.open, f.high, f.low, f.close, f.volume) ||
            !(f.open < kInfinite) || !(f.close < kInfinite) || minute <= lastMinute)
            continue;
        lastMinute = minute;
        Bar &out = bars.emplace_back();
        out.mDateTime = f.dateTime;
        out.mOpen = f.open;
        out.mHigh = f.high;
        out.mLow = f.low;
        out.mClose = f.close;
        out.mVolume = f.volume;
    }
    return bars;
}

std::vector<Bar> readBars(QIODevice &file, qint64 count)
{
    if (count <= 0)
        count = file.size();
    const QByteArray bytes = file.read(count);
    if (bytes.size() != count)
        return {};
    return byteToBars(bytes);
}

std::optional<Bar> readLastBar(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A torn append leaves a partial record at the end: the last whole record is the last bar.
    const qint64 whole = file.size() / barRecordSize * barRecordSize;
    if (whole < barRecordSize || !file.seek(whole - barRecordSize))
        return std::nullopt;
    const std::vector<Bar> bars = readBars(file, barRecordSize);
    if (bars.empty())
        return std::nullopt;
    return bars.front();
}
