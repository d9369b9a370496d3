// Appending received one-minute bars to the bar files of the code.
#include "market/symbol.h"

#include "market/aggregation.h"
#include "market/bar_file.h"
#include "market/log.h"

#include <exception>

namespace {

constexpr int kM15 = 15;

// Index of the bar of that minute, searched from the end (the lists are strictly increasing by
// minute, so seconds never hide a stored bar).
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

// Whether a base bar would join the last bar of a fifteen-minute list rather than open a bar.
bool joinsLast(const std::vector<Bar> &list, const Bar &bar, bool fx)
{
    std::vector<Bar> probe{list.back()};
    addBar2TnBarList(bar, kM15, probe, fx);
    return probe.size() == 1;
}

struct FifteenTail
{
    std::vector<Bar> bars;
    bool replaceLast = false; // the first bar replaces the file's last record
};

} // namespace

// The fifteen-minute bars that the save writes, starting from the file's last record. When
// memory still holds the first minute of that record's bucket, the bucket is folded again from
// memory, which is exact whatever the file held; otherwise the stored bar is extended, taking
// care that no minute the file already counts is counted again.
static FifteenTail fifteenTail(BarFile &file, const std::vector<Bar> &t1, std::size_t i,
                               const Bar &stored, bool fx)
{
    FifteenTail tail;
    const std::optional<Bar> last = file.openReadWrite() ? file.repairTail() : std::nullopt;
    if (!last) {
        for (std::size_t k = i; k < t1.size(); ++k)
            addBar2TnBarList(t1[k], kM15, tail.bars, fx);
        return tail;
    }
    tail.replaceLast = true;
    if (const auto first = findMinute(t1, last->minute())) {
        for (std::size_t k = *first; k < t1.size(); ++k)
            addBar2TnBarList(t1[k], kM15, tail.bars, fx);
        return tail;
    }
    tail.bars.push_back(*last);
    std::size_t from = i + 1;
    if (stored.minute() < last->minute()) {
        // The fifteen-minute file is ahead of the one-minute file (it was fetched alone): the
        // minutes of its last bucket may be in it already, so only later buckets are added.
        while (from < t1.size() && joinsLast(tail.bars, t1[from], fx))
            ++from;
    } else if (!joinsLast(tail.bars, stored, fx)) {
        from = i; // behind: the stored minute is in no fifteen-minute bar yet
    } else if (t1[i].mVolume > stored.mVolume) {
        Bar &bucket = tail.bars.back();
        bucket.mVolume += t1[i].mVolume - stored.mVolume;
        bucket.mHigh = std::max(bucket.mHigh, t1[i].mHigh);
        bucket.mLow = std::min(bucket.mLow, t1[i].mLow);
        bucket.mClose = t1[i].mClose;
    }
    for (std::size_t k = from; k < t1.size(); ++k)
        addBar2TnBarList(t1[k], kM15, tail.bars, fx);
    return tail;
}

bool Symbol::save2File()
{
    if (!mToSave || mT1Bars.empty())
        return false;
    mToSave = false;
    if (!codeNamesFile())
        return false;
    // The one-minute file is created only by a download.
    BarFile minute(minuteFile());
    const std::optional<Bar> stored = minute.openReadWrite() ? minute.repairTail() : std::nullopt;
    if (!stored)
        return false;
    const auto i = findMinute(mT1Bars, stored->minute());
    if (!i)
        return false; // the stored last bar must still be in memory
    try {
        BarFile fifteen(m15File());
        const FifteenTail tail = fifteenTail(fifteen, mT1Bars, *i, *stored, isFx());
        const std::vector<Bar> fresh(mT1Bars.begin() + qsizetype(*i), mT1Bars.end());
        // One write overwrites the stored last record and appends: the file is never a record
        // short, and an interruption leaves at worst a torn record that the next access cuts.
        if (!minute.writeFrom(minute.length() - BarFile::kRecordSize, serialize(fresh)))
            throw std::runtime_error("cannot append to the one-minute file");
        minute.close();
        if (tail.bars.empty())
            return true;
        const QByteArray records = serialize(tail.bars);
        const bool written =
            tail.replaceLast ? fifteen.writeFrom(fifteen.length() - BarFile::kRecordSize, records)
                             : (fifteen.close(), BarFile::replace(fifteen.path(), records));
        if (!written)
            throw std::runtime_error("cannot write the fifteen-minute file");
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcMarket) << "save of" << mName << "failed:" << e.what();
        return false;
    }
}
