// Appending received one-minute bars to the bar files of the code.
#include "core/async.h"
#include "core/file_work.h"
#include "market/aggregation.h"
#include "market/bar_file.h"
#include "market/log.h"
#include "market/symbol.h"

#include <algorithm>
#include <exception>

namespace {

constexpr int kM15 = 15;

// Whether a base bar would join the last bar of a fifteen-minute list rather than open a bar.
bool joinsLast(const std::vector<Bar> &list, const Bar &bar, bool fx)
{
    return joinsBar(list.back(), bar, kM15, fx);
}

// The first record of an open bar file whose minute is not before the given one (binary search:
// the records are in increasing minutes); the number of whole records when there is none.
qint64 firstRecordFrom(BarFile &file, qint64 minute)
{
    qint64 low = 0;
    qint64 high = file.wholeLength() / BarFile::kRecordSize;
    while (low < high) {
        const qint64 mid = low + (high - low) / 2;
        const auto record = file.readAt(mid * BarFile::kRecordSize, BarFile::kRecordSize);
        if (!record)
            throw std::runtime_error("short read of the one-minute file");
        const std::vector<Bar> bar = byteToBars(*record);
        // An invalid record in the middle is taken as earlier: the search moves past it.
        if (bar.empty() || bar.front().minute() < minute)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// The fifteen-minute bars from the stored fifteen-minute bar `last` up to, not including, the
// one-minute file's last record (the save writes that one from memory). The bar of `last` is
// folded again from the one-minute file when that holds its first minute; otherwise it is kept
// and only the minutes of later bars are added to it.
std::vector<Bar> catchUp(BarFile &minute, const Bar &last, bool fx)
{
    const qint64 first = firstRecordFrom(minute, last.minute()) * BarFile::kRecordSize;
    const qint64 end = minute.wholeLength() - BarFile::kRecordSize;
    std::vector<Bar> list;
    if (first >= end)
        return {last};
    const auto bytes = minute.readAt(first, end - first);
    if (!bytes)
        throw std::runtime_error("short read of the one-minute file");
    const std::vector<Bar> bars = byteToBars(*bytes);
    auto from = bars.begin();
    if (from == bars.end() || from->minute() != last.minute()) {
        list.push_back(last);
        while (from != bars.end() && joinsLast(list, *from, fx))
            ++from;
    }
    for (; from != bars.end(); ++from)
        addBar2TnBarList(*from, kM15, list, fx);
    return list;
}

// An append is encoded this much at a time: the records of weeks of minutes (a history fetch)
// would otherwise be copied and encoded whole, in memory first touched for them.
constexpr std::size_t kAppendPiece = 64 * 1024 / BarFile::kRecordSize;

// Writes the bars from index `from` (the stored last bar) on over the file's last record. The
// first write overwrites that record and appends, so the file is never a record short, and an
// interruption leaves the records before it and at worst a torn record that the next access cuts.
bool appendFrom(BarFile &file, const std::vector<Bar> &bars, std::size_t from)
{
    qint64 offset = file.length() - BarFile::kRecordSize;
    for (std::size_t k = from; k < bars.size(); k += kAppendPiece) {
        const auto first = bars.begin() + qsizetype(k);
        const auto last = bars.begin() + qsizetype(std::min(bars.size(), k + kAppendPiece));
        const QByteArray records = serialize(std::vector<Bar>(first, last));
        if (!file.writeFrom(offset, records))
            return false;
        offset += records.size();
    }
    return true;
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
static FifteenTail fifteenTail(BarFile &file, BarFile &minute, const std::vector<Bar> &t1,
                               std::size_t i, const Bar &stored, bool fx)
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
    if (stored.minute() > last->minute() && !joinsLast(tail.bars, stored, fx)) {
        // Behind by more than the stored minute: the minutes between the two files' ends are
        // held by the one-minute file only (a fifteen-minute file fetched from an older
        // source). They are folded first, or the fifteen-minute file keeps a hole for good.
        tail.bars = catchUp(minute, *last, fx);
        from = i;
    } else if (stored.minute() < last->minute()) {
        // The fifteen-minute file is ahead of the one-minute file (it was fetched alone): the
        // minutes of its last bucket may be in it already, so only later buckets are added.
        while (from < t1.size() && joinsLast(tail.bars, t1[from], fx))
            ++from;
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
    // Files being replaced are left alone: the bars stay unsaved for the save after that.
    if (codeNamesFile() && (isFileInWork(minuteFile()) || isFileInWork(m15File())))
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
        const FifteenTail tail = fifteenTail(fifteen, minute, mT1Bars, *i, *stored, isFx());
        if (!appendFrom(minute, mT1Bars, *i))
            throw std::runtime_error("cannot append to the one-minute file");
        minute.close();
        if (tail.bars.empty())
            return true;
        const QByteArray records = serialize(tail.bars);
        if (!tail.replaceLast) {
            // A fifteen-minute file begun afresh is replaced whole, its sync on the disk thread;
            // it is in work until then, so no save or load touches it meanwhile.
            fifteen.close();
            detach(replaceAside(fifteen.path(), records));
            return true;
        }
        if (!fifteen.writeFrom(fifteen.length() - BarFile::kRecordSize, records))
            throw std::runtime_error("cannot write the fifteen-minute file");
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcMarket) << "save of" << mName << "failed:" << e.what();
        return false;
    }
}
