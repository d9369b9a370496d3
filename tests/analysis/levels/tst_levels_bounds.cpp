// The least number of bars the levels engine works with, on the sets themselves: a chart's
// own timeframe needs 100 bars before it gives levels, and a timeframe with fewer ends the
// search of the other timeframes in its direction.
#include "analysis/levels/sym_levels.h"
#include "analysis/levels/sym_tf.h"
#include "common/fake_indicator_host.h"

#include <QtTest>

#include <set>

namespace {

// Each set's prices lie in a band of their own, so a level tells which set it came from.
double bandOf(int tf)
{
    return 10000.0 *
           double(std::find(SymLevels::kTimeframes.begin(), SymLevels::kTimeframes.end(), tf) -
                  SymLevels::kTimeframes.begin() + 1);
}

// count bars of a steady trend (dir +1 rising: closes above the stop line, a support).
std::vector<Bar> trend(int tf, int count, int dir)
{
    std::vector<double> closes;
    const double start = bandOf(tf) + 5000;
    for (int i = 0; i < count; ++i)
        closes.push_back(start + dir * (2.0 * i + (i % 3 == 0 ? 1.5 : 0.0)));
    return closesToBars(closes);
}

} // namespace

class TestLevelsBounds : public QObject
{
    Q_OBJECT

private slots:
    // The chart shows 120 minutes; above it 240 rises and 1440 falls; the sets below have no
    // bars, so the downward search ends at once.
    void leastBars_data()
    {
        QTest::addColumn<int>("chartBars");
        QTest::addColumn<int>("higherBars");  // of the 240-minute set
        QTest::addColumn<QList<int>>("from"); // the timeframes whose levels are given
        QTest::newRow("chart 99: no levels") << 99 << 200 << QList<int>{};
        QTest::newRow("chart 100") << 100 << 200 << QList<int>{120, 240, 1440};
        QTest::newRow("chart 101") << 101 << 200 << QList<int>{120, 240, 1440};
        QTest::newRow("higher 99 ends the search") << 150 << 99 << QList<int>{120};
        QTest::newRow("higher 100") << 150 << 100 << QList<int>{120, 240, 1440};
        QTest::newRow("higher 101") << 150 << 101 << QList<int>{120, 240, 1440};
    }
    void leastBars()
    {
        QFETCH(int, chartBars);
        QFETCH(int, higherBars);
        QFETCH(QList<int>, from);
        SymLevels levels(QStringLiteral("AAA")); // no instrument of the code: the sets as they are
        for (int tf : SymLevels::kTimeframes) {
            auto set = std::make_unique<SymTF>(tf);
            if (tf == 120)
                set->mBars = trend(tf, chartBars, -1);
            else if (tf == 240)
                set->mBars = trend(tf, higherBars, 1);
            else if (tf == 1440)
                set->mBars = trend(tf, 200, -1);
            set->updateIndicators();
            levels.mTFs.emplace(tf, std::move(set));
        }
        std::set<int> found;
        for (double level : levels.getLevels(120)) {
            for (int tf : SymLevels::kTimeframes) {
                if (level > bandOf(tf) && level < bandOf(tf) + 10000)
                    found.insert(tf);
            }
        }
        QCOMPARE(found, std::set<int>(from.begin(), from.end()));
    }
};

QTEST_GUILESS_MAIN(TestLevelsBounds)
#include "tst_levels_bounds.moc"
