// What the price pane draws, read from the recorded drawing: the colours of each kind of
// candle, the texts of the price column and where they stand, the marks of the patterns, of
// the buy signals and daily analytics, and the labels of the swing points.
#include "market/timeframe.h"
#include "chart/paint/chart_painter.h"
#include "common/chart_fixture.h"
#include "common/paint_recorder.h"
#include "common/pane_pixels.h"

#include <QPainter>
#include <QtTest>

using namespace chart_fixture;
using paint_recorder::Drawn;

namespace {

const QSize area(800, 450);
constexpr int kTested = 35; // the bar of the pattern marks, past the volatility's warm-up
const QColor blue(0xFF2196F3), red(0xFFF44336), grey(0xFF9E9E9E), black(0xFF000000),
    white(0xFFFFFFFF), grey200(0xFFEEEEEE), blueAccent(0xFF448AFF),
    black87(QColor::fromRgba(0xDD000000));

std::vector<Drawn> record(ChartWindow &w)
{
    paint_recorder::PaintRecorder device(area);
    {
        QPainter p(&device);
        ChartPainter(&w).paint(p, QSizeF(area));
    }
    return device.drawn();
}

bool near(double a, double b)
{
    return std::abs(a - b) < 0.01;
}

// The pane without indicator panes: the price pane over the time-label row.
double paneW()
{
    return area.width() - *appData().mWLabel;
}
double paneH()
{
    return area.height() - *appData().mHLabel;
}

Bar dayBar(int i, double open, double high, double low, double close, qint64 volume)
{
    return Bar(20240102 + i, 90000, open, high, low, close, volume);
}

// n bars between low and high, rising from a to b at odd slots and falling back at even ones.
std::vector<Bar> zigzag(int n, double low, double high, double a, double b)
{
    std::vector<Bar> bars;
    for (int i = 0; i < n; ++i)
        bars.push_back(i % 2 ? dayBar(i, a, high, low, b, 1000) : dayBar(i, b, high, low, a, 1000));
    return bars;
}

// Ten bars between 99 and 105 whose slot 4 is the bar under test.
std::vector<Bar> withBarAt4(const Bar &tested)
{
    std::vector<Bar> bars;
    for (int i = 0; i < 10; ++i)
        bars.push_back(i % 2 ? dayBar(i, 100, 105, 99, 104, 1000)
                             : dayBar(i, 104, 105, 99, 100, 1000));
    bars[4] = tested;
    return bars;
}

// The price a recorded y stands for, from the wick of a bar of known low and high.
struct PriceAxis
{
    double y0, p0, pixPerUnit;
    [[nodiscard]] double y(double p) const { return y0 - (p - p0) * pixPerUnit; }
};

std::optional<PriceAxis> axisFromWick(const std::vector<Drawn> &drawn, double wickX, const Bar &bar)
{
    for (const Drawn &d : drawn) {
        if (d.kind == Drawn::Line && near(d.line.x1(), wickX) && near(d.line.x2(), wickX) &&
            !near(d.line.y1(), paneH())) {
            const double yLow = std::max(d.line.y1(), d.line.y2());
            const double yHigh = std::min(d.line.y1(), d.line.y2());
            return PriceAxis{yLow, bar.mLow, (yLow - yHigh) / (bar.mHigh - bar.mLow)};
        }
    }
    return std::nullopt;
}

// The recorded price pane of a window whose first bar in view is `firstBar`, read through
// that bar's wick.
struct RecordedPane
{
    std::vector<Drawn> drawn;
    BarDrawSize step;
    std::optional<PriceAxis> axis;
    [[nodiscard]] double wick(int slot) const { return slot * step.iPIXPERBAR + step.iPX1; }
};

RecordedPane recordPane(ChartWindow &w, const Bar &firstBar)
{
    RecordedPane pane{record(w), appData().mBARDRAWSZ[std::size_t(w.setting.barDrawSzIdx)], {}};
    pane.axis = axisFromWick(pane.drawn, pane.step.iPX1, firstBar);
    return pane;
}

double labelValue(QString text)
{
    return text.remove(u',').toDouble();
}

// Ten bars whose lows and highs span low to high, the closes inside.
std::vector<Bar> spanning(double low, double high)
{
    std::vector<Bar> bars;
    const double a = low + (high - low) * 0.3, b = low + (high - low) * 0.6;
    for (int i = 0; i < 10; ++i)
        bars.push_back(dayBar(i, a, high, low, b, 1000));
    return bars;
}

// The y of every horizontal grid line across the price pane, top first.
QList<double> gridRows(const std::vector<Drawn> &drawn)
{
    QList<double> rows;
    for (const Drawn &d : drawn) {
        if (d.kind == Drawn::Line && d.pen == grey200 && near(d.line.y1(), d.line.y2()) &&
            near(d.line.x1(), 0) && near(d.line.x2(), paneW()))
            rows << d.line.y1();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The filled blue triangles of buy signals, by the slot whose wick their apex stands on.
QList<int> signalSlots(const RecordedPane &pane, int count)
{
    QList<int> found;
    for (const Drawn &d : pane.drawn) {
        if (d.kind != Drawn::Shape || d.points.size() != 3 || d.brush != blue)
            continue;
        for (int k = 0; k < count; ++k) {
            if (near(d.points[0].x(), pane.wick(k)))
                found << k;
        }
    }
    return found;
}

// The texts painted in brown: the line of pattern names.
QStringList brownTexts(const std::vector<Drawn> &drawn)
{
    QStringList texts;
    for (const Drawn &d : drawn) {
        if (d.kind == Drawn::Text && d.pen == QColor(0xFF795548))
            texts << d.text;
    }
    return texts;
}

int capacityOf(const ChartWindow &w)
{
    return barCapacity(area.width(), *appData().mWLabel,
                       appData().mBARDRAWSZ[std::size_t(w.setting.barDrawSzIdx)]);
}

} // namespace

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
        const double x = 4 * step.iPIXPERBAR;
        const double wick = x + step.iPX1;
        const QColor body = rising ? up : down;
        const QColor edge =
            (rising ? appData().mUpBarLuminance : appData().mDownBarLuminance) > 0.8 ? black : body;
        int wicks = 0, flats = 0, fills = 0, outlines = 0, volumes = 0;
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
        const double a = low + (high - low) * 0.2, b = low + (high - low) * 0.7;
        for (int i = 0; i < 30; ++i)
            bars.push_back(i % 2 ? dayBar(i, a, high, low, b, 1000)
                                 : dayBar(i, b, high, low, a, 1000));
        bars.back() = dayBar(29, a, high, low, (a + b) / 2, 1000);
        auto w = windowWithBars(bars);
        const auto drawn = record(*w);
        const BarDrawSize &step = appData().mBARDRAWSZ[std::size_t(w->setting.barDrawSzIdx)];
        const int first = int(w->symbol->mDrawBarIdx);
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
            if (d.kind != Drawn::Text || d.rect.left() < paneW() - 0.5 || d.rect.top() > paneH())
                continue;
            const double value = labelValue(d.text);
            QCOMPARE(d.text, formatLabel(value));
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
        for (qsizetype i = 1; i < labels.size(); ++i)
            QVERIFY(labels[i] < labels[i - 1]);
    }

    // Every label of the time row stands whole inside the chart area, wherever the view
    // begins: a line at the first or last slot moves its label inwards, no further than it
    // must, and the label still takes in its line.
    void timeLabelsStayInTheArea_data()
    {
        QTest::addColumn<int>("firstBar");
        for (int first = 40; first < 72; ++first)
            QTest::addRow("view from bar %d", first) << first;
    }
    void timeLabelsStayInTheArea()
    {
        QFETCH(int, firstBar);
        auto w = windowWithBars(dailyBars(400));
        w->symbol->mDrawBarIdx = firstBar;
        const auto drawn = record(*w);
        QCOMPARE(w->symbol->mDrawBarIdx, qint64(firstBar));
        QList<double> gridX;
        for (const Drawn &d : drawn) {
            if (d.kind == Drawn::Line && d.pen == grey200 && near(d.line.x1(), d.line.x2()) &&
                near(d.line.y2(), 0))
                gridX << d.line.x1();
        }
        int labels = 0;
        for (const Drawn &d : drawn) {
            if (d.kind != Drawn::Text || d.rect.top() < paneH())
                continue;
            ++labels;
            QVERIFY2(d.rect.left() >= -0.01 && d.rect.right() <= area.width() + 0.01,
                     qPrintable(d.text));
            bool overItsLine = false;
            for (double x : gridX) {
                const bool centred = std::abs(d.rect.center().x() - x) < 1.0;
                const bool pushed = d.rect.left() <= x && x <= d.rect.right() &&
                                    (near(d.rect.left(), 0) || near(d.rect.right(), area.width()));
                overItsLine = overItsLine || centred || pushed;
            }
            QVERIFY2(overItsLine, qPrintable(d.text));
        }
        QVERIFY(labels >= 3);
    }

    // A pattern's mark takes the colour of the first pattern's direction, with its code in
    // that colour, above the bar when bearish and below it otherwise.
    void patternMarks_data()
    {
        QTest::addColumn<Bar>("tested");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("above");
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
        std::vector<Bar> bars = zigzag(40, 99, 101, 100, 100.75);
        bars[kTested] = tested;
        auto w = pane_pixels::windowOn("AAA", "D1", bars);
        w->setting.setPattern(code, true);
        const RecordedPane pane = recordPane(*w, bars[0]);
        const double cx = pane.wick(kTested);
        const auto &axis = pane.axis;
        QVERIFY(axis);
        int marks = 0;
        for (const Drawn &d : pane.drawn) {
            if (d.kind == Drawn::Text && d.text == code && std::abs(d.rect.center().x() - cx) < 1) {
                QCOMPARE(d.pen, colour);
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

    // The marks of a buy signal and of the daily analytics: which colour, filled or outlined,
    // under the low pointing up or over the high pointing down; one mark a bar, the signal first.
    void signalAndAnalyticsMarks_data()
    {
        QTest::addColumn<QString>("sets"); // t: a buy signal, b: buy, m: market, s: sell
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<bool>("under"); // under the low, pointing up
        QTest::newRow("buy signal") << "t" << blue << true << true;
        QTest::newRow("analytics buy") << "b" << blue << false << true;
        QTest::newRow("analytics market") << "m" << red << true << false;
        QTest::newRow("analytics sell") << "s" << red << false << false;
        QTest::newRow("buy before market") << "bm" << blue << false << true;
        QTest::newRow("market before sell") << "ms" << red << true << false;
        QTest::newRow("a signal before analytics") << "tms" << blue << true << true;
    }
    void signalAndAnalyticsMarks()
    {
        QFETCH(QString, sets);
        QFETCH(QColor, colour);
        QFETCH(bool, filled);
        QFETCH(bool, under);
        std::vector<Bar> bars = zigzag(40, 96, 104, 100, 103);
        const Bar tested = dayBar(kTested, 100.5, 101, 99, 100.8, 1000); // mid-pane
        bars[kTested] = tested;
        auto w = pane_pixels::windowOn("AAA", "D1", bars);
        Symbol &sym = *w->symbol;
        const qint64 date = tested.mDateTime / 1000000;
        if (sets.contains(u'b'))
            sym.mAnaBuy.insert(date);
        if (sets.contains(u'm'))
            sym.mAnaMarket.insert(date);
        if (sets.contains(u's'))
            sym.mAnaSell.insert(date);
        if (sets.contains(u't'))
            appData().mTrades["AAA|D1|BUY"].push_back(Trade{tested.mDateTime, std::nullopt});
        const RecordedPane pane = recordPane(*w, bars[0]);
        appData().mTrades.clear();
        const double c = pane.wick(kTested);
        const auto &axis = pane.axis;
        QVERIFY(axis);
        int marks = 0;
        for (const Drawn &d : pane.drawn) {
            if (d.kind != Drawn::Shape || d.points.size() != 3 || !near(d.rect.center().x(), c))
                continue;
            ++marks;
            QCOMPARE(d.filled(), filled);
            QCOMPARE(filled ? d.brush : d.pen, colour);
            // The apex is the corner on the bar's wick; the base lies beyond it.
            const auto apex = std::find_if(d.points.begin(), d.points.end(),
                                           [&](QPointF pt) { return near(pt.x(), c); });
            QVERIFY(apex != d.points.end());
            const double base = d.points[apex == d.points.begin() ? 1 : 0].y();
            QCOMPARE(apex->y() < base, under);
            if (under)
                QVERIFY(d.rect.top() > axis->y(tested.mLow));
            else
                QVERIFY(d.rect.bottom() < axis->y(tested.mHigh));
        }
        QCOMPARE(marks, 1);
    }

    // A swing point's label names its low (red, under it) or its high (blue, over it) by the
    // price-label format.
    void swingPointLabels_data()
    {
        QTest::addColumn<bool>("low");
        QTest::newRow("swing low") << true;
        QTest::newRow("swing high") << false;
    }
    void swingPointLabels()
    {
        QFETCH(bool, low);
        constexpr int at = 80;
        std::vector<Bar> bars;
        for (int i = 0; i < 120; ++i)
            bars.push_back(dayBar(i, 100, 104.5, 99.5, 101, 1000));
        bars[at] = low ? dayBar(at, 100, 104.25, 98.75, 101, 1000)
                       : dayBar(at, 100, 105.75, 99.75, 101, 1000);
        auto w = pane_pixels::windowOn("AAA", "D1", bars, 0); // every bar in view
        w->symbol->getIndicator("Pivot Point")->mEnabled = true;
        const RecordedPane pane = recordPane(*w, bars[0]);
        const double cx = (at + 0.5) * pane.step.iPIXPERBAR;
        const auto &axis = pane.axis;
        QVERIFY(axis);
        const Bar &b = bars[at];
        QStringList labels;
        for (const Drawn &d : pane.drawn) {
            if (d.kind != Drawn::Text || d.rect.right() > paneW() ||
                std::abs(d.rect.center().x() - cx) > 1)
                continue;
            labels << d.text;
            QCOMPARE(d.pen, low ? red : blue);
            if (low)
                QVERIFY(d.rect.top() > axis->y(b.mLow));
            else
                QVERIFY(d.rect.bottom() < axis->y(b.mHigh));
        }
        QCOMPARE(labels, QStringList{formatLabel(low ? b.mLow : b.mHigh)});
    }

    // An outside bar, its low below both neighbours and its high above both, is tested as a
    // low only: its low's label when that is a swing low, and never a swing high's label.
    void outsideBarTestedAsALow_data()
    {
        QTest::addColumn<double>("lowerLater"); // a low five bars later, 0 none
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("its low a swing low") << 0.0 << QStringList{formatLabel(98.75)};
        QTest::newRow("its low no swing low") << 98.5 << QStringList{};
    }
    void outsideBarTestedAsALow()
    {
        QFETCH(double, lowerLater);
        QFETCH(QStringList, labels);
        constexpr int at = 80;
        std::vector<Bar> bars;
        for (int i = 0; i < 120; ++i)
            bars.push_back(dayBar(i, 100, 104.5, 99.5, 101, 1000));
        bars[at] = dayBar(at, 100, 105.75, 98.75, 101, 1000);
        if (lowerLater > 0)
            bars[at + 5].mLow = lowerLater;
        auto w = pane_pixels::windowOn("AAA", "D1", bars, 0); // every bar in view
        w->symbol->getIndicator("Pivot Point")->mEnabled = true;
        const RecordedPane pane = recordPane(*w, bars[0]);
        const double cx = (at + 0.5) * pane.step.iPIXPERBAR;
        QStringList drawn;
        for (const Drawn &d : pane.drawn) {
            if (d.kind == Drawn::Text && d.rect.right() <= paneW() &&
                std::abs(d.rect.center().x() - cx) <= 1) {
                drawn << d.text;
                QCOMPARE(d.pen, red);
            }
        }
        QCOMPARE(drawn, labels);
    }

    // The edge of a candle is black only over a body lighter than 0.8: a body of exactly that
    // luminance keeps its own colour, on rising and falling bars alike.
    void candleEdgeAtTheLuminanceBound_data()
    {
        QTest::addColumn<bool>("rising");
        QTest::addColumn<double>("luminance");
        QTest::addColumn<bool>("blackEdge");
        QTest::newRow("rising, exactly 0.8") << true << 0.8 << false;
        QTest::newRow("rising, just above 0.8") << true << 0.8000001 << true;
        QTest::newRow("falling, exactly 0.8") << false << 0.8 << false;
        QTest::newRow("falling, just above 0.8") << false << 0.8000001 << true;
    }
    void candleEdgeAtTheLuminanceBound()
    {
        QFETCH(bool, rising);
        QFETCH(double, luminance);
        QFETCH(bool, blackEdge);
        const QColor body(0xFF9C27B0);
        appData().setUpBarColor(body);
        appData().setDownBarColor(body);
        (rising ? appData().mUpBarLuminance : appData().mDownBarLuminance) = luminance;
        const Bar tested =
            rising ? dayBar(4, 100, 104, 99, 103, 500) : dayBar(4, 103, 104, 99, 100, 500);
        auto w = windowWithBars(withBarAt4(tested));
        const auto drawn = record(*w);
        const BarDrawSize &step = appData().mBARDRAWSZ[std::size_t(w->setting.barDrawSzIdx)];
        const double x = 4 * step.iPIXPERBAR;
        const QColor edge = blackEdge ? black : body;
        int edges = 0;
        for (const Drawn &d : drawn) {
            const bool wick = d.kind == Drawn::Line && near(d.line.x1(), x + step.iPX1) &&
                              near(d.line.x2(), x + step.iPX1) &&
                              !near(std::max(d.line.y1(), d.line.y2()), paneH());
            const bool outline = d.kind == Drawn::Rect && !d.filled() && near(d.rect.x(), x);
            if (wick || outline) {
                QCOMPARE(d.pen, edge);
                ++edges;
            }
        }
        QCOMPARE(edges, 2);
    }

    // The last-price tag is blue when the last close is at or above its open: a flat last bar
    // counts as rising here, although its candle takes the falling colours.
    void lastPriceTagOfAFlatBar_data()
    {
        QTest::addColumn<double>("close");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("flat") << 102.0 << blue;
        QTest::newRow("a hair above the open") << 102.01 << blue;
        QTest::newRow("a hair below the open") << 101.99 << red;
    }
    void lastPriceTagOfAFlatBar()
    {
        QFETCH(double, close);
        QFETCH(QColor, colour);
        std::vector<Bar> bars = spanning(99, 105);
        bars.back() = dayBar(9, 102, 105, 99, close, 1000);
        auto w = windowWithBars(bars);
        QList<QColor> tags;
        for (const Drawn &d : record(*w)) {
            if (d.kind == Drawn::Rect && d.filled() && near(d.rect.left(), paneW()) &&
                near(d.rect.width(), *appData().mWLabel))
                tags << d.brush;
        }
        QCOMPARE(tags, QList<QColor>{colour});
    }

    // The grid takes the largest step that the range holds at least three times, and is drawn
    // only while the range holds that step more than twice and fewer than fifteen times. The
    // range is the span of the bars with its margins, 1.25 times high - low.
    void gridStepAtItsThresholds_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("step"); // 0: no grid
        QTest::newRow("range 15: three fives") << 100.0 << 112.0 << 5.0;
        QTest::newRow("range 14.875: twos") << 100.0 << 111.9 << 2.0;
        QTest::newRow("range 30: three tens") << 100.0 << 124.0 << 10.0;
        // The largest step of the ladder, 5,000,000, the only one a range can hold 15 times.
        QTest::newRow("range 75,000,000: no grid") << 1e6 << 61e6 << 0.0;
        QTest::newRow("range 74,987,500: grid of the largest step") << 1e6 << 60.99e6 << 5e6;
        QTest::newRow("range 0.0002: no grid") << 1.0 << 1.00016 << 0.0;
        QTest::newRow("range 0.00025: grid of 0.0001") << 1.0 << 1.0002 << 0.0001;
    }
    void gridStepAtItsThresholds()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, step);
        auto w = windowWithBars(spanning(low, high));
        const QList<double> rows = gridRows(record(*w));
        if (step == 0) {
            QCOMPARE(rows, QList<double>{});
            return;
        }
        QVERIFY2(rows.size() >= 2, qPrintable(QString::number(rows.size())));
        const double pixPerUnit = paneH() / ((high - low) * 1.25);
        for (qsizetype i = 1; i < rows.size(); ++i)
            QVERIFY2(std::abs(rows[i] - rows[i - 1] - step * pixPerUnit) < 0.01,
                     qPrintable(QStringLiteral("%1 px apart").arg(rows[i] - rows[i - 1])));
    }

    // The buy signals of the view run from its first bar to its last, both included.
    void buySignalAtTheEdgesOfTheView_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("marked");
        QTest::newRow("first visible bar") << "first" << true;
        QTest::newRow("last visible bar") << "last" << true;
        QTest::newRow("bar right of the view") << "past" << false;
    }
    void buySignalAtTheEdgesOfTheView()
    {
        QFETCH(QString, at);
        QFETCH(bool, marked);
        const auto bars = dailyBars(300);
        auto w = pane_pixels::windowOn("AAA", "D1", bars);
        w->symbol->mDrawBarIdx = 100;
        w->symbol->mLive = false;
        const int capacity = capacityOf(*w);
        const int slot = at == "first" ? 0 : at == "last" ? capacity - 1 : capacity;
        appData().mTrades["AAA|D1|BUY"].push_back(
            Trade{bars[std::size_t(100 + slot)].mDateTime, std::nullopt});
        const RecordedPane pane = recordPane(*w, bars[100]);
        appData().mTrades.clear();
        QCOMPARE(w->symbol->mDrawBarIdx, qint64(100));
        QCOMPARE(signalSlots(pane, capacity), marked ? QList<int>{slot} : QList<int>{});
    }

    // The view follows the latest bar while the last or the second-last bar is in view.
    void liveWhileOneOfTheLastTwoBarsShows_data()
    {
        QTest::addColumn<int>("barsRightOfView");
        QTest::addColumn<bool>("live");
        QTest::newRow("last bar in view") << 0 << true;
        QTest::newRow("second-last bar at the right edge") << 1 << true;
        QTest::newRow("third-last bar at the right edge") << 2 << false;
    }
    void liveWhileOneOfTheLastTwoBarsShows()
    {
        QFETCH(int, barsRightOfView);
        auto w = pane_pixels::windowOn("AAA", "D1", dailyBars(300));
        const qint64 first = 300 - capacityOf(*w) - barsRightOfView;
        w->symbol->mDrawBarIdx = first;
        w->symbol->mLive = false;
        record(*w);
        QCOMPARE(w->symbol->mDrawBarIdx, first);
        QTEST(w->symbol->mLive, "live");
    }

    // The line of pattern names belongs to the crosshair's bar alone: no neighbour's names,
    // and none at a bar without patterns.
    void patternNamesOnlyAtTheCrosshairBar_data()
    {
        QTest::addColumn<int>("slot"); // -1: no crosshair
        QTest::addColumn<QStringList>("names");
        QTest::newRow("on the bar with two") << 7 << QStringList{"Harami Cross | Doji"};
        QTest::newRow("on the bar with one") << 8 << QStringList{"Doji"};
        QTest::newRow("left of them") << 6 << QStringList{};
        QTest::newRow("right of them") << 9 << QStringList{};
        QTest::newRow("no crosshair") << -1 << QStringList{};
    }
    void patternNamesOnlyAtTheCrosshairBar()
    {
        QFETCH(int, slot);
        // Two dojis after a falling bar: bar 7 a harami cross and a doji, bar 8 a doji.
        std::vector<Bar> bars = zigzag(30, 99.5, 104.5, 100, 104);
        bars[7] = dayBar(7, 102, 103.5, 100.5, 102, 1000);
        bars[8] = dayBar(8, 102, 103.5, 100.5, 102, 1000);
        auto w = pane_pixels::windowOn("AAA", "D1", bars, 4);
        w->setting.setPattern("HC", true);
        w->setting.setPattern("D", true);
        const double pix = appData().mBARDRAWSZ[4].iPIXPERBAR;
        if (slot >= 0)
            w->symbol->setTapPoint({slot * pix, 40});
        QTEST(brownTexts(record(*w)), "names");
    }

    // A swing point is the lowest low (or highest high) of the bars within the period on both
    // sides, ties allowed beyond its neighbours; the period's last bar counts, the one beyond
    // it does not. The same window holds for highs and for lows.
    void swingPointWindow_data()
    {
        QTest::addColumn<bool>("low");
        QTest::addColumn<int>("other"); // distance of the other bar, negative to the left
        QTest::addColumn<double>("by"); // how far beyond the tested bar's price it reaches
        QTest::addColumn<bool>("labelled");
        QTest::newRow("low, lower bar ten left") << true << -10 << 0.5 << false;
        QTest::newRow("low, lower bar ten right") << true << 10 << 0.5 << false;
        QTest::newRow("low, lower bar eleven right") << true << 11 << 0.5 << true;
        QTest::newRow("low, lower bar two right") << true << 2 << 0.5 << false;
        QTest::newRow("low, equal low two left") << true << -2 << 0.0 << true;
        QTest::newRow("low, equal low ten right") << true << 10 << 0.0 << true;
        QTest::newRow("high, higher bar ten left") << false << -10 << 0.5 << false;
        QTest::newRow("high, higher bar ten right") << false << 10 << 0.5 << false;
        QTest::newRow("high, higher bar eleven left") << false << -11 << 0.5 << true;
        QTest::newRow("high, higher bar two left") << false << -2 << 0.5 << false;
        QTest::newRow("high, equal high two right") << false << 2 << 0.0 << true;
        QTest::newRow("high, equal high ten left") << false << -10 << 0.0 << true;
        QTest::newRow("high, equal high beside") << false << 1 << 0.0 << false;
    }
    void swingPointWindow()
    {
        QFETCH(bool, low);
        QFETCH(int, other);
        QFETCH(double, by);
        QFETCH(bool, labelled);
        constexpr int at = 80;
        std::vector<Bar> bars;
        for (int i = 0; i < 120; ++i)
            bars.push_back(dayBar(i, 100, 104.5, 99.5, 101, 1000));
        Bar &tested = bars[at];
        Bar &beside = bars[std::size_t(at + other)];
        if (low) {
            tested.mLow = 98.75;
            beside.mLow = 98.75 - by;
        } else {
            tested.mHigh = 105.75;
            beside.mHigh = 105.75 + by;
        }
        auto w = pane_pixels::windowOn("AAA", "D1", bars, 0); // every bar in view
        w->symbol->getIndicator("Pivot Point")->mEnabled = true;
        const RecordedPane pane = recordPane(*w, bars[0]);
        const double cx = (at + 0.5) * pane.step.iPIXPERBAR;
        QStringList labels;
        for (const Drawn &d : pane.drawn) {
            if (d.kind == Drawn::Text && d.rect.right() < paneW() &&
                std::abs(d.rect.center().x() - cx) < 1 && d.pen == (low ? red : blue))
                labels << d.text;
        }
        const QString price = formatLabel(low ? tested.mLow : tested.mHigh);
        QCOMPARE(labels, labelled ? QStringList{price} : QStringList{});
    }
};

QTEST_MAIN(TestPaintedRules)
#include "tst_painted_rules.moc"
