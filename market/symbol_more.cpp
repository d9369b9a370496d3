// Extending the shown bars further into the past from the instrument's own bar files.
#include "core/async.h"
#include "core/file_work.h"
#include "market/aggregation.h"
#include "market/bar_file.h"
#include "market/log.h"
#include "market/symbol.h"
#include "platform/pages.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <future>
#include <limits>
#include <utility>

namespace {

constexpr qint64 kMinBarsMore = 600;

// Bytes of the file that feeds the timeframe behind one of its bars: tf one-minute records
// below fifteen minutes, tf / 15 fifteen-minute records from there on.
qint64 bytesPerBar(int tf)
{
    return (tf < 15 ? qint64(tf) : qint64(tf) / 15) * BarFile::kRecordSize;
}

// The timeframes whose bars are the stored records themselves.
bool takenAsStored(int tf)
{
    return tf == 1 || tf == 15;
}

// A valid record and its place in the file.
struct Found
{
    qint64 record;
    Bar bar;
};

// The first valid record at or after `record` and before `end`: damaged records (a torn
// write, bytes of no bar at all) carry no minute to go by, so the search reads past them, a
// few records at a time.
std::optional<Found> firstValidFrom(BarFile &file, qint64 record, qint64 end)
{
    constexpr qint64 kBatch = 64;
    for (qint64 at = record; at < end; at += kBatch) {
        const qint64 count = std::min(kBatch, end - at);
        const auto bytes = file.readAt(at * BarFile::kRecordSize, count * BarFile::kRecordSize);
        if (!bytes)
            throw std::runtime_error("short read");
        for (qint64 k = 0; k < count; ++k) {
            const std::vector<Bar> bars = byteToBars(
                QByteArrayView(*bytes).sliced(k * BarFile::kRecordSize, BarFile::kRecordSize));
            if (!bars.empty())
                return Found{at + k, bars.front()};
        }
    }
    return std::nullopt;
}

qint64 wholeRecords(const BarFile &file)
{
    return file.wholeLength() / BarFile::kRecordSize;
}

// Offset of the first record from which every valid record has a minute not earlier than the
// given one: the writers keep the valid records in increasing minutes, so a few reads find it
// however long the file is. The records in between that are damaged belong to neither side;
// the readers drop them.
qint64 offsetOfMinute(BarFile &file, qint64 minute)
{
    qint64 lo = 0;
    qint64 hi = wholeRecords(file);
    while (lo < hi) {
        const qint64 mid = lo + (hi - lo) / 2;
        const std::optional<Found> valid = firstValidFrom(file, mid, hi);
        if (valid && valid->bar.minute() < minute)
            lo = valid->record + 1;
        else
            hi = mid;
    }
    return lo * BarFile::kRecordSize;
}

// Moves the start back by whole steps until its record reaches back to the signal's minute;
// the start stays when the next step would pass the start of the file.
qint64 reachSignal(BarFile &file, qint64 from, qint64 step, qint64 signalTime)
{
    for (qint64 at = from; at > 0; at -= step) {
        const auto valid = firstValidFrom(file, at / BarFile::kRecordSize, wholeRecords(file));
        if (valid && valid->bar.minute() <= signalTime)
            return at;
    }
    return from;
}

// Hands the bars byteToBars makes of the records in [from, to) of the file to take, as runs of
// a piece of the file at a time: valid bars of strictly increasing minutes, whichever piece
// they came in. No more than a piece of the records is ever held.
template<typename Take> void readStoredBars(BarFile &file, qint64 from, qint64 to, Take take)
{
    constexpr qint64 kPiece = 2340 * BarFile::kRecordSize; // about 64 KB
    qint64 lastMinute = 0;
    for (qint64 at = from; at < to; at += kPiece) {
        const auto bytes = file.readAt(at, std::min(kPiece, to - at));
        if (!bytes)
            throw std::runtime_error("short read");
        const std::vector<Bar> bars = byteToBars(*bytes);
        const auto newer = std::find_if(bars.begin(), bars.end(), [lastMinute](const Bar &bar) {
            return bar.minute() > lastMinute;
        });
        if (newer == bars.end())
            continue;
        take(&*newer, bars.data() + bars.size());
        lastMinute = bars.back().minute();
    }
}

} // namespace

// Each call reads only the records older than the bars held (and, for a folded timeframe, the
// records of the oldest bar held, whose bucket the older records may join), for as many bars
// more as the list holds and at least 600: a scroll back to the first record costs a few calls
// rather than one for every 600 bars, each of which read and computed everything again.
QCoro::Task<bool> Symbol::loadMoreData()
{
    if (!codeNamesFile() || !QFile::exists(minuteFile()))
        co_return false;
    if (isFileInWork(minuteFile()) || isFileInWork(m15File())) {
        // The older records are read once the files being replaced are in place.
        const auto life = alive();
        co_await fileWorkEnded(minuteFile());
        co_await fileWorkEnded(m15File());
        if (life.expired())
            co_return false;
    }
    save2File();
    mLoadedMore = true;
    const int tf = windowTimeframe();
    std::vector<Bar> &list = drawList();
    if (list.empty())
        co_return false;
    if (mDrawBarIdx >= qint64(list.size()))
        mDrawBarIdx = std::max<qint64>(0, qint64(list.size()) - 10);
    const qint64 anchor = list.at(std::size_t(mDrawBarIdx)).mDateTime;
    try {
        BarFile minute(minuteFile());
        if (!minute.openRead())
            co_return false;
        if (minute.length() % BarFile::kRecordSize != 0)
            co_return false;
        // The file's first valid record, past any damaged ones before it.
        const std::optional<Found> first = firstValidFrom(minute, 0, wholeRecords(minute));
        if (!first || first->bar.mDateTime == list.front().mDateTime) {
            // The lists hold the whole file: room for it that they did not take is of no use.
            dropRoom();
            co_return false;
        }
        BarFile fifteen(m15File());
        BarFile &source = tf < 15 ? minute : fifteen;
        if (tf >= 15) {
            minute.close();
            if (!fifteen.openRead())
                throw std::runtime_error("cannot open the fifteen-minute file");
        }
        const std::size_t held = list.size();
        const std::uint64_t before = mBarsGeneration;
        const std::optional<std::size_t> unchanged = putOlderBarsInFront(source, tf, list);
        if (!unchanged)
            co_return false;
        resetIndicators();
        // The columns the indicators read, in one pass over the bars put in front.
        shiftColumns(getDrawBars(), held, *unchanged, before, mBarsGeneration, mDrawCloses,
                     mDrawBodies, mDrawHighLows, mDrawTrueRanges);
        updateIndicators();
    } catch (const std::exception &e) {
        // The list stays as it was: nothing held is lost to a file that cannot be read.
        qCWarning(lcMarket) << "older history of" << mName << "stopped:" << e.what();
        co_return true;
    }
    const auto later = std::upper_bound(list.begin(), list.end(), anchor,
                                        [](qint64 t, const Bar &bar) { return t < bar.mDateTime; });
    if (later != list.end())
        mDrawBarIdx = std::max<qint64>(0, qint64(later - list.begin()) - 2);
    co_return true;
}

std::optional<std::size_t> Symbol::putOlderBarsInFront(BarFile &source, int tf,
                                                       std::vector<Bar> &list)
{
    // The tail a load of as many bars reads, the bars held and as many more (at least 600);
    // only the part of it before the bars held is read.
    const qint64 count = qint64(list.size()) + std::max<qint64>(kMinBarsMore, qint64(list.size()));
    const qint64 perBar = bytesPerBar(tf);
    qint64 from = std::max<qint64>(0, source.wholeLength() - count * perBar);
    if (mSigToShow)
        from = reachSignal(source, from, kMinBarsMore * perBar, mSigToShow->mTime);
    if (from >= offsetOfMinute(source, list.front().minute()))
        return std::nullopt;
    // A folded timeframe rebuilds its oldest bar from the records: the older ones may belong
    // to its bucket, and the fold decides that record by record.
    const bool folded = !takenAsStored(tf);
    const std::size_t kept = folded ? 1 : 0;
    const qint64 keptMinute =
        kept < list.size() ? list[kept].minute() : std::numeric_limits<qint64>::max();
    const qint64 to =
        kept < list.size() ? offsetOfMinute(source, keptMinute) : source.wholeLength();
    const qint64 heldFirst = list.front().minute();
    const auto records = std::size_t((to - from) / BarFile::kRecordSize);
    const std::size_t held = list.size() - kept;
    // The records are decoded straight into the room the bars end in, each at most one bar: the
    // room for the whole file once it is there (the bars held then follow them), else the list's
    // own room when it has enough (the bars held moved back first, in memory touched long ago),
    // else a list of their own.
    std::vector<Bar> older;
    Room room;
    bool inPlace = false;
    if (!folded) {
        room = roomFor(records + held);
        older = std::move(room.bars);
        inPlace = older.capacity() < records + held && list.capacity() >= records + held;
        if (!inPlace)
            older.reserve(records + held); // the joined list, the bars held after the older
    }
    Bar *written = nullptr;
    if (inPlace) {
        list.resize(records + held);
        std::move_backward(list.begin(), list.begin() + qsizetype(held), list.end());
        written = list.data();
    }
    // The list as it was, when nothing is put in front.
    const auto putBack = [&] {
        if (!inPlace)
            return;
        std::move(list.begin() + qsizetype(records), list.end(), list.begin());
        list.resize(held);
    };
    std::optional<qint64> firstMinute;
    try {
        readStoredBars(source, from, to, [&](const Bar *first, const Bar *last) {
            if (!firstMinute)
                firstMinute = first->minute();
            if (*firstMinute >= heldFirst)
                return; // nothing valid before the bars held: nothing is taken
            const Bar *end = std::lower_bound(first, last, keptMinute, [](const Bar &bar, qint64 m) {
                return bar.minute() < m;
            });
            if (folded) {
                for (const Bar *bar = first; bar != end; ++bar)
                    addBar2TnBarList(*bar, tf, older, isFx());
            } else if (inPlace) {
                written = std::copy(first, end, written);
            } else {
                older.insert(older.end(), first, end);
            }
        });
    } catch (...) {
        putBack();
        throw;
    }
    if (!firstMinute || *firstMinute >= heldFirst) {
        putBack();
        return std::nullopt;
    }
    // The list changes below; only the room for a joined list of their own can fail, before.
    if (inPlace) {
        const auto taken = std::size_t(written - list.data());
        if (taken < records) {
            std::move(list.begin() + qsizetype(records), list.end(),
                      list.begin() + qsizetype(taken));
            list.resize(taken + held);
        }
    } else {
        older.reserve(older.size() + held);
        older.insert(older.end(), list.begin() + qsizetype(kept), list.end());
        list.swap(older);
        giveColumnsRoom(room);
    }
    askRoomForWholeFile(source, tf, list.size());
    return held;
}

void Symbol::askRoomForWholeFile(const BarFile &source, int tf, std::size_t held)
{
    if (!takenAsStored(tf))
        return; // a folded timeframe's lists stay short
    // Every record a bar, and room for some days of bars more, so that the minutes that arrive
    // after a scroll to the first record do not move the whole list.
    const auto records = std::size_t(source.wholeLength() / BarFile::kRecordSize);
    const std::size_t bars = records + records / 64;
    // A scroll that goes no further than a few calls keeps its lists short and takes little
    // room: made present from the call whose list holds a sixteenth of the file, the room is
    // ready by the calls whose lists are long, four calls on, each twice as long as the one
    // before.
    if (mRoomAskedFor >= bars)
        return;
    // Its blocks, the bars' and those of the columns the indicators read, are taken here,
    // where the allocator gives large pages (a thread's first blocks come in small ones). Each
    // costs this thread the first touch of a large page inside the allocator, milliseconds on
    // a virtual machine: one call takes one block, the last with the call at a sixteenth of
    // the file (the one that has them all made present), each before it with the call at half
    // its list, so from a 256th of the file on for the bars and four columns.
    const std::size_t blocks = 1 + std::size_t(mDrawCloses.inUse()) + mDrawBodies.inUse()
                               + mDrawHighLows.inUse() + mDrawTrueRanges.inUse();
    const bool whole = held * 16 >= records;
    std::size_t due = blocks;
    for (std::size_t reach = held * 16; due > 0 && reach < records; reach *= 2)
        --due;
    if (due == 0)
        return;
    if (mRoomFor != bars) {
        stopRoom(); // the room taken before, for fewer bars, goes with it
        mRoomFor = bars;
    }
    try {
        std::vector<std::pair<void *, std::size_t>> taken;
        std::size_t block = 0;
        const auto take = [&](auto &room, bool inUse) {
            if (!inUse || block++ >= due)
                return;
            if (room.capacity() < bars)
                room.reserve(bars);
            taken.emplace_back(room.data(), bars * sizeof(room[0]));
        };
        take(mRoom.bars, true);
        take(mRoom.closes, mDrawCloses.inUse());
        take(mRoom.bodies, mDrawBodies.inUse());
        take(mRoom.highLows, mDrawHighLows.inUse());
        take(mRoom.trueRanges, mDrawTrueRanges.inUse());
        if (!whole)
            return;
        mRoomAskedFor = bars;
        // The pages are made present once, off the interface thread: the calls that make the
        // lists long then find them in place rather than taking the kernel's faults one by one.
        auto stop = std::make_shared<std::atomic<bool>>(false);
        mRoomTouched = std::async(std::launch::async, [taken = std::move(taken), stop] {
            lowerToIdlePriority();
            for (const auto &[start, bytes] : taken)
                touchPages(start, bytes, *stop);
        });
        mRoomStop = std::move(stop);
    } catch (const std::exception &e) {
        // No room, or no thread to touch it: the lists grow as they would without, and no
        // later call asks again.
        mRoom = Room();
        mRoomFor = 0;
        mRoomAskedFor = bars;
        qCWarning(lcMarket) << "no room for the whole file of" << mName << ":" << e.what();
    }
    // And the indicators' lists, which grow with the bars.
    if (mIndicators)
        mIndicators->prepareRoom(bars);
}

Symbol::Room Symbol::roomFor(std::size_t bars)
{
    if (!mRoomTouched.valid()
        || mRoomTouched.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return {};
    mRoomTouched = {};
    Room room = std::exchange(mRoom, Room());
    return room.bars.capacity() >= bars ? std::move(room) : Room();
}

void Symbol::giveColumnsRoom(Room &room)
{
    mDrawCloses.takeRoom(std::move(room.closes));
    mDrawBodies.takeRoom(std::move(room.bodies));
    mDrawHighLows.takeRoom(std::move(room.highLows));
    mDrawTrueRanges.takeRoom(std::move(room.trueRanges));
}

void Symbol::stopRoom()
{
    if (mRoomStop)
        *mRoomStop = true;
    // The thread that touches the room stops at its next large page, and the room goes once it
    // has: in the idle class it may wait long for a processor on a busy machine.
    // The room, its memory too (assigning {} to a list would keep its capacity), goes with it.
    letFinish(std::move(mRoomTouched), std::exchange(mRoom, Room()));
    mRoomTouched = {}; // a touching that had ended is left here by letFinish
    mRoomStop.reset();
    mRoomFor = 0;
}

void Symbol::dropRoom()
{
    stopRoom();
    mRoomAskedFor = 0;
    if (mIndicators)
        mIndicators->dropRoom();
}
