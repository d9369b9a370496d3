#pragma once

#include "core/readers/number_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <vector>

class QIODevice;

// The bounds of a sane bar. Every form of the test uses these: the plain one below and the
// vector checks of decoding and folding, which must answer alike.
constexpr qint64 kBarDateTimeAfter = 20060101101010LL; // date-times lie strictly between
constexpr qint64 kBarDateTimeBefore = 30060101101010LL;
constexpr float kBarHighBelow = float(kPriceCeiling); // every price is below it
static_assert(double(kBarHighBelow) == kPriceCeiling, "the ceiling must be exact in a float");
constexpr float kBarHighPerLow = 5.0f;       // the high is below this many times the low

// The sanity test of a bar's fields, for doubles and for the floats of a stored record alike
// (widening a float is exact, so both give the same answer). Written so that a NaN fails
// every comparison; "&" rather than "&&" keeps it free of branches, as decoding runs it once
// per record.
template<typename Price>
[[nodiscard]] constexpr bool barFieldsValid(qint64 dateTime, Price open, Price high, Price low,
                                            Price close, qint64 volume)
{
    // 5 x low is taken in double precision, where it is exact for a float.
    return (volume > 0) & (double(high) < kBarHighPerLow * double(low)) &
           (dateTime > kBarDateTimeAfter) & (dateTime < kBarDateTimeBefore) & (low > 0) &
           (low <= open) & (low <= high) & (low <= close) & (high < kBarHighBelow) &
           (open < kBarHighBelow) & (close < kBarHighBelow);
}

// One price bar. Lists of bars are oldest first; a bar belongs to the list that holds it.
class Bar
{
public:
    qint64 mDateTime = 0; // yyyymmddhhmmss on the server's clock
    double mOpen = 0;
    double mHigh = 0;
    double mLow = 0;
    double mClose = 0;
    qint64 mVolume = 0;

    Bar() = default;
    // date yyyymmdd, time hhmmss
    Bar(qint64 date, qint64 time, double open, double high, double low, double close,
        qint64 volume);

    [[nodiscard]] static Bar clone(const Bar &other);

    bool operator<(const Bar &other) const { return mDateTime < other.mDateTime; }

    // Date-time with the seconds cleared, as yyyymmddhhmm00.
    [[nodiscard]] qint64 minute() const { return mDateTime - mDateTime % 100; }
    [[nodiscard]] int date() const { return int(mDateTime / 1000000); }
    [[nodiscard]] int time() const { return int(mDateTime % 1000000); }

    // The one sanity test of a bar: decoding, aggregation and the full merge drop what fails it.
    [[nodiscard]] bool isValid() const
    {
        return barFieldsValid(mDateTime, mOpen, mHigh, mLow, mClose, mVolume);
    }
    [[nodiscard]] bool isDoji(double threshold) const;
    // prevDate yyyymmdd of the bar before, 0 or less when there is none. Weeks begin on Sunday.
    [[nodiscard]] bool isStartOfWeek(qint64 prevDate) const;
    [[nodiscard]] QString compareWith(const Bar &other) const;
    [[nodiscard]] QString toString() const;

    // Folds a bar of a later minute into this one; a bar of the same or an earlier minute is
    // ignored, so offering a bar twice does not count it twice.
    void addBar(const Bar &other)
    {
        if (other.minute() <= minute())
            return;
        mClose = other.mClose;
        mHigh = std::max(mHigh, other.mHigh);
        mLow = std::min(mLow, other.mLow);
        mVolume += other.mVolume;
    }
};

// Size of one stored or transmitted bar record.
inline constexpr int barRecordSize = 28;

// The records of all bars, exactly 28 bytes each; prices are narrowed to single precision.
[[nodiscard]] QByteArray serialize(const std::vector<Bar> &bars);

// Decodes records from the first byte on, keeping only valid bars of strictly increasing
// minutes. Throws std::out_of_range (and gives no bars at all) when the length is not a
// whole number of records.
[[nodiscard]] std::vector<Bar> byteToBars(QByteArrayView bytes);

// Reads count bytes (the file's whole length when count is 0) from the current position of an
// open device and decodes them; a short read gives no bars. Neither seeks first nor closes.
// Throws like byteToBars when count is not a whole number of records.
[[nodiscard]] std::vector<Bar> readBars(QIODevice &file, qint64 count = 0);

// The last whole record of the bar file at path; none when the file is missing, unreadable,
// shorter than one record or its last record is invalid. Reads only that record.
[[nodiscard]] std::optional<Bar> readLastBar(const QString &path);
