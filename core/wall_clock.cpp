/*
 * Reads the time from one optional override shared by these functions, or from the system clock
 * while it is empty.
 */
#include "core/wall_clock.h"

namespace {

std::optional<QDateTime> &fixedMoment()
{
    static std::optional<QDateTime> moment;
    return moment;
}

} // namespace

QDateTime wallClockNow()
{
    const auto &fixed = fixedMoment();
    // The fixed moment may carry another zone, so it is converted.
    return fixed ? fixed->toLocalTime() : QDateTime::currentDateTime();
}

QDateTime wallClockNowUtc()
{
    const auto &fixed = fixedMoment();
    return fixed ? fixed->toUTC() : QDateTime::currentDateTimeUtc();
}

QDate wallClockToday() { return wallClockNow().date(); }

void setWallClock(std::optional<QDateTime> moment) { fixedMoment() = std::move(moment); }
