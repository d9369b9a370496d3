#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <optional>

struct Timeframe
{
    const char *name;
    int minutes;
};

// In display order: the timeframe chooser, the alert topics and the levels list them so.
// "W1" is five trading days of 1440 minutes.
inline constexpr std::array<Timeframe, 11> timeframes{{{"m1", 1},
                                                       {"m3", 3},
                                                       {"m5", 5},
                                                       {"m10", 10},
                                                       {"m15", 15},
                                                       {"m30", 30},
                                                       {"H1", 60},
                                                       {"H2", 120},
                                                       {"H4", 240},
                                                       {"D1", 1440},
                                                       {"W1", 7200}}};

// Minutes of a timeframe name (exact, case-sensitive); none for any other text.
[[nodiscard]] std::optional<int> getTF(QStringView name);

// 0 (Sunday) to 6 (Saturday). Inline, with the day numbers below: the weekly and daily folds
// run them for every bar.
[[nodiscard]] constexpr int dayofweek(int year, int month, int day)
{
    constexpr int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 1 || month > 12)
        return 0;
    const int y = month < 3 ? year - 1 : year;
    return (y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + day) % 7;
}

// Weekday of the date part of a yyyymmddhhmmss date-time.
[[nodiscard]] constexpr int dayofweek2(qint64 dateTime)
{
    const int date = int(dateTime / 1000000);
    return dayofweek(date / 10000, date / 100 % 100, date % 100);
}

// Day number in the proleptic Gregorian calendar: differences are exact calendar days.
[[nodiscard]] constexpr int ddays(int year, int month, int day)
{
    const int m = (month + 9) % 12;
    const int y = year - m / 10;
    return 365 * y + y / 4 - y / 100 + y / 400 + (306 * m + 5) / 10 + day - 1;
}

// Day number of a yyyymmdd date.
[[nodiscard]] constexpr int ddaysOfDate(qint64 date)
{
    return ddays(int(date / 10000), int(date / 100 % 100), int(date % 100));
}

// Day number of the date of the last bar of the bar file at path. Throws std::runtime_error
// when the file has no readable last bar.
[[nodiscard]] int getLastBarDdays(const QString &path);

// 23:59:59 local time of a yyyymmdd date.
[[nodiscard]] std::optional<QDateTime> intToDateTime(std::optional<int> date);
// yyyymmdd as "y-m-d" without zero fill: 20240105 gives "2024-1-5".
[[nodiscard]] QString intToDate(int date);
// A number whose integer part has exactly 8 digits as "yyyy-mm-dd"; otherwise "".
[[nodiscard]] QString dateToString(double number);
// Price text of the chart scales: "," groups, "." fraction, whatever the locale.
[[nodiscard]] QString formatLabel(std::optional<double> price);
// A number in the notation of formatLabel with at most maxDigits fraction digits, trailing zeros
// dropped: the one way every number of a chart is written.
[[nodiscard]] QString groupedNumber(double value, int maxDigits);
// A whole number in that notation: "," between groups of three digits.
[[nodiscard]] QString groupedNumber(qint64 value);
// A plain decimal text ("-1234567.5") with "," between groups of three integer digits.
[[nodiscard]] QString groupedDigits(const QString &plain);
// How many decimals formatLabel gives a price of this size, before trailing zeros are dropped.
[[nodiscard]] int labelFractionDigits(double price);
