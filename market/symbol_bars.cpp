// Merging the bars that the server sent into the instrument.
#include "core/completion_handle.h"
#include "core/core_state.h"
#include "market/aggregation.h"
#include "market/log.h"
#include "market/symbol.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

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

// What the one-minute list held, before a merge, at each minute before its old last one that
// the received bars name: the volume a timeframe bar already counts for it, none for a minute
// the list did not hold. Sorted by minute; empty for live updates, which name the last minute
// or later ones.
using HeldBefore = std::vector<std::pair<qint64, std::optional<qint64>>>;

std::optional<std::size_t> heldAt(const std::vector<Bar> &bars, qint64 minute)
{
    const auto it = std::lower_bound(bars.begin(), bars.end(), minute,
                                     [](const Bar &bar, qint64 m) { return bar.minute() < m; });
    if (it == bars.end() || it->minute() != minute)
        return std::nullopt;
    return std::size_t(it - bars.begin());
}

HeldBefore heldBefore(const std::vector<Bar> &t1, const std::vector<Bar> &received)
{
    HeldBefore held;
    if (t1.empty())
        return held;
    const qint64 lastMinute = t1.back().minute();
    for (const Bar &bar : received) {
        if (bar.minute() >= lastMinute)
            continue;
        const auto at = heldAt(t1, bar.minute());
        held.emplace_back(bar.minute(), at ? std::optional(t1[*at].mVolume) : std::nullopt);
    }
    // The first entry of a minute named twice is what the list held.
    const auto sameMinute = [](const auto &a, const auto &b) { return a.first == b.first; };
    std::stable_sort(held.begin(), held.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    held.erase(std::unique(held.begin(), held.end(), sameMinute), held.end());
    return held;
}

// The volume of a minute now held that the timeframe list counted before the merge: all of a
// minute the merge left alone, what the list held of a replaced one, nothing of an inserted or
// appended one.
qint64 countedVolume(const HeldBefore &held, const Bar &old, const Bar &bar)
{
    if (bar.minute() >= old.minute())
        return bar.minute() == old.minute() ? old.mVolume : 0;
    const auto it = std::lower_bound(held.begin(), held.end(), bar.minute(),
                                     [](const auto &entry, qint64 m) { return entry.first < m; });
    if (it == held.end() || it->first != bar.minute())
        return bar.mVolume;
    return it->second.value_or(0);
}

// Drops the timeframe bars from `keep` on and folds them again from the held minutes from
// index `from` on.
void foldFromMemory(Symbol &sym, std::vector<Bar>::iterator keep, std::size_t from)
{
    sym.mTnBars.erase(keep, sym.mTnBars.end());
    for (std::size_t k = from; k < sym.mT1Bars.size(); ++k)
        addBar2TnBarList(sym.mT1Bars[k], sym.mTF, sym.mTnBars, sym.isFx());
}

// A merge inserted or replaced minutes before the old last one, the first at index `first`.
// The timeframe bar it falls into is the last one that begins at or before it; that bar is
// folded again from memory when memory holds its first minute, and otherwise takes the minutes
// that join it straight. Every later bar begins at a held minute and is folded again from
// memory, so a minute earlier than a bar's first minute opens that bar (when the rules put it
// there) rather than joining the bar before it.
void foldEarlierMinutes(Symbol &sym, std::size_t first, const Bar &old, const HeldBefore &held)
{
    std::vector<Bar> &tn = sym.mTnBars;
    const std::vector<Bar> &t1 = sym.mT1Bars;
    const auto after = std::upper_bound(tn.begin(), tn.end(), t1[first].minute(),
                                        [](qint64 m, const Bar &bar) { return m < bar.minute(); });
    if (after == tn.begin())
        return foldFromMemory(sym, after, first);
    Bar &into = *(after - 1);
    if (const auto start = heldAt(t1, into.minute()))
        return foldFromMemory(sym, after - 1, *start);
    const Bar opening = into;
    std::size_t k = first;
    for (; k < t1.size() && joinsBar(opening, t1[k], sym.mTF, sym.isFx()); ++k) {
        into.mHigh = std::max(into.mHigh, t1[k].mHigh);
        into.mLow = std::min(into.mLow, t1[k].mLow);
        into.mVolume += t1[k].mVolume - countedVolume(held, old, t1[k]);
    }
    // Minutes it counted that an inserted minute before them now takes to a bar of its own
    // leave it (their highs and lows cannot be taken back).
    const qint64 nextStart = after == tn.end() ? old.minute() + 1 : after->minute();
    for (std::size_t j = k; j < t1.size() && t1[j].minute() < nextStart; ++j)
        into.mVolume -= countedVolume(held, old, t1[j]);
    if (k > 0) // the minute before the first change is held and is the bar's
        into.mClose = t1[k - 1].mClose;
    foldFromMemory(sym, after, k);
}

// Only the minutes after the old last one are new to the timeframe list, unless the merge also
// inserted or replaced minutes before it, whose bars are already folded.
void extendTimeframe(Symbol &sym, const Bar &old, std::size_t first, bool toSave,
                     const HeldBefore &held)
{
    const std::optional<std::size_t> oldAt = findMinute(sym.mT1Bars, old.minute());
    if (!oldAt)
        return; // a merge keeps every minute it had, so this is never reached
    if (sym.mTF != 1 && first < *oldAt)
        return foldEarlierMinutes(sym, first, old, held);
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

// Index of the timeframe bar that a minute changed by a merge falls into: the last bar that
// begins at or before it (a minute before every bar changes the first). The bars before it are
// those the merge left alone.
std::size_t firstChangedBar(const std::vector<Bar> &tn, const Bar &changed)
{
    const auto after = std::upper_bound(tn.begin(), tn.end(), changed.minute(),
                                        [](qint64 m, const Bar &bar) { return m < bar.minute(); });
    return after == tn.begin() ? 0 : std::size_t(after - tn.begin()) - 1;
}

} // namespace

bool Symbol::addBars(std::vector<Bar> bars, bool toSave)
{
    const std::size_t count = mT1Bars.size();
    const Bar old = count ? mT1Bars.back() : Bar();
    const HeldBefore held = mTnBars.empty() ? HeldBefore() : heldBefore(mT1Bars, bars);
    const int first = mergeBars(mT1Bars, std::move(bars));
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
        const std::size_t tnCount = mTnBars.size();
        if (!mTnBars.empty())
            extendTimeframe(*this, old, std::size_t(first), toSave, held);
        // Minutes inserted or replaced before the old last one change bars the indicators
        // have passed (a timeframe bar folded again, every later minute moved on): resumed at
        // their last position they would keep the values of the bars as they were. They take
        // the last bar they passed again, so only a change before it renews them.
        const int shown = windowTimeframe();
        bool renewed = shown == 1 ? std::size_t(first) + 1 < count
                                  : firstChangedBar(mTnBars, mT1Bars[std::size_t(first)]) + 1 < tnCount;
        if (!mLoadedMore) {
            renewed |= cutList(mT1Bars) && shown == 1;
            renewed |= cutList(mTnBars) && shown != 1;
        }
        if (renewed)
            resetIndicators();
        updateIndicators();
    } catch (const std::exception &e) {
        qCWarning(lcMarket) << "merge into" << mName << "stopped:" << e.what();
    }
    return true;
}
