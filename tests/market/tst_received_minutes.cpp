// Received minutes merged into an instrument in every way (late minutes before the last one,
// fuller copies, new minutes), in every timeframe: its one-minute list, the bars it draws and
// the columns of those bars that its indicators read are those of a fresh instrument holding
// the same minutes; and its indicators start again from the first bar exactly when a bar
// before the last one they passed changed (they take the last one again anyway), so that a
// live tick costs a bar, not the history.
#include "market/indicator_set.h"
#include "market/market_state.h"
#include "common/received_minutes.h"
#include "common/own_home.h"
#include "common/shown_window.h"

#include <QtTest>

#include <memory>

using namespace received_minutes;

namespace {

// Indicators that count how often they are told to start from the first bar.
class CountingIndicators : public IndicatorSet
{
public:
    int resets = 0;
    void resetAll() override { ++resets; }
    void updateAll() override {}
    Indicator *find(const QString &) const override { return nullptr; }
};

} // namespace

class TstReceivedMinutes : public QObject
{
    Q_OBJECT

    OwnHome mHome;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(mHome.setUp());
        setUpMarket();
    }

    void columnsEqualFresh_data() { addRows(); }
    void columnsEqualFresh()
    {
        QFETCH(int, tf);
        QFETCH(int, step);
        QFETCH(Merge, merge);
        const std::optional<Scenario> s = scenario(tf, step, merge);
        QVERIFY(s);
        ShownWindow window;
        const std::shared_ptr<Symbol> sym = holding(window, tf, s->held);
        auto indicators = std::make_unique<CountingIndicators>();
        const CountingIndicators &counted = *indicators;
        sym->setIndicators(std::move(indicators));
        readColumns(*sym);

        QVERIFY(sym->addBars(s->received, false));
        QCOMPARE(text(sym->mT1Bars), text(s->all));
        QCOMPARE(text(sym->getDrawBars()), text(fold(s->all, tf)));
        const QString stale = staleColumn(*sym);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
        // A minute inserted before the last one lies in the bar before the last of a timeframe,
        // but it is the one-minute list's last but one, which the indicators take again.
        const bool beforeTheLastBar =
            merge == Merge::IntoEarlierBar || merge == Merge::FullerBeforeLast
            || (tf != 1 && (merge == Merge::IntoBarBeforeLast || merge == Merge::IntoBarBeforeLastAndOn));
        QCOMPARE(counted.resets, beforeTheLastBar ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TstReceivedMinutes)
#include "tst_received_minutes.moc"
