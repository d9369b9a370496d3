/*
 * Checks the time grid in three stages: which kind of line a bar starts, what text labels it, and
 * which pixel columns the painted chart really fills. Each slot ending in _data fills a table, and
 * Qt Test runs the slot of the same name once per row, so a new case is a new row. Bars are built
 * from yyyyMMddhhmmss numbers at one flat price, which leaves their times to decide the result.
 * The text style, the label box and the list of world codes are shared state that initTestCase
 * sets before the other slots run.
 */
#include "market/timeframe.h"
#include "chart/paint/time_grid.h"
#include "common/chart_fixture.h"
#include "common/pane_pixels.h"

#include <QtTest>

using namespace pane_pixels;

namespace {

// The world rows use this code, which initTestCase lists in mFxSymsName; the local rows use AAA,
// which is not listed there.
const QString worldCode = QStringLiteral("EURUSD");

Bar flatBar(qint64 dateTime)
{
    // Splits one number into date and time: 20240703103000 gives 20240703 and 103000.
    return Bar(dateTime / 1000000, dateTime % 1000000, 100, 100, 100, 100, 0);
}

// Flat bars every five minutes from 9:00 to 15:00 of two days, lunch break included: without
// a price range nothing but the frame and the time grid is drawn.
std::vector<Bar> twoSessionDays()
{
    std::vector<Bar> bars;
    for (qint64 date : {20240702LL, 20240703LL}) {
        // Minutes of the day become hhmmss: m = 630 gives 10 * 10000 + 30 * 100 = 103000. The end
        // is inclusive, so a day has 360 / 5 + 1 = 73 bars, the count the expected slots below
        // rely on.
        for (int m = 9 * 60; m <= 15 * 60; m += 5)
            bars.push_back(flatBar(date * 1000000 + (m / 60) * 10000 + (m % 60) * 100));
    }
    return bars;
}

std::vector<Bar> flatDays(int n)
{
    std::vector<Bar> bars;
    // Counts 28 days to a month so that each date exists: i = 27 is 20240128 and i = 28 is
    // 20240201. This holds for n up to 336; beyond that the month would pass 12.
    for (int i = 0; i < n; ++i)
        bars.push_back(flatBar((20240101 + (i % 28) + (i / 28) * 100) * 1000000LL + 90000));
    return bars;
}

QString tfName(int minutes)
{
    for (const Timeframe &t : timeframes) {
        if (t.minutes == minutes)
            return QString::fromLatin1(t.name);
    }
    return {};
}

} // namespace

class TestTimeGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        chart_fixture::useFixedTextStyle();
        measureLabelBox();
        appData().mFxSymsName = {worldCode};
    }

    void kinds_data()
    {
        QTest::addColumn<int>("tf");
        QTest::addColumn<bool>("world");
        QTest::addColumn<qint64>("prev");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("kind");
        // Adding hhmmss to d gives a time on that day, and d - 1000000 is the day before. The
        // expected kinds are 0 for no line, 1 for a line of the regular rhythm, 2 for a new day or
        // week, 3 for a new month and 4 for a new year.
        const qint64 d = 20240703000000LL; // a Wednesday, the 3rd
        QTest::newRow("m5 local 9:00 new day")
            << 5 << false << d - 1000000 + 145500 << d + 90000 << 2;
        QTest::newRow("m5 local 10:30") << 5 << false << d + 102500 << d + 103000 << 1;
        QTest::newRow("m5 local 10:35") << 5 << false << d + 103000 << d + 103500 << 0;
        QTest::newRow("m5 local 13:30") << 5 << false << d + 132500 << d + 133000 << 1;
        QTest::newRow("m5 local 12:00 lunch") << 5 << false << d + 115500 << d + 120000 << 0;
        QTest::newRow("m5 local 15:00 closed") << 5 << false << d + 145500 << d + 150000 << 0;
        QTest::newRow("m5 world 12:00") << 5 << true << d + 115500 << d + 120000 << 1;
        QTest::newRow("m5 world 1:30") << 5 << true << d + 12500 << d + 13000 << 1;
        QTest::newRow("m5 world 2:00") << 5 << true << d + 15500 << d + 20000 << 0;
        // A change of date is not enough for a local code: the first bar of a day at 11:30, or of
        // a month at 14:30, is expected to start no line.
        QTest::newRow("local new day in lunch")
            << 1 << false << d - 1000000 + 100000 << d + 113000 << 0;
        QTest::newRow("local new month at 14:30")
            << 60 << false << 20240630100000LL << 20240701143000LL << 0;
        QTest::newRow("m1 world :45") << 1 << true << d + 24400 << d + 24500 << 1;
        QTest::newRow("m1 world :50") << 1 << true << d + 24900 << d + 25000 << 0;
        // Bars need not hit the mark exactly: from 2:59 to 3:02 the 3:00 mark is passed, so the
        // line falls on 3:02, while 3:03 after 3:00 gets none.
        QTest::newRow("m3 :02 falls in :00") << 3 << true << d + 25900 << d + 30200 << 1;
        QTest::newRow("m3 :03") << 3 << true << d + 30000 << d + 30300 << 0;
        // Where prev equals at no date changes, so such rows test the rhythm alone, which can
        // depend on the day: H1 at 9:00 has a line on the 4th but not on the 3rd.
        QTest::newRow("m15 local 9:00") << 15 << false << d + 90000 << d + 90000 << 1;
        QTest::newRow("m15 local 10:00") << 15 << false << d + 94500 << d + 100000 << 0;
        QTest::newRow("m15 world 3:00") << 15 << true << d + 24500 << d + 30000 << 1;
        QTest::newRow("m15 world 4:00") << 15 << true << d + 34500 << d + 40000 << 0;
        QTest::newRow("m30 local 9:00 odd day") << 30 << false << d + 90000 << d + 90000 << 1;
        QTest::newRow("m30 world 6:00") << 30 << true << d + 53000 << d + 60000 << 1;
        QTest::newRow("H1 local 9:00 on the 4th")
            << 60 << false << 20240704090000LL << 20240704090000LL << 1;
        QTest::newRow("H1 local 9:00 on the 3rd") << 60 << false << d + 90000 << d + 90000 << 0;
        QTest::newRow("H1 world 12:00") << 60 << true << d + 110000 << d + 120000 << 1;
        QTest::newRow("H2 world 0:00 odd day") << 120 << true << d << d << 1;
        QTest::newRow("H4 local 9:00 on the 13th")
            << 240 << false << 20240713090000LL << 20240713090000LL << 1;
        QTest::newRow("H4 world 0:00 on the 5th")
            << 240 << true << 20240705000000LL << 20240705000000LL << 1;
        QTest::newRow("D1 new day") << 1440 << false << 20240702090000LL << d + 90000 << 2;
        QTest::newRow("D1 new month") << 1440 << false << 20240628090000LL << 20240701090000LL << 3;
        QTest::newRow("D1 new year") << 1440 << false << 20231229090000LL << 20240102090000LL << 4;
        QTest::newRow("W1 new week") << 7200 << true << 20240619000000LL << 20240626000000LL << 2;
    }
    void kinds()
    {
        QFETCH(int, tf);
        QFETCH(bool, world);
        QFETCH(qint64, prev);
        QFETCH(qint64, at);
        auto w = windowOn(world ? worldCode : QStringLiteral("AAA"), tfName(tf),
                          {flatBar(prev), flatBar(at)});
        QTEST(w->symbol->toDrawTimeGrid(1, w->symbol->getDrawBars()), "kind");
        // The first bar has no earlier one to compare with, so it starts no line whatever the row.
        QCOMPARE(w->symbol->toDrawTimeGrid(0, w->symbol->getDrawBars()), 0);
    }

    void labels_data()
    {
        QTest::addColumn<qint64>("prev");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("tf");
        QTest::addColumn<QString>("label");
        QTest::newRow("new day at 9:00")
            << 20240702090000LL << 20240703090000LL << 1440 << "9:00 3/7";
        // For a new month the name appears at 0:00, while a bar at 9:00 shows its time alone.
        QTest::newRow("new month at 9:00")
            << 20240628090000LL << 20240701090000LL << 1440 << "9:00";
        QTest::newRow("new day at 0:00") << 20240702000000LL << 20240703000000LL << 1440 << "3/7";
        QTest::newRow("first of a month at 0:00")
            << 20240628000000LL << 20240701000000LL << 1440 << "Jul";
        QTest::newRow("new year") << 20231229090000LL << 20240102090000LL << 1440 << "2024";
        QTest::newRow("W1 at 9:00") << 20240626090000LL << 20240703090000LL << 7200 << "3/7";
        QTest::newRow("rhythm line") << 20240703090000LL << 20240703103000LL << 5 << "10:30";
        QTest::newRow("after midnight") << 20240703000000LL << 20240703000500LL << 5 << "0:05";
    }
    void labels()
    {
        QFETCH(qint64, prev);
        QFETCH(qint64, at);
        QFETCH(int, tf);
        const std::vector<Bar> bars{flatBar(prev), flatBar(at)};
        const int kind = timeGridKind(1, bars, tf, false);
        QTEST(timeGridLabel(bars[1], bars[0], kind, tf), "label");
    }

    void texts_data()
    {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("date");
        QTest::newRow("9:05") << 20240703090500LL << "9:05"
                              << "3/7/24";
        QTest::newRow("14:30") << 20241231143000LL << "14:30"
                               << "31/12/24";
        QTest::newRow("0:30") << 20240101003000LL << "0:30"
                              << "1/1/24";
        // Hours, days, months and years lose their leading zero, so 2009 is 9, but minutes keep
        // theirs; the seconds, 12 here, are dropped.
        QTest::newRow("0:05") << 20090305000512LL << "0:05"
                              << "5/3/9";
    }
    void texts()
    {
        QFETCH(qint64, at);
        QTEST(timeText(at), "time");
        QTEST(longDateText(at), "date");
    }

    // Lines are painted at the computed slots only; the flat bars leave every other column of
    // the pane empty.
    void linesAtTheirSlots_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tf");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<QList<int>>("lineSlots");
        // 73 bars a day: 10:30 is bar 18, 12:00 bar 36, 13:30 bar 54, 15:00 bar 72.
        QTest::newRow("local m5") << "AAA"
                                  << "m5" << qint64(0) << QList<int>{18, 54, 73, 91, 127};
        // The next day's 9:00 comes one bar after 15:00: too close for a line of its own.
        QTest::newRow("world m5") << worldCode << "m5" << qint64(0)
                                  << QList<int>{18, 36, 54, 72, 91, 109, 127, 145};
        // Each bar after the first starts a new day, but the lines stay 12 bars apart. February
        // begins at bar 28, only 3 after the line at 25, and gets none.
        QTest::newRow("D1 from bar 0") << "AAA"
                                       << "D1" << qint64(0) << QList<int>{1, 13, 25, 37};
        // Slots count from the first bar shown: slot 0 is bar 5, which has a predecessor and so
        // can carry a line, unlike bar 0.
        QTest::newRow("D1 scrolled") << "AAA"
                                     << "D1" << qint64(5) << QList<int>{0, 12, 24};
    }
    void linesAtTheirSlots()
    {
        QFETCH(QString, code);
        QFETCH(QString, tf);
        QFETCH(qint64, first);
        QFETCH(QList<int>, lineSlots);
        auto w = windowOn(code, tf, tf == "D1" ? flatDays(40) : twoSessionDays(), 0);
        w->symbol->mDrawBarIdx = first;
        const QSize size(900, 400);
        const QImage image = paintArea(*w, size);
        QCOMPARE(w->symbol->mDrawBarIdx, first);
        const int count = int(w->symbol->getDrawBars().size() - first);
        const int y = int((size.height() - labelH()) / 2);
        QList<int> found;
        for (int k = 0; k < count; ++k) {
            // A slot is 4 pixels wide, so bar k is probed at x = 4k, halfway down the pane, for
            // the grey of the lines. The whole list is compared afterwards, so an extra line fails
            // just as a missing one does.
            if (image.pixel(k * 4, y) == 0xFFEEEEEE)
                found << k;
        }
        QCOMPARE(found, lineSlots);
        // Each line is labelled in the bottom row, centred on it.
        const int row = int(size.height() - labelH());
        for (int k : lineSlots) {
            int dark = 0;
            // Thirteen columns around the line are searched. The test of x comes before the pixel
            // is read because slot 0 starts at x = -6, outside the image; the limit of 110 leaves
            // out the line's own grey, 238.
            for (int x = k * 4 - 6; x <= k * 4 + 6; ++x)
                for (int r = row; r < size.height(); ++r)
                    dark += x >= 0 && qGray(image.pixel(x, r)) < 110;
            QVERIFY2(dark > 0, qPrintable(QString::number(k)));
        }
    }
};

QTEST_MAIN(TestTimeGrid)
#include "tst_time_grid.moc"
