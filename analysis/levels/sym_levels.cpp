#include "analysis/levels/sym_levels.h"

#include "core/file_work.h"
#include "core/safe_code.h"
#include "market/aggregation.h"
#include "market/bar_file.h"
#include "market/download.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "market/timeframe.h"
#include "analysis/indicators/ma_indicator.h"
#include "analysis/indicators/st_indicator.h"
#include "analysis/log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Sets are cut back to their last kKeep bars once they pass kMaxBars, so that the Trend runs
// over a short list.
constexpr std::size_t kMaxBars = 300;
constexpr std::size_t kKeep = 200;
// Below this many bars a set gives no levels.
constexpr std::size_t kMinBars = 100;
// The window's own Trend must have this many values before the sets are compared with it.
constexpr std::size_t kMinWindowValues = 42;
constexpr double kMaxDrift = 0.002;
// Runs of this many bars or more count the same: only shorter ones add their start.
constexpr int kShortRun = 3;

std::vector<Bar> lastBars(const std::vector<Bar> &bars, std::size_t n)
{
    const std::size_t from = bars.size() > n ? bars.size() - n : 0;
    return {bars.begin() + qsizetype(from), bars.end()};
}

void trim(SymTF &set)
{
    if (set.mBars.size() <= kMaxBars)
        return;
    set.mBars = lastBars(set.mBars, kKeep);
    set.resetIndicators();
}

void fold(SymTF &set, int tf, const std::vector<Bar> &bars, bool isFx)
{
    for (const Bar &bar : bars)
        addBar2TnBarList(bar, tf, set.mBars, isFx);
    trim(set);
}

// The whole records at the end of a bar file, at most `bytes` of them: a record torn by an
// interrupted write is left out rather than shifting every record read before it.
std::vector<Bar> readTail(const QString &path, qint64 bytes)
{
    // A file being replaced is read by the next update, once it is in place.
    if (isFileInWork(path))
        throw std::runtime_error("the bar file " + path.toStdString() + " is being replaced");
    BarFile file(path);
    if (!file.openRead())
        throw std::runtime_error("cannot open the bar file " + path.toStdString());
    const std::optional<QByteArray> tail = file.readTail(bytes);
    if (!tail)
        return {};
    return byteToBars(*tail);
}

QString dirFor(const QString &code)
{
    if (!isSafeCode(code))
        throw std::runtime_error("the code names no file");
    return ensureDocDir();
}

double at(const Values &values, qint64 index)
{
    if (index < 0)
        throw std::out_of_range("stop value before the first bar");
    return values.at(std::size_t(index)).value();
}

} // namespace

SymLevels::SymLevels(QString name) : mName(std::move(name)) {}

SymTF *SymLevels::set(int tf) const
{
    const auto it = mTFs.find(tf);
    return it == mTFs.end() ? nullptr : it->second.get();
}

std::shared_ptr<Symbol> SymLevels::findSymbol() const
{
    for (auto &symbol : marketState().symbols()) {
        if (symbol->mName == mName)
            return symbol;
    }
    return nullptr;
}

void SymLevels::createSets()
{
    for (int tf : kTimeframes)
        mTFs.emplace(tf, std::make_unique<SymTF>(tf));
}

void SymLevels::clearCachedLevels()
{
    for (auto &[tf, set] : mTFs)
        set->mLevels.reset();
}

void SymLevels::updateIndicators()
{
    for (auto &[tf, set] : mTFs)
        set->updateIndicators();
}

void SymLevels::resetIndicators()
{
    for (auto &[tf, set] : mTFs)
        set->resetIndicators();
}

// The bar fed last is looked for by its minute: a live bar keeps its minute while the seconds of
// its date-time move on with every tick, and taken for a gap each tick would rebuild every set
// from the bar files (a save and two file reads a tick, most of the feed's time).
std::vector<Bar> SymLevels::newMinuteBars(const std::vector<Bar> &minutes, qint64 last)
{
    const qint64 lastMinute = last - last % 100;
    if (minutes.empty() || lastMinute < minutes.front().minute())
        return {};
    std::size_t p = minutes.size();
    // Usually one minute passed since the last feed, its bar the second to last; or a tick
    // changed the last bar itself.
    if (minutes.size() >= 2 && minutes[minutes.size() - 2].minute() == lastMinute) {
        p = minutes.size() - 2;
    } else if (minutes.back().minute() == lastMinute) {
        p = minutes.size() - 1;
    } else {
        const auto it = std::find_if(minutes.begin(), minutes.end(), [lastMinute](const Bar &bar) {
            return bar.minute() == lastMinute;
        });
        p = std::size_t(it - minutes.begin());
    }
    return {minutes.begin() + qsizetype(p), minutes.end()};
}

std::vector<Bar> SymLevels::readMinuteFile() const
{
    return readTail(BarFile::minutePath(dirFor(mName), mName), kMinuteTail);
}

std::vector<Bar> SymLevels::readFifteenFile() const
{
    return readTail(BarFile::m15Path(dirFor(mName), mName), kFifteenTail);
}

void SymLevels::feedMinutes(const std::vector<Bar> &fresh, bool rebuilt, bool isFx)
{
    for (auto &[tf, set] : mTFs) {
        if (tf == 1) {
            if (rebuilt) {
                set->mBars = lastBars(fresh, kKeep);
            } else {
                // The first fresh bar is the latest state of the one fed last.
                if (!set->mBars.empty())
                    set->mBars.pop_back();
                set->mBars.insert(set->mBars.end(), fresh.begin(), fresh.end());
            }
        } else if (!rebuilt || tf < 15) {
            fold(*set, tf, fresh, isFx);
        }
    }
    if (rebuilt)
        resetIndicators();
}

void SymLevels::feedFifteen(const std::vector<Bar> &bars, bool isFx)
{
    for (auto &[tf, set] : mTFs) {
        if (tf == 15)
            set->mBars = lastBars(bars, kKeep);
        else if (tf > 15)
            fold(*set, tf, bars, isFx);
    }
}

int SymLevels::loadData()
{
    const std::shared_ptr<Symbol> symbol = findSymbol();
    if (!symbol)
        return -1;
    if (symbol->mT1Bars.empty() || (symbol->mTnBars.empty() && symbol->mTF != 1))
        return -1;
    if (mTFs.empty())
        createSets();
    const SymTF &minute = *set(1);
    qint64 last = 0;
    if (!minute.mBars.empty()) {
        last = minute.mBars.back().mDateTime;
        if (last == symbol->mT1Bars.back().mDateTime)
            return 0;
    }
    clearCachedLevels();
    std::vector<Bar> fresh = newMinuteBars(symbol->mT1Bars, last);
    const bool rebuilt = fresh.empty();
    if (rebuilt) {
        // The files must hold the newest bars before they are read.
        for (auto &other : marketState().symbols()) {
            if (other->mName == mName)
                other->save2File();
        }
        fresh = readMinuteFile();
    }
    const bool fx = symbol->isFx();
    feedMinutes(fresh, rebuilt, fx);
    if (rebuilt)
        feedFifteen(readFifteenFile(), fx);
    updateIndicators();
    return 1;
}

void SymLevels::crossCheck(const QString &code)
{
    for (const auto &symbol : marketState().symbols()) {
        if (symbol->mName != code || !symbol->mWindow)
            continue;
        const std::optional<int> tf = symbol->mWindow->timeframe();
        const SymTF *w = tf ? set(*tf) : nullptr;
        const auto *t2 = dynamic_cast<const STIndicator *>(
            symbol->getIndicator(QStringLiteral("Trend")));
        if (!w || !t2)
            continue;
        const Values &t1 = w->stopValues();
        if (t2->mValues.size() <= kMinWindowValues || t1.size() < 2)
            continue;
        // A set too short for a stop value there says nothing about drift.
        const auto &mine = t1[t1.size() - 2];
        const auto &theirs = t2->mValues[t2->mValues.size() - 2];
        if (!mine.hasValue() || !theirs.hasValue() || theirs.value() == 0)
            continue;
        if (std::abs(mine.value() / theirs.value() - 1) > kMaxDrift) {
            resetIndicators();
            updateIndicators();
            return;
        }
    }
}

void SymLevels::addRunLevels(const SymTF &s, std::vector<double> &levels) const
{
    const Values &stops = s.stopValues();
    const auto n = qint64(s.mBars.size());
    levels.push_back(at(stops, n - 2));
    const int run = std::abs(s.getSTLength(n - 1, kShortRun));
    if (run < kShortRun)
        levels.push_back(at(stops, n - run - 1));
}

void SymLevels::searchOtherTimeframes(int j, std::vector<double> &levels) const
{
    bool up = false;
    bool down = false;
    // False once the search in this direction must end.
    const auto visit = [&](int k) {
        const SymTF *t = set(kTimeframes[std::size_t(k)]);
        if (!t || t->mBars.size() < kMinBars)
            return false;
        const auto m = qint64(t->mBars.size());
        const int len = t->getSTLength(m - 1, kShortRun);
        const Values &v = t->stopValues();
        if (!up && len > 0) {
            levels.push_back(at(v, m - 1));
            if (len < kShortRun)
                levels.push_back(at(v, m - len - 1));
            up = true;
        }
        if (!down && len < 0) {
            levels.push_back(at(v, m - 1));
            if (len > -kShortRun)
                levels.push_back(at(v, m + len - 1));
            down = true;
        }
        return !(up && down);
    };
    for (int k = j + 1; k < int(kTimeframes.size()) && visit(k); ++k) {
    }
    if (up && down)
        return;
    for (int k = j - 1; k >= 0 && visit(k); --k) {
    }
}

void SymLevels::addAverageLevel(std::vector<double> &levels) const
{
    const SymTF *hour = set(SymTF::kMaTimeframe);
    const auto *average = hour ? dynamic_cast<const MAIndicator *>(
                                     hour->getIndicator(QStringLiteral("Moving Average")))
                               : nullptr;
    if (average && hasLastValue(average->mValues))
        levels.push_back(average->mValues.back().value());
}

std::vector<double> SymLevels::getLevels(int tf)
{
    const int result = loadData();
    SymTF *s = set(tf);
    if (result == 0 && s && s->mLevels)
        return *s->mLevels;
    const auto *pos = std::find(kTimeframes.begin(), kTimeframes.end(), tf);
    if (!s || pos == kTimeframes.end() || s->mBars.size() < kMinBars)
        return {};
    crossCheck(mName);
    std::vector<double> levels;
    addRunLevels(*s, levels);
    searchOtherTimeframes(int(pos - kTimeframes.begin()), levels);
    addAverageLevel(levels);
    s->mLevels = levels;
    return levels;
}
