#include "market/bar_column.h"

#include <QtTest>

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
        CloseColumn closes;
        TrueRangeColumn trueRanges;
        HighLowColumn highLows;
        BodyColumn bodies; // never asked for
        const double *closesAt = closes.sync(list, 1).data();
        (void)trueRanges.sync(list, 1);
        (void)highLows.sync(list, 1);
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

        rebuildColumns(list, 2, closes, trueRanges, highLows, bodies);
        QVERIFY(!bodies.inUse());
        QVERIFY(closes.sync(list, 2) == figuresOf<CloseColumn>(list));
        QVERIFY(trueRanges.sync(list, 2) == figuresOf<TrueRangeColumn>(list));
        QVERIFY(sameHighLows(highLows.sync(list, 2), figuresOf<HighLowColumn>(list)));
        QCOMPARE(closes.sync(list, 2).size(), std::size_t(bars));
        // A list that changed within its room finds its columns in theirs: memory written
        // before, not fresh pages for every long list.
        if (sameRoom)
            QCOMPARE(closes.sync(list, 2).data(), closesAt);
    }
};

QTEST_GUILESS_MAIN(TstBarColumns)
#include "tst_bar_columns.moc"
