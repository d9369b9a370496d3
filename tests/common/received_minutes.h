#pragma once
// Received minutes merged into an instrument in every way the feed and the history fetch bring
// them (late minutes, fuller copies, new minutes), in every timeframe: the minutes held, those
// received and what the instrument then holds, and the checks that its lists and the columns of
// its drawn bars are those a fresh instrument holding the same minutes has.
#include "market/aggregation.h"
#include "market/bar_column.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "common/bar_samples.h"
#include "common/shown_window.h"

#include <QDateTime>
#include <QMetaType>
#include <QRandomGenerator>
#include <QStringList>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <cstring>
#include <optional>
#include <vector>

namespace received_minutes {

enum class Merge {
    IntoBarBeforeLast,      // the missing last minute of the bar before the last
    IntoBarBeforeLastAndOn, // the same in one reply with the minutes after the last one
    IntoLastBar,            // a missing minute of the last bar, before the list's last minute
    IntoEarlierBar,         // a missing minute in the middle of the list
    FullerBeforeLast,       // a fuller copy of the minute before the last one
    FullerLast,             // a live tick: a fuller copy of the last minute
    NewMinutes,             // minutes after the last one
};

// Minutes of a random walk, `step` minutes apart, from a Monday on.
inline std::vector<Bar> walk(int count, int step, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<Bar> bars;
    QDateTime t(QDate(2024, 1, 8), QTime(0, 0));
    double close = 50;
    for (int k = 0; k < count; ++k, t = t.addSecs(60 * step)) {
        const double open = close + (random.generateDouble() - 0.5) * 0.2;
        close = open + (random.generateDouble() - 0.5) * 0.4;
        bars.push_back(minuteBar(t, open, close, 10 + k % 7));
    }
    return byteToBars(serialize(bars));
}

// The bars of timeframe tf (world market) that the minutes fold into.
inline std::vector<Bar> fold(const std::vector<Bar> &bars, int tf)
{
    if (tf == 1)
        return bars;
    std::vector<Bar> list;
    for (const Bar &bar : bars)
        addBar2TnBarList(bar, tf, list, true);
    return list;
}

inline QString text(const std::vector<Bar> &bars)
{
    QStringList parts;
    for (const Bar &b : bars)
        parts << QStringLiteral("%1:%2:%3:%4:%5:%6")
                     .arg(b.mDateTime)
                     .arg(b.mOpen, 0, 'g', 17)
                     .arg(b.mHigh, 0, 'g', 17)
                     .arg(b.mLow, 0, 'g', 17)
                     .arg(b.mClose, 0, 'g', 17)
                     .arg(b.mVolume);
    return parts.join(' ');
}

// The rows: five timeframes (with the minutes between two minutes held that give some 40 bars
// or more of each) by seven kinds of merge.
inline void addRows()
{
    QTest::addColumn<int>("tf");
    QTest::addColumn<int>("step");
    QTest::addColumn<Merge>("merge");
    const struct
    {
        const char *name;
        int tf;
        int step;
    } timeframes[] = {{"m1", 1, 1}, {"m5", 5, 1}, {"m15", 15, 1}, {"H1", 60, 3}, {"D1", 1440, 100}};
    const struct
    {
        const char *name;
        Merge merge;
    } merges[] = {
        {"late minute into the bar before the last", Merge::IntoBarBeforeLast},
        {"late minute and the next ones", Merge::IntoBarBeforeLastAndOn},
        {"late minute into the last bar", Merge::IntoLastBar},
        {"late minute into an earlier bar", Merge::IntoEarlierBar},
        {"fuller minute before the last", Merge::FullerBeforeLast},
        {"fuller last minute", Merge::FullerLast},
        {"new minutes", Merge::NewMinutes},
    };
    for (const auto &t : timeframes)
        for (const auto &m : merges)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(t.name, m.name)))
                << t.tf << t.step << m.merge;
}

struct Scenario
{
    std::vector<Bar> held;     // the minutes the instrument holds
    std::vector<Bar> received; // the minutes that arrive
    std::vector<Bar> all;      // the minutes it holds after the merge
};

// About a thousand minutes, the one-minute list's limit not reached (no cut renews anything),
// ending at the first minute of a bar (two minutes into it for a late minute into the last bar).
inline std::optional<Scenario> scenario(int tf, int step, Merge merge)
{
    std::vector<Bar> all = walk(1010, step, quint32(tf));
    const std::vector<Bar> bars = fold(all, tf);
    if (bars.size() <= 40)
        return std::nullopt;
    const auto opening = std::find_if(all.begin(), all.end(), [&](const Bar &bar) {
        return bar.mDateTime == bars[bars.size() - 5].mDateTime;
    });
    if (opening == all.end())
        return std::nullopt;
    const std::size_t at = std::size_t(opening - all.begin());
    const std::size_t last = merge == Merge::IntoLastBar ? at + 2 : at;
    const std::vector<Bar> after(all.begin() + qsizetype(last) + 1,
                                 all.begin() + qsizetype(last) + 4);
    all.resize(last + 1);
    if (merge == Merge::IntoLastBar && tf != 1 && fold(all, tf).back().mDateTime != all[at].mDateTime)
        return std::nullopt;

    Scenario s;
    s.held = all;
    const auto raised = [](Bar bar) {
        bar.mHigh += 2;
        bar.mClose = bar.mHigh - 0.01;
        bar.mVolume += 50;
        return bar;
    };
    // A minute the list lacked arrives, higher than its neighbours.
    const auto late = [&](std::size_t k) {
        all[k] = raised(all[k]);
        s.received = {all[k]};
        s.held.erase(s.held.begin() + qsizetype(k));
    };
    switch (merge) {
    case Merge::IntoBarBeforeLast:
    case Merge::IntoLastBar:
        late(last - 1);
        break;
    case Merge::IntoBarBeforeLastAndOn:
        late(last - 1);
        s.received.insert(s.received.end(), after.begin(), after.end());
        all.insert(all.end(), after.begin(), after.end());
        break;
    case Merge::IntoEarlierBar:
        late(last / 2);
        break;
    case Merge::FullerBeforeLast:
        all[last - 1] = raised(all[last - 1]);
        s.received = {all[last - 1]};
        break;
    case Merge::FullerLast:
        all[last] = raised(all[last]);
        s.received = {all[last]};
        break;
    case Merge::NewMinutes:
        s.received = after;
        all.insert(all.end(), after.begin(), after.end());
        break;
    }
    s.all = std::move(all);
    return s;
}

inline const QString kCode = QStringLiteral("LATE");

// The code's instruments are of the world market.
inline void setUpMarket()
{
    marketState().mFxSymsName = QStringList{kCode};
}

// An instrument of the code shown in `window` at timeframe tf, holding the minutes held (with
// room to grow, as lists that grew by doubling have) and the bars of its timeframe folded from
// them.
inline std::shared_ptr<Symbol> holding(ShownWindow &window, int tf, const std::vector<Bar> &held)
{
    auto sym = std::make_shared<Symbol>(kCode);
    window.tf = tf;
    sym->mWindow = &window;
    sym->mTF = tf;
    sym->mT1Bars = held;
    sym->mT1Bars.reserve(2 * held.size());
    if (tf != 1) {
        sym->mTnBars = fold(held, tf);
        sym->mTnBars.reserve(2 * sym->mTnBars.size());
    }
    return sym;
}

// Asks for every column, as the indicators read them.
inline void readColumns(const Symbol &sym)
{
    (void)sym.getDrawCloses();
    (void)sym.getDrawBodies();
    (void)sym.getDrawHighLows();
    (void)sym.getDrawTrueRanges();
}

// The figures of each bar, as a column taken afresh from the list gives them.
template<typename Figure, typename Entry>
bool sameColumn(const std::vector<Entry> &column, const std::vector<Bar> &bars)
{
    if (column.size() != bars.size())
        return false;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Entry fresh = BarColumn<Figure>::figureAt(bars, i);
        if (std::memcmp(&column[i], &fresh, sizeof(Entry)) != 0)
            return false;
    }
    return true;
}

// The name of the first column of the drawn bars that is not what a fresh one gives; empty
// when all are.
inline QString staleColumn(const Symbol &sym)
{
    const std::vector<Bar> &drawn = sym.getDrawBars();
    if (!sameColumn<BarClose>(sym.getDrawCloses(), drawn))
        return QStringLiteral("closes");
    if (!sameColumn<BarBody>(sym.getDrawBodies(), drawn))
        return QStringLiteral("bodies");
    if (!sameColumn<BarHighLow>(sym.getDrawHighLows(), drawn))
        return QStringLiteral("highs and lows");
    if (!sameColumn<BarTrueRange>(sym.getDrawTrueRanges(), drawn))
        return QStringLiteral("true ranges");
    return {};
}

} // namespace received_minutes

Q_DECLARE_METATYPE(received_minutes::Merge)
