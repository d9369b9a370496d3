#pragma once
#include "market/bar.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// Kinds of vertical time-grid line, from none to the strongest break in time.
enum TimeGridKind : int {
    kNoGridLine = 0,
    kRhythmLine = 1, // a line of the timeframe's own rhythm
    kDayLine = 2,    // the first bar of a day
    kMonthLine = 3,  // the first bar of a month
    kYearLine = 4,   // the first bar of a year
};

// Minutes of the weekly timeframe: its labels are dates, whatever the hour.
inline constexpr int kWeekMinutes = 7200;
// At least this many bars lie between two labelled grid lines.
inline constexpr qint64 kGridSpacing = 12;

// The line at bars[index] of a chart in tf minutes; local codes trade from 9:00 to 14:30 with
// a break from 11:30 to 13:00, and get no lines outside their session.
[[nodiscard]] int timeGridKind(qint64 index, const std::vector<Bar> &bars, int tf, bool local);

// "9:05", "14:30", "0:05": the hour without zero fill, the minute in two digits.
[[nodiscard]] QString timeText(qint64 dateTime);
// "3/7": day and month without zero fill.
[[nodiscard]] QString shortDateText(qint64 dateTime);
// "3/7/24": day, month and the year's last two digits, without zero fill.
[[nodiscard]] QString longDateText(qint64 dateTime);
// The label under a grid line of the given kind at bar, prev being the bar before it.
[[nodiscard]] QString timeGridLabel(const Bar &bar, const Bar &prev, int kind, int tf);
