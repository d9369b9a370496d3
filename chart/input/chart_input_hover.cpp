// The crosshair under the mouse and its copies in the other windows, on the bar of the same
// moment.
#include "chart/input/chart_input_hover.h"

#include "market/symbol.h"
#include "service/appdata.h"
#include "chart/paint/chart_painter.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/mdi_controller.h"

#include <QDateTime>

#include <cmath>

namespace {

constexpr qint64 dailyMinutes = 1440;
constexpr qint64 hourMinutes = 60;
constexpr qint64 exitTicks = 5;

// Takes the number apart by powers of ten and drops the seconds: 20240315093000 becomes 15 March
// 2024, 09:30. UTC keeps daylight saving jumps out of the arithmetic.
QDateTime toDateTime(qint64 v)
{
    const QDate date(int(v / 10000000000), int(v / 100000000 % 100), int(v / 1000000 % 100));
    const QTime time(int(v / 10000 % 100), int(v / 100 % 100));
    return QDateTime(date, time, Qt::UTC);
}

qint64 fromDateTime(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return ((qint64(d.year()) * 10000 + d.month() * 100 + d.day()) * 100 + h.hour()) * 10000 +
           h.minute() * 100;
}

// Start of a bar: seconds dropped; midnight from one day on.
qint64 barStart(qint64 dateTime, int tf)
{
    const qint64 start = dateTime - dateTime % 100;
    // The last six digits are hhmmss, so removing them leaves midnight of the same day.
    return tf >= dailyMinutes ? start - start % 1000000 : start;
}

} // namespace

// For 20240315093742 a 15-minute timeframe lowers minute 37 to 30 and gives 20240315093000; a
// 60-minute one gives 20240315090000.
qint64 crosshairMoment(qint64 dateTime, int timeframeMinutes)
{
    const qint64 minute = dateTime / 100 % 100;
    const qint64 kept = timeframeMinutes >= hourMinutes ? 0 : minute - minute % timeframeMinutes;
    return dateTime - dateTime % 10000 + kept * 100;
}

qint64 addMinutes(qint64 dateTime, qint64 minutes)
{
    const QDateTime t = toDateTime(dateTime);
    // Digits that form no real date or time cannot be shifted; they come back with only the
    // seconds dropped.
    if (!t.isValid())
        return dateTime - dateTime % 100;
    return fromDateTime(t.addSecs(minutes * 60));
}

void ChartWindowState::onHover(QPointF p)
{
    if (!isLive(window) || !symbolList.isEmpty())
        return;
    // A move of at most one pixel on both axes keeps the old crosshair and saves a rebuild.
    if (std::abs(p.x() - tapPoint.x()) > 1 || std::abs(p.y() - tapPoint.y()) > 1) {
        tapPoint = p;
        if (Symbol *s = symbol()) {
            const std::vector<Bar> &bars = s->getDrawBars();
            const qint64 k = firstVisibleBar(*window) + qint64(std::round(p.x() / getPixPerBar()));
            // Left of the first bar or right of the last there is no moment to share; the
            // crosshair here still follows the mouse.
            if (k >= 0 && k < qint64(bars.size()))
                syncCrosshairs(bars[size_t(k)].mDateTime);
        }
        refresh();
    }
    window->userActionTick = appData().mTick;
}

void ChartWindowState::syncCrosshairs(qint64 barTime)
{
    MdiController *mdi = appData().mMdiController.get();
    if (!mdi || mdi->windows.size() < 2)
        return;
    const qint64 moment = crosshairMoment(barTime, window->getTimeframe());
    const bool hereWorld = symbol()->isFx();
    const qint64 lag = worldClockLagHours * hourMinutes;
    // One moment in both clocks: an FX bar at 02:00 is 09:00 for local windows, and a local bar at
    // 09:00 is 02:00 for FX windows.
    const qint64 local = hereWorld ? addMinutes(moment, lag) : moment;
    const qint64 world = hereWorld ? moment : addMinutes(moment, -lag);
    for (const auto &other : mdi->windows) {
        if (other.get() == window || other->isRetired() || !other->state || !other->symbol)
            continue;
        other->state->setTappointTo(other->symbol->isFx() ? world : local);
    }
}

void ChartWindowState::setTappointTo(qint64 time)
{
    Symbol *s = symbol();
    if (!isLive(window) || !s || s->getDrawBars().empty()) {
        tapPoint = QPointF(0, 0);
        return;
    }
    const std::vector<Bar> &bars = s->getDrawBars();
    const auto len = qint64(bars.size());
    // Held to the last bar so that the indexing and the search below stay inside the list.
    const qint64 i0 = std::min(firstVisibleBar(*window), len - 1);
    const int tf = window->getTimeframe();
    const qint64 lastEnd = addMinutes(bars.back().minute(), tf);
    // A moment before the bar just left of the view, or after the last bar's end, has no place
    // here, so the crosshair is removed.
    if ((i0 > 0 && time < bars[size_t(i0 - 1)].mDateTime) || time > lastEnd) {
        tapPoint = QPointF(0, 0);
        return;
    }
    // A bar has ended by `time` when it started by `time` less one timeframe: one date
    // conversion for the search instead of one a bar.
    const qint64 endedBy = addMinutes(time, -tf);
    // Passes over the bars that have ended by then. With a 15-minute timeframe and time 09:30,
    // endedBy is 09:15: the bars of 09:00 and 09:15 are skipped and the one of 09:30 is taken. The
    // last bar is the limit.
    qint64 i = i0;
    while (i < len - 1 && barStart(bars[size_t(i)].mDateTime, tf) <= endedBy)
        ++i;
    // On the first visible bar x is 0: still a crosshair, only (0, 0) means none.
    tapPoint = QPointF(double(i - i0) * getPixPerBar(), window->setting.currentHeight - 2);
}

void ChartWindowState::onPointerExit()
{
    const qint64 tick = appData().mTick;
    if (MdiController *mdi = appData().mMdiController.get()) {
        for (const auto &other : mdi->windows) {
            if (other->state)
                other->state->tapPoint = QPointF(0, 0);
            // Dated a few ticks back, so the windows do not look as if they were used just now.
            other->userActionTick = tick - exitTicks;
        }
    }
    tapPoint = QPointF(0, 0);
    // Repeated for this window because the loop does not run without a controller.
    if (isLive(window))
        window->userActionTick = tick - exitTicks;
    refresh();
}
