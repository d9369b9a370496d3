/*
 * Decides which bars of a chart get a vertical time-grid line and words the labels under them.
 * Both jobs split a bar's packed date and time into fields with Stamp and compare the bar with the
 * one before it. A change of year, month or day comes first; only a bar without such a break is
 * tested against the rhythm of its timeframe. Nothing is kept between calls.
 */
#include "chart/paint/time_grid.h"

#include <array>

namespace {

// Splits a decimal yyyymmddhhmmss number: 20240703090500 gives date 20240703, time 90500, hour 9,
// minute 5 and hhmm 905.
struct Stamp
{
    explicit Stamp(qint64 dateTime)
        : date(dateTime / 1000000), time(dateTime % 1000000), year(date / 10000),
          month(date / 100 % 100), day(date % 100), hour(time / 10000), minute(time / 100 % 100),
          hhmm(time / 100)
    {}
    // Members are initialised in this order, so date and time must stay ahead of the fields
    // computed from them.
    qint64 date, time, year, month, day, hour, minute, hhmm;
};

// Outside the local session: the lunch break and the closing auction onwards.
bool outsideLocalSession(const Stamp &s)
{
    return s.time >= 143000 || (s.time >= 113000 && s.time <= 125959);
}

bool rhythmLine(const Stamp &s, int tf, bool local)
{
    switch (tf) {
    case 1:
        return s.minute % 15 == 0;
    case 3:
        return (s.minute - s.minute % 3) % 60 == 0;
    case 5: {
        // Every 90 minutes from midnight: 0:00, 1:30, 3:00, ...
        const qint64 m5 = s.minute - s.minute % 5;
        // The hour counts ten and a half hour five, so 90 minutes are 15: 10:30 gives 105 and
        // matches, 10:00 gives 100 and does not.
        return m5 % 30 == 0 && (s.hour * 10 + (m5 == 30 ? 5 : 0)) % 15 == 0;
    }
    case 10:
    case 15:
        return local ? s.hhmm - s.minute % tf == 900 : s.minute == 0 && s.hour % 3 == 0;
    case 30:
        return local ? s.hhmm == 900 && s.day % 2 == 1 : s.minute == 0 && s.hour % 6 == 0;
    case 60:
        return local ? s.hour == 9 && s.day % 3 == 1 : s.minute == 0 && s.hour % 12 == 0;
    case 120:
        return local ? s.hour == 9 && s.day % 3 == 1
                     : s.minute == 0 && s.hour == 0 && s.day % 2 == 1;
    case 240:
        return local ? s.hhmm == 900 && s.day % 12 == 1
                     : s.minute == 0 && s.hour == 0 && s.day % 4 == 1;
    default:
        return false;
    }
}

} // namespace

int timeGridKind(qint64 index, const std::vector<Bar> &bars, int tf, bool local)
{
    if (index < 1)
        return kNoGridLine;
    const Stamp s(bars.at(std::size_t(index)).mDateTime);
    // Tested before the breaks in time, so out here even a new day gets no line.
    if (local && outsideLocalSession(s))
        return kNoGridLine;
    const Stamp prev(bars.at(std::size_t(index - 1)).mDateTime);
    // Strongest break first, because a new year is also a new month and a new day.
    if (s.year > prev.year)
        return kYearLine;
    if (s.date / 100 > prev.date / 100)
        return kMonthLine;
    if (s.date > prev.date)
        return kDayLine;
    return rhythmLine(s, tf, local) ? kRhythmLine : kNoGridLine;
}

QString timeText(qint64 dateTime)
{
    const Stamp s(dateTime);
    return QStringLiteral("%1:%2").arg(s.hour).arg(s.minute, 2, 10, QLatin1Char('0'));
}

QString shortDateText(qint64 dateTime)
{
    const Stamp s(dateTime);
    return QStringLiteral("%1/%2").arg(s.day).arg(s.month);
}

QString longDateText(qint64 dateTime)
{
    const Stamp s(dateTime);
    return QStringLiteral("%1/%2/%3").arg(s.day).arg(s.month).arg(s.year % 100);
}

QString timeGridLabel(const Bar &bar, const Bar &prev, int kind, int tf)
{
    static const std::array<const char *, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const Stamp s(bar.mDateTime);
    const Stamp p(prev.mDateTime);
    if (s.year > p.year)
        return QString::number(s.year);
    // A month name needs a midnight bar on the 1st; the range check keeps a malformed month from
    // indexing outside the array.
    if (s.day == 1 && s.hour == 0 && p.date < s.date && s.month >= 1 && s.month <= 12)
        return QString::fromLatin1(months[std::size_t(s.month - 1)]);
    if ((s.hour == 0 || tf == kWeekMinutes) && s.date != p.date)
        return shortDateText(bar.mDateTime);
    const QString time = timeText(bar.mDateTime);
    return kind == kDayLine ? time + QLatin1Char(' ') + shortDateText(bar.mDateTime) : time;
}
