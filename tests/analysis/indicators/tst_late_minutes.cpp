// Minutes that arrive late, after the minute the list ends in (a lost update, a history reply
// that lands after the next minute's first tick), and the other merges of received minutes:
// after each, in every timeframe, all of an instrument's indicators are those of a fresh one
// on the same bars.
#include "market/market_state.h"
#include "analysis/indicators/indicator_list.h"
#include "common/fake_indicator_host.h"
#include "common/indicator_snapshot.h"
#include "common/received_minutes.h"
#include "common/own_home.h"
#include "common/shown_window.h"

#include <QtTest>

#include <memory>

using namespace received_minutes;

class TestLateMinutes : public QObject
{
    Q_OBJECT

    OwnHome mHome;

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.setUp());
        setUpMarket();
        // Downloads are held back by the rate limit: no test reaches a server here.
        marketState().mRateLimitTick = coreState().mTick;
        marketState().mSymAdjInfo.clear();
    }

    void indicatorsEqualFresh_data() { addRows(); }
    void indicatorsEqualFresh()
    {
        QFETCH(int, tf);
        QFETCH(int, step);
        QFETCH(Merge, merge);
        const std::optional<Scenario> s = scenario(tf, step, merge);
        QVERIFY(s);
        ShownWindow window;
        const std::shared_ptr<Symbol> sym = holding(window, tf, s->held);
        sym->setIndicators(std::make_unique<IndicatorList>(*sym));
        std::vector<Indicator *> ours;
        const auto list = makeIndicators();
        for (std::size_t position = 1; position < 15; ++position) {
            Indicator *indicator = sym->getIndicator(list[position]->mName);
            indicator->mEnabled = true;
            ours.push_back(indicator);
        }
        sym->updateIndicators();
        readColumns(*sym);

        QVERIFY(sym->addBars(s->received, false));
        const std::vector<Bar> &drawn = sym->getDrawBars();
        QCOMPARE(text(drawn), text(fold(s->all, tf)));
        FakeIndicatorHost fresh;
        fresh.mBars = drawn;
        const auto references = makeIndicators();
        for (std::size_t k = 0; k < ours.size(); ++k) {
            Indicator &reference = *references[k + 1];
            reference.setSymbol(&fresh);
            reference.mEnabled = true;
            reference.updateData();
            // The momentum keeps no list: its closes are the column's, checked in market.
            const std::vector<Values> got = snapshot(*ours[k]);
            QVERIFY2(!got.empty() || reference.mName == QStringLiteral("Momentum"),
                     qPrintable(reference.mName));
            QVERIFY2(sameWithinRounding(got, snapshot(reference)), qPrintable(reference.mName));
        }
    }
};

QTEST_GUILESS_MAIN(TestLateMinutes)
#include "tst_late_minutes.moc"
