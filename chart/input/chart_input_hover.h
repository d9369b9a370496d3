#pragma once
#include <QtGlobal>

// Date-time arithmetic of the crosshair synchronisation on yyyymmddhhmmss values.

// The moment of a bar for the other windows: seconds dropped, the minute lowered to a
// multiple of the timeframe within its hour (0 from one hour on).
[[nodiscard]] qint64 crosshairMoment(qint64 dateTime, int timeframeMinutes);
// The same moment shifted by whole minutes, with day, month and year carried; seconds 00.
[[nodiscard]] qint64 addMinutes(qint64 dateTime, qint64 minutes);

// World-market times run this many hours behind the local market's times.
inline constexpr qint64 worldClockLagHours = 7;
