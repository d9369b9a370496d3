#include "market/bar.h"
#include "market/symbol.h"
#include "market/timeframe.h"
#include "analysis/indicators/indicator_list.h"
#include "analysis/indicators/levels_indicator.h"
#include "analysis/indicators/ma_indicator.h"
#include "analysis/indicators/st_indicator.h"
#include "analysis/levels/sym_levels.h"
#include "analysis/levels/sym_tf.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"

#include <QDate>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

// Support and resistance levels of chart windows, computed from bar files written by the test:
// the one-minute file rises steadily, the fifteen-minute file falls (or rises) steadily, so the
// side of every timeframe is known.
namespace {

const QString kCode = QStringLiteral("AAA");
const QString kLevelsName = QStringLiteral("Support/ Resistance");

// A steadily moving price: dir +1 rises, -1 falls, by step a bar.
Bar trendBar(qint64 dateTime, int i, double start, int dir, double step)
{
    const double close = start + dir * step * i;
    const double open = close - dir * step / 2;
    return Bar(dateTime / 1000000, dateTime % 1000000, open, std::max(open, close) + step,
               std::min(open, close) - step, close, 100);
}

// Weekdays from `from` on, each with the times hhmm given, count bars in all.
std::vector<qint64> sessionTimes(QDate from, int count, int firstHhmm, int lastHhmm, int stepMin)
{
    std::vector<qint64> times;
    for (QDate day = from; int(times.size()) < count; day = day.addDays(1)) {
        if (day.dayOfWeek() > 5)
            continue;
        const qint64 date = day.year() * 10000 + day.month() * 100 + day.day();
        for (int m = firstHhmm / 100 * 60 + firstHhmm % 100;
             m <= lastHhmm / 100 * 60 + lastHhmm % 100 && int(times.size()) < count; m += stepMin)
            times.push_back(date * 1000000 + (m / 60) * 10000 + (m % 60) * 100);
    }
    return times;
}

// One-minute bars of January 2024, 09:00 to 14:29.
std::vector<Bar> minuteBars(int count, int dir = 1)
{
    std::vector<Bar> bars;
    const auto times = sessionTimes(QDate(2024, 1, 2), count, 900, 1429, 1);
    for (int i = 0; i < count; ++i)
        bars.push_back(trendBar(times[std::size_t(i)], i, 100, dir, 0.01));
    return bars;
}

// Fifteen-minute bars of two years before that, 24 a day.
std::vector<Bar> fifteenBars(int count, int dir)
{
    std::vector<Bar> bars;
    const auto times = sessionTimes(QDate(2022, 1, 3), count, 900, 1445, 15);
    for (int i = 0; i < count; ++i)
        bars.push_back(trendBar(times[std::size_t(i)], i, dir < 0 ? 200 : 80, dir, 0.01));
    return bars;
}

constexpr int kMinutes = 2100;          // more than the 2,000 records a rebuild reads
constexpr int kFifteens = 104 * 5 * 24; // 104 weeks

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void appendFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

LevelsIndicator &levelsOf(const ChartWindow &window)
{
    return *dynamic_cast<LevelsIndicator *>(window.symbol->getIndicator(kLevelsName));
}

SymLevels *engine()
{
    const auto it = appData().mSymLevels.find(kCode);
    return it == appData().mSymLevels.end() ? nullptr : it->second.get();
}

// What one entry of an expectation text stands for: "m15:1R" is the stop value one bar from the
// end of the fifteen-minute set, a resistance (above that set's last close); "S" is a support,
// no letter no side; "MA" the last value of the one-hour moving average.
std::vector<double> expectedLevels(const QString &expectation)
{
    std::vector<double> values;
    const SymLevels *levels = engine();
    if (!levels)
        return values;
    for (const QString &entry : expectation.split(' ', Qt::SkipEmptyParts)) {
        if (entry == "MA") {
            const auto *ma = dynamic_cast<const MAIndicator *>(
                levels->mTFs.at(60)->getIndicator(QStringLiteral("Moving Average")));
            values.push_back(ma->mValues.back().value());
            continue;
        }
        const QStringList parts = entry.split(':');
        const SymTF &set = *levels->mTFs.at(getTF(parts[0]).value());
        QString back = parts[1];
        const QChar side = back.back().isLetter() ? back.back() : QChar();
        if (!side.isNull())
            back.chop(1);
        const double value = set.stopValues().at(set.mBars.size() - back.toUInt()).value();
        const double close = set.mBars.back().mClose;
        if (side == 'S' && !(value < close))
            qWarning() << entry << "is no support:" << value << "close" << close;
        if (side == 'R' && !(value > close))
            qWarning() << entry << "is no resistance:" << value << "close" << close;
        if ((side == 'S' && !(value < close)) || (side == 'R' && !(value > close)))
            return {};
        values.push_back(value);
    }
    return values;
}

} // namespace

class TstLevels : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mDir;

    QString minutePath() const { return mDir->path() + "/" + kCode; }
    QString fifteenPath() const { return mDir->path() + "/" + kCode + ".m15"; }

    void writeFiles(int minutes, int fifteens, int fifteenDir)
    {
        writeFile(minutePath(), serialize(minuteBars(minutes)));
        writeFile(fifteenPath(), serialize(fifteenBars(fifteens, fifteenDir)));
    }

    // A window on the code whose instrument holds the newest one-minute bars of the file.
    ChartWindow &openWindow(const QString &tf, std::vector<Bar> minutes)
    {
        ChartWindowSetting s;
        s.sym = kCode;
        s.tf = tf;
        ChartWindow &w = *appData().mMdiController->addWindow(s);
        Symbol &sym = *w.symbol;
        sym.mTF = getTF(tf).value();
        sym.mTnBars = minutes;
        sym.mT1Bars = std::move(minutes);
        return w;
    }

private Q_SLOTS:
    void init()
    {
        mDir = std::make_unique<QTemporaryDir>();
        appData().mDir = mDir->path();
        appData().mFxSymsName.clear();
        appData().mSymLevels.clear();
        appData().mMdiController = std::make_unique<MdiController>();
    }
    void cleanup()
    {
        appData().mMdiController.reset();
        appData().mSymLevels.clear();
    }

    void levelsPerTimeframe_data()
    {
        QTest::addColumn<QString>("tf");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("fifteenDir");
        QTest::addColumn<QString>("expected");
        // The minute file gives m1 to m10 (rising), the fifteen-minute file m15 to W1.
        QTest::newRow("m1 searches up from m3") << "m1" << kMinutes << -1 << "m1:2 m3:1S m15:1R MA";
        QTest::newRow("m15 up to m30, down to m10")
            << "m15" << kMinutes << -1 << "m15:2 m30:1R m10:1S MA";
        QTest::newRow("H1 skips H2..W1 for a support")
            << "H1" << kMinutes << -1 << "H1:2 H2:1R m10:1S MA";
        QTest::newRow("W1 only searches down") << "W1" << kMinutes << -1 << "W1:2 D1:1R m10:1S MA";
        QTest::newRow("no downtrend: supports only") << "m1" << kMinutes << 1 << "m1:2 m3:1S MA";
        QTest::newRow("W1 rising: nearest support below")
            << "W1" << kMinutes << 1 << "W1:2 D1:1S MA";
        // 800 minutes leave the ten-minute set below 100 bars: the upward search ends there
        // and never reaches the falling fifteen-minute set.
        QTest::newRow("short set ends the search") << "m5" << 800 << -1 << "m5:2 m3:1S MA";
    }
    void levelsPerTimeframe()
    {
        QFETCH(QString, tf);
        QFETCH(int, minutes);
        QFETCH(int, fifteenDir);
        QFETCH(QString, expected);
        writeFiles(minutes, kFifteens, fifteenDir);
        ChartWindow &w = openWindow(tf, minuteBars(minutes));
        LevelsIndicator &levels = levelsOf(w);
        QVERIFY(levels.updateData());
        QVERIFY(engine());
        if (minutes < kMinutes)
            QVERIFY(engine()->mTFs.at(10)->mBars.size() < 100);
        const std::vector<double> want = expectedLevels(expected);
        QVERIFY(!want.empty());
        QCOMPARE(levels.mLevels, want);
    }

    void runLength_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("lastClose");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<int>("expected");
        // Rising closes stay above the stop line back to bar 20: the first 19 bars never count.
        QTest::newRow("rising run") << 60 << 0.0 << qint64(59) << 40;
        QTest::newRow("ends earlier") << 60 << 0.0 << qint64(30) << 11;
        QTest::newRow("last bar crosses below") << 60 << 50.0 << qint64(59) << -1;
        QTest::newRow("inside the first bars") << 60 << 0.0 << qint64(18) << 0;
        QTest::newRow("past the end") << 60 << 0.0 << qint64(60) << 0;
        QTest::newRow("before the first bar") << 60 << 0.0 << qint64(-1) << 0;
    }
    void runLength()
    {
        QFETCH(int, count);
        QFETCH(double, lastClose);
        QFETCH(qint64, index);
        QFETCH(int, expected);
        SymTF set(5);
        set.mBars = minuteBars(count);
        if (lastClose > 0) {
            Bar &last = set.mBars.back();
            last.mClose = last.mLow = lastClose;
        }
        set.updateIndicators();
        QCOMPARE(set.getSTLength(index), expected);
    }

    void runOfOneGivesItsValueTwice()
    {
        // The last minute closes far below the stop line: a run of one bar, whose value before
        // the run is the stop value of the last completed bar once more.
        writeFiles(kMinutes, kFifteens, -1);
        std::vector<Bar> bars = minuteBars(kMinutes);
        Bar &crash = bars.back();
        crash.mOpen = crash.mHigh = bars[bars.size() - 2].mClose;
        crash.mClose = crash.mLow = crash.mOpen - 5;
        writeFile(minutePath(), serialize(bars));
        ChartWindow &w = openWindow("m1", bars);
        LevelsIndicator &levels = levelsOf(w);
        QVERIFY(levels.updateData());
        const SymTF &minute = *engine()->mTFs.at(1);
        QCOMPARE(minute.getSTLength(qint64(minute.mBars.size()) - 1), -1);
        QVERIFY(levels.mLevels.size() >= 2);
        QCOMPARE(levels.mLevels[0], levels.mLevels[1]);
    }

    void cachedUntilNewMinuteThenFedWithoutFiles()
    {
        writeFiles(kMinutes, kFifteens, -1);
        std::vector<Bar> bars = minuteBars(kMinutes + 1);
        bars.pop_back();
        ChartWindow &w = openWindow("m1", bars);
        LevelsIndicator &levels = levelsOf(w);
        QVERIFY(levels.updateData());
        const std::vector<double> first = levels.mLevels;
        QVERIFY(!first.empty());

        // Without files only the sets fed from memory can answer from now on.
        QVERIFY(QFile::remove(minutePath()));
        QVERIFY(QFile::remove(fifteenPath()));
        Symbol &sym = *w.symbol;
        sym.mT1Bars.back().mClose += 0.004; // the current minute changes, no new minute
        QCOMPARE(engine()->mTFs.at(1)->mLevels, std::optional(first));
        // A marked cache entry shows that nothing was computed again.
        engine()->mTFs.at(1)->mLevels = std::vector<double>{42.0};
        QVERIFY(levels.updateData());
        QCOMPARE(levels.mLevels, std::vector<double>{42.0});
        engine()->mTFs.at(1)->mLevels = first;

        sym.mT1Bars.push_back(minuteBars(kMinutes + 1).back());
        QVERIFY(levels.updateData());
        const SymTF &minute = *engine()->mTFs.at(1);
        QCOMPARE(minute.mBars.size(), std::size_t(201));
        QCOMPARE(minute.mBars.back().mDateTime, sym.mT1Bars.back().mDateTime);
        QCOMPARE(minute.mBars[199].mClose, sym.mT1Bars[kMinutes - 1].mClose);
        QVERIFY(levels.mLevels != first);

        // The bar fed last is gone from memory: a rebuild, which the missing files end; the
        // levels on the chart stay.
        const std::vector<double> shown = levels.mLevels;
        sym.mT1Bars.erase(sym.mT1Bars.begin(), sym.mT1Bars.end() - 1);
        sym.mT1Bars.back().mDateTime += 1000000;
        QVERIFY(!levels.updateData());
        QCOMPARE(levels.mLevels, shown);
    }

    void newSecondOfTheMinuteFedWithoutFiles()
    {
        writeFiles(kMinutes, kFifteens, -1);
        ChartWindow &w = openWindow("m1", minuteBars(kMinutes));
        LevelsIndicator &levels = levelsOf(w);
        QVERIFY(levels.updateData());
        const std::size_t fed = engine()->mTFs.at(1)->mBars.size();

        // A live tick moves the seconds of the minute's bar: the bar fed last is still there, so
        // the sets are fed from memory (a rebuild would fail on the missing files).
        QVERIFY(QFile::remove(minutePath()));
        QVERIFY(QFile::remove(fifteenPath()));
        Bar &live = w.symbol->mT1Bars.back();
        live.mDateTime += 17;
        live.mClose += 0.004;
        live.mHigh = std::max(live.mHigh, live.mClose);
        QVERIFY(levels.updateData());
        const SymTF &minute = *engine()->mTFs.at(1);
        QCOMPARE(minute.mBars.size(), fed);
        QCOMPARE(minute.mBars.back().mDateTime, live.mDateTime);
        QCOMPARE(minute.mBars.back().mClose, live.mClose);
    }

    void windowsShareOneEngineRebuiltAfterUnsubscription()
    {
        writeFiles(kMinutes, kFifteens, -1);
        ChartWindow &minuteWindow = openWindow("m1", minuteBars(kMinutes));
        ChartWindow &weekWindow = openWindow("W1", minuteBars(kMinutes));
        QVERIFY(levelsOf(minuteWindow).updateData());
        QVERIFY(levelsOf(weekWindow).updateData());
        QCOMPARE(appData().mSymLevels.size(), std::size_t(1));
        QCOMPARE(levelsOf(minuteWindow).mLevels, expectedLevels("m1:2 m3:1S m15:1R MA"));
        QCOMPARE(levelsOf(weekWindow).mLevels, expectedLevels("W1:2 D1:1R m10:1S MA"));

        // Dropped with the subscription; shown again, the engine reads the files anew.
        appData().mSymLevels.erase(kCode);
        writeFile(fifteenPath(), serialize(fifteenBars(kFifteens, 1)));
        QVERIFY(levelsOf(weekWindow).updateData());
        QCOMPARE(levelsOf(weekWindow).mLevels, expectedLevels("W1:2 D1:1S MA"));
    }

    void crossCheckSkipsShortSets()
    {
        // Sixty days of fifteen-minute bars leave the weekly set twelve bars, too few for a stop
        // value at its second to last bar; a W1 window whose own Trend holds values must not
        // stop the levels of the code's other windows.
        writeFiles(kMinutes, 60 * 24, -1);
        ChartWindow &minuteWindow = openWindow("m1", minuteBars(kMinutes));
        ChartWindow &weekWindow = openWindow("W1", minuteBars(kMinutes));
        auto *trend = weekWindow.symbol->getIndicator(QStringLiteral("Trend"));
        QVERIFY(trend);
        dynamic_cast<STIndicator &>(*trend).mValues.assign(50, 100.0);
        QVERIFY(levelsOf(minuteWindow).updateData());
        QVERIFY(engine()->mTFs.at(7200)->mBars.size() < 20);
        QCOMPARE(levelsOf(minuteWindow).mLevels, expectedLevels("m1:2 m3:1S m15:1R MA"));
    }

    void tornTailIsLeftOut_data()
    {
        QTest::addColumn<bool>("fifteen");
        QTest::addColumn<int>("tornBytes");
        QTest::newRow("one-minute file, 13 bytes") << false << 13;
        QTest::newRow("one-minute file, 27 bytes") << false << 27;
        QTest::newRow("fifteen-minute file, 1 byte") << true << 1;
        QTest::newRow("fifteen-minute file, 20 bytes") << true << 20;
    }
    void tornTailIsLeftOut()
    {
        QFETCH(bool, fifteen);
        QFETCH(int, tornBytes);
        writeFiles(kMinutes, kFifteens, -1);
        ChartWindow &w = openWindow("W1", minuteBars(kMinutes));
        QVERIFY(levelsOf(w).updateData());
        const std::vector<double> clean = levelsOf(w).mLevels;
        QCOMPARE(clean.size(), std::size_t(4));

        appData().mSymLevels.clear();
        appendFile(fifteen ? fifteenPath() : minutePath(), QByteArray(tornBytes, '\x5a'));
        QVERIFY(levelsOf(w).updateData());
        QCOMPARE(levelsOf(w).mLevels, clean);
    }

    void emptyData_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("updated");
        QTest::newRow("no window shows the code") << "no window" << true;
        QTest::newRow("instrument without bars") << "no bars" << true;
        QTest::newRow("empty bar files") << "empty files" << true;
        QTest::newRow("too few bars in the files") << "few bars" << true;
        QTest::newRow("missing bar files") << "no files" << false;
    }
    void emptyData()
    {
        QFETCH(QString, situation);
        QFETCH(bool, updated);
        if (situation == "empty files")
            writeFiles(0, 0, -1);
        else if (situation == "few bars")
            writeFiles(99, 99, -1);
        else if (situation != "no files")
            writeFiles(kMinutes, kFifteens, -1);
        Symbol loose(kCode);
        attachIndicators(loose);
        loose.mT1Bars = minuteBars(kMinutes);
        ChartWindow *w = nullptr;
        if (situation != "no window")
            w = &openWindow("m1", situation == "no bars" ? std::vector<Bar>{} : minuteBars(99));
        LevelsIndicator &levels =
            w ? levelsOf(*w) : *dynamic_cast<LevelsIndicator *>(loose.getIndicator(kLevelsName));
        levels.mLevels = {1.0};
        QCOMPARE(levels.updateData(), updated);
        QCOMPARE(levels.mLevels, updated ? std::vector<double>{} : std::vector<double>{1.0});
    }

    void minMax_data()
    {
        QTest::addColumn<std::vector<double>>("levels");
        QTest::addColumn<bool>("withBars");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::newRow("levels") << std::vector<double>{3, 1, 2} << true << 1.0 << 3.0;
        QTest::newRow("last minute close twice") << std::vector<double>{} << true << 12.5 << 12.5;
        QTest::newRow("nothing to widen")
            << std::vector<double>{} << false << kMaxDouble << -kMaxDouble;
    }
    void minMax()
    {
        QFETCH(std::vector<double>, levels);
        QFETCH(bool, withBars);
        QFETCH(double, min);
        QFETCH(double, max);
        Symbol sym(kCode);
        attachIndicators(sym);
        if (withBars) {
            sym.mT1Bars = minuteBars(3);
            sym.mT1Bars.back().mClose = 12.5;
        }
        auto &indicator = *dynamic_cast<LevelsIndicator *>(sym.getIndicator(kLevelsName));
        indicator.mLevels = levels;
        QCOMPARE(indicator.getMinMax(0, 10), MinMax(min, max));
    }

    void draw_data()
    {
        QTest::addColumn<double>("fMin");
        QTest::addColumn<double>("fMax");
        QTest::addColumn<int>("tickY");
        QTest::newRow("level inside the range") << 10.0 << 20.0 << 50;
        QTest::newRow("level outside the range") << 20.0 << 30.0 << 150;
        QTest::newRow("zero range") << 15.0 << 15.0 << -1;
        QTest::newRow("no range yet") << kMaxDouble << -kMaxDouble << -1;
    }
    void draw()
    {
        QFETCH(double, fMin);
        QFETCH(double, fMax);
        QFETCH(int, tickY);
        LevelsIndicator indicator;
        indicator.mColor = IndicatorColor{0xFFFF0000};
        indicator.mLevels = {15.0};
        QImage image(200, 201, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            indicator.draw(painter, QRectF(0, 0, 200, 100), 0, fMin, fMax);
        }
        QImage blank(image.size(), image.format());
        blank.fill(Qt::white);
        if (tickY < 0) {
            QCOMPARE(image, blank);
            return;
        }
        // The tick is 12 pixels long at the right edge, one or two rows thick around tickY.
        QList<int> rows;
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(194, y) == QColor(Qt::red))
                rows << y;
            QCOMPARE(image.pixelColor(180, y), QColor(Qt::white));
        }
        QVERIFY(!rows.isEmpty());
        QVERIFY2(rows.front() >= tickY - 1 && rows.back() <= tickY + 1,
                 qPrintable(QString("rows %1 to %2").arg(rows.front()).arg(rows.back())));
    }

    // Bars 0 to 18 never count in a Trend run, even where the line has values there.
    void runLeavesOutTheFirstBars_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<bool>("closesAbove");
        QTest::addColumn<int>("expected");
        QTest::newRow("bar 18") << qint64(18) << true << 0;
        QTest::newRow("bar 19") << qint64(19) << true << 1;
        QTest::newRow("bar 30") << qint64(30) << true << 12;
        QTest::newRow("bar 30, closes below") << qint64(30) << false << -12;
    }
    void runLeavesOutTheFirstBars()
    {
        QFETCH(qint64, index);
        QFETCH(bool, closesAbove);
        SymTF set(5);
        set.mBars = minuteBars(60);
        set.updateIndicators();
        auto &trend = dynamic_cast<STIndicator &>(*set.getIndicator(QStringLiteral("Trend")));
        // A line with a value at every bar, all on one side of the closes.
        for (std::size_t i = 0; i < set.mBars.size(); ++i)
            trend.mValues[i] = set.mBars[i].mClose + (closesAbove ? -1.0 : 1.0);
        QTEST(set.getSTLength(index), "expected");
    }

    // The sets are recomputed from their first bar when the Trend of a chart and the Trend of
    // its timeframe's set part by more than 0.2 % at the last completed bar; closer than that
    // they go on from where they are.
    void driftOfTheChartsTrend_data()
    {
        QTest::addColumn<double>("ratio"); // the set's stop value over the chart's
        QTest::addColumn<bool>("recomputed");
        QTest::newRow("0.15 % above") << 1.0015 << false;
        QTest::newRow("0.25 % above") << 1.0025 << true;
        QTest::newRow("0.15 % below") << 0.9985 << false;
        QTest::newRow("0.25 % below") << 0.9975 << true;
    }
    void driftOfTheChartsTrend()
    {
        QFETCH(double, ratio);
        QFETCH(bool, recomputed);
        writeFiles(kMinutes, kFifteens, -1);
        ChartWindow &w = openWindow("m15", minuteBars(kMinutes));
        LevelsIndicator &levels = levelsOf(w);
        QVERIFY(levels.updateData());
        SymTF &set = *engine()->mTFs.at(15);
        const Values &stops = set.stopValues();
        const double mine = stops.value(stops.size() - 2);
        // The last values of both lines far off, so that only the values before them decide.
        auto &chartTrend =
            dynamic_cast<STIndicator &>(*w.symbol->getIndicator(QStringLiteral("Trend")));
        chartTrend.mValues.assign(50, mine / ratio);
        chartTrend.mValues.back() = mine * 3;
        auto &setTrend = dynamic_cast<STIndicator &>(*set.getIndicator(QStringLiteral("Trend")));
        setTrend.mValues.back() = mine * 5;
        // A mark in the set's line that only a computation from the first bar replaces.
        constexpr double mark = 12345.0;
        setTrend.mValues[30] = mark;
        set.mLevels.reset(); // no cached levels: the next update looks again
        QVERIFY(levels.updateData());
        QCOMPARE(set.stopValues().value(30) != mark, recomputed);
    }
};

QTEST_MAIN(TstLevels)
#include "tst_levels.moc"
