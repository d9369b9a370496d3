// The columns an instrument keeps of the bars its window draws, here the true range: they follow
// the list of the window's timeframe, whichever list that is, and each bar's true range takes
// in the close before it.
#include "market/aggregation.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "market/timeframe.h"
#include "common/bar_samples.h"
#include "common/own_home.h"
#include "common/received_minutes.h"
#include "common/shown_window.h"

#include <QDateTime>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString kCode = QStringLiteral("GAP");

// Minutes from a Monday on, each opening away from the close before it: 40 minutes up, 40
// down, so that the bars of every timeframe open with a gap, above the close before them and
// below it.
std::vector<Bar> gappingMinutes(int count, int step)
{
    std::vector<Bar> bars;
    QDateTime t(QDate(2024, 1, 8), QTime(0, 0));
    double close = 100;
    for (int k = 0; k < count; ++k, t = t.addSecs(60 * step)) {
        const double jump = (k / 40) % 2 == 0 ? 0.5 : -0.5;
        const double open = close + jump;
        close = open + jump / 5;
        bars.push_back(minuteBar(t, open, close, 10));
    }
    return byteToBars(serialize(bars));
}

// The true range of each bar, worked out here: the first bar's span, every other one's span
// widened to the close before it.
std::vector<double> trueRanges(const std::vector<Bar> &bars)
{
    std::vector<double> ranges;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Bar &bar = bars[i];
        double range = bar.mHigh - bar.mLow;
        if (i > 0) {
            const double close = bars[i - 1].mClose;
            range = std::max({range, std::abs(bar.mHigh - close), std::abs(bar.mLow - close)});
        }
        ranges.push_back(range);
    }
    return ranges;
}

} // namespace

class TstDrawColumns : public QObject
{
    Q_OBJECT

    OwnHome mHome;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(mHome.setUp());
        marketState().mFxSymsName = QStringList{kCode};
    }

    void trueRangesOfTheDrawnBars_data()
    {
        QTest::addColumn<int>("tf");
        for (const Timeframe &timeframe : timeframes)
            QTest::newRow(timeframe.name) << timeframe.minutes;
    }
    void trueRangesOfTheDrawnBars()
    {
        QFETCH(int, tf);
        // Some 60 bars of the timeframe, a thousand minutes at most.
        const int step = std::max(1, tf * 60 / 1000);
        auto sym = std::make_shared<Symbol>(kCode);
        ShownWindow window;
        window.tf = tf;
        sym->mWindow = &window;
        sym->mTF = tf;
        sym->mT1Bars = gappingMinutes(1000, step);
        if (tf != 1)
            sym->mTnBars = received_minutes::fold(sym->mT1Bars, tf);
        const std::vector<Bar> &drawn = sym->getDrawBars();
        QVERIFY(drawn.size() > 20);
        const std::vector<double> expected = trueRanges(drawn);
        // The data has gaps on both sides: the close before widens many a range.
        int widenedUp = 0, widenedDown = 0;
        for (std::size_t i = 1; i < drawn.size(); ++i) {
            widenedUp += drawn[i].mLow > drawn[i - 1].mClose ? 1 : 0;
            widenedDown += drawn[i].mHigh < drawn[i - 1].mClose ? 1 : 0;
        }
        QVERIFY2(widenedUp > 3 && widenedDown > 3,
                 qPrintable(QStringLiteral("%1 up, %2 down").arg(widenedUp).arg(widenedDown)));
        QCOMPARE(sym->getDrawTrueRanges(), expected);

        // The window shows another timeframe's list, and then this one's again.
        window.tf = tf == 1 ? 5 : 1;
        if (tf == 1)
            sym->mTnBars = received_minutes::fold(sym->mT1Bars, 5);
        QCOMPARE(sym->getDrawTrueRanges(), trueRanges(sym->getDrawBars()));
        window.tf = tf;
        QCOMPARE(sym->getDrawTrueRanges(), expected);
    }
};

QTEST_GUILESS_MAIN(TstDrawColumns)
#include "tst_draw_columns.moc"
