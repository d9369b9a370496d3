// Merging the bars that the server sent into the instrument.
#include "market/symbol.h"
#include "core/core_state.h"

#include "core/completion_handle.h"
#include "market/aggregation.h"
#include "market/log.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace {

constexpr qint64 kDepthAgeTicks = 10;
constexpr std::size_t kListLimit = 1200;
constexpr std::size_t kKeptBars = 600;

// Cuts a list to its last bars with a new list, so that views holding the old one see it
// replaced; true when it was cut.
bool cutList(std::vector<Bar> &bars)
{
    if (bars.size() <= kListLimit)
        return false;
    bars = std::vector<Bar>(bars.end() - qsizetype(kKeptBars), bars.end());
    return true;
}

// Folds the timeframe list again from the bar that holds the minute at sym.mT1Bars[index] on;
// false (and nothing changed) when memory no longer holds that bar's first minute.
bool refoldFrom(Symbol &sym, std::size_t index)
{
    const qint64 minute = sym.mT1Bars.at(index).minute();
    auto bucket = std::upper_bound(sym.mTnBars.begin(), sym.mTnBars.end(), minute,
                                   [](qint64 m, const Bar &bar) { return m < bar.minute(); });
    if (bucket != sym.mTnBars.begin())
        --bucket;
    const qint64 start = std::min(bucket->minute(), minute);
    const auto from = std::lower_bound(sym.mT1Bars.begin(), sym.mT1Bars.end(), start,
                                       [](const Bar &bar, qint64 m) { return bar.minute() < m; });
    if (from == sym.mT1Bars.end() || from->minute() != start) {
        qCInfo(lcMarket) << sym.mName
                         << "keeps a timeframe bar whose first minute is no longer held";
        return false;
    }
    sym.mTnBars.erase(bucket, sym.mTnBars.end());
    for (auto it = from; it != sym.mT1Bars.end(); ++it)
        addBar2TnBarList(*it, sym.mTF, sym.mTnBars, sym.isFx());
    return true;
}

// A merge may insert or replace minutes before the old last one: the indices after them move
// up, and the timeframe bars they belong to are already folded. Those bars are folded again
// from memory; only the minutes after the old last one are new to the timeframe list.
void extendTimeframe(Symbol &sym, const Bar &old, std::size_t first, bool toSave)
{
    const std::optional<std::size_t> oldAt = findMinute(sym.mT1Bars, old.minute());
    if (!oldAt)
        return; // a merge keeps every minute it had, so this is never reached
    if (sym.mTF != 1 && first < *oldAt && refoldFrom(sym, first))
        return;
    const Bar &fuller = sym.mT1Bars.at(*oldAt);
    if (fuller.mVolume > old.mVolume) {
        Bar &last = sym.mTnBars.back();
        last.mHigh = std::max(last.mHigh, fuller.mHigh);
        last.mLow = std::min(last.mLow, fuller.mLow);
        last.mVolume += fuller.mVolume - old.mVolume;
        last.mClose = fuller.mClose;
        if (toSave)
            sym.mToSave = true;
    }
    if (sym.mTF != 1)
        for (std::size_t k = *oldAt + 1; k < sym.mT1Bars.size(); ++k)
            addBar2TnBarList(sym.mT1Bars[k], sym.mTF, sym.mTnBars, sym.isFx());
}

} // namespace

bool Symbol::addBars(const std::vector<Bar> &bars, bool toSave)
{
    const std::size_t count = mT1Bars.size();
    const Bar old = count ? mT1Bars.back() : Bar();
    const int first = mergeBars(mT1Bars, bars);
    if (first < 0)
        return false;
    try {
        if (mDepthTick < coreState().mTick - kDepthAgeTicks && mMarketDepth)
            mMarketDepth->clear();
        if (mT1Bars.empty())
            return true;
        const bool grown = mT1Bars.size() > count;
        if (grown)
            setTapPoint({});
        const bool requestDone = !mUpdaterScheduler || mUpdaterScheduler->isCompleted();
        if (grown) {
            if (toSave) {
                mToSave = true;
                save2File();
            }
            if (requestDone)
                mLastVolDelta = mT1Bars.back().mVolume;
        } else if (requestDone && count > 0 && mT1Bars.back().mDateTime == old.mDateTime) {
            mLastVolDelta = mT1Bars.back().mVolume - old.mVolume;
        }
        if (!mTnBars.empty())
            extendTimeframe(*this, old, std::size_t(first), toSave);
        if (!mLoadedMore) {
            const int shown = windowTimeframe();
            if (cutList(mT1Bars) && shown == 1)
                resetIndicators();
            if (cutList(mTnBars) && shown != 1)
                resetIndicators();
        }
        updateIndicators();
    } catch (const std::exception &e) {
        qCWarning(lcMarket) << "merge into" << mName << "stopped:" << e.what();
    }
    return true;
}
