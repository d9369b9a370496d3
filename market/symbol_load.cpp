// Loading the tails of the bar files into the instrument's lists.
#include "core/core_state.h"
#include "core/file_work.h"
#include "core/wall_clock.h"
#include "market/aggregation.h"
#include "market/bar_file.h"
#include "market/download.h"
#include "market/log.h"
#include "market/symbol.h"
#include "market/timeframe.h"

#include <QCoro/QCoroTimer>
#include <QDate>
#include <QSet>

#include <cmath>
#include <exception>
#include <functional>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kReadWindow = 600 * BarFile::kRecordSize; // 16,800 bytes
constexpr int kStaleDays = 150;
constexpr double kLoadAdjustThreshold = 0.98;

// Codes whose files were deleted as corrupted in this run. Data downloaded again that still
// shows the spike is the market's own move (a price that doubled and halved back), so it is
// kept rather than deleted and downloaded again for ever.
QSet<QString> &repairedCodes()
{
    static QSet<QString> codes;
    return codes;
}

// Codes whose fifteen-minute file was downloaded in this run. A file the saves started after a
// failed download holds only the minutes since then: it is fetched again until a download of it
// succeeds, and a file the server itself sent is kept whatever it covers.
QSet<QString> &fetchedFifteen()
{
    static QSet<QString> codes;
    return codes;
}

struct FileState
{
    bool exists = false;
    bool stale = false;
    qint64 firstMinute = 0; // of the first record; 0 when it is unreadable
};

qint64 firstMinuteOf(BarFile &file)
{
    const auto head = file.readAt(0, BarFile::kRecordSize);
    const std::vector<Bar> first = head ? byteToBars(*head) : std::vector<Bar>{};
    return first.empty() ? 0 : first.front().minute();
}

// A fifteen-minute record carries the minute of the first one-minute bar folded into it, so a
// file that covers its one-minute file begins at or before that file's first minute.
bool coversMinuteFile(const FileState &fifteen, const FileState &minute)
{
    return !minute.exists || !minute.firstMinute ||
           (fifteen.firstMinute && fifteen.firstMinute <= minute.firstMinute);
}

// Age of a bar file by its last whole, valid record. A torn or invalid tail is proof of damage
// and is cut; a file without any valid record in its tail is deleted, to be downloaded again.
FileState inspect(const QString &path, int today)
{
    BarFile file(path);
    if (!file.exists())
        return {};
    if (!file.openReadWrite())
        throw std::runtime_error("cannot open " + path.toStdString());
    const std::optional<Bar> last = file.repairTail();
    if (!last) {
        qCWarning(lcMarket) << "no valid record at the end of" << path << ", deleting it";
        file.remove();
        return {};
    }
    return {true, today - ddaysOfDate(last->date()) > kStaleDays, firstMinuteOf(file)};
}

std::vector<Bar> lastBars(const std::vector<Bar> &bars, std::size_t count)
{
    const std::size_t n = std::min(count, bars.size());
    return {bars.end() - qsizetype(n), bars.end()};
}

} // namespace

bool Symbol::isDataCorrupted(const std::vector<Bar> &bars)
{
    for (std::size_t i = 0; i + 1 < bars.size(); ++i) {
        const double a = bars[i].mClose / bars[i + 1].mClose;
        if (!(a > 2 || a < 0.5))
            continue;
        for (std::size_t j = i + 1; j + 1 < bars.size(); ++j)
            if (std::abs(a * bars[j].mClose / bars[j + 1].mClose - 1) < 0.1)
                return true;
    }
    return false;
}

QCoro::Task<bool> Symbol::loadData()
{
    if (!mTnBars.empty() || (mTF == 1 && !mT1Bars.empty()))
        co_return true;
    if (mLoading) {
        co_await QCoro::sleepFor(200ms);
        co_return false;
    }
    mLoading = true;
    const auto life = alive();
    bool loaded = false;
    try {
        loaded = co_await loadFiles();
    } catch (const std::exception &e) {
        // An error proves nothing about the files: they stay, and the caller may try again.
        if (!life.expired())
            qCWarning(lcMarket) << "load of" << mName << "failed:" << e.what();
        co_return false;
    }
    co_return loaded;
}

QCoro::Task<bool> Symbol::loadFiles()
{
    const auto life = alive();
    if (!codeNamesFile())
        co_return false;
    // A file being replaced is read once it is in place.
    co_await fileWorkEnded(minuteFile());
    co_await fileWorkEnded(m15File());
    if (life.expired())
        co_return false;
    const QDate now = wallClockToday();
    const int today = ddays(now.year(), now.month(), now.day());
    FileState t1;
    FileState m15;
    // The files are read, cut and deleted on the disk thread: a busy disk holds that thread, not
    // the interface.
    std::function<void()> look = [&t1, &m15, minutePath = minuteFile(), fifteenPath = m15File(),
                                  today] {
        t1 = inspect(minutePath, today);
        m15 = inspect(fifteenPath, today);
    };
    co_await onDiskThreadOrThrow(std::move(look));
    if (life.expired())
        co_return false;
    const bool onlyFresh = (t1.exists && t1.stale) || (m15.exists && m15.stale);
    const QString wire = isFx() ? "1" + mName : mName;
    if (!t1.exists || t1.stale) {
        co_await downloadFile("data", wire + ".gz", false, 0, onlyFresh, mWindow);
        if (life.expired())
            co_return false;
    }
    const bool fifteenShort = !fetchedFifteen().contains(mName) && !coversMinuteFile(m15, t1);
    if (fifteenShort)
        qCInfo(lcMarket) << mName << "fifteen-minute file does not cover its minutes, fetching it";
    if (!m15.exists || m15.stale || fifteenShort) {
        const bool fetched =
            co_await downloadFile("data", wire + ".m15.gz", false, 0, onlyFresh, mWindow);
        if (life.expired())
            co_return false;
        if (fetched)
            fetchedFifteen().insert(mName);
    }
    BarFile minute(minuteFile());
    bool opened = false;
    std::function<void()> open = [&minute, &opened] {
        if (!minute.exists() || !minute.openReadWrite())
            return;
        if (!minute.cutToWholeRecords())
            throw std::runtime_error("cannot cut the one-minute file");
        if (minute.length() == 0) {
            minute.remove();
            return;
        }
        opened = true;
    };
    co_await onDiskThreadOrThrow(std::move(open));
    if (life.expired() || !opened)
        co_return false;
    if (mTF >= 15)
        co_return co_await loadLongTimeframe(minute);
    co_return co_await loadShortTimeframe(minute);
}

namespace {

// What a load of a timeframe of 15 minutes and more reads of the two files.
struct LongTails
{
    std::optional<QByteArray> minutes; // none when it was not asked for
    bool fifteenFound = false;
    bool fifteenEmpty = false;
    std::optional<QByteArray> fifteen; // none after a short read
};

// The one-minute tail the load read becomes the list, with the minutes that arrived while it was
// read kept over it.
void takeMinutes(std::vector<Bar> &list, std::vector<Bar> read)
{
    if (!list.empty())
        mergeBars(read, std::move(list));
    list = std::move(read);
}

} // namespace

QCoro::Task<bool> Symbol::loadLongTimeframe(BarFile &minute)
{
    const auto life = alive();
    BarFile fifteen(m15File());
    LongTails tails;
    std::function<void()> read = [&minute, &fifteen, &tails, wantMinutes = mT1Bars.empty(),
                                  fifteenBytes = qint64(mTF) * kReadWindow / 15] {
        if (wantMinutes) {
            tails.minutes = minute.readTail(kReadWindow);
            if (!tails.minutes)
                throw std::runtime_error("short read of the one-minute file");
        }
        minute.close();
        tails.fifteenFound = fifteen.exists() && fifteen.openRead();
        if (!tails.fifteenFound)
            return;
        if (fifteen.wholeLength() == 0) {
            tails.fifteenEmpty = true;
            fifteen.remove();
            return;
        }
        tails.fifteen = fifteen.readTail(fifteenBytes);
        fifteen.close();
    };
    co_await onDiskThreadOrThrow(std::move(read));
    if (life.expired())
        co_return false;
    if (tails.minutes)
        takeMinutes(mT1Bars, byteToBars(*tails.minutes));
    if (!tails.fifteenFound || tails.fifteenEmpty)
        co_return false;
    if (!tails.fifteen)
        throw std::runtime_error("short read of the fifteen-minute file");
    std::vector<Bar> bars = byteToBars(*tails.fifteen);
    tails.fifteen.reset();
    if (mTF == 15) {
        mTnBars = bars;
    } else {
        for (const Bar &bar : bars)
            addBar2TnBarList(bar, mTF, mTnBars, isFx());
    }
    co_await checkAdjustment(kLoadAdjustThreshold, std::move(bars));
    if (life.expired())
        co_return false;
    finishLoad();
    co_return true;
}

QCoro::Task<bool> Symbol::loadShortTimeframe(BarFile &minute)
{
    const auto life = alive();
    const qint64 length = minute.length();
    const qint64 chunk = std::min(length, kReadWindow);
    const qint64 total = std::min(length, qint64(mTF) * kReadWindow);
    qint64 position = length - total;
    const qint64 first = total % chunk;
    // The tail is read whole on the disk thread (at most ten pieces of 600 records) and taken a
    // piece at a time.
    const bool wantMinutes = mT1Bars.empty();
    std::optional<QByteArray> bytes;
    std::function<void()> read = [&minute, &bytes, position, total] {
        bytes = minute.readAt(position, total);
    };
    co_await onDiskThreadOrThrow(std::move(read));
    if (life.expired())
        co_return false;
    if (!bytes)
        throw std::runtime_error("short read of the one-minute file");
    std::vector<Bar> piece;
    for (qint64 size = first > 0 ? first : chunk; position < length; size = chunk) {
        piece = byteToBars(QByteArrayView(*bytes).sliced(position - (length - total), size));
        if (piece.empty()) {
            // A whole piece without one valid record: the file is damaged.
            qCWarning(lcMarket) << minute.path() << "holds no valid bar at" << position;
            std::function<void()> remove = [&minute] { minute.remove(); };
            co_await onDiskThreadOrThrow(std::move(remove));
            co_return false;
        }
        if (mTF != 1)
            for (const Bar &bar : piece)
                addBar2TnBarList(bar, mTF, mTnBars, isFx());
        position += size;
    }
    bytes.reset();
    if (wantMinutes)
        takeMinutes(mT1Bars, lastBars(piece, 600));
    minute.close();
    if (isDataCorrupted(mTnBars)) {
        if (!repairedCodes().contains(mName)) {
            repairedCodes().insert(mName);
            std::function<void()> remove = [minutePath = minuteFile(), fifteenPath = m15File()] {
                BarFile(minutePath).remove();
                BarFile(fifteenPath).remove();
            };
            co_await onDiskThreadOrThrow(std::move(remove));
            if (life.expired())
                co_return false;
            if (coreState().mHomeState && coreState().mHomeState->isCurrent())
                coreState().mHomeState->showToast(mName + " data is corrupted, repairing", 4000);
            resetAllData();
            co_return false;
        }
        qCInfo(lcMarket) << mName << "keeps a spike that fresh data confirms";
    }
    co_await checkAdjustment(kLoadAdjustThreshold, mTnBars);
    if (life.expired())
        co_return false;
    finishLoad();
    co_return true;
}

void Symbol::finishLoad()
{
    updateIndicators();
    if (mAnaBuy.empty() && mAnaSell.empty())
        addAna();
}
