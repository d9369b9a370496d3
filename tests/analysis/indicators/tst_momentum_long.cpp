#include "analysis/indicators/momentum_indicator.h"

#include <QtTest>

#include <cmath>
#include <vector>

// The momentum of lists longer than the caches is written by a loop of its own (two entries a
// store, past the caches, one entry first where the room is not on a 16-byte boundary): every
// entry must be the one the plain formula gives, bit for bit, whatever the first bar, the count
// and the period.
class TstMomentumLong : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        mCloses.resize(kBars);
        double price = 100;
        for (std::size_t i = 0; i < kBars; ++i) {
            price += std::sin(double(i) * 0.37) * 0.5 + (i % 7 == 0 ? 0.11 : -0.05);
            mCloses[i] = price;
        }
    }

    void equalsThePlainFormula_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("period");
        QTest::newRow("whole list, none at the start") << qint64(0) << int(kBars) << 20;
        QTest::newRow("odd first bar") << qint64(21) << int(kBars - 21) << 20;
        QTest::newRow("even first bar, odd count") << qint64(40) << int(kBars - 41) << 20;
        QTest::newRow("first bar inside the period") << qint64(5) << int(kBars - 9) << 20;
        QTest::newRow("one below the long loop") << qint64(30) << (1 << 19) - 1 << 10;
        QTest::newRow("at the long loop") << qint64(30) << (1 << 19) << 10;
        QTest::newRow("one over, odd first") << qint64(31) << (1 << 19) + 1 << 10;
        QTest::newRow("period 1") << qint64(1) << int(kBars - 1) << 1;
    }
    void equalsThePlainFormula()
    {
        QFETCH(qint64, first);
        QFETCH(int, count);
        QFETCH(int, period);
        const Values m = momentumValues(mCloses, first, count, period);
        QCOMPARE(m.size(), std::size_t(count));
        for (std::size_t k = 0; k < m.size(); ++k) {
            const std::size_t i = std::size_t(first) + k;
            if (i < std::size_t(period)) {
                if (m[k].hasValue())
                    QFAIL(qPrintable(QStringLiteral("bar %1 has a value before its period").arg(i)));
                continue;
            }
            const Value want(100 * mCloses[i] / mCloses[i - std::size_t(period)]);
            if (m[k].bits() != want.bits())
                QFAIL(qPrintable(QStringLiteral("bar %1: %2 for %3")
                                     .arg(i)
                                     .arg(m[k].valueOr(-1), 0, 'g', 17)
                                     .arg(want.raw(), 0, 'g', 17)));
        }
    }

private:
    static constexpr std::size_t kBars = (std::size_t(1) << 19) + 4099;
    std::vector<double> mCloses;
};

QTEST_MAIN(TstMomentumLong)
#include "tst_momentum_long.moc"
