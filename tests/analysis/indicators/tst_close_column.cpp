// The closes, bodies, highs and lows and true ranges the column-reading indicators share are
// those of the bars after every kind of change the bars go through: each row changes the bars one way and brings
// the indicators up to date, then compares every column-reading indicator with a fresh one on a
// fresh host.
#include "core/core_state.h"
#include "market/aggregation.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "analysis/indicators/indicator_list.h"
#include "analysis/indicators/momentum_indicator.h"
#include "analysis/levels/sym_tf.h"
#include "common/fake_indicator_host.h"
#include "common/indicator_snapshot.h"
#include "common/shown_window.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const QString kCode = QStringLiteral("CLS");

// The indicators that read columns of the bars, by their place in the list of sixteen.
const std::vector<int> &columnReaders()
{
    // MA, STD, BB, MACD, Env, Mom of the closes; SAR and Ichimoku of the highs and lows; RSI of
    // the bodies; ATR of the true ranges, the ADX of those and the highs and lows, the Trend and
    // the stochastic of the highs and lows and the closes (the Trend of the true ranges too).
    static const std::vector<int> positions{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14};
    return positions;
}

// Random-walk minutes around the clock ending yesterday (fresh files: nothing is downloaded),
// as the bar files store them.
std::vector<Bar> minutes(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<Bar> bars;
    QDateTime t(QDate::currentDate().addDays(-1), QTime(12, 0));
    t = t.addSecs(-qint64(count) * 60);
    double close = 50;
    for (int k = 0; k < count; ++k, t = t.addSecs(60)) {
        const double open = close + (random.generateDouble() - 0.5) * 0.2;
        close = open + (random.generateDouble() - 0.5) * 0.4;
        const qint64 date = t.date().year() * 10000 + t.date().month() * 100 + t.date().day();
        const qint64 time = t.time().hour() * 10000 + t.time().minute() * 100;
        bars.emplace_back(date, time, open, std::max(open, close) + 0.05,
                          std::min(open, close) - 0.05, close, 10);
    }
    return byteToBars(serialize(bars));
}

std::vector<Bar> fold(const std::vector<Bar> &bars, int tf)
{
    std::vector<Bar> list;
    for (const Bar &bar : bars)
        addBar2TnBarList(bar, tf, list, true);
    return list;
}

void writeFile(const QString &path, const std::vector<Bar> &bars)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(serialize(bars)) > 0);
}

// Each of `ours` (by its place in the list of sixteen; bound to `bars`, brought up to date)
// against a fresh one on a fresh host holding the same bars; the name of the first that
// differs, empty when none does.
QString firstStale(const std::vector<std::pair<int, Indicator *>> &indicators,
                   const std::vector<Bar> &bars)
{
    FakeIndicatorHost fresh;
    fresh.mBars = bars;
    auto list = makeIndicators();
    for (const auto &[position, indicator] : indicators) {
        Indicator &ours = *indicator;
        Indicator &reference = *list.at(std::size_t(position));
        reference.setSymbol(&fresh);
        reference.mEnabled = true;
        reference.updateData();
        const int size = int(bars.size());
        const bool same = position == 12
                              ? momentumValues(ours.getCloses(), 0, size, ours.mPeriod)
                                    == momentumValues(fresh.getDrawCloses(), 0, size, ours.mPeriod)
                              : sameWithinRounding(snapshot(ours), snapshot(reference));
        if (!same)
            return ours.mName;
    }
    return {};
}

enum class Change {
    LiveTick,         // a fuller last minute
    NewMinutes,       // minutes after the last one
    OlderBars,        // scrolled back: older history in front
    ScrolledToFirst,  // scrolled back to the first record, the later calls in the room made for it
    TimeframeSwitch,  // m5 to m1
    Adjustment,       // every price before a date moved, the bars loaded again
    InsertedMinute,   // a minute the list lacked, before its last one
    InsertedIntoBar,  // the same, folded into a middle m5 bar
    LevelsFed,        // the levels engine's set: new minutes folded in
    LevelsRenewed,    // the set's bars replaced in place
    TestHost,         // a test changes a middle close of its host and recomputes
};

} // namespace

Q_DECLARE_METATYPE(Change)

class TestCloseColumn : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;

private slots:
    void init();
    void indicatorsEqualFresh_data();
    void indicatorsEqualFresh();
};

void TestCloseColumn::init()
{
    CoreState &core = coreState();
    MarketState &app = marketState();
    core.mDir = mDir.path();
    app.mFxSymsName = QStringList{kCode};
    // Downloads are held back by the rate limit: no test reaches a server here.
    app.mRateLimitTick = core.mTick;
    app.mSymAdjInfo.clear();
}

void TestCloseColumn::indicatorsEqualFresh_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("live tick") << Change::LiveTick;
    QTest::newRow("new minutes") << Change::NewMinutes;
    QTest::newRow("older bars") << Change::OlderBars;
    QTest::newRow("scrolled to the first record") << Change::ScrolledToFirst;
    QTest::newRow("timeframe switch") << Change::TimeframeSwitch;
    QTest::newRow("adjustment") << Change::Adjustment;
    QTest::newRow("inserted minute") << Change::InsertedMinute;
    QTest::newRow("inserted minute into a middle bar") << Change::InsertedIntoBar;
    QTest::newRow("levels set fed") << Change::LevelsFed;
    QTest::newRow("levels set renewed") << Change::LevelsRenewed;
    QTest::newRow("test host") << Change::TestHost;
}

void TestCloseColumn::indicatorsEqualFresh()
{
    QFETCH(Change, change);
    // The files and the lists hold the first 3,000; the rest arrive later.
    const std::vector<Bar> later = minutes(3070, 7);
    const std::vector<Bar> all(later.begin(), later.begin() + 3000);
    const std::vector<Bar> arriving(later.begin() + 3000, later.end());

    if (change == Change::TestHost) {
        FakeIndicatorHost host;
        host.mBars = all;
        auto list = makeIndicators();
        std::vector<std::pair<int, Indicator *>> ours;
        for (int position : columnReaders()) {
            Indicator *indicator = list.at(std::size_t(position)).get();
            indicator->setSymbol(&host);
            indicator->mEnabled = true;
            indicator->updateData();
            ours.emplace_back(position, indicator);
        }
        host.mBars[1500].mClose += 1;
        host.mBars[1600].mHigh += 1;
        host.mBars[1700].mOpen -= 1;
        for (const auto &[position, indicator] : ours) {
            indicator->resetData();
            indicator->updateData();
        }
        const QString stale = firstStale(ours, host.mBars);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
        return;
    }

    if (change == Change::LevelsFed || change == Change::LevelsRenewed) {
        // The set's moving average and Trend are the column readers it has.
        SymTF set(SymTF::kMaTimeframe);
        const std::vector<std::pair<int, Indicator *>> ours{
            {4, set.getIndicator(QStringLiteral("Moving Average"))},
            {3, set.getIndicator(QStringLiteral("Trend"))}};
        set.mBars = fold(all, 60);
        set.mBars.reserve(2 * set.mBars.size());
        set.updateIndicators();
        if (change == Change::LevelsFed) {
            for (const Bar &bar : arriving)
                addBar2TnBarList(bar, 60, set.mBars, true);
        } else {
            std::vector<Bar> moved = set.mBars;
            for (Bar &bar : moved)
                bar.mClose *= 0.5;
            set.mBars = moved; // into the same memory
            set.resetIndicators();
        }
        set.updateIndicators();
        const QString stale = firstStale(ours, set.mBars);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
        return;
    }

    auto sym = std::make_shared<Symbol>(kCode);
    sym->setIndicators(std::make_unique<IndicatorList>(*sym));
    std::vector<std::pair<int, Indicator *>> ours;
    for (int position : columnReaders()) {
        Indicator *indicator = sym->getIndicator(makeIndicators().at(std::size_t(position))->mName);
        indicator->mEnabled = true;
        ours.emplace_back(position, indicator);
    }
    ShownWindow window;
    sym->mWindow = &window;
    const bool minuteView = change == Change::LiveTick || change == Change::NewMinutes
                            || change == Change::OlderBars || change == Change::ScrolledToFirst
                            || change == Change::InsertedMinute;
    window.tf = minuteView ? 1 : 5;
    sym->mTF = window.tf;
    writeFile(mDir.path() + "/" + kCode, all);
    writeFile(mDir.path() + "/" + kCode + ".m15", fold(all, 15));
    std::vector<Bar> held(all.end() - 900, all.end());
    // The last minute of a five-minute bar in the middle of the list: its close is the bar's,
    // and its high is the bar's once raised.
    std::size_t gap = 447;
    while ((held[gap].minute() / 100) % 5 != 4)
        ++gap;
    Bar missing = held[gap];
    missing.mClose += 0.75;
    missing.mHigh = missing.mClose + 0.5;
    if (change == Change::InsertedMinute || change == Change::InsertedIntoBar)
        held.erase(held.begin() + qsizetype(gap));
    sym->mT1Bars = held;
    // Room to grow, as a list that grew by doubling has.
    sym->mT1Bars.reserve(2 * held.size());
    if (window.tf != 1)
        sym->mTnBars = fold(held, window.tf);
    sym->mDrawBarIdx = 100;
    sym->updateIndicators();

    switch (change) {
    case Change::LiveTick: {
        Bar last = sym->mT1Bars.back();
        last.mClose += 0.5;
        last.mHigh = last.mClose + 0.1;
        last.mVolume += 5;
        QVERIFY(sym->addBars({last}, false));
        break;
    }
    case Change::NewMinutes:
        QVERIFY(sym->addBars(arriving, false));
        break;
    case Change::OlderBars:
        QVERIFY(QCoro::waitFor(sym->loadMoreData()));
        break;
    case Change::ScrolledToFirst:
        while (QCoro::waitFor(sym->loadMoreData()))
            QTest::qWait(50); // a user's pace: the room for the whole file comes meanwhile
        QCOMPARE(sym->getDrawBars().size(), all.size());
        break;
    case Change::TimeframeSwitch:
        window.tf = 1;
        QVERIFY(QCoro::waitFor(sym->setTF(1)));
        break;
    case Change::Adjustment:
        QVERIFY(QCoro::waitFor(sym->adjustAt(all[2900].date() + 1, 0.5)));
        break;
    case Change::InsertedMinute:
    case Change::InsertedIntoBar:
        QVERIFY(sym->addBars({missing}, false));
        break;
    default:
        break;
    }
    sym->updateIndicators();
    QVERIFY(sym->getDrawBars().size() > 100);
    const QString stale = firstStale(ours, sym->getDrawBars());
    QVERIFY2(stale.isEmpty(), qPrintable(stale));
}

QTEST_GUILESS_MAIN(TestCloseColumn)
#include "tst_close_column.moc"
