// The band and the envelopes read the instrument's own deviation and average where those compute
// what their inner ones would: each row sets an instrument up with both, changes it one way, and
// compares the band or the envelopes with one computed alone over the same bars.
#include "analysis/indicators/bb_indicator.h"
#include "analysis/indicators/envelopes_indicator.h"
#include "common/fake_indicator_host.h"
#include "common/indicator_series.h"
#include "common/indicator_snapshot.h"

#include <QtTest>

#include <memory>

namespace {

enum class Change {
    None,              // both computed once
    LiveTick,          // the last bar moved, every indicator updated
    NewBars,           // bars appended, every indicator updated
    TwinPeriod,        // the twin set to another period; only the twin recomputed
    TwinOff,           // the twin switched off, then a new bar
    TwinOnAgain,       // off for a bar, then on again
    OwnPeriodToTwin,   // the twin at another period; the owner then set to it
};

// An instrument's MA, deviation, band and envelopes, listed by its host as an instrument lists
// them; periods as an instrument starts with them (40 for all four).
struct Desk
{
    FakeIndicatorHost host;
    MAIndicator average;
    STDIndicator deviation;
    BBIndicator band;
    EnvelopesIndicator envelopes;

    explicit Desk(const std::vector<Bar> &bars)
    {
        host.mBars = bars;
        for (Indicator *indicator :
             std::initializer_list<Indicator *>{&average, &deviation, &band, &envelopes}) {
            indicator->setSymbol(&host);
            indicator->mEnabled = true;
            host.mIndicators.push_back(indicator);
        }
    }
    // What the instrument does after its bars change.
    void updateAll()
    {
        for (Indicator *indicator : host.mIndicators)
            indicator->updateData();
    }
};

// The owner's lists, computed alone on a host with the same bars and nothing else.
std::vector<Values> alone(Indicator &owner)
{
    FakeIndicatorHost host;
    host.mBars = owner.getBars();
    std::unique_ptr<Indicator> fresh;
    if (dynamic_cast<BBIndicator *>(&owner)) {
        fresh = std::make_unique<BBIndicator>();
    } else {
        auto envelopes = std::make_unique<EnvelopesIndicator>();
        envelopes->mWidth = dynamic_cast<EnvelopesIndicator &>(owner).mWidth;
        fresh = std::move(envelopes);
    }
    fresh->setSymbol(&host);
    fresh->mEnabled = true;
    fresh->setParam(1, owner.getParam(1));
    fresh->updateData();
    return snapshot(*fresh);
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestIndicatorTwins : public QObject
{
    Q_OBJECT

private slots:
    void ownerEqualsAlone_data();
    void ownerEqualsAlone();
};

void TestIndicatorTwins::ownerEqualsAlone_data()
{
    QTest::addColumn<bool>("band");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("twinned");
    for (const bool band : {true, false}) {
        const char *owner = band ? "band" : "envelopes";
        const auto row = [&](const char *name, Change change, bool twinned) {
            QTest::addRow("%s, %s", owner, name) << band << change << twinned;
        };
        row("computed once", Change::None, true);
        row("live tick", Change::LiveTick, true);
        row("new bars", Change::NewBars, true);
        row("twin at another period", Change::TwinPeriod, false);
        row("twin switched off", Change::TwinOff, false);
        row("twin on again", Change::TwinOnAgain, true);
        row("owner set to the twin's period", Change::OwnPeriodToTwin, true);
    }
}

void TestIndicatorTwins::ownerEqualsAlone()
{
    QFETCH(bool, band);
    QFETCH(Change, change);
    QFETCH(bool, twinned);
    const std::vector<Bar> bars = randomWalk(1500, 5);
    Desk desk(std::vector<Bar>(bars.begin(), bars.end() - 10));
    Indicator &owner = band ? static_cast<Indicator &>(desk.band) : desk.envelopes;
    Indicator &twin = band ? static_cast<Indicator &>(desk.deviation) : desk.average;
    if (change == Change::OwnPeriodToTwin)
        twin.setParam(1, qint64(30));
    desk.updateAll();

    switch (change) {
    case Change::LiveTick:
        desk.host.mBars.back().mClose += 0.5;
        desk.host.mBars.back().mHigh += 0.5;
        desk.updateAll();
        break;
    case Change::NewBars:
        desk.host.mBars.assign(bars.begin(), bars.end());
        desk.updateAll();
        break;
    case Change::TwinPeriod:
        // As a settings change: the one indicator recomputes, the chart paints.
        twin.setParam(1, qint64(30));
        break;
    case Change::TwinOff:
        twin.enable(false);
        desk.host.mBars.push_back(bars[bars.size() - 10]);
        desk.updateAll();
        break;
    case Change::TwinOnAgain:
        twin.enable(false);
        desk.host.mBars.push_back(bars[bars.size() - 10]);
        desk.updateAll();
        twin.enable(true);
        break;
    case Change::OwnPeriodToTwin:
        owner.setParam(1, qint64(30));
        break;
    default:
        break;
    }

    const std::vector<Values> ours = snapshot(owner);
    QVERIFY(!ours.empty() && ours.front().size() == desk.host.mBars.size());
    QVERIFY(sameWithinRounding(ours, alone(owner)));
    const Indicator *read = band ? static_cast<const Indicator *>(&desk.band.deviation())
                                 : &desk.envelopes.average();
    QCOMPARE(read == &twin, twinned);
    // Once the instrument updates again, a twinned owner holds no room for lists of its own.
    desk.updateAll();
    const std::size_t room = band ? desk.band.mSTD->mValues.capacity()
                                        + desk.band.mSTD->mMA->mValues.capacity()
                                  : desk.envelopes.mMA->mValues.capacity();
    QCOMPARE(room == 0, twinned);
    QVERIFY(sameWithinRounding(snapshot(owner), alone(owner)));
}

QTEST_GUILESS_MAIN(TestIndicatorTwins)
#include "tst_indicator_twins.moc"
