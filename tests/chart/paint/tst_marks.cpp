/*
 * Paints chart windows filled with hand-made bars into images and checks pixels, colour counts and
 * text widths where marks, crosshair and header lines must lie. A painting test builds its bars,
 * hands them to windowOn(), sets trades, indicator switches or a tap point, and only then calls
 * paintArea(), as the image shows the state at that moment. The expected places come from the slot
 * constants and from scaleOf(), which redoes the pane's price scale outside the painter. The tests
 * of tag and price texts call the text functions directly. Trades and the feed live in the global
 * appData(), so they outlast a window and are taken back between tests.
 */
#include "core/completion_handle.h"
#include "market/timeframe.h"
#include "analysis/patterns/pattern.h"
#include "chart/paint/chart_text.h"
#include "chart/paint/crosshair.h"
#include "chart/widgets/icon_font.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/home_area.h"
#include "chart/window/mdi_controller.h"
#include "common/chart_fixture.h"
#include "common/pane_pixels.h"
#include "common/test_paths.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

using namespace pane_pixels;

namespace {

const QSize area(800, 450);
// The largest bar size: 12 px a slot, the wick 5 px in.
constexpr int stepIdx = 4;
// Slot k covers x from 12k to 12k + 11 and its wick stands at 12k + 5, so bar 10 is probed at x
// 125. This holds only for stepIdx and a view that starts at bar 0.
constexpr double pix = 12, px1 = 5;
// The colours carry full alpha because they are compared with image.pixel() as whole values: a
// blended edge pixel equals none of them.
const QRgb blue = 0xFF2196F3, red = 0xFFF44336, grey = 0xFF9E9E9E, brown = 0xFF795548;
const QRgb indigo = 0xFF3F51B5, indigo100 = 0xFFC5CAE9;

// Months of 28 days keep every date valid without a calendar: i = 30 gives 20240101 + 2 + 100, the
// 3rd of February, at 09:00:00. The sum never carries into the year, so i has to stay below 336.
qint64 dayStamp(int i)
{
    return (20240101 + (i % 28) + (i / 28) * 100) * 1000000LL + 90000;
}

Bar dayBar(int i, double open, double high, double low, double close, qint64 volume = 0)
{
    // The stamp is split into date and time for the constructor: 20240111090000 becomes 20240111
    // and 90000.
    const qint64 t = dayStamp(i);
    return Bar(t / 1000000, t % 1000000, open, high, low, close, volume);
}

// Rising bars at odd slots and falling ones at even slots, between 99.5 and 104.5, no volume.
std::vector<Bar> zigzag(int n)
{
    std::vector<Bar> bars;
    for (int i = 0; i < n; ++i)
        bars.push_back(i % 2 ? dayBar(i, 100, 104.5, 99.5, 104) : dayBar(i, 104, 104.5, 99.5, 100));
    return bars;
}

// The price pane's scale for bars without overlays.
struct Scale
{
    double Hp, fMin, fMax;
    // Pixel rows grow downwards, so fMin lands on Hp, the pane's bottom, and fMax on 0. The two
    // must differ, as their distance is the divisor.
    [[nodiscard]] double y(double p) const { return Hp - (p - fMin) * Hp / (fMax - fMin); }
};
// Needs at least one bar, since the first one seeds both ends of the range.
Scale scaleOf(const std::vector<Bar> &bars, double Hp)
{
    double lo = bars.front().mLow, hi = bars.front().mHigh;
    for (const Bar &b : bars) {
        lo = std::min(lo, b.mLow);
        hi = std::max(hi, b.mHigh);
    }
    // Three pads go below and two above. For zigzag() the range 99.5 to 104.5 gives a pad of 0.25,
    // so fMin is 98.75 and fMax 105. The painter has to use the same margins, or every probe that
    // relies on this scale misses its mark.
    const double pad = (hi - lo) * 0.05;
    return {Hp, lo - 3 * pad, hi + 2 * pad};
}

// A function and not a constant: the label box is measured in initTestCase(), long after constants
// at namespace scope have been set.
double paneH()
{
    return area.height() - labelH();
}
double paneW()
{
    return area.width() - labelW();
}

// Takes blended shades of the red as well, where an exact comparison would lose thin glyph
// strokes. The brown of the names line stays out: its red leads its green by only 36.
bool reddish(QRgb c)
{
    return qRed(c) - qGreen(c) > 60 && qRed(c) - qBlue(c) > 60;
}
// Accepts the blue and the indigo, but not the pale indigo100 of the crosshair lines, whose blue
// leads its red by only 36.
bool bluish(QRgb c)
{
    return qBlue(c) - qRed(c) > 60;
}

template<typename Pred> int countWhere(const QImage &image, QRect r, Pred pred)
{
    // Clipping lets callers pass strips that reach over the border. A rectangle wholly outside
    // becomes empty and counts 0.
    r = r.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += pred(image.pixel(x, y));
    return n;
}

// Gives -1 when the column lacks the exact colour. The caller must keep x inside the image, since
// only y is bounded here.
int topmostInColumn(const QImage &image, int x, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) == colour)
            return y;
    }
    return -1;
}

// Channel and subscription are set and cleared as a pair, so a test sees either both or neither.
// The socket is only created here, never opened.
void connectFeed(bool on)
{
    if (on) {
        appData().mChannel.reset(new QWebSocket);
        appData().mSubscription = FeedSubscription{};
    } else {
        appData().mChannel.reset();
        appData().mSubscription.reset();
    }
}

// The patterns bar 7 and bar 8 show with only "Harami Cross" and "Doji" on: a doji inside the
// body of the falling bar 6, then a second doji.
std::unique_ptr<ChartWindow> windowWithDojis()
{
    // Bar 6 falls from 104 to 100, so a doji at 102 lies well inside its body. Bar 7 opens and
    // closes at 102 and has no body to hold another bar, which is why the same prices at bar 8
    // give a Doji alone.
    auto bars = zigzag(30);
    bars[7] = dayBar(7, 102, 103.5, 100.5, 102);
    bars[8] = dayBar(8, 102, 103.5, 100.5, 102);
    auto w = windowOn("AAA", "D1", bars, stepIdx);
    w->setting.setPattern("HC", true);
    w->setting.setPattern("D", true);
    return w;
}

// Keeps the order of the list, so a comparison also checks which pattern comes first, and the
// first one decides the colour of the bar's circle.
QString patternNames(const std::vector<Pattern> &list)
{
    QStringList names;
    for (const Pattern &p : list)
        names << p.mName;
    return names.join(" | ");
}

} // namespace

// One object runs all tests in one process: the set-up of initTestCase() holds for each of them,
// while the windows are local to the test that makes them.
class TestMarks : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;

private slots:
    void initTestCase()
    {
        // The text style is fixed before the label box is measured, as paneH() and paneW(), and
        // with them nearly all probe positions, follow from that measurement.
        chart_fixture::useFixedTextStyle();
        measureLabelBox();
        loadIconFont();
        // Makes EURUSD the world code that the last row of analyticsMarks() relies on; AAA is not
        // in the list.
        appData().mFxSymsName = {QStringLiteral("EURUSD")};
    }

    // Qt Test calls this after each data row too. Trades are appended under keys such as
    // "AAA|D1|BUY", so without the clearing a row would also show the signals of the rows before
    // it.
    void cleanup()
    {
        appData().mTrades.clear();
        connectFeed(false);
    }

    void buySignalUnderItsBar_data()
    {
        QTest::addColumn<QList<qint64>>("trades");
        QTest::addColumn<int>("slot");
        QTest::newRow("at the bar's start") << QList<qint64>{dayStamp(10)} << 10;
        QTest::newRow("seconds into its minute") << QList<qint64>{dayStamp(10) + 30} << 10;
        QTest::newRow("two in one minute") << QList<qint64>{dayStamp(12), dayStamp(12) + 5} << 12;
        // Inside the span of the view, but no bar starts in that minute.
        QTest::newRow("between bars") << QList<qint64>{dayStamp(10) + 10000} << -1;
    }
    void buySignalUnderItsBar()
    {
        QFETCH(QList<qint64>, trades);
        QFETCH(int, slot);
        for (qint64 t : trades)
            appData().mTrades["AAA|D1|BUY"].push_back(Trade{t, std::nullopt});
        // A sale at bar 14 acts as a decoy: the loop below demands that no blue triangle appears
        // there.
        appData().mTrades["AAA|D1|SELL"].push_back(Trade{dayStamp(14), std::nullopt});
        const auto bars = zigzag(30);
        auto w = windowOn("AAA", "D1", bars, stepIdx);
        const QImage image = paintArea(*w, area);
        const Scale s = scaleOf(bars, paneH());
        for (int k = 0; k < 30; ++k) {
            // 20 px under the low the apex, the base 1.8 slots further down.
            const double c = k * pix + px1;
            const double apex = s.y(bars[size_t(k)].mLow) + 20;
            // One comparison works both ways: blue is required at the marked slot and forbidden at
            // the others, and with slot -1 it is forbidden at all 30. The probe 15 px below the
            // apex falls inside the triangle, which is 1.8 * 12 = 21.6 px high.
            QCOMPARE(image.pixel(int(c), int(apex + 15)) == blue, k == slot);
            if (k == slot) {
                // The lower left corner must be filled and the space above the apex empty, which
                // together show that the triangle points up.
                QVERIFY(colourNear(image, c - pix + 2, apex + 1.8 * pix - 1, blue));
                QVERIFY(!colourNear(image, c, apex - 3, blue));
            }
        }
    }

    void analyticsMarks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tf");
        QTest::addColumn<QString>("sets"); // b: buy, s: sell, m: market, t: a buy signal
        QTest::addColumn<QString>("mark");
        QTest::newRow("buy") << "AAA"
                             << "D1"
                             << "b"
                             << "buy";
        QTest::newRow("market") << "AAA"
                                << "D1"
                                << "m"
                                << "market";
        QTest::newRow("sell") << "AAA"
                              << "D1"
                              << "s"
                              << "sell";
        QTest::newRow("buy before market") << "AAA"
                                           << "D1"
                                           << "bm"
                                           << "buy";
        QTest::newRow("market before sell") << "AAA"
                                            << "D1"
                                            << "ms"
                                            << "market";
        QTest::newRow("a signal hides it") << "AAA"
                                           << "D1"
                                           << "st"
                                           << "signal";
        QTest::newRow("not on H1") << "AAA"
                                   << "H1"
                                   << "b"
                                   << "none";
        QTest::newRow("not on a world code") << "EURUSD"
                                             << "D1"
                                             << "m"
                                             << "none";
    }
    // Paints a single bar with the given marks and names the one it finds from a few probes, so a
    // row fails both when its mark is missing and when another one wins.
    void analyticsMarks()
    {
        QFETCH(QString, code);
        QFETCH(QString, tf);
        QFETCH(QString, sets);
        auto bars = zigzag(30);
        bars[10] = dayBar(10, 101.2, 102, 101, 101.8); // mid-pane, room above and below
        auto w = windowOn(code, tf, bars, stepIdx);
        Symbol &sym = *w->symbol;
        // The analytics sets hold bare dates, here 20240111, while trades are keyed by the full
        // stamp with its time.
        const qint64 date = dayStamp(10) / 1000000;
        if (sets.contains('b'))
            sym.mAnaBuy.insert(date);
        if (sets.contains('s'))
            sym.mAnaSell.insert(date);
        if (sets.contains('m'))
            sym.mAnaMarket.insert(date);
        if (sets.contains('t'))
            appData().mTrades[code + "|" + tf + "|BUY"].push_back(
                Trade{dayStamp(10), std::nullopt});
        const QImage image = paintArea(*w, area);
        // The other bars still span 99.5 to 104.5, so the low of 101 lies at 0.64 of the pane
        // height and the high of 102 at 0.48.
        const Scale s = scaleOf(bars, paneH());
        const double c = 10 * pix + px1, low = s.y(101), high = s.y(102);

        // The shapes are told apart by where they are filled. The signal is blue 35 px below the
        // low; the buy mark has blue near 37 px but none at 31. Above the high, the market mark is
        // red at 30 px, while the sell mark has red near 49 px but none at 37. The order matters,
        // since the first match gives the name.
        QString mark = "none";
        if (image.pixel(int(c), int(low + 35)) == blue)
            mark = "signal";
        else if (colourNear(image, c, low + 25 + pix, blue) &&
                 image.pixel(int(c), int(low + 31)) != blue)
            mark = "buy";
        else if (image.pixel(int(c), int(high - 30)) == red)
            mark = "market";
        else if (colourNear(image, c, high - 25 - 2 * pix, red) &&
                 image.pixel(int(c), int(high - 37)) != red)
            mark = "sell";
        QTEST(mark, "mark");
        // The chain stops at the first match, so a red mark above a bar already named "signal" or
        // "buy" would go unnoticed without this count. The strip reaches into slots 9 and 11 only,
        // both rising bars, so no falling body enters it.
        if (mark != "market" && mark != "sell")
            QCOMPARE(
                countWhere(image, QRect(int(c - pix), int(high - 60), int(2 * pix), 55), reddish),
                0);
    }

    // Only bars well inside the list are tested for a swing point of the "Pivot Point" window.
    void swingLabelsInsideTheirWindow_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("equalLowBeside");
        QTest::addColumn<QString>("label");
        QTest::newRow("bar 60 is too early") << 60 << false << "none";
        QTest::newRow("bar 61") << 61 << false << "low";
        QTest::newRow("last but ten") << 109 << false << "low";
        QTest::newRow("among the last ten") << 110 << false << "none";
        QTest::newRow("equal low beside: tested as a high") << 80 << true << "high";
    }
    // The bar under test has both the lowest low and the highest high, so it could be labelled on
    // either side. With 120 bars, index 109 has exactly ten after it and is the last one tested.
    // An equal low at its neighbour rules it out as a swing low and leaves the high.
    void swingLabelsInsideTheirWindow()
    {
        QFETCH(int, at);
        QFETCH(bool, equalLowBeside);
        std::vector<Bar> bars;
        for (int i = 0; i < 120; ++i)
            bars.push_back(dayBar(i, 100, 104.5, 99.5, 101));
        bars[size_t(at)] = dayBar(at, 100, 106, 98, 101);
        if (equalLowBeside)
            bars[size_t(at - 1)].mLow = 98;
        auto w = windowOn("AAA", "D1", bars, 0); // 4 px a slot: all 120 bars in view
        w->symbol->getIndicator("Pivot Point")->mEnabled = true;
        const QImage image = paintArea(*w, area);
        // The slot arithmetic below counts from bar 0; a scrolled view would put the probes on
        // other bars.
        QCOMPARE(w->symbol->mDrawBarIdx, qint64(0));
        const Scale s = scaleOf(bars, paneH());
        // Bar 61 is probed around x 246, the middle of its 4 px slot.
        const int x = at * 4 + 2;
        const QRect below(x - 25, int(s.y(98) + 15), 50, int(labelH()));
        const QRect above(x - 25, int(s.y(106) - 15), 50, int(labelH()));
        // More than five pixels are asked for, so that a few stray tinted ones do not pass as a
        // label. The strip above is looked at only when the one below holds none.
        QString label = "none";
        if (countWhere(image, below, reddish) > 5)
            label = "low";
        else if (countWhere(image, above, bluish) > 5)
            label = "high";
        QTEST(label, "label");
    }

    // Bar 70 is a clear swing low within the tested span, but here the "Pivot Point" indicator is
    // not switched on, so not one red pixel may appear where the label would be.
    void swingLabelsNeedThePivotPoint()
    {
        std::vector<Bar> bars;
        for (int i = 0; i < 120; ++i)
            bars.push_back(dayBar(i, 100, 104.5, 99.5, 101));
        bars[70] = dayBar(70, 100, 104.5, 98, 101);
        auto w = windowOn("AAA", "D1", bars, 0);
        const QImage image = paintArea(*w, area);
        const Scale s = scaleOf(bars, paneH());
        QCOMPARE(countWhere(image, QRect(70 * 4 - 25, int(s.y(98) + 15), 50, 14), reddish), 0);
    }

    // The first ten bars are in view: their marks are drawn too. One circle per bar, in the
    // colour of its first pattern.
    void oneCirclePerBarFromTheFirstBars()
    {
        auto w = windowWithDojis();
        const auto &bars = w->symbol->getDrawBars();
        const PatternSwitchState on{false, &w->setting.pattern};
        // The pattern lists are checked before painting, so that a failure further down points at
        // the drawing and not at the recognition.
        QCOMPARE(patternNames(getPatterns(*w->symbol, on, 7, bars)),
                 QString("Harami Cross | Doji"));
        QCOMPARE(patternNames(getPatterns(*w->symbol, on, 8, bars)), QString("Doji"));

        const QImage image = paintArea(*w, area);
        QCOMPARE(w->symbol->mDrawBarIdx, qint64(0));
        // The columns are x 89 and 101, through the middle of each circle, so the topmost coloured
        // pixel is the top of the circle.
        const int c7 = int(7 * pix + px1), c8 = int(8 * pix + px1);
        const Scale s = scaleOf(bars, paneH());
        // A bullish first pattern: blue, below the bar; the neutral Doji alone is grey.
        const int blueTop = topmostInColumn(image, c7, blue);
        const int greyTop = topmostInColumn(image, c8, grey);
        QVERIFY(blueTop > s.y(100.5));
        QVERIFY(greyTop > s.y(100.5));
        // Bar 7 also shows a Doji, but only its first pattern may draw a circle, so its column
        // holds no grey.
        QCOMPARE(topmostInColumn(image, c7, grey), -1);
        // Both start half-way between the low and the bottom; the later one moved clear down.
        QVERIFY2(greyTop - blueTop > 10, qPrintable(QString("%1 %2").arg(blueTop).arg(greyTop)));
        // No other bar has a mark.
        for (int k = 0; k < 30; ++k) {
            if (k != 7 && k != 8) {
                const int c = int(k * pix + px1);
                // Each search gives -1 when it finds nothing and no less, so the sum is -2 only if
                // both colours are missing.
                QCOMPARE(topmostInColumn(image, c, blue) + topmostInColumn(image, c, grey), -2);
            }
        }
    }

    void namesLineAtTheCrosshair_data()
    {
        QTest::addColumn<double>("tapX");
        QTest::addColumn<QString>("names");
        QTest::newRow("on bar 7") << 7 * pix << "Harami Cross | Doji";
        QTest::newRow("on bar 8") << 8 * pix + 4 << "Doji";
        QTest::newRow("on a bar without patterns") << 12 * pix << "";
        QTest::newRow("no crosshair") << 0.0 << "";
    }
    // The tap selects a bar by its slot: x 84 is the first pixel of slot 7 and x 100 lies inside
    // slot 8. With tapX 0 no tap point is set at all.
    void namesLineAtTheCrosshair()
    {
        QFETCH(double, tapX);
        QFETCH(QString, names);
        auto w = windowWithDojis();
        if (tapX > 0)
            w->symbol->setTapPoint({tapX, 40});
        const QImage image = paintArea(*w, area);
        const int band = int(paneH()) - 24;
        const QRect bottom(0, band, int(paneW()), 24);
        if (names.isEmpty()) {
            QCOMPARE(countColour(image, bottom, brown), 0);
            return;
        }
        // Starts at the image width, so a line that was not drawn fails the upper bound below.
        int left = image.width();
        for (int y = bottom.top(); y <= bottom.bottom(); ++y)
            for (int x = 0; x < int(paneW()); ++x)
                if (image.pixel(x, y) == brown)
                    left = std::min(left, x);
        const ChartText style(18, QFont::Bold);
        // The line is centred in the pane without the label column. The style must equal the
        // painter's, since its width gives the left edge; the slack of 4 px allows for the blank
        // before the first letter's ink.
        const double expected = (paneW() - style.width(names)) / 2;
        QVERIFY2(left >= expected - 1 && left <= expected + 4,
                 qPrintable(QString("%1 %2").arg(left).arg(expected)));
    }

    void crosshair_data()
    {
        QTest::addColumn<QPointF>("tap");
        QTest::addColumn<int>("lineSlot"); // -1: no crosshair
        QTest::addColumn<bool>("priceTag");
        // Another window's hover puts its crosshair on its first visible bar at x 0.
        QTest::newRow("synchronised on the first bar")
            << QPointF(0, area.height() - 2) << 0 << false;
        QTest::newRow("in the price pane") << QPointF(100, 80) << 8 << true;
        // The 30 bars fill slots 0 to 29. A tap at x 360 is in slot 30, one past the last bar, and
        // still gets its lines there; x 372 is in slot 31 and gets none.
        QTest::newRow("right of the last bar snaps") << QPointF(30 * pix, 80) << 30 << true;
        QTest::newRow("two slots right: none") << QPointF(31 * pix, 80) << -1 << false;
        // Only the point (0, 0) means no crosshair. The first row also has x 0, but its y of 448
        // makes it a real position.
        QTest::newRow("none") << QPointF(0, 0) << -1 << false;
    }
    void crosshair()
    {
        QFETCH(QPointF, tap);
        QFETCH(int, lineSlot);
        QFETCH(bool, priceTag);
        auto w = windowOn("AAA", "D1", zigzag(30), stepIdx);
        w->symbol->setTapPoint(tap);
        const QImage image = paintArea(*w, area);
        const double Hp = paneH();
        if (lineSlot < 0) {
            QCOMPARE(countColour(image, image.rect(), indigo100), 0);
            QCOMPARE(countColour(image, image.rect(), indigo), 0);
        } else {
            // Under the candles, the vertical line in the bar's slot, through the label row.
            QCOMPARE(image.pixel(int(lineSlot * pix + px1), int(Hp - 20)), indigo100);
            QVERIFY(colourNear(image, paneW() - 20, tap.y(), indigo100));
            // The time tag is centred on the pointer in the label row.
            const QRect tag =
                QRect(int(tap.x()) - 20, int(area.height() - labelH() + labelH() / 8 + 1), 40,
                      int(labelH() * 3 / 4) - 2)
                    .intersected(image.rect());
            // A third of the area is enough, as the text covers part of the tag. The clipped
            // rectangle is the measure: with the pointer at x 0 only the right half, 20 px, is in
            // the image.
            QVERIFY(countColour(image, tag, indigo) > tag.width() * tag.height() / 3);
        }
        const QRect tagBox(int(paneW()) + 1, int(tap.y() - labelH() / 2) + 1, int(labelW()) - 2,
                           int(labelH()) - 2);
        // Compared with the flag, so the tag must also be absent when the pointer is in the label
        // row, as in the first row.
        QCOMPARE(countColour(image, tagBox, indigo) > tagBox.width() * tagBox.height() / 3,
                 priceTag);
        // The price line (or the volume line) is left out with the crosshair past the bars.
        const int header =
            countWhere(image, QRect(1, 1, 200, 13), [](QRgb c) { return qGray(c) < 100; });
        QCOMPARE(header > 0, tap != QPointF(31 * pix, 80));
    }

    void tagTexts_data()
    {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("text");
        QTest::newRow("midnight") << 20240621000000LL << "0:00 21/6/24";
        QTest::newRow("morning") << 20240703090512LL << "9:05 3/7/24";
        QTest::newRow("afternoon") << 20101130143000LL << "14:30 30/11/10";
    }
    // Hours, days and months have no leading zero, minutes keep two digits and seconds are
    // dropped: 090512 on 20240703 reads "9:05 3/7/24".
    void tagTexts()
    {
        QFETCH(qint64, at);
        QTEST(timeTagText(at), "text");
    }

    void priceLineDigits_data()
    {
        QTest::addColumn<double>("open");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("close");
        QTest::addColumn<qint64>("volume");
        QTest::addColumn<QString>("text");
        QTest::newRow("close 4.99: four digits")
            << 4.12346 << 5.00001 << 4.5 << 4.99 << qint64(1234)
            << "O 4.1235 H 5 L 4.5 C 4.99, V 1,234";
        QTest::newRow("close 99.5: three") << 99.1236 << 100.25 << 98.0004 << 99.5 << qint64(0)
                                           << "O 99.124 H 100.25 L 98 C 99.5, V 0";
        QTest::newRow("close 1999: two")
            << 1998.123 << 2001.456 << 1990.0 << 1999.0 << qint64(1234567)
            << "O 1,998.12 H 2,001.46 L 1,990 C 1,999, V 1,234,567";
        QTest::newRow("close 2000: one") << 2000.26 << 2010.04 << 1999.94 << 2000.0 << qint64(12)
                                         << "O 2,000.3 H 2,010 L 1,999.9 C 2,000, V 12";
    }
    // The close alone sets the number of decimals for all four prices, and trailing zeros are cut.
    // With a close of 2000 the low of 1999.94 is written 1,999.9, though a close just below 2000
    // would allow two decimals; with a close of 4.99 the high of 5.00001 rounds to 5.0000 and
    // shows as 5.
    void priceLineDigits()
    {
        QFETCH(double, open);
        QFETCH(double, high);
        QFETCH(double, low);
        QFETCH(double, close);
        QFETCH(qint64, volume);
        QTEST(priceLineText(Bar(20240102, 90000, open, high, low, close, volume)), "text");
    }

    // One chart writes its numbers one way: the price line and the volume line as the price
    // axis and its tags do ("," groups, "." fraction), whatever the language of the system.
    void numbersOneWayInEveryLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("Vietnamese") << QLocale(QLocale::Vietnamese, QLocale::Vietnam);
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    }
    void numbersOneWayInEveryLocale()
    {
        QFETCH(QLocale, locale);
        // A default-constructed QLocale holds the current default, kept here to be put back.
        const QLocale saved;
        QLocale::setDefault(locale);
        const QString line =
            priceLineText(Bar(20240102, 90000, 1374.86, 1416.3, 1370.0, 1401.25, 399321));
        const QString volume = volumeLineText(1439000, 1200, true);
        // The chart as it shows, the crosshair on a bar of such prices and volume.
        std::vector<Bar> bars;
        for (int i = 0; i < 40; ++i)
            bars.push_back(dayBar(i, 1374.86 + i, 1416.3 + i, 1370.0 + i, 1401.25 + i, 399321));
        auto w = windowOn("AAA", "D1", bars, stepIdx);
        w->symbol->setTapPoint({20 * pix, 120});
        const QImage shot = paintArea(*w, area);
        // Restored before the first check, because a failing check leaves the function at once and
        // the foreign locale would then stay for the tests that follow.
        QLocale::setDefault(saved);
        const QString dir = test_paths::screenshotDir();
        QVERIFY(QDir().mkpath(dir));
        // The locale's name is part of the file name, so the rows do not overwrite each other's
        // picture.
        QVERIFY(shot.save(dir + "/crosshair-numbers-" + locale.name() + ".png"));
        QCOMPARE(line, QString("O 1,374.86 H 1,416.3 L 1,370 C 1,401.25, V 399,321"));
        QCOMPARE(volume, QString("Vol +1,200 1,439,000"));
        QVERIFY(line.contains(formatLabel(1416.3)));
    }

    // The delta of the latest update shows only once the history request has completed.
    void volumeLine_data()
    {
        QTest::addColumn<int>("request"); // 0 none, 1 pending, 2 completed
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<QString>("text");
        QTest::newRow("completed") << 2 << qint64(1200) << "Vol +1,200 10,000";
        QTest::newRow("pending") << 1 << qint64(1200) << "Vol 10,000";
        QTest::newRow("no request") << 0 << qint64(1200) << "Vol 10,000";
        QTest::newRow("no delta") << 2 << qint64(0) << "Vol 10,000";
        QTest::newRow("a delta of one") << 2 << qint64(1) << "Vol +1 10,000";
    }
    // The text cannot be read back from the image, so the right end of its ink is compared with
    // the width of the expected text. The optional "+1,200" makes the line clearly longer, which
    // is what tells the rows apart.
    void volumeLine()
    {
        QFETCH(int, request);
        QFETCH(qint64, delta);
        QFETCH(QString, text);
        auto bars = zigzag(30);
        bars.back().mVolume = 10000;
        auto w = windowOn("AAA", "D1", bars, stepIdx);
        Symbol &sym = *w->symbol;
        sym.mLastVolDelta = delta;
        // Without a request the handle stays as the window left it; with 1 it exists but is
        // unfinished, and only complete() makes the delta count.
        if (request > 0) {
            sym.mUpdaterScheduler = CompletionHandle::create();
            if (request == 2)
                sym.mUpdaterScheduler->complete(true);
        }
        const QImage image = paintArea(*w, area);
        int right = 0;
        for (int y = 1; y < 15; ++y)
            for (int x = 0; x < 300; ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    right = std::max(right, x);
        const double expected = 1 + ChartText(12).width(text);
        QVERIFY2(std::abs(right - expected) <= 3,
                 qPrintable(QString("%1 %2").arg(right).arg(expected)));
    }

    // The names show for a while after a code is set; the header line moves below them.
    void symbolNames_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("recent");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // 186 characters, more than the pane can hold at the size of the names.
        const QString wide = QString("Very Long Holding Company Name ").repeated(6);
        QTest::newRow("full name") << "Alpha Bank"
                                   << "HOSE" << true << "Alpha Bank"
                                   << "HOSE | Banks";
        // With no extra info the second row is the sub info alone, without the " | " that joins
        // the two otherwise.
        QTest::newRow("too wide: short name") << wide << "" << true << "ALB"
                                              << "Banks";
        QTest::newRow("set long ago") << "Alpha Bank"
                                      << "HOSE" << false << ""
                                      << "";
        // An empty full name hides both rows: neither the short name nor the extra info takes its
        // place.
        QTest::newRow("no full name") << ""
                                      << "HOSE" << true << ""
                                      << "";
    }
    void symbolNames()
    {
        QFETCH(QString, fullName);
        QFETCH(QString, extra);
        QFETCH(bool, recent);
        QFETCH(QString, first);
        QFETCH(QString, second);
        auto w = windowOn("AAA", "D1", zigzag(30), stepIdx);
        Symbol &sym = *w->symbol;
        sym.mFullName = fullName;
        sym.mShortName = "ALB";
        sym.mExtraInfo = extra;
        sym.mSubInfo = "Banks";
        // The age is counted in ticks of the application: 0 has the names still showing, 20 is
        // past their time.
        w->symbolSetTick = appData().mTick - (recent ? 0 : 20);
        // Tall enough that the candles stay below the three header rows.
        const QImage image = paintArea(*w, QSize(area.width(), 700));
        // Gives the last dark column within the rows, or 0 if there is none. It stops 40 px short
        // of the label column, where offlineGlyph() finds the red glyph.
        auto rightEdge = [&](int top, int bottom) {
            int right = 0;
            for (int y = top; y <= bottom; ++y)
                for (int x = 0; x < int(paneW()) - 40; ++x)
                    if (qGray(image.pixel(x, y)) < 100)
                        right = std::max(right, x);
            return right;
        };
        const ChartText names(14), line(12);
        // The bars of zigzag() have no volume and no history request was made, so the header is
        // the plain volume line for 0.
        const QString volume = volumeLineText(0, 0, false);
        if (first.isEmpty()) {
            // Only the volume line, at the top.
            QVERIFY(std::abs(rightEdge(1, 14) - (1 + line.width(volume))) <= 3);
            return;
        }
        // The rows start at 0, labelH() and twice labelH(). Each must end where its own text ends,
        // so swapped rows or a header that stayed at the top would fail.
        QVERIFY(std::abs(rightEdge(2, 12) - (1 + names.width(first))) <= 3);
        QVERIFY(std::abs(rightEdge(int(labelH()) + 2, int(labelH()) + 12) -
                         (1 + names.width(second))) <= 3);
        QVERIFY(std::abs(rightEdge(int(2 * labelH()) + 2, int(2 * labelH()) + 11) -
                         (1 + line.width(volume))) <= 3);
    }

    void offlineGlyph_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("disconnected") << false;
        QTest::newRow("connected") << true;
    }
    // The 30 candles end at x 360, far left of both strips, so red found here belongs to the
    // glyph. The second strip shows that it does not spread further left.
    void offlineGlyph()
    {
        QFETCH(bool, connected);
        connectFeed(connected);
        auto w = windowOn("AAA", "D1", zigzag(30), stepIdx);
        const QImage image = paintArea(*w, area);
        // At the top right of the price pane, just left of the label column.
        const QRect spot(int(paneW()) - 40, 0, 40, 40);
        const int n = countWhere(image, spot, reddish);
        QCOMPARE(n > 30, !connected);
        QCOMPARE(countWhere(image, QRect(int(paneW()) - 80, 0, 40, 40), reddish), 0);
    }

    // Goes through the real controller and home area instead of windowOn(), so the picture shows
    // the marks as they appear in the application's own layout.
    void screenshotWithCrosshairAndMarks()
    {
        appData().mDir = mDir.path();
        appData().mMdiController = std::make_unique<MdiController>();
        MdiController &mdi = *appData().mMdiController;
        ChartWindowSetting s;
        s.sym = "AAA";
        s.tf = "D1";
        s.x = 10;
        s.y = 10;
        s.currentWidth = 900;
        s.currentHeight = 560;
        s.barDrawSzIdx = 3;
        s.useAllPatterns = true;
        ChartWindow *w = mdi.addWindow(s);
        Symbol &sym = *w->symbol;
        const auto bars = chart_fixture::dailyBars(200, 7, 60);
        sym.mT1Bars = bars;
        sym.mTnBars = bars;
        // 1440 minutes are one day, matching "D1"; this is also why both bar lists can be the
        // same.
        sym.mTF = 1440;
        sym.resetIndicators();
        // Switched on after the reset and before the update, so that the update already runs with
        // both indicators enabled.
        sym.getIndicator("Pivot Point")->mEnabled = true;
        sym.getIndicator("Moving Average")->mEnabled = true;
        sym.updateIndicators();
        // The marked bars, 130 to 175, all lie after this first visible one.
        sym.mDrawBarIdx = 120;
        for (int i : {130, 150, 170})
            appData().mTrades["AAA|D1|BUY"].push_back(
                Trade{bars[size_t(i)].mDateTime, std::nullopt});
        sym.mAnaBuy.insert(bars[140].mDateTime / 1000000);
        sym.mAnaSell.insert(bars[160].mDateTime / 1000000);
        sym.mAnaMarket.insert(bars[175].mDateTime / 1000000);
        // Slots are taken as 10 px wide at size index 3: x 454 is slot 45, which is bar 165 in a
        // view starting at bar 120.
        sym.setTapPoint({45 * 10 + 4, 200});

        HomeArea home;
        home.resize(940, 600);
        home.show();
        // Comes after the window has been added and filled, so that the grabbed picture includes
        // it.
        home.rebuild();
        const QImage shot = home.grab().toImage();
        const QString dir = test_paths::screenshotDir();
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(shot.save(dir + "/chart_marks.png"));
        QVERIFY(countColour(shot, shot.rect(), indigo100) > 100);
        QVERIFY(countColour(shot, shot.rect(), blue) > 20);
        // cleanup() does not touch the controller, so the test drops its own; w and sym are not
        // used after this.
        appData().mMdiController.reset();
    }
};

// Supplies main() with the application object that widgets and fonts need. The moc output is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestMarks)
#include "tst_marks.moc"
