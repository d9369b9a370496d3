#include "market/bar_column.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

// The columns of a list built afresh together (rebuildColumns): each column in use holds what
// a column of its own brought in line with the list holds, however the list's length falls on
// the blocks the build goes by, also when the list changed within its room (and then in the
// room it had); a column never brought in line stays out of it.
namespace {

std::vector<Bar> walk(std::size_t count, double start)
{
    std::vector<Bar> bars;
    double close = start;
    for (std::size_t k = 0; k < count; ++k) {
        const double open = close + double(k % 5) * 0.01 - 0.02;
        close = open + double(k % 7) * 0.02 - 0.06;
        // Every other bar lies above the one before: each true range reaches the close before.
        const double shift = k % 2 == 0 ? 0.5 : 0.0;
        bars.emplace_back(20240102, qint64(k % 1440) / 60 * 10000 + qint64(k % 60) * 100,
                          open + shift, std::max(open, close) + shift + 0.05,
                          std::min(open, close) + shift - 0.05, close + shift, 10);
    }
    return bars;
}

template<typename Column> auto figuresOf(const std::vector<Bar> &bars)
{
    Column column;
    return column.sync(bars, 1);
}

bool sameHighLows(const std::vector<HighLow> &a, const std::vector<HighLow> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](HighLow x, HighLow y) {
        return x.high == y.high && x.low == y.low;
    });
}

// Three columns in use and one never asked for, as a holder keeps them.
struct Columns
{
    CloseColumn closes;
    TrueRangeColumn trueRanges;
    HighLowColumn highLows;
    BodyColumn bodies;

    // Brings the three in line with the list; where the closes lie.
    const double *inLineWith(const std::vector<Bar> &list, std::uint64_t generation)
    {
        (void)trueRanges.sync(list, generation);
        (void)highLows.sync(list, generation);
        return closes.sync(list, generation).data();
    }
    // Whether the three hold what columns built afresh from the list hold, the fourth still
    // out of use.
    bool asBuiltAfresh(const std::vector<Bar> &list, std::uint64_t generation)
    {
        return !bodies.inUse() && closes.sync(list, generation) == figuresOf<CloseColumn>(list)
               && trueRanges.sync(list, generation) == figuresOf<TrueRangeColumn>(list)
               && sameHighLows(highLows.sync(list, generation), figuresOf<HighLowColumn>(list));
    }
};

} // namespace

class TstBarColumns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtTogether_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<bool>("sameRoom"); // the list changed within the room it had
        for (int bars : {0, 1, 2047, 2048, 2049, 5000}) {
            QTest::addRow("%d bars, a new list", bars) << bars << false;
            QTest::addRow("%d bars, within its room", bars) << bars << true;
        }
    }
    void builtTogether()
    {
        QFETCH(int, bars);
        QFETCH(bool, sameRoom);
        std::vector<Bar> list = walk(300, 40);
        list.reserve(std::size_t(bars) + 300);
        Columns columns;
        const double *closesAt = columns.inLineWith(list, 1);
        const std::vector<Bar> fresh = walk(std::size_t(bars), 60);
        if (sameRoom) {
            const Bar *room = list.data();
            list.assign(fresh.begin(), fresh.end());
            QCOMPARE(list.data(), room);
        } else {
            // A list of exactly its bars: the columns get room for as many, none more.
            std::vector<Bar> exact(fresh.begin(), fresh.end());
            list.swap(exact);
        }

        rebuildColumns(list, 2, columns.closes, columns.trueRanges, columns.highLows,
                       columns.bodies);
        QVERIFY(columns.asBuiltAfresh(list, 2));
        QCOMPARE(columns.closes.sync(list, 2).size(), std::size_t(bars));
        // A list that changed within its room finds its columns in theirs: memory written
        // before, not fresh pages for every long list.
        if (sameRoom)
            QCOMPARE(columns.closes.sync(list, 2).data(), closesAt);
    }

    // The highest high follows the list as a paint asks for it after each change: bars added,
    // the last bar changed in place by a tick (also down, below an earlier top), fewer bars, the
    // prices moved in place (the generation moved on), another list, a high that is not a
    // number. Each step: g grows by 50 bars, u raises the last high to a new top, d lowers it
    // below every other, p halves every price in place, s drops 5 bars, r copies the list
    // elsewhere with every high halved, n makes the last high not a number, f refills the list in
    // place after its first bar with other bars (other minutes, higher prices), a raises the last
    // high to a new top and then adds 50 bars, all before the next ask.
    void highestHighFollowsTheList_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("bars added") << "ggg";
        QTest::newRow("a tick above, then back below an earlier top") << "gudgud";
        QTest::newRow("the top in the last bar, lowered") << "uudd";
        QTest::newRow("prices moved in place") << "gupg";
        QTest::newRow("fewer bars") << "gusg";
        QTest::newRow("another list") << "gurg";
        QTest::newRow("a high not a number") << "gngu";
        QTest::newRow("refilled in place after the first bar") << "gfg";
        QTest::newRow("a tick above, then bars added, before the next ask") << "gag";
    }
    void highestHighFollowsTheList()
    {
        QFETCH(QString, steps);
        std::vector<Bar> bars = walk(100, 50);
        bars.reserve(10000); // growth in place: the same list
        std::uint64_t generation = 1;
        HighestHigh highest;
        QCOMPARE(highest.sync(bars, generation), highestOf(bars));
        for (const QChar step : steps) {
            const std::vector<Bar> more = walk(bars.size() + 50, 50);
            switch (step.toLatin1()) {
            case 'g':
                bars.insert(bars.end(), more.end() - 50, more.end());
                break;
            case 'u':
                bars.back().mHigh = highestOf(bars) + 10;
                break;
            case 'd':
                bars.back().mHigh = 0.5;
                break;
            case 'p':
                for (Bar &bar : bars)
                    bar.mHigh /= 2;
                ++generation;
                break;
            case 's':
                bars.resize(bars.size() - 5);
                break;
            case 'r': {
                std::vector<Bar> other(bars);
                for (Bar &bar : other)
                    bar.mHigh /= 2;
                other.swap(bars);
                break;
            }
            case 'n':
                bars.back().mHigh = std::numeric_limits<double>::quiet_NaN();
                break;
            case 'a':
                bars.back().mHigh = highestOf(bars) + 10;
                bars.insert(bars.end(), more.end() - 50, more.end());
                break;
            case 'f': {
                const std::size_t size = bars.size();
                bars.resize(1);
                for (Bar bar : walk(size, 80)) {
                    bar.mDateTime += 1;
                    bars.push_back(bar);
                }
                bars.resize(size);
                break;
            }
            }
            QCOMPARE(highest.sync(bars, generation), highestOf(bars));
        }
    }

    // A paint of a long list goes over the bars added since the last one, not over every bar
    // held: a bar before the last one that changed without the generation moving on (which no
    // writer of the list does) is not read again, whether or not bars were added.
    void highestHighGoesOverNewBarsOnly_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("added");
        QTest::newRow("nothing added") << 1000 << 0;
        QTest::newRow("a bar added") << 1000 << 1;
        QTest::newRow("two bars held, nothing added") << 2 << 0;
    }
    void highestHighGoesOverNewBarsOnly()
    {
        QFETCH(int, held);
        QFETCH(int, added);
        std::vector<Bar> bars = walk(std::size_t(held), 50);
        bars.reserve(2000);
        HighestHigh highest;
        const double top = highest.sync(bars, 1);
        bars[0].mHigh = top + 100; // unseen: before the last bar held
        for (int k = 0; k < added; ++k)
            bars.push_back(bars.back());
        QCOMPARE(highest.sync(bars, 1), top);
    }

    // Older bars put in front of a list (shiftColumns): a column in line with the list as it was
    // moves its figures of the bars that stayed and computes the others, and then holds what a
    // column built afresh holds, in the room it had when the list stayed in its own. A column
    // that is not in line with it is built afresh: it missed a bar added at the end, the
    // generation moved on with the prices changed in place, or no bar stayed; one never asked for
    // stays out. The last bar held, changed by a tick since the last ask, is read again;
    // so is the first that stayed, whose bar before it is another (its true range), and the
    // bar a folded timeframe rebuilds (the first held) goes.
    void shiftedWithTheBarsThatStayed_data()
    {
        QTest::addColumn<int>("older");   // bars put in front
        QTest::addColumn<int>("dropped"); // first bars held that go (0, or 1: rebuilt)
        QTest::addColumn<bool>("inItsRoom");
        QTest::addColumn<QString>("before"); // what happened since the last ask
        QTest::addColumn<bool>("shifted");
        for (const int older : {1, 2047, 2048, 2049, 5000}) {
            QTest::addRow("%d older, in its room", older) << older << 0 << true << QString() << true;
            QTest::addRow("%d older, elsewhere", older) << older << 0 << false << QString() << true;
        }
        QTest::newRow("first held rebuilt, in its room") << 700 << 1 << true << QString() << true;
        QTest::newRow("first held rebuilt, elsewhere") << 700 << 1 << false << QString() << true;
        QTest::newRow("a tick on the last bar") << 700 << 0 << true << "tick" << true;
        QTest::newRow("a tick, first held rebuilt") << 700 << 1 << false << "tick" << true;
        QTest::newRow("a bar added at the end") << 700 << 0 << true << "added" << false;
        QTest::newRow("prices moved in place") << 700 << 0 << true << "moved" << false;
        QTest::newRow("no bar stayed") << 700 << 300 << false << QString() << false;
    }
    void shiftedWithTheBarsThatStayed()
    {
        QFETCH(int, older);
        QFETCH(int, dropped);
        QFETCH(bool, inItsRoom);
        QFETCH(QString, before);
        QFETCH(bool, shifted);
        const std::vector<Bar> all = walk(std::size_t(older) + 300, 40);
        std::vector<Bar> list(all.begin() + older, all.end()); // 300 bars held
        list.reserve(all.size() + 100);
        Columns columns;
        const double *closesAt = columns.inLineWith(list, 1);
        std::uint64_t generation = 1;
        if (before == "tick") {
            list.back().mClose += 0.5;
            list.back().mHigh += 1.0;
        } else if (before == "added") {
            list.push_back(all.back());
        } else if (before == "moved") {
            for (Bar &bar : list) {
                bar.mClose *= 0.5;
                bar.mHigh *= 0.5;
                bar.mLow *= 0.5;
            }
            generation = 2;
        }
        const std::size_t held = list.size();
        const std::size_t unchanged = held - std::size_t(dropped);
        // The bars in front: the older ones, then the rebuilt first one with other prices.
        std::vector<Bar> front(all.begin(), all.begin() + older);
        if (dropped == 1) {
            Bar rebuilt = list.front();
            rebuilt.mLow -= 3.0;
            rebuilt.mClose += 0.25;
            front.push_back(rebuilt);
        } else if (dropped > 1) {
            front.insert(front.end(), list.begin(), list.begin() + dropped);
        }
        const Bar *room = list.data();
        if (inItsRoom) {
            list.erase(list.begin(), list.begin() + dropped);
            list.insert(list.begin(), front.begin(), front.end());
            QCOMPARE(list.data(), room);
        } else {
            std::vector<Bar> joined = front;
            joined.insert(joined.end(), list.begin() + dropped, list.end());
            list.swap(joined);
        }
        QCOMPARE(columns.trueRanges.holdsTail(list, held, unchanged, generation), shifted);
        QVERIFY(!columns.bodies.holdsTail(list, held, unchanged, generation));
        // More bars said to stay than the list held: none of its figures is taken.
        QVERIFY(!columns.trueRanges.holdsTail(list, held, held + 1, generation));

        shiftColumns(list, held, unchanged, generation, 3, columns.closes, columns.trueRanges,
                     columns.highLows, columns.bodies);
        QVERIFY(columns.asBuiltAfresh(list, 3));
        if (inItsRoom && shifted)
            QCOMPARE(columns.closes.sync(list, 3).data(), closesAt);
    }

private:
    static double highestOf(const std::vector<Bar> &bars)
    {
        double top = 0;
        for (const Bar &bar : bars)
            top = std::max(top, bar.mHigh);
        return top;
    }
};

QTEST_GUILESS_MAIN(TstBarColumns)
#include "tst_bar_columns.moc"
