#pragma once

#include "market/bar.h"

#include <QString>

#include <vector>

// A valid bar at a date-time (yyyymmddhhmmss): open and close at price, a range around it.
[[nodiscard]] Bar sampleBar(qint64 dateTime, qint64 volume = 100, double price = 10.0);

// One sample bar a minute, date yyyymmdd from hhmm "from" to "to" (both included).
[[nodiscard]] std::vector<Bar> sampleMinutes(int date, int from, int to, qint64 volume = 1);

// "yyyymmddhhmm:volume" of every bar, blank-separated: readable in a failing comparison.
[[nodiscard]] QString describeBars(const std::vector<Bar> &bars);
