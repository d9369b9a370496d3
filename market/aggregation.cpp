#include "market/aggregation.h"

#include "market/timeframe.h"

#include <algorithm>
#include <utility>

using namespace fold_detail;

namespace {

// The local market's lunch break starts at 11:30 and its closing auction at 14:45: the bars
// of those minutes belong to the session before them rather than opening a bucket.
bool joinsSessionBefore(int start, int tf, int barHhmm)
{
    return start == 1130 || start == 1445 || (tf == 30 && barHhmm == 1445);
}

// The minutes of mm past the start of its bucket; the usual timeframes divide by a constant,
// which costs a multiplication where a division by tf would cost twenty cycles a bar.
int minutesIntoBucket(int mm, int tf)
{
    switch (tf) {
    case 1:
        return 0;
    case 5:
        return mm % 5;
    case 15:
        return mm % 15;
    case 30:
        return mm % 30;
    default:
        return mm % tf;
    }
}

// The bar's date-time split once, against the last bar of the list: a fold runs once per bar of
// a whole history, so each field is worked out a single time, in the narrowest type.
struct Split
{
    int barTime;  // the bar's hhmmss
    int lastTime; // the last bar's hhmmss when it is of the bar's day, else negative
};

Split splitOf(const Bar &bar, const Bar &last)
{
    // A valid bar's date-time is positive: unsigned division by a constant is the cheapest.
    const qint64 day = qint64(quint64(bar.mDateTime) / 1000000 * 1000000);
    const int barTime = int(bar.mDateTime - day);
    // The last bar is never later than the bar, so a day before it is the only other case.
    return {barTime, last.mDateTime < day ? -1 : int(last.mDateTime - day)};
}

bool minuteFolds(int barTime, int lastTime, int tf, bool isFx)
{
    const int barHhmm = barTime / 100;
    const int start = barHhmm - minutesIntoBucket(barHhmm % 100, tf);
    if (!isFx && joinsSessionBefore(start, tf, barHhmm))
        return true;
    // At or after the start of the bar's bucket, whatever its seconds.
    return lastTime >= start * 100;
}

bool hourFolds(int barTime, int lastTime, int tf)
{
    const int k = tf / 60;
    const int hour = barTime / 10000;
    return lastTime / 10000 >= hour - hour % k;
}

// A daily bar that began on a Sunday (world markets open on Sunday evening) takes the Monday
// right after it; a Monday after a gap is a day of its own. For a bar of a later day only.
bool mondayJoinsSunday(const Bar &bar, const Bar &last)
{
    return dayofweek2(last.mDateTime) == 0 && dayofweek2(bar.mDateTime) == 1 &&
           ddaysOfDate(bar.date()) - ddaysOfDate(last.date()) == 1;
}

// Whether the bar folds into the last bar of a list of timeframe tf (1 to 1439, 1440 or 7200).
bool folds(const Bar &bar, const Bar &last, const Split &s, int tf, bool isFx)
{
    if (tf == 1440)
        return s.lastTime >= 0 || mondayJoinsSunday(bar, last);
    if (tf == 7200) // a bar of the same day never starts a week
        return s.lastTime >= 0 || !bar.isStartOfWeek(last.date());
    if (s.lastTime < 0) // a later day
        return false;
    return tf < 60 ? minuteFolds(s.barTime, s.lastTime, tf, isFx)
                   : hourFolds(s.barTime, s.lastTime, tf);
}

// Bar::addBar with the minutes already split: a bar of the same minute as the last (of its day,
// or of no later day) is ignored, so offering a bar twice does not count it twice.
void foldInto(Bar &last, const Bar &bar, const Split &s)
{
    if (s.lastTime >= 0 && s.lastTime / 100 >= s.barTime / 100)
        return;
    takeInto(last, bar);
}

Span spanOf(qint64 from, qint64 below)
{
    return {from, below > from ? quint64(below - from) : 0};
}

// Sets the spans past the bucket that ends at hour:mm (mm 60 at the end of an hour) on the
// range's day, for tf under an hour: a bar of the bucket after it opens the next bar; where the
// local market's session joins that bucket to the one before, a bar of it folds into the last
// bar (of the same day, of an earlier minute) instead, and the bucket after it opens.
[[gnu::always_inline]] inline void setBucketsAfter(FoldRange &range, int hour, int mm)
{
    for (;;) {
        if (mm >= 60) { // buckets start again at each hour
            ++hour;
            mm = 0;
        }
        const int start = hour * 100 + mm;
        const int endMm = std::min(mm + range.tf, 60);
        range.opensEndHour = hour;
        range.opensEndMm = endMm;
        const Span bucket{range.day + start * 100, quint64(endMm - mm) * 100};
        range.opens = {};
        if (hour > 99)
            return;
        if (range.isFx) {
            range.opens = bucket;
            return;
        }
        if (start == 1130 || start == 1445) {
            // Its bars fold too where the folds run up to it (the last bar is before it).
            const quint64 toBucket = quint64(bucket.from - range.folds.from);
            if (toBucket > range.folds.width)
                return;
            range.folds.width = toBucket + bucket.width;
            mm = endMm;
            continue;
        }
        if (range.tf == 30 && start == 1430) // its 14:45 joins the bucket before
            return;
        range.opens = bucket;
        return;
    }
}

FoldRange foldRangeOf(qint64 lastDateTime, int tf, bool isFx)
{
    FoldRange range;
    range.lastDateTime = lastDateTime;
    range.key = keyOf(tf, isFx);
    range.tf = tf;
    range.isFx = isFx;
    if (lastDateTime <= 0) // a bar no valid bar follows: leave it all to the full rules
        return range;
    const qint64 day = qint64(quint64(lastDateTime) / 1000000 * 1000000);
    const int time = int(lastDateTime - day);
    // A bar of the last bar's minute is ignored.
    const qint64 minuteEnd = lastDateTime - lastDateTime % 100 + 100;
    if (tf < 60) {
        // Minutes of 60 or more (no bucket) give an empty span.
        const int hour = time / 10000;
        const int mm = time / 100 % 100;
        const int endMm = std::min(mm - minutesIntoBucket(mm, tf) + tf, 60);
        range.folds = spanOf(minuteEnd, day + (hour * 100 + endMm) * 100);
        range.day = day;
        setBucketsAfter(range, hour, endMm);
    } else if (tf < 1440) {
        const int k = tf / 60;
        const int hour = time / 10000;
        range.folds = spanOf(minuteEnd, day + std::min((hour - hour % k + k) * 10000, 1000000));
    } else {
        range.folds = spanOf(minuteEnd, day + 1000000);
    }
    return range;
}

[[gnu::noinline]] void growFor(std::vector<Bar> &list)
{
    list.reserve(std::max<size_t>(2 * list.size(), 16));
}

} // namespace

namespace fold_detail {

constinit thread_local FoldRange lastRange;

// A bar of the next bucket opens a bar: its range follows from the one before without a
// division but the one for its minute.
void openNext(const Bar &bar, std::vector<Bar> &list, FoldRange &range)
{
    // The list's growth out of line, so that the usual append saves no registers: told that
    // there is room, the compiler leaves push_back's own growth out.
    if (list.size() == list.capacity()) [[unlikely]]
        growFor(list);
    if (list.size() == list.capacity())
        __builtin_unreachable();
    list.push_back(bar);
    range.lastDateTime = bar.mDateTime;
    range.folds = spanOf(bar.minute() + 100, range.opens.from + qint64(range.opens.width));
    setBucketsAfter(range, range.opensEndHour, range.opensEndMm);
}

// The bars outside the last bar's known range: the range worked out anew, then the full rules
// past it.
void foldOrAppend(const Bar &bar, int tf, std::vector<Bar> &list, bool isFx)
{
    if (tf <= 0 || (tf >= 1440 && tf != 1440 && tf != 7200) || !bar.isValid())
        return;
    if (list.empty()) {
        list.push_back(bar);
        lastRange = foldRangeOf(bar.mDateTime, tf, isFx);
        return;
    }
    Bar &last = list.back();
    if (bar.mDateTime < last.mDateTime)
        return;
    if (last.mDateTime != lastRange.lastDateTime || keyOf(tf, isFx) != lastRange.key) {
        lastRange = foldRangeOf(last.mDateTime, tf, isFx);
        if (lastRange.folds.holds(bar.mDateTime))
            return takeInto(last, bar);
        if (lastRange.opens.holds(bar.mDateTime))
            return openNext(bar, list, lastRange);
    }
    const Split s = splitOf(bar, last);
    if (!folds(bar, last, s, tf, isFx)) {
        list.push_back(bar);
        lastRange = foldRangeOf(bar.mDateTime, tf, isFx);
        return;
    }
    foldInto(last, bar, s);
    if (s.lastTime < 0)
        lastRange.folds = {bar.mDateTime - s.barTime, 1000000};
}

} // namespace fold_detail

namespace {

class MergeResult
{
public:
    void changed(qsizetype index)
    {
        if (mFirst < 0 || index < mFirst)
            mFirst = index;
    }
    [[nodiscard]] int first() const { return int(mFirst); }

private:
    qsizetype mFirst = -1;
};

void replaceIfFuller(std::vector<Bar> &list, size_t at, const Bar &bar, MergeResult &result)
{
    if (bar.mVolume > list[at].mVolume) {
        list[at] = bar;
        result.changed(qsizetype(at));
    }
}

// Live updates: one or two bars at the end. Returns false when a bar goes back in time.
bool quickMerge(std::vector<Bar> &list, const std::vector<Bar> &newBars, MergeResult &result)
{
    for (const Bar &bar : newBars) {
        const qint64 lastMinute = list.back().minute();
        if (bar.minute() == lastMinute) {
            replaceIfFuller(list, list.size() - 1, bar, result);
        } else if (bar.minute() > lastMinute) {
            list.push_back(bar);
            result.changed(qsizetype(list.size() - 1));
        } else {
            return false;
        }
    }
    return true;
}

void fullMerge(std::vector<Bar> &list, const std::vector<Bar> &newBars, MergeResult &result)
{
    const qint64 firstMinute = list.front().minute();
    auto it = std::find_if(newBars.begin(), newBars.end(), [&](const Bar &bar) {
        return bar.isValid() && bar.minute() >= firstMinute;
    });
    // A long run of new minutes (a history fetch) is appended into room made once, not by
    // doubling the list while it grows.
    const auto incoming = std::size_t(newBars.end() - it);
    if (incoming > list.size())
        list.reserve(list.size() + incoming);
    size_t j = 0;
    for (; it != newBars.end(); ++it) {
        const Bar &bar = *it;
        const qint64 minute = bar.minute();
        while (j < list.size() && list[j].minute() < minute)
            ++j;
        if (!bar.isValid())
            continue;
        if (j == list.size()) {
            list.push_back(bar);
            result.changed(qsizetype(j));
        } else if (list[j].minute() == minute) {
            // One bar per minute: a bar of a known minute replaces it, whatever its seconds.
            replaceIfFuller(list, j, bar, result);
        } else if (j > 0 && list[j - 1].minute() < minute) {
            // The cursor never moves back, so a new bar older than one merged before it
            // is dropped rather than inserted out of order.
            list.insert(list.begin() + qsizetype(j), bar);
            result.changed(qsizetype(j));
        }
    }
}

// Whether the full merge would append every bar: all valid, each minute after the one before.
bool appendsOnly(const Bar &last, const std::vector<Bar> &newBars)
{
    qint64 minute = last.minute();
    for (const Bar &bar : newBars) {
        if (!bar.isValid() || bar.minute() <= minute)
            return false;
        minute = bar.minute();
    }
    return true;
}

} // namespace

int mergeBars(std::vector<Bar> &list, const std::vector<Bar> &newBars)
{
    if (list.empty())
        return 0;
    MergeResult result;
    if (newBars.size() > 2 || !quickMerge(list, newBars, result))
        fullMerge(list, newBars, result);
    return result.first();
}

int mergeBars(std::vector<Bar> &list, std::vector<Bar> &&newBars)
{
    if (list.empty() || newBars.size() <= list.size() || !appendsOnly(list.back(), newBars))
        return mergeBars(list, std::as_const(newBars));
    const auto first = int(list.size());
    newBars.insert(newBars.begin(), list.begin(), list.end());
    list = std::move(newBars);
    return first;
}

std::optional<std::size_t> findMinute(const std::vector<Bar> &bars, qint64 minute)
{
    for (std::size_t k = bars.size(); k-- > 0;) {
        if (bars[k].minute() == minute)
            return k;
        if (bars[k].minute() < minute)
            break;
    }
    return std::nullopt;
}

bool joinsBar(const Bar &opening, const Bar &bar, int tf, bool isFx)
{
    std::vector<Bar> probe{opening};
    addBar2TnBarList(bar, tf, probe, isFx);
    return probe.size() == 1;
}
