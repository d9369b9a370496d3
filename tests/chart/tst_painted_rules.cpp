// What the price pane draws, read from the recorded drawing: the colours of each kind of
// candle, the texts of the price column and where they stand, the marks of the patterns.
#include "common/chart_fixture.h"
#include "common/paint_recorder.h"
#include "common/pane_pixels.h"

#include "chart/chart_painter.h"
#include "market/timeframe.h"

#include <QPainter>
#include <QtTest>

using namespace chart_fixture;
using paint_recorder::Drawn;

namespace {

// Size of the recording device. paneW() and paneH() derive the pane's edges from it, so the checks
// hold only for drawings made by record().
const QSize area(800, 450);
constexpr int kTested = 35; // the bar of the pattern marks, past the volatility's warm-up
// QColor's constructor from a plain RGB number ignores the alpha byte, so the translucent black
// needs fromRgba(): 0xDD is 221 of 255, about 87 percent.
const QColor blue(0xFF2196F3), red(0xFFF44336), grey(0xFF9E9E9E), black(0xFF000000),
    white(0xFFFFFFFF), grey200(0xFFEEEEEE), blueAccent(0xFF448AFF),
    black87(QColor::fromRgba(0xDD000000));

// Paints the window once on a recorder instead of a screen. The inner block ends the painter
// before the recorded items are read and before the device goes away.
std::vector<Drawn> record(ChartWindow &w)
{
    paint_recorder::PaintRecorder device(area);
    {
        QPainter p(&device);
        ChartPainter(&w).paint(p, QSizeF(area));
    }
    return device.drawn();
}

// Positions are compared in pixels with a tolerance of 0.01, enough for floating-point noise but
// not for a neighbouring pixel.
bool near(double a, double b)
{
    return std::abs(a - b) < 0.01;
}

// The pane without indicator panes: the price pane over the time-label row.
double paneW()
{
    // mWLabel must hold a value before this is called, and the same goes for mHLabel in paneH().
    return area.width() - *appData().mWLabel;
}
double paneH()
{
    return area.height() - *appData().mHLabel;
}

// The index is added to the day number, so a higher index gives a later bar: 4 gives 20240106.
Bar dayBar(int i, double open, double high, double low, double close, qint64 volume)
{
    return Bar(20240102 + i, 90000, open, high, low, close, volume);
}

// Ten bars between 99 and 105 whose slot 4 is the bar under test.
std::vector<Bar> withBarAt4(const Bar &tested)
{
    std::vector<Bar> bars;
    for (int i = 0; i < 10; ++i)
        bars.push_back(i % 2 ? dayBar(i, 100, 105, 99, 104, 1000)
                             : dayBar(i, 104, 105, 99, 100, 1000));
    // The tested bar should come from dayBar(4, ...), so that its date fits between its
    // neighbours.
    bars[4] = tested;
    return bars;
}

// The price a recorded y stands for, from the wick of a bar of known low and high.
struct PriceAxis
{
    // Pixel y grows downwards, so a higher price is subtracted. With y0 300, p0 99 and 10 pixels
    // per unit, price 104 stands at 250.
    double y0, p0, pixPerUnit;
    [[nodiscard]] double y(double p) const { return y0 - (p - p0) * pixPerUnit; }
};

// Takes the first vertical line at wickX that does not start on the pane's bottom edge, where the
// volume line of the same bar starts. The bar needs a high above its low, as the range is the
// divisor. Without such a line the result is empty, which callers check first.
std::optional<PriceAxis> axisFromWick(const std::vector<Drawn> &drawn, double wickX, const Bar &bar)
{
    for (const Drawn &d : drawn) {
        if (d.kind == Drawn::Line && near(d.line.x1(), wickX) && near(d.line.x2(), wickX) &&
            !near(d.line.y1(), paneH())) {
            const double yLow = std::max(d.line.y1(), d.line.y2());
            const double yHigh = std::min(d.line.y1(), d.line.y2());
            // The lower end of the wick is the bar's low. A wick from y 300 up to 240 for prices
            // 99 to 105 gives 60 / 6 = 10 pixels per unit.
            return PriceAxis{yLow, bar.mLow, (yLow - yHigh) / (bar.mHigh - bar.mLow)};
        }
    }
    return std::nullopt;
}

double labelValue(QString text)
{
    return text.remove(u',').toDouble();
}

} // namespace

// Lets the test tables carry a Bar as a column value.
Q_DECLARE_METATYPE(Bar)

class TestPaintedRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useFixedTextStyle();
        measureLabelBox();
    }

    // Runs before each data row. candleColours() changes these colours in the shared appData(),
    // and the other tests must not inherit them.
    void init()
    {
        appData().setUpBarColor(Qt::white);
        appData().setDownBarColor(Qt::black);
    }

    // Which colours a candle takes: those of a rising bar only when its close is above its
    // open; the edge black over a light body.
    void candleColours_data()
    {
        QTest::addColumn<Bar>("tested");
        QTest::addColumn<QColor>("up");
        QTest::addColumn<bool>("rising");
        const QColor indigo(0xFF3F51B5);
        QTest::newRow("rising") << dayBar(4, 100, 104, 99, 103, 500) << indigo << true;
        QTest::newRow("falling") << dayBar(4, 103, 104, 99, 100, 500) << indigo << false;
        QTest::newRow("close at open") << dayBar(4, 102, 104, 99, 102, 500) << indigo << false;
        QTest::newRow("close at open, no range")
            << dayBar(4, 102, 102, 102, 102, 500) << indigo << false;
        // A gain of 0.01 already counts as rising, while an equal close does not.
        QTest::newRow("close a hair above open")
            << dayBar(4, 102, 104, 99, 102.01, 500) << indigo << true;
        QTest::newRow("rising, light body")
            << dayBar(4, 100, 104, 99, 103, 500) << QColor(Qt::white) << true;
    }
    void candleColours()
    {
        QFETCH(Bar, tested);
        QFETCH(QColor, up);
        QFETCH(bool, rising);
        const QColor down(0xFF4CAF50); // luminance below 0.8: its own edge
        appData().setUpBarColor(up);
        appData().setDownBarColor(down);
        auto w = windowWithBars(withBarAt4(tested));
        const auto drawn = record(*w);
        const BarDrawSize &step = appData().mBARDRAWSZ[std::size_t(w->setting.barDrawSzIdx)];
        // Slot 4 starts four bar steps from the left edge, and its wick stands iPX1 further right.
        // With a step of 8 and an iPX1 of 3 that would be 32 and 35.
        const double x = 4 * step.iPIXPERBAR;
        const double wick = x + step.iPX1;
        const QColor body = rising ? up : down;
        // Only a body with a luminance above 0.8 gets a black edge; otherwise edge and body share
        // one colour.
        const QColor edge =
            (rising ? appData().mUpBarLuminance : appData().mDownBarLuminance) > 0.8 ? black : body;
        int wicks = 0, flats = 0, fills = 0, outlines = 0, volumes = 0;
        // Items are told apart by shape and position. A vertical line at the wick's x is the
        // volume if its lower end touches the pane's bottom, else the wick. A horizontal line
        // across the body's width is a flat body, and rectangles starting at x are its fill or
        // outline.
        for (const Drawn &d : drawn) {
            if (d.kind == Drawn::Line && near(d.line.x1(), wick) && near(d.line.x2(), wick)) {
                const bool volume = near(std::max(d.line.y1(), d.line.y2()), paneH());
                QCOMPARE(d.pen, volume ? (rising ? blueAccent : black87) : edge);
                ++(volume ? volumes : wicks);
            } else if (d.kind == Drawn::Line && near(d.line.x1(), x) &&
                       near(d.line.x2(), x + step.iPX2) && near(d.line.y1(), d.line.y2())) {
                QCOMPARE(d.pen, edge);
                ++flats;
            } else if (d.kind == Drawn::Rect && near(d.rect.x(), x)) {
                QCOMPARE(d.filled() ? d.brush : d.pen, d.filled() ? body : edge);
                ++(d.filled() ? fills : outlines);
            }
        }
        // A flat candle has one horizontal line in place of fill and outline, and a bar without
        // range has no wick. So 102, 102, 102, 102 must give no wick, one flat line, no rectangles
        // and still one volume line.
        const bool flat = tested.mOpen == tested.mClose;
        QCOMPARE(wicks, tested.mLow < tested.mHigh ? 1 : 0);
        QCOMPARE(volumes, 1);
        QCOMPARE(flats, flat ? 1 : 0);
        QCOMPARE(fills, flat ? 0 : 1);
        QCOMPARE(outlines, flat ? 0 : 1);
    }

    // Every text of the price column is made by the price-label format, the grid's labels
    // name the prices of their grid lines, and the last-price tag names the last close.
    void priceColumnTexts_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("about a hundred") << 99.0 << 105.0;
        QTest::newRow("thousands") << 1010.0 << 1490.0;
        QTest::newRow("tens of thousands") << 12150.0 << 14870.0;
        QTest::newRow("below one") << 0.5012 << 0.5688;
        QTest::newRow("a few") << 3.02 << 3.41;
    }
    void priceColumnTexts()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        std::vector<Bar> bars;
        // Opens and closes sit at 20 and 70 percent of the range: for 99 to 105 they are 100.2 and
        // 103.2.
        const double a = low + (high - low) * 0.2, b = low + (high - low) * 0.7;
        for (int i = 0; i < 30; ++i)
            bars.push_back(i % 2 ? dayBar(i, a, high, low, b, 1000)
                                 : dayBar(i, b, high, low, a, 1000));
        // The last close lies midway, 101.7 for the range 99 to 105, so it differs from every
        // other close and the tag can be checked against it.
        bars.back() = dayBar(29, a, high, low, (a + b) / 2, 1000);
        auto w = windowWithBars(bars);
        const auto drawn = record(*w);
        const BarDrawSize &step = appData().mBARDRAWSZ[std::size_t(w->setting.barDrawSzIdx)];
        const int first = int(w->symbol->mDrawBarIdx);
        // The first visible bar starts at x 0, so its wick is at iPX1.
        const auto axis = axisFromWick(drawn, step.iPX1, bars[std::size_t(first)]);
        QVERIFY(axis);
        QList<double> gridLines;
        for (const Drawn &d : drawn) {
            if (d.kind == Drawn::Line && d.pen == grey200 && near(d.line.y1(), d.line.y2()) &&
                near(d.line.x1(), 0) && near(d.line.x2(), paneW()))
                gridLines << d.line.y1();
        }
        QVERIFY(gridLines.size() >= 3);
        QList<double> labels; // grid label values, top first
        int tags = 0;
        for (const Drawn &d : drawn) {
            // Keeps texts right of the pane and not below it, which leaves out those inside the
            // pane and in the time-label row.
            if (d.kind != Drawn::Text || d.rect.left() < paneW() - 0.5 || d.rect.top() > paneH())
                continue;
            // Reading the text back and formatting it again must give the same text.
            const double value = labelValue(d.text);
            QCOMPARE(d.text, formatLabel(value));
            // The white pen tells the last-price tag from the black grid labels, which go on to
            // the line check.
            if (d.pen == white) {
                QCOMPARE(d.text, formatLabel(bars.back().mClose));
                ++tags;
                continue;
            }
            QCOMPARE(d.pen, black);
            // The label stands by the line of its own price.
            const double y = axis->y(value);
            bool onLine = false;
            for (double line : gridLines)
                onLine = onLine || std::abs(line - y) < 0.5;
            QVERIFY2(onLine, qPrintable(d.text));
            QVERIFY(std::abs(d.rect.center().y() - y) < *appData().mHLabel);
            labels << value;
        }
        QCOMPARE(tags, 1);
        QVERIFY(labels.size() >= 2);
        // Strictly falling values also rule out two equal labels.
        for (qsizetype i = 1; i < labels.size(); ++i)
            QVERIFY(labels[i] < labels[i - 1]);
    }

    // A pattern's mark takes the colour of the first pattern's direction, with its code in
    // that colour, above the bar when bearish and below it otherwise.
    void patternMarks_data()
    {
        QTest::addColumn<Bar>("tested");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("above");
        // The marubozu rows open and close at the ends of their range, the doji opens and closes
        // at one price. Both marubozu share the code "M", so only colour and place tell their
        // directions apart.
        QTest::newRow("white marubozu: bullish")
            << dayBar(kTested, 100, 103, 100, 103, 500) << "M" << blue << false;
        QTest::newRow("black marubozu: bearish")
            << dayBar(kTested, 103, 103, 100, 100, 500) << "M" << red << true;
        QTest::newRow("doji: neutral")
            << dayBar(kTested, 100.5, 102, 99, 100.5, 500) << "D" << grey << false;
    }
    void patternMarks()
    {
        QFETCH(Bar, tested);
        QFETCH(QString, code);
        QFETCH(QColor, colour);
        QFETCH(bool, above);
        std::vector<Bar> bars;
        for (int i = 0; i < 40; ++i)
            bars.push_back(i % 2 ? dayBar(i, 100, 101, 99, 100.75, 1000)
                                 : dayBar(i, 100.75, 101, 99, 100, 1000));
        bars[kTested] = tested;
        auto w = pane_pixels::windowOn("AAA", "D1", bars);
        w->setting.setPattern(code, true);
        const auto drawn = record(*w);
        const BarDrawSize &step = appData().mBARDRAWSZ[std::size_t(w->setting.barDrawSzIdx)];
        // The mark is centred on the wick of bar 35, counted from bar 0 at the left edge. Texts
        // and circles elsewhere are ignored.
        const double cx = kTested * step.iPIXPERBAR + step.iPX1;
        const auto axis = axisFromWick(drawn, step.iPX1, bars[0]);
        QVERIFY(axis);
        int marks = 0;
        for (const Drawn &d : drawn) {
            if (d.kind == Drawn::Text && d.text == code && std::abs(d.rect.center().x() - cx) < 1) {
                QCOMPARE(d.pen, colour);
                // With y growing downwards, a bottom smaller than the high's y means wholly above
                // the bar, and a top greater than the low's y wholly below it.
                QCOMPARE(d.rect.bottom() < axis->y(tested.mHigh), above);
                QCOMPARE(d.rect.top() > axis->y(tested.mLow), !above);
                ++marks;
            } else if (d.kind == Drawn::Shape && !d.filled() &&
                       std::abs(d.rect.center().x() - cx) < 0.01) {
                QCOMPARE(d.pen, colour);
                ++marks;
            }
        }
        QCOMPARE(marks, 2); // one circle and its code
    }
};

QTEST_MAIN(TestPaintedRules)
#include "tst_painted_rules.moc"
