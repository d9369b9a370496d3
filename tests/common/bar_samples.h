#pragma once

#include "market/bar.h"

#include <QDateTime>
#include <QString>

#include <vector>

// A valid bar at a date-time (yyyymmddhhmmss): open and close at price, a range around it.
[[nodiscard]] Bar sampleBar(qint64 dateTime, qint64 volume = 100, double price = 10.0);

// One sample bar a minute, date yyyymmdd from hhmm "from" to "to" (both included).
[[nodiscard]] std::vector<Bar> sampleMinutes(int date, int from, int to, qint64 volume = 1);

// n weekly bars of a stock index around 16,000 (a GER30-like series), a seeded walk whose
// weeks move a few hundred points: warm-up values on the scale of the moves, or of the prices,
// stand far outside what the indicators draw.
[[nodiscard]] std::vector<Bar> weeklyIndexBars(int n, quint32 seed = 1);

// "yyyymmddhhmm:volume" of every bar, blank-separated: readable in a failing comparison.
[[nodiscard]] QString describeBars(const std::vector<Bar> &bars);

// The bar of the minute t: open and close at the prices, high and low 0.05 beyond them.
[[nodiscard]] Bar minuteBar(const QDateTime &t, double open, double close, qint64 volume);
