// Extending the shown bars further into the past from the instrument's own bar files.
#include "market/symbol.h"

#include "market/aggregation.h"
#include "market/bar_file.h"
#include "market/log.h"

#include <QFile>

#include <exception>

namespace {

constexpr qint64 kStep = 600 * BarFile::kRecordSize;

// The bars wanted of a file, and the step of the search for a signal, both in bytes.
struct Amounts
{
    qint64 wanted;
    qint64 step;
};

Amounts amountsFor(int tf, qint64 count)
{
    if (tf < 15)
        return {count * BarFile::kRecordSize * tf, qint64(tf) * kStep};
    return {count * BarFile::kRecordSize * tf / 15, qint64(tf) * kStep / 15};
}

std::optional<Bar> recordAt(BarFile &file, qint64 offset)
{
    const auto bytes = file.readAt(offset, BarFile::kRecordSize);
    if (!bytes)
        throw std::runtime_error("short read");
    const std::vector<Bar> bars = byteToBars(*bytes);
    return bars.empty() ? std::nullopt : std::optional<Bar>(bars.front());
}

// Grows the amount by whole steps until the tail reaches back to the signal's minute; the
// amount stays when the next step would reach the start of the file. Every offset is a record
// boundary counted from the end of the file's whole records.
qint64 reachSignal(BarFile &file, qint64 wanted, qint64 step, qint64 signalTime)
{
    const qint64 h = file.wholeLength();
    for (qint64 v = std::min(h, wanted - wanted % BarFile::kRecordSize); v < h;) {
        const auto bar = recordAt(file, h - v);
        const qint64 minute = bar ? bar->minute() : 0;
        if (bar && minute <= signalTime)
            return v;
        v += step;
    }
    return wanted;
}

} // namespace

QCoro::Task<bool> Symbol::loadMoreData()
{
    if (!codeNamesFile() || !QFile::exists(minuteFile()))
        co_return false;
    save2File();
    mLoadedMore = true;
    const int tf = windowTimeframe();
    std::vector<Bar> &list = drawList();
    if (list.empty())
        co_return false;
    if (mDrawBarIdx >= qint64(list.size()))
        mDrawBarIdx = std::max<qint64>(0, qint64(list.size()) - 10);
    const Bar anchor = Bar::clone(list.at(std::size_t(mDrawBarIdx)));
    const Amounts amounts = amountsFor(tf, qint64(list.size()) + 600);
    try {
        BarFile minute(minuteFile());
        if (!minute.openRead())
            co_return false;
        const auto head = minute.readAt(0, BarFile::kRecordSize);
        const std::vector<Bar> first = head ? byteToBars(*head) : std::vector<Bar>{};
        if (first.empty() || first.front().mDateTime == list.front().mDateTime ||
            minute.length() % BarFile::kRecordSize != 0)
            co_return false;
        BarFile fifteen(m15File());
        BarFile &source = tf < 15 ? minute : fifteen;
        if (tf >= 15) {
            minute.close();
            if (!fifteen.openRead())
                throw std::runtime_error("cannot open the fifteen-minute file");
        }
        qint64 wanted = amounts.wanted;
        if (mSigToShow)
            wanted = reachSignal(source, wanted, amounts.step, mSigToShow->mTime);
        list.clear();
        resetIndicators();
        const auto tail = source.readTail(wanted);
        if (!tail)
            throw std::runtime_error("short read");
        rebuildDrawList(byteToBars(*tail), tf, list);
        updateIndicators();
    } catch (const std::exception &e) {
        qCWarning(lcMarket) << "older history of" << mName << "stopped:" << e.what();
        co_return true;
    }
    for (std::size_t p = 0; p < list.size(); ++p) {
        if (list[p].mDateTime > anchor.mDateTime) {
            mDrawBarIdx = std::max<qint64>(0, qint64(p) - 2);
            break;
        }
    }
    co_return true;
}

void Symbol::rebuildDrawList(const std::vector<Bar> &bars, int tf, std::vector<Bar> &list)
{
    for (const Bar &bar : bars) {
        if (tf == 1 || tf == 15)
            list.push_back(bar);
        else if (tf < 15 && mTF != 1)
            addBar2TnBarList(bar, mTF, mTnBars, isFx());
        else if (tf > 15)
            addBar2TnBarList(bar, tf, list, isFx());
    }
}
