/*
 * Implements the part of a chart instrument that holds its code, names, bars and indicators.
 * Changing the code or loading another timeframe empties bar lists and then resets the indicators,
 * which also raises mBarsGeneration, the number the columns of closes, bodies, highs and lows and
 * true ranges are synced against. Which list is drawn depends on the window's timeframe: mT1Bars
 * for one minute, else mTnBars. Bar sizes and label sizes come from the shared marketState(), so
 * the charts agree on them.
 */
#include "market/symbol.h"

#include "platform/platform.h"
#include "core/async.h"
#include "core/completion_handle.h"
#include "core/core_state.h"
#include "core/readers/number_text.h"
#include "core/safe_code.h"
#include "market/download.h"
#include "market/log.h"
#include "market/market_state.h"
#include "market/sym_info.h"
#include "market/symbol_window.h"

#include <QFileInfo>

#include <cmath>
#include <exception>

Symbol::Symbol(const QString &code)
    : mName(code), mMarketDepth(std::make_shared<QList<DepthRow>>())
{
    if (code.size() >= 3)
        mIsFx = ::isFx(code) ? 1 : 0;
}

Symbol::~Symbol()
{
    stopRoom();
}

bool Symbol::isFx()
{
    // -1 means not decided yet. The answer is fixed only once the world list has entries, since
    // against an empty list each code would count as local for good.
    if (mIsFx == -1 && !marketState().mFxSymsName.isEmpty())
        mIsFx = ::isFx(mName) ? 1 : 0;
    return mIsFx == 1;
}

// Reads mIsFx as it stands, so a code not decided yet comes back without the "1".
QString Symbol::normalizedName() const { return mIsFx == 1 ? "1" + mName : mName; }

void Symbol::changeSymbol(const QString &code)
{
    // A window that already shows the code shares its depth list, and the shared_ptr keeps the
    // list alive whichever window closes first. Otherwise a new list is made: clearing the old one
    // in place would empty it for other windows still on the old code.
    auto depth = std::make_shared<QList<DepthRow>>();
    qint64 depthTick = 0;
    for (const auto &other : marketState().symbols()) {
        if (other.get() != this && other->mName == code) {
            depth = other->mMarketDepth;
            depthTick = other->mDepthTick;
            break;
        }
    }
    resetAllData();
    // alive() now also means "still this code": every wait of the old code (history reply,
    // load, download, adjustment) drops its result rather than touch the new code's data.
    mAlive = std::make_shared<const bool>(true);
    mName = code;
    // getSymInfo() returns at once while a full name is present, so the old name has to go before
    // it is called below.
    mFullName.clear();
    mShortName.clear();
    mSubInfo.clear();
    mExtraInfo.clear();
    mAnaBuy.clear();
    mAnaSell.clear();
    mAnaMarket.clear();
    mLoading = mAdjusted = mLoadedMore = mLive = mToSave = false;
    mLastVolDelta = 0;
    mMarketDepth = depth;
    mDepthTick = depthTick;
    mSigToShow.reset();
    mIsFx = ::isFx(code) ? 1 : 0;
    if (mIsFx == 0)
        detach(getSymInfo());
    marketState().mToSaveSetting = true;
    if (!isMobile() && coreState().mHomeState)
        detach(coreState().mHomeState->writeSettings());
}

QCoro::Task<bool> Symbol::setTF(int tf)
{
    const auto life = alive();
    setTapPoint({});
    mDrawBarIdx = kUnsetDrawIdx;
    mLoadedMore = false;
    dropRoom();
    // No load is needed when the wanted bars are already held. Going from 15 to 1 with minute bars
    // present leaves mTF at 15 and mTnBars as they are, so going back to 15 finds tf == mTF and
    // loads nothing either.
    if ((tf == mTF && tf != 1) || (tf == 1 && !mT1Bars.empty())) {
        resetIndicators();
        updateIndicators();
        co_return true;
    }
    mTF = tf;
    // Emptied before the load, so that bars of the old timeframe are not taken for those of the
    // new mTF during the wait.
    mTnBars.clear();
    save2File();
    resetIndicators();
    const bool loaded = co_await loadData();
    // The instrument may have been destroyed or given another code during the load. No member may
    // be touched then, not even mLoading, which can belong to the new code by now.
    if (life.expired())
        co_return false;
    mLoading = false;
    co_return loaded;
}

void Symbol::resetAllData()
{
    mDrawBarIdx = kUnsetDrawIdx;
    mT1Bars.clear();
    mTnBars.clear();
    dropRoom();
    // Comes last, so that the indicators start over on lists that are already empty.
    resetIndicators();
}

void Symbol::setIndicators(std::unique_ptr<IndicatorSet> indicators)
{
    mIndicators = std::move(indicators);
}

void Symbol::resetIndicators()
{
    // Raised even without an indicator set, because the draw columns depend on this number too.
    ++mBarsGeneration;
    if (mIndicators)
        mIndicators->resetAll();
}

void Symbol::updateIndicators()
{
    if (mIndicators)
        mIndicators->updateAll();
}

// Collects the days on which the analytics name this code. A line with the parts "b;ABC" and
// "s;XYZ" puts its day into mAnaBuy for ABC and into mAnaSell for XYZ. Lines passed in are used
// instead of the stored ones, and a line whose first part gives no day is skipped.
void Symbol::addAna(const std::optional<QStringList> &lines)
{
    const bool indexCode = mName.startsWith("VN30") || mName == "VNIndex" || mName == "VNXAll";
    for (const QString &line : lines.value_or(marketState().mAnalytics)) {
        const QStringList parts = line.split('|');
        const auto day = readDigits(parts.first(), 8);
        if (!day)
            continue;
        const qint64 date = *day;
        QString buy, sell;
        for (const QString &part : parts) {
            if (part.startsWith("b;"))
                buy = part;
            else if (part.startsWith("s;"))
                sell = part;
        }
        // A line adds its day to one set at most: buy comes first, then the market mark for index
        // codes, then sell.
        if (buy.contains(mName))
            mAnaBuy.insert(date);
        else if (indexCode && line.contains("ds"))
            mAnaMarket.insert(date);
        else if (sell.contains(mName))
            mAnaSell.insert(date);
    }
}

QCoro::Task<> Symbol::getSymInfo()
{
    // Nothing is awaited in this coroutine, so it runs to its end inside the call and mName cannot
    // change halfway.
    if (isFx() || !mFullName.isEmpty())
        co_return;
    const QString path = docDir() + "/syminfo";
    if (!QFileInfo(path).isFile())
        co_return;
    if (const auto info = findSymInfo(path, mName)) {
        mFullName = info->fullName;
        mShortName = info->shortName;
        mSubInfo = info->subInfo;
        mExtraInfo = info->extraInfo;
    }
}

const std::vector<Bar> &Symbol::getDrawBars() const
{
    return windowTimeframe() == 1 ? mT1Bars : mTnBars;
}

const std::vector<double> &Symbol::getDrawCloses() const
{
    return mDrawCloses.sync(getDrawBars(), mBarsGeneration);
}

const std::vector<double> &Symbol::getDrawBodies() const
{
    return mDrawBodies.sync(getDrawBars(), mBarsGeneration);
}

const std::vector<HighLow> &Symbol::getDrawHighLows() const
{
    return mDrawHighLows.sync(getDrawBars(), mBarsGeneration);
}

const std::vector<double> &Symbol::getDrawTrueRanges() const
{
    return mDrawTrueRanges.sync(getDrawBars(), mBarsGeneration);
}

double Symbol::highestDrawHigh() const
{
    return mDrawHighest.sync(getDrawBars(), mBarsGeneration);
}

std::vector<Bar> &Symbol::drawList() { return windowTimeframe() == 1 ? mT1Bars : mTnBars; }

Indicator *Symbol::getIndicator(const QString &name) const
{
    return mIndicators ? mIndicators->find(name) : nullptr;
}

const BarDrawSize &Symbol::barDrawSize() const
{
    const auto &steps = marketState().mBARDRAWSZ;
    const qint64 idx = mWindow ? mWindow->barDrawSizeIndex() : 1;
    // The index is clamped because at() throws beyond the end: with five sizes, 7 becomes 4 and -1
    // becomes 0. Without a window the second size is used.
    return steps.at(std::size_t(std::clamp<qint64>(idx, 0, qint64(steps.size()) - 1)));
}

double Symbol::pixPerBar() const { return barDrawSize().iPIXPERBAR; }

double Symbol::barMarkOffset() const { return barDrawSize().iPX1; }

QSizeF Symbol::labelSize() const
{
    return {marketState().mWLabel.value_or(0.0), marketState().mHLabel.value_or(0.0)};
}

// The column is shared by every chart window and only grows, like its first measure. A label
// it has to widen for keeps a few pixels from the window's edge.
void Symbol::fitLabelWidth(double width)
{
    constexpr double edgeRoom = 3;
    std::optional<double> &column = marketState().mWLabel;
    // A column not measured yet is left alone. With a column of 50, a label of 52.3 gives 53 + 3 =
    // 56, and labels up to 56 then change nothing.
    if (column && std::ceil(width) > *column)
        column = std::ceil(width) + edgeRoom;
}

QString Symbol::userId() const { return marketState().mUserId; }

QString Symbol::docDir() const { return ensureDocDir(); }

QString Symbol::minuteFile() const { return docDir() + "/" + mName; }

QString Symbol::m15File() const { return docDir() + "/" + mName + ".m15"; }

bool Symbol::codeNamesFile() const
{
    // minuteFile() and m15File() put the code into a path as it stands, so this tells whether it
    // can serve as a file name; a refusal is logged.
    if (isSafeCode(mName))
        return true;
    qCWarning(lcMarket) << "code" << mName << "names no file";
    return false;
}
