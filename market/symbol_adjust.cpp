// Applying a price adjustment to the stored history of the code.
#include "market/symbol.h"
#include "core/core_state.h"

#include "core/all_translations.h"
#include "market/market_state.h"
#include "market/bar_file.h"
#include "market/log.h"

#include <QFile>

#include <exception>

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

// Scales the bars before the date in one bar file, unless the file shows it scaled already:
// two loads of the code (or two windows of it) may both find the adjustment due, and it must
// reach each file once.
void adjustFile(const QString &path, qint64 date, double ratio, std::optional<double> refPrice)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    const QByteArray all = file.readAll();
    file.close();
    std::vector<Bar> bars = byteToBars(QByteArrayView(all).first(all.size() - all.size() % 28));
    const auto close = closeBefore(bars, date);
    if (!close)
        return;
    if (refPrice && !(*refPrice / *close < (1 + ratio) / 2)) {
        qCInfo(lcMarket) << path << "is adjusted already";
        return;
    }
    for (Bar &bar : bars) {
        if (bar.date() >= date)
            break;
        bar.mOpen *= ratio;
        bar.mHigh *= ratio;
        bar.mLow *= ratio;
        bar.mClose *= ratio;
    }
    if (!BarFile::replace(path, serialize(bars)))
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
    try {
        adjustFile(minuteFile(), date, ratio, refPrice);
        adjustFile(m15File(), date, ratio, refPrice);
    } catch (const std::exception &e) {
        qCWarning(lcMarket) << "adjustment of" << mName << "failed:" << e.what();
    }
    // The levels were built from the old prices.
    if (marketState().dropLevels)
        marketState().dropLevels(mName);
    if (coreState().mHomeState && coreState().mHomeState->isCurrent())
        coreState().mHomeState->showToast(mName + allTranslations().text("msg", "adjusted"));
    resetAllData();
    co_await loadData();
    if (life.expired())
        co_return true;
    mLoading = false;
    const QString code = mName;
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
