#include "market/aggregation.h"

#include "market/timeframe.h"

#include <algorithm>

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

// The bar's and the list's last bar's minutes as yyyymmddhhmm, split once: a fold runs once per
// bar of a whole history.
struct Minutes
{
    qint64 day;   // yyyymmdd0000 of the bar
    int barHhmm;  // the bar's hhmm
    int lastHhmm; // the last bar's hhmm when it is of the same day, else negative
};

Minutes minutesOf(const Bar &bar, const Bar &last)
{
    const qint64 barMinute = bar.mDateTime / 100;
    const qint64 lastMinute = last.mDateTime / 100;
    const int barHhmm = int(barMinute % 10000);
    const qint64 day = barMinute - barHhmm;
    // The last bar is never later than the bar, so a day before it is the only other case.
    return {day, barHhmm, lastMinute < day ? -1 : int(lastMinute - day)};
}

bool minuteFolds(const Minutes &m, int tf, bool isFx)
{
    const int start = m.barHhmm - minutesIntoBucket(m.barHhmm % 100, tf);
    if (!isFx && joinsSessionBefore(start, tf, m.barHhmm))
        return true;
    return m.lastHhmm >= start;
}

bool hourFolds(const Minutes &m, int tf)
{
    const int k = tf / 60;
    const int hour = m.barHhmm / 100;
    return m.lastHhmm / 100 >= hour - hour % k;
}

bool dayFolds(const Bar &bar, const Bar &last)
{
    if (bar.date() <= last.date())
        return true;
    // A daily bar that began on a Sunday (world markets open on Sunday evening) takes the
    // Monday right after it; a Monday after a gap is a day of its own.
    return dayofweek2(last.mDateTime) == 0 && dayofweek2(bar.mDateTime) == 1 &&
           ddaysOfDate(bar.date()) - ddaysOfDate(last.date()) == 1;
}

enum class Step { Ignore, Fold, Append };

Step foldStep(const Bar &bar, int tf, const std::vector<Bar> &list, bool isFx)
{
    if (tf >= 1440 && tf != 1440 && tf != 7200)
        return Step::Ignore;
    if (list.empty())
        return Step::Append;
    const Bar &last = list.back();
    if (tf == 1440)
        return dayFolds(bar, last) ? Step::Fold : Step::Append;
    if (tf == 7200)
        return bar.isStartOfWeek(last.date()) ? Step::Append : Step::Fold;
    const Minutes m = minutesOf(bar, last);
    if (m.lastHhmm < 0) // a later day
        return Step::Append;
    const bool folds = tf < 60 ? minuteFolds(m, tf, isFx) : hourFolds(m, tf);
    return folds ? Step::Fold : Step::Append;
}

} // namespace

void addBar2TnBarList(const Bar &bar, int tf, std::vector<Bar> &list, bool isFx)
{
    if (tf <= 0 || !bar.isValid() || (!list.empty() && bar.mDateTime < list.back().mDateTime))
        return;
    switch (foldStep(bar, tf, list, isFx)) {
    case Step::Fold:
        list.back().addBar(bar);
        break;
    case Step::Append:
        list.push_back(Bar::clone(bar));
        break;
    case Step::Ignore:
        break;
    }
}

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
