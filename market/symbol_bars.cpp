// Merging the bars that the server sent into the instrument.
#include "market/symbol.h"
#include "core/core_state.h"

#include "core/completion_handle.h"
#include "market/aggregation.h"
#include "market/log.h"

#include <exception>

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

} // namespace

bool Symbol::addBars(const std::vector<Bar> &bars, bool toSave)
{
    const std::size_t count = mT1Bars.size();
    const Bar old = count ? mT1Bars.back() : Bar();
    if (mergeBars(mT1Bars, bars) < 0)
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
        if (!mTnBars.empty()) {
            if (count > 0 && mT1Bars.at(count - 1).mVolume > old.mVolume) {
                const Bar &fuller = mT1Bars.at(count - 1);
                Bar &last = mTnBars.back();
                last.mHigh = std::max(last.mHigh, fuller.mHigh);
                last.mLow = std::min(last.mLow, fuller.mLow);
                last.mVolume += fuller.mVolume - old.mVolume;
                last.mClose = fuller.mClose;
                if (toSave)
                    mToSave = true;
            }
            if (mTF != 1)
                for (std::size_t k = count; k < mT1Bars.size(); ++k)
                    addBar2TnBarList(mT1Bars[k], mTF, mTnBars, isFx());
        }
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
