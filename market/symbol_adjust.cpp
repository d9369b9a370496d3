// Applying a price adjustment to the stored history of the code.
#include "core/all_translations.h"
#include "core/core_state.h"
#include "core/file_work.h"
#include "market/bar_file.h"
#include "market/log.h"
#include "market/market_state.h"
#include "market/symbol.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace {

constexpr std::size_t kMaxAdjustableCode = 5;

// The close of the last bar before the date, searched from the end.
std::optional<double> closeBefore(const std::vector<Bar> &bars, qint64 date)
{
    for (std::size_t k = bars.size(); k-- > 0;)
        if (bars[k].date() < date)
            return bars[k].mClose;
    return std::nullopt;
}

// A bar file is scaled this much at a time, so that the file at its bound never takes the
// memory of its whole history.
constexpr qint64 kAdjustBlock = 4 * 1024 * 1024 / BarFile::kRecordSize * BarFile::kRecordSize;

// Whether the file's close before the date shows the adjustment applied already: two loads of
// the code (or two windows of it) may both find it due, and it must reach each file once.
bool adjustedAlready(std::optional<double> refPrice, double close, double ratio)
{
    return refPrice && !(*refPrice / close < (1 + ratio) / 2);
}

void scale(Bar &bar, double ratio)
{
    bar.mOpen *= ratio;
    bar.mHigh *= ratio;
    bar.mLow *= ratio;
    bar.mClose *= ratio;
}

// Scales the bars before the date in one bar file, block by block into its replacement, which
// takes the file's place only once it is whole: until then the file stays as it was, and a file
// found scaled already (or holding no bar before the date) is not replaced at all. Bars that fail
// validation or repeat a minute are dropped by the rewrite, as a decode of the whole file would.
// Runs on the disk thread, reads and sync included: a busy disk holds that thread, not the
// interface. Throws when the file cannot be read or written; it then stays as it was.
void adjustFile(const QString &path, qint64 date, double ratio, std::optional<double> refPrice)
{
    QFile source(path);
    if (!source.exists())
        return;
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    const qint64 whole = source.size() - source.size() % BarFile::kRecordSize;
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    qint64 lastMinute = 0;
    std::optional<double> closeBefore;
    bool beforeDate = true;
    for (qint64 offset = 0; offset < whole; offset += kAdjustBlock) {
        const QByteArray bytes = source.read(std::min(kAdjustBlock, whole - offset));
        if (bytes.size() != std::min(kAdjustBlock, whole - offset))
            throw std::runtime_error("cannot read " + path.toStdString());
        std::vector<Bar> bars = byteToBars(bytes);
        // Minutes must increase across the blocks as within one.
        bars.erase(bars.begin(), std::find_if(bars.begin(), bars.end(), [&](const Bar &bar) {
                       return bar.minute() > lastMinute;
                   }));
        if (!bars.empty())
            lastMinute = bars.back().minute();
        if (beforeDate) {
            const auto from = std::find_if(bars.begin(), bars.end(),
                                           [&](const Bar &bar) { return bar.date() >= date; });
            if (from != bars.begin())
                closeBefore = std::prev(from)->mClose;
            if (from != bars.end()) {
                beforeDate = false;
                if (!closeBefore || adjustedAlready(refPrice, *closeBefore, ratio))
                    break;
            }
            for (auto bar = bars.begin(); bar != from; ++bar)
                scale(*bar, ratio);
        }
        const QByteArray records = serialize(bars);
        if (target.write(records) != records.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    }
    source.close();
    if (!closeBefore) {
        target.cancelWriting();
        return;
    }
    if (adjustedAlready(refPrice, *closeBefore, ratio)) {
        qCInfo(lcMarket) << path << "is adjusted already";
        target.cancelWriting();
        return;
    }
    if (!target.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The minutes an instrument holds beyond the one-minute file's last record (and that minute
// when it holds more of it): received while the file was in work, which the save had to leave
// alone, and which the reload from the file would drop. Any before the date are scaled as the
// file was.
std::vector<Bar> unsavedMinutes(const Symbol &sym, const std::optional<Bar> &last, qint64 date,
                                double ratio)
{
    std::vector<Bar> kept;
    if (!last)
        return kept;
    for (const Bar &bar : sym.mT1Bars) {
        if (bar.minute() < last->minute() ||
            (bar.minute() == last->minute() && bar.mVolume <= last->mVolume))
            continue;
        kept.push_back(bar);
        if (bar.date() < date)
            scale(kept.back(), ratio);
    }
    return kept;
}

// Puts the minutes the reload dropped back after it, and on their way to the file.
void restoreUnsaved(Symbol &sym, std::vector<Bar> unsaved)
{
    if (unsaved.empty() || sym.mT1Bars.empty())
        return;
    sym.addBars(std::move(unsaved), true);
}

} // namespace

QCoro::Task<bool> Symbol::checkAdjustment(double threshold, std::vector<Bar> bars)
{
    if (mAdjusted)
        co_return false;
    const auto info = marketState().mSymAdjInfo.find(mName);
    if (isFx() || std::size_t(mName.size()) >= kMaxAdjustableCode ||
        info == marketState().mSymAdjInfo.end())
        co_return true;
    const AdjInfo adj = info->second;
    const auto close = closeBefore(bars, adj.mDate);
    if (!close)
        co_return false;
    const double ratio = adj.mRefPrice / *close;
    if (!(ratio < threshold))
        co_return true;
    const auto life = alive();
    mLoading = false; // the adjustment reloads this instrument
    co_await adjustAt(adj.mDate, ratio);
    if (life.expired())
        co_return true;
    mAdjusted = true;
    co_return true;
}

QCoro::Task<bool> Symbol::adjustAt(qint64 date, double ratio)
{
    const auto life = alive();
    if (!codeNamesFile() || !QFile::exists(minuteFile()))
        co_return false;
    const auto info = marketState().mSymAdjInfo.find(mName);
    const std::optional<double> refPrice =
        info != marketState().mSymAdjInfo.end() && info->second.mDate == date
            ? std::optional<double>(info->second.mRefPrice)
            : std::nullopt;
    const QString minute = minuteFile();
    const QString fifteen = m15File();
    // One adjustment (or stored download) of the files at a time, and no save or load of the
    // code reads or appends to them while they are rewritten.
    const QString code = mName;
    co_await fileWorkEnded(minute);
    co_await fileWorkEnded(fifteen);
    if (life.expired() || mName != code)
        co_return true;
    // The lists are reloaded after the rewrite: no load of this instrument starts meanwhile.
    const bool wasLoading = std::exchange(mLoading, true);
    // The one-minute file's last record after the rewrite, read with it.
    auto last = std::make_shared<std::optional<Bar>>();
    {
        const FileWork minuteWork(minute);
        const FileWork fifteenWork(fifteen);
        // A named function: a closure made inside a co_await expression is destroyed twice by
        // the compiler.
        std::function<bool()> rewrite = [minute, fifteen, date, ratio, refPrice, last] {
            try {
                adjustFile(minute, date, ratio, refPrice);
                adjustFile(fifteen, date, ratio, refPrice);
            } catch (...) {
                *last = readLastBar(minute);
                throw;
            }
            *last = readLastBar(minute);
            return true;
        };
        const bool rewritten = co_await onDiskThread(std::move(rewrite));
        if (!rewritten)
            qCWarning(lcMarket) << "adjustment of" << code << "failed";
    }
    if (life.expired())
        co_return true;
    // The levels were built from the old prices.
    if (marketState().dropLevels)
        marketState().dropLevels(code);
    if (coreState().mHomeState && coreState().mHomeState->isCurrent())
        coreState().mHomeState->showToast(code + msgText("adjusted"));
    // An instrument that took another code meanwhile has nothing of this one to reload.
    if (mName == code) {
        mLoading = wasLoading;
        std::vector<Bar> unsaved = unsavedMinutes(*this, *last, date, ratio);
        resetAllData();
        co_await loadData();
        if (life.expired())
            co_return true;
        mLoading = false;
        if (mName == code)
            restoreUnsaved(*this, std::move(unsaved));
    }
    for (const auto &other : marketState().symbols()) {
        if (other.get() == this || other->mName != code)
            continue;
        // A load of its own in progress clears its flag itself; this reload must clear its own.
        const bool ownLoad = !other->mLoading;
        const auto otherLife = other->alive();
        std::vector<Bar> unsaved = unsavedMinutes(*other, *last, date, ratio);
        other->resetAllData();
        co_await other->loadData();
        if (life.expired())
            co_return true;
        if (otherLife.expired())
            continue;
        if (ownLoad)
            other->mLoading = false;
        if (other->mName == code)
            restoreUnsaved(*other, std::move(unsaved));
        other->refreshWindow();
    }
    co_return true;
}
