// Applying a price adjustment to the stored history of the code.
#include "core/all_translations.h"
#include "core/core_state.h"
#include "core/file_work.h"
#include "market/bar_file.h"
#include "market/log.h"
#include "market/market_state.h"
#include "market/symbol.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <exception>
#include <utility>

using namespace std::chrono_literals;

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

// A bar file is scaled this much at a time, and the event loop runs between the blocks, so that
// the file at its bound holds neither the memory nor the interface thread.
constexpr qint64 kAdjustBlock = 4 * 1024 * 1024 / BarFile::kRecordSize * BarFile::kRecordSize;

// Whether the file's close before the date shows the adjustment applied already: two loads of
// the code (or two windows of it) may both find it due, and it must reach each file once.
bool adjustedAlready(std::optional<double> refPrice, double close, double ratio)
{
    return refPrice && !(*refPrice / close < (1 + ratio) / 2);
}

// Scales the bars before the date in one bar file, block by block into its replacement, which
// takes the file's place only once it is whole: until then the file stays as it was, and a file
// found scaled already (or holding no bar before the date) is not replaced at all. Bars that fail
// validation or repeat a minute are dropped by the rewrite, as a decode of the whole file would.
QCoro::Task<> adjustFile(QString path, qint64 date, double ratio, std::optional<double> refPrice)
{
    QFile source(path);
    if (!source.exists())
        co_return;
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
            for (auto bar = bars.begin(); bar != from; ++bar) {
                bar->mOpen *= ratio;
                bar->mHigh *= ratio;
                bar->mLow *= ratio;
                bar->mClose *= ratio;
            }
        }
        const QByteArray records = serialize(bars);
        if (target.write(records) != records.size())
            throw std::runtime_error("cannot write " + path.toStdString());
        co_await QCoro::sleepFor(0ms);
    }
    source.close();
    if (!closeBefore) {
        target.cancelWriting();
        co_return;
    }
    if (adjustedAlready(refPrice, *closeBefore, ratio)) {
        qCInfo(lcMarket) << path << "is adjusted already";
        target.cancelWriting();
        co_return;
    }
    const bool replaced = co_await commitAside(target);
    if (!replaced)
        throw std::runtime_error("cannot write " + path.toStdString());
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
    try {
        const FileWork minuteWork(minute);
        const FileWork fifteenWork(fifteen);
        co_await adjustFile(minute, date, ratio, refPrice);
        co_await adjustFile(fifteen, date, ratio, refPrice);
    } catch (const std::exception &e) {
        qCWarning(lcMarket) << "adjustment of" << code << "failed:" << e.what();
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
        resetAllData();
        co_await loadData();
        if (life.expired())
            co_return true;
        mLoading = false;
    }
    for (const auto &other : marketState().symbols()) {
        if (other.get() == this || other->mName != code)
            continue;
        // A load of its own in progress clears its flag itself; this reload must clear its own.
        const bool ownLoad = !other->mLoading;
        const auto otherLife = other->alive();
        other->resetAllData();
        co_await other->loadData();
        if (life.expired())
            co_return true;
        if (otherLife.expired())
            continue;
        if (ownLoad)
            other->mLoading = false;
        other->refreshWindow();
    }
    co_return true;
}
