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

// 0 (Sunday) to 6 (Saturday).
[[nodiscard]] int dayofweek(int year, int month, int day);
// Weekday of the date part of a yyyymmddhhmmss date-time.
[[nodiscard]] int dayofweek2(qint64 dateTime);
// Day number in the proleptic Gregorian calendar: differences are exact calendar days.
[[nodiscard]] int ddays(int year, int month, int day);
// Day number of a yyyymmdd date.
[[nodiscard]] int ddaysOfDate(qint64 date);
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
