#pragma once
#include <QDate>
#include <QDateTime>

#include <optional>

// The program's calendar date and wall-clock time. Every rule that depends on the day (the
// Monday refresh of the signals, the age of a stored bar file, the reference trading day, the
// freshness of a signal, the adjustment fetch) reads it here and never the system clock itself,
// so that a test can judge those rules on the day that matters. Monotonic intervals stay with
// QElapsedTimer and AppData::mTick.
[[nodiscard]] QDateTime wallClockNow(); // local time
[[nodiscard]] QDateTime wallClockNowUtc();
[[nodiscard]] QDate wallClockToday(); // the local date of wallClockNow()

// For tests: the clock stands at moment until it is set again; none returns it to the system's.
void setWallClock(std::optional<QDateTime> moment);

// For tests: sets the clock for one scope and gives it back to the system at its end.
class ScopedWallClock
{
public:
    explicit ScopedWallClock(const QDateTime &moment) { setWallClock(moment); }
    ~ScopedWallClock() { setWallClock(std::nullopt); }
    ScopedWallClock(const ScopedWallClock &) = delete;
    ScopedWallClock &operator=(const ScopedWallClock &) = delete;
};
