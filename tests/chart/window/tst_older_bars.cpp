/*
 * Builds two synthetic bar files, loads the tail of one into a symbol, and pulls older bars in
 * front of it with loadMoreData. A second symbol then receives the resulting bar lists and
 * computes its indicators once over them. The two sets of indicator snapshots must agree list by
 * list. Each data row picks a timeframe and how many times older bars are requested.
 */
#include "market/aggregation.h"
#include "market/symbol.h"
#include "analysis/indicators/indicator_list.h"
#include "service/appdata.h"
#include "common/indicator_snapshot.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Older history recomputes the indicators over the bars then held: with every indicator on,
// the values are those an instrument computing from the first of the same bars gives.
namespace {

// A random walk, a bar every stepMinutes around the clock, ending yesterday at noon.
std::vector<Bar> walk(int count, int stepMinutes, quint32 seed)
{
    std::vector<Bar> bars;
    QDateTime t(QDate::currentDate().addDays(-1), QTime(12, 0));
    // Steps back by the whole span, so the last bar starts one step before noon: 11:59 for
    // minutes, 11:45 for quarters.
    t = t.addSecs(-qint64(count) * 60 * stepMinutes);
    double price = 40;
    for (int k = 0; k < count; ++k, t = t.addSecs(60 * stepMinutes)) {
        // Unsigned arithmetic wraps, so a given seed yields the same prices on any day; only the
        // dates move.
        seed = seed * 1664525u + 1013904223u;
        const double open = price;
        // The remainder becomes an int before 1000 is subtracted, as an unsigned difference would
        // wrap below zero. Remainders 0 and 2000 give factors 0.98 and 1.02.
        price *= 1 + (int((seed >> 8) % 2001) - 1000) * 2e-5;
        const double spread = price * 1e-3 * (1 + (seed >> 20) % 5);
        const qint64 date = t.date().year() * 10000 + t.date().month() * 100 + t.date().day();
        bars.emplace_back(date, t.time().hour() * 10000 + t.time().minute() * 100, open,
                          std::max(open, price) + spread, std::min(open, price) - spread, price,
                          100 + seed % 900);
    }
    return byteToBars(serialize(bars)); // as the file gives them back
}

void writeFile(const QString &path, const std::vector<Bar> &bars)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray bytes = serialize(bars);
    QCOMPARE(file.write(bytes), bytes.size());
}

void switchAllOn(Symbol &symbol)
{
    attachIndicators(symbol);
    for (const auto &indicator : indicatorsOf(symbol))
        indicator->mEnabled = true;
}

} // namespace

class TstOlderBars : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;

private Q_SLOTS:
    void initTestCase()
    {
        appData().mDir = mDir.path();
        appData().mFxSymsName = QStringList{"LONG"};
    }

    void valuesOfAFreshComputation_data()
    {
        QTest::addColumn<int>("tf");
        QTest::addColumn<int>("calls");
        QTest::newRow("m1, one call") << 1 << 1;
        QTest::newRow("m1, three calls") << 1 << 3;
        QTest::newRow("m5, two calls") << 5 << 2;
        QTest::newRow("H1, two calls") << 60 << 2;
    }
    void valuesOfAFreshComputation()
    {
        QFETCH(int, tf);
        QFETCH(int, calls);
        const std::vector<Bar> minutes = walk(30000, 1, 3);
        const std::vector<Bar> quarters = walk(20000, 15, 5);
        writeFile(mDir.path() + "/LONG", minutes);
        writeFile(mDir.path() + "/LONG.m15", quarters);
        auto symbol = std::make_shared<Symbol>("LONG");
        switchAllOn(*symbol);
        symbol->mTF = tf;
        const std::vector<Bar> &base = tf < 15 ? minutes : quarters;
        // Starts far enough back for 600 bars of the timeframe: 3000 minutes for m5, and 60 / 15 =
        // 4 quarters per hour, so 2400 quarters, for H1.
        for (auto bar = base.end() - 600 * (tf < 15 ? tf : tf / 15); bar != base.end(); ++bar) {
            if (tf == 1)
                symbol->mT1Bars.push_back(*bar);
            else
                addBar2TnBarList(*bar, tf, symbol->mTnBars, true);
        }
        // Computes over the short tail first, so the symbol already holds indicator values when
        // older bars arrive.
        symbol->updateIndicators();
        for (int call = 0; call < calls; ++call)
            QVERIFY(QCoro::waitFor(symbol->loadMoreData()));

        Symbol fresh("LONG");
        switchAllOn(fresh);
        fresh.mTF = tf;
        // Taken after the loads, so both symbols compute from the same first bar.
        fresh.mT1Bars = symbol->mT1Bars;
        fresh.mTnBars = symbol->mTnBars;
        fresh.updateIndicators();
        // Shows that history really grew; without it, a load that added nothing would still
        // compare equal. Three calls must leave more than 1800 bars.
        QVERIFY(symbol->getDrawBars().size() > 600 * std::size_t(calls));
        const auto &ours = indicatorsOf(*symbol);
        const auto &theirs = indicatorsOf(fresh);
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const std::vector<Values> a = snapshot(*ours[i]);
            const std::vector<Values> b = snapshot(*theirs[i]);
            QCOMPARE(a.size(), b.size());
            // An indicator may have no lists, but if it has some, the first must hold values,
            // since two empty lists would match trivially.
            QVERIFY2(a.empty() || !a.front().empty(), qPrintable(ours[i]->mName));
            for (std::size_t l = 0; l < a.size(); ++l)
                QVERIFY2(a[l] == b[l],
                         qPrintable(ours[i]->mName + QStringLiteral(", list %1").arg(l)));
        }
    }
};

QTEST_MAIN(TstOlderBars)
#include "tst_older_bars.moc"
