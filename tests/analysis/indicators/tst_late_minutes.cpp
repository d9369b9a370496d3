// Minutes that arrive late, after the minute the list ends in (a lost update, a history reply
// that lands after the next minute's first tick), and the other merges of received minutes:
// after each, in every timeframe, the list an instrument draws, the columns its indicators read
// and all of its indicators are those that a fresh instrument holding the same minutes has.
#include "core/core_state.h"
#include "market/aggregation.h"
#include "market/market_state.h"
#include "market/symbol.h"
#include "analysis/indicators/indicator_list.h"
#include "common/fake_indicator_host.h"
#include "common/indicator_snapshot.h"
#include "common/shown_window.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

const QString kCode = QStringLiteral("LATE");

// Minutes of a random walk, `step` minutes apart, from a Monday on.
std::vector<Bar> walk(int count, int step, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<Bar> bars;
    QDateTime t(QDate(2024, 1, 8), QTime(0, 0));
    double close = 50;
    for (int k = 0; k < count; ++k, t = t.addSecs(60 * step)) {
        const double open = close + (random.generateDouble() - 0.5) * 0.2;
        close = open + (random.generateDouble() - 0.5) * 0.4;
        const qint64 date = t.date().year() * 10000 + t.date().month() * 100 + t.date().day();
        const qint64 time = t.time().hour() * 10000 + t.time().minute() * 100;
        bars.emplace_back(date, time, open, std::max(open, close) + 0.05,
                          std::min(open, close) - 0.05, close, 10 + k % 7);
    }
    return byteToBars(serialize(bars));
}

std::vector<Bar> fold(const std::vector<Bar> &bars, int tf)
{
    if (tf == 1)
        return bars;
    std::vector<Bar> list;
    for (const Bar &bar : bars)
        addBar2TnBarList(bar, tf, list, true);
    return list;
}

QString text(const std::vector<Bar> &bars)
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

// The figures of each bar, as a column taken afresh from the list gives them.
template<typename Figure, typename Entry>
bool sameColumn(const std::vector<Entry> &column, const std::vector<Bar> &bars)
{
    if (column.size() != bars.size())
        return false;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (std::memcmp(&column[i], &static_cast<const Entry &>(BarColumn<Figure>::figureAt(bars, i)),
                        sizeof(Entry))
            != 0)
            return false;
    }
    return true;
}

enum class Merge {
    IntoBarBeforeLast,      // the missing last minute of the bar before the last
    IntoBarBeforeLastAndOn, // the same in one reply with the minutes after the last one
    IntoLastBar,            // a missing minute of the last bar, before the list's last minute
    IntoEarlierBar,         // a missing minute in the middle of the list
    FullerBeforeLast,       // a fuller copy of the minute before the last one
    FullerLast,             // a live tick: a fuller copy of the last minute
    NewMinutes,             // minutes after the last one
};

} // namespace

Q_DECLARE_METATYPE(Merge)

class TestLateMinutes : public QObject
{
    Q_OBJECT

    QTemporaryDir mHome;
    QTemporaryDir mDocuments;

private slots:
    void initTestCase()
    {
        // A home and a preference store of the test's own.
        QVERIFY(mHome.isValid() && mDocuments.isValid());
        qputenv("HOME", mHome.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (mHome.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (mHome.path() + "/data").toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        coreState().mDir = mDocuments.path();
        marketState().mFxSymsName = QStringList{kCode};
        // Downloads are held back by the rate limit: no test reaches a server here.
        marketState().mRateLimitTick = coreState().mTick;
        marketState().mSymAdjInfo.clear();
    }

    void mergedEqualsFresh_data()
    {
        QTest::addColumn<int>("tf");
        QTest::addColumn<int>("step"); // minutes between two minutes held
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
    void mergedEqualsFresh()
    {
        QFETCH(int, tf);
        QFETCH(int, step);
        QFETCH(Merge, merge);
        // About a thousand minutes, the one-minute list's limit not reached: no cut renews
        // anything here.
        std::vector<Bar> all = walk(1010, step, quint32(tf));
        const std::vector<Bar> bars = fold(all, tf);
        QVERIFY(bars.size() > 40);
        // The minutes up to the first one of the last bar but five, and the minutes after it.
        const auto opening = std::find_if(all.begin(), all.end(), [&](const Bar &bar) {
            return bar.mDateTime == bars[bars.size() - 5].mDateTime;
        });
        QVERIFY(opening != all.end());
        const std::size_t last = merge == Merge::IntoLastBar ? std::size_t(opening - all.begin()) + 2
                                                             : std::size_t(opening - all.begin());
        const std::vector<Bar> after(all.begin() + qsizetype(last) + 1, all.begin() + qsizetype(last) + 4);
        all.resize(last + 1);
        if (merge == Merge::IntoLastBar && tf != 1)
            QCOMPARE(fold(all, tf).back().mDateTime, opening->mDateTime);

        std::vector<Bar> held = all;
        std::vector<Bar> received;
        const auto raised = [](Bar bar) {
            bar.mHigh += 2;
            bar.mClose = bar.mHigh - 0.01;
            bar.mVolume += 50;
            return bar;
        };
        switch (merge) {
        case Merge::IntoBarBeforeLast:
        case Merge::IntoBarBeforeLastAndOn:
            all[last - 1] = raised(all[last - 1]);
            received = {all[last - 1]};
            held.erase(held.begin() + qsizetype(last) - 1);
            if (merge == Merge::IntoBarBeforeLastAndOn) {
                received.insert(received.end(), after.begin(), after.end());
                all.insert(all.end(), after.begin(), after.end());
            }
            break;
        case Merge::IntoLastBar:
            all[last - 1] = raised(all[last - 1]);
            received = {all[last - 1]};
            held.erase(held.begin() + qsizetype(last) - 1);
            break;
        case Merge::IntoEarlierBar:
            all[last / 2] = raised(all[last / 2]);
            received = {all[last / 2]};
            held.erase(held.begin() + qsizetype(last / 2));
            break;
        case Merge::FullerBeforeLast:
            all[last - 1] = raised(all[last - 1]);
            received = {all[last - 1]};
            break;
        case Merge::FullerLast:
            all[last] = raised(all[last]);
            received = {all[last]};
            break;
        case Merge::NewMinutes:
            received = after;
            all.insert(all.end(), after.begin(), after.end());
            break;
        }

        auto sym = std::make_shared<Symbol>(kCode);
        sym->setIndicators(std::make_unique<IndicatorList>(*sym));
        std::vector<Indicator *> ours;
        const auto list = makeIndicators();
        for (std::size_t position = 1; position < 15; ++position) {
            Indicator *indicator = sym->getIndicator(list[position]->mName);
            indicator->mEnabled = true;
            ours.push_back(indicator);
        }
        ShownWindow window;
        window.tf = tf;
        sym->mWindow = &window;
        sym->mTF = tf;
        sym->mT1Bars = held;
        sym->mT1Bars.reserve(2 * held.size()); // room to grow, as a list that grew by doubling
        if (tf != 1) {
            sym->mTnBars = fold(held, tf);
            sym->mTnBars.reserve(2 * sym->mTnBars.size());
        }
        sym->updateIndicators();
        // The columns as the indicators last read them.
        (void)sym->getDrawCloses();
        (void)sym->getDrawBodies();
        (void)sym->getDrawHighLows();
        (void)sym->getDrawTrueRanges();

        QVERIFY(sym->addBars(received, false));
        QCOMPARE(text(sym->mT1Bars), text(all));
        const std::vector<Bar> &drawn = sym->getDrawBars();
        QCOMPARE(text(drawn), text(fold(all, tf)));
        QVERIFY((sameColumn<BarClose>(sym->getDrawCloses(), drawn)));
        QVERIFY((sameColumn<BarBody>(sym->getDrawBodies(), drawn)));
        QVERIFY((sameColumn<BarHighLow>(sym->getDrawHighLows(), drawn)));
        QVERIFY((sameColumn<BarTrueRange>(sym->getDrawTrueRanges(), drawn)));

        FakeIndicatorHost fresh;
        fresh.mBars = drawn;
        const auto references = makeIndicators();
        for (std::size_t k = 0; k < ours.size(); ++k) {
            Indicator &reference = *references[k + 1];
            reference.setSymbol(&fresh);
            reference.mEnabled = true;
            reference.updateData();
            const std::vector<Values> got = snapshot(*ours[k]);
            QVERIFY2(!got.empty() || reference.mName == QStringLiteral("Momentum"),
                     qPrintable(reference.mName));
            QVERIFY2(sameWithinRounding(got, snapshot(reference)), qPrintable(reference.mName));
        }
    }
};

QTEST_GUILESS_MAIN(TestLateMinutes)
#include "tst_late_minutes.moc"
