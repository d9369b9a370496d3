/*
 * Draws indicators into an in-memory image and checks them by reading pixels back. Each test fills
 * a fake host with synthetic bars and the index of the first bar to draw, binds an indicator to
 * it, draws into a fixed rectangle and ends the painter before looking at the image. Indicators of
 * the price window are given their value range by the caller; the others get only a pane and a bar
 * count and choose their own scale. Tests that look for a line at an exact height therefore
 * rebuild the mapping from value to row themselves.
 */
#include "analysis/indicators/indicator_list.h"
#include "analysis/indicators/ma_indicator.h"
#include "analysis/indicators/rsi_indicator.h"
#include "common/bar_samples.h"
#include "common/fake_indicator_host.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <variant>

namespace {

// The image reaches 100 pixels beyond the rectangles to the right and below the pane, so the scale
// column and the pane's bottom line at row 400 are still valid pixels.
constexpr int kWidth = 700;
constexpr int kHeight = 500;
const QRectF kPrice(0, 0, 600, 300);
const QRectF kPane(0, 300, 600, 100);

// Repeatable prices: opens and closes stay within 1 of a middle that swings about 100, so
// everything lies between 88.4 and 114.6. One swing takes about 57 bars, so 100 visible bars hold
// both rises and falls.
std::vector<Bar> wavyBars(int count)
{
    std::vector<Bar> bars;
    for (int i = 0; i < count; ++i) {
        const double mid = 100 + 10 * std::sin(i / 9.0) + (i % 5) * 0.7;
        const double open = mid - std::cos(i / 3.0);
        const double close = mid + std::cos(i / 4.0);
        bars.push_back(makeBar(i, open, std::max(open, close) + 0.8, std::min(open, close) - 0.6, close));
    }
    return bars;
}

QImage blank()
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// The colour must match exactly, so the radius allows for rounding of the position but not for
// blended edge pixels.
bool near(const QImage &image, QPointF at, QRgb color, int radius = 1)
{
    for (int dx = -radius; dx <= radius; ++dx) {
        for (int dy = -radius; dy <= radius; ++dy) {
            const QPoint p(int(std::lround(at.x())) + dx, int(std::lround(at.y())) + dy);
            if (image.valid(p) && image.pixel(p) == color)
                return true;
        }
    }
    return false;
}

// The right and bottom edges are left out: for the pane this counts rows 300 to 399, not the frame
// line on row 400. The area must lie inside the image, as nothing checks it here.
int paintedPixels(const QImage &image, const QRectF &area)
{
    int painted = 0;
    for (int y = int(area.top()); y < int(area.bottom()); ++y)
        for (int x = int(area.left()); x < int(area.right()); ++x)
            painted += image.pixel(x, y) != qRgb(255, 255, 255);
    return painted;
}

// The rows of the pixels in `area` of any of the colours; empty when there is none.
std::vector<int> rowsOf(const QImage &image, const QRectF &area, const std::vector<QRgb> &colours)
{
    // Each row is entered once and from the top down, so front() is the highest painted row and
    // back() the lowest.
    std::vector<int> rows;
    for (int y = int(area.top()); y < int(area.bottom()); ++y) {
        for (int x = int(area.left()); x < int(area.right()); ++x) {
            if (std::find(colours.begin(), colours.end(), image.pixel(x, y)) != colours.end()) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

} // namespace

class TestIndicatorDraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyIndicatorPaints_data();
    void everyIndicatorPaints();
    void paneRangeHoldsWhatIsDrawn_data();
    void paneRangeHoldsWhatIsDrawn();
    void paneLevelLinesAndTag();
    void overlayLine();
};

// Runs once before the tests, so that the default locale and the font do not follow the machine's
// settings.
void TestIndicatorDraw::initTestCase()
{
    QLocale::setDefault(QLocale::English);
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
}

void TestIndicatorDraw::everyIndicatorPaints_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("bars");
    QTest::addColumn<bool>("flat");
    QTest::addColumn<qint64>("first");
    const auto list = makeIndicators();
    for (int position = 0; position < int(list.size()); ++position) {
        const QString name = list[std::size_t(position)]->mName;
        // With 200 bars from bar 60 on, a full 100 are visible. The other rows cover a series
        // without any price movement, very few bars, and a first bar beyond the end.
        QTest::newRow(qPrintable(name + QStringLiteral(" wavy"))) << position << 200 << false << qint64(60);
        QTest::newRow(qPrintable(name + QStringLiteral(" flat"))) << position << 120 << true << qint64(0);
        QTest::newRow(qPrintable(name + QStringLiteral(" few bars"))) << position << 5 << false << qint64(0);
        QTest::newRow(qPrintable(name + QStringLiteral(" past the end"))) << position << 50 << false << qint64(80);
    }
}

void TestIndicatorDraw::everyIndicatorPaints()
{
    QFETCH(int, position);
    QFETCH(int, bars);
    QFETCH(bool, flat);
    QFETCH(qint64, first);
    FakeIndicatorHost host;
    host.mBars = flat ? closesToBars(std::vector<double>(std::size_t(bars), 50.0)) : wavyBars(bars);
    host.mDrawBarIdx = first;
    host.mTapPoint = QPointF(100, 350);
    auto list = makeIndicators();
    // The host gets plain pointers while the list keeps ownership, so the list must live until
    // drawing is over. Only the indicator at `position` is bound and updated here.
    for (const auto &indicator : list)
        host.mIndicators.push_back(indicator.get());
    Indicator &indicator = *list.at(std::size_t(position));
    indicator.setSymbol(&host);
    indicator.mEnabled = true;
    indicator.updateData();

    // Bars left to draw, at most 100: 200 bars from 60 on give 100, 5 from 0 give 5, and 50 from
    // 80 give -30, raised to 0.
    const int count = int(std::clamp<qint64>(qint64(host.mBars.size()) - first, 0, 100));
    QImage image = blank();
    QPainter painter(&image);
    if (indicator.usePriceWindow()) {
        const MinMax range = indicator.getMinMax(first, count);
        // Widening the range to at least 40 to 120 keeps its height above zero for the flat series
        // at 50.
        const double low = std::min(range.first, 40.0);
        const double high = std::max(range.second, 120.0);
        indicator.draw(painter, kPrice, count, low, high);
    } else {
        indicator.draw(painter, kPane, count);
    }
    painter.end();
    if (!indicator.usePriceWindow()) {
        // The frame: the bottom line and the label.
        QCOMPARE(image.pixel(10, int(kPane.bottom())), qRgb(0, 0, 0));
        QVERIFY(paintedPixels(image, QRectF(0, 301, 200, 20)) > 0);
    }
    // Only the wavy rows have 200 bars. For the other rows, and for the two indicators named here,
    // drawing has to finish and a pane has to show its frame, but no line is demanded.
    const bool drawsLine = !flat && bars == 200 && indicator.mName != QLatin1String("Pivot Point")
                           && indicator.mName != QLatin1String("Support/ Resistance");
    if (drawsLine) {
        // The pane is trimmed at the top for the label and at the bottom for the frame line, so
        // that these do not make up the count.
        const QRectF area = indicator.usePriceWindow() ? kPrice : kPane.adjusted(0, 20, 0, -2);
        QVERIFY2(paintedPixels(image, area) > 50, qPrintable(indicator.mName));
    }
}

void TestIndicatorDraw::paneRangeHoldsWhatIsDrawn_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<qint64>("first");
    const auto list = makeIndicators();
    for (int position = 0; position < int(list.size()); ++position) {
        // These take their range from the caller, so there is no range of their own to check.
        if (list[std::size_t(position)]->usePriceWindow())
            continue;
        const QString name = list[std::size_t(position)]->mName;
        // From the first bar the warm-up is in view; later it is not.
        QTest::newRow(qPrintable(name + QStringLiteral(" from the first bar"))) << position << qint64(0);
        QTest::newRow(qPrintable(name + QStringLiteral(" scrolled on"))) << position << qint64(30);
    }
}

void TestIndicatorDraw::paneRangeHoldsWhatIsDrawn()
{
    QFETCH(int, position);
    QFETCH(qint64, first);
    FakeIndicatorHost host;
    // 140 bars are enough for 100 visible ones from either first bar, 0 or 30.
    host.mBars = weeklyIndexBars(140);
    host.mDrawBarIdx = first;
    auto list = makeIndicators();
    Indicator &indicator = *list.at(std::size_t(position));
    indicator.setSymbol(&host);
    indicator.mEnabled = true;
    indicator.updateData();
    QImage image = blank();
    QPainter painter(&image);
    indicator.draw(painter, kPane, 100);
    painter.end();
    // The indicator's own colour parameters tell its lines from the frame and the text.
    std::vector<QRgb> colours;
    for (int i = 0; i < indicator.getParamCount(); ++i) {
        const ParamValue value = indicator.getParam(i);
        if (const auto *colour = std::get_if<IndicatorColor>(&value))
            colours.push_back(colour->argb);
    }
    // The lines inside the pane, left of the scale column and above its bottom line.
    const std::vector<int> rows = rowsOf(image, QRectF(0, kPane.top(), kPane.width(), kPane.height()), colours);
    // Must come before front() and back(), which are undefined on an empty list.
    QVERIFY(!rows.empty());
    // A range widened by a twentieth at each end puts the highest and lowest values drawn a
    // twenty-second of the pane's height inside its edges.
    const double margin = kPane.height() / 22 + 2;
    // With a pane 100 high the margin is about 6.5, of which 2 allow for rounding and line width:
    // the lines must reach row 306 or higher and row 394 or lower. A range wider than the drawn
    // values need would leave them further inside and fail.
    QVERIFY2(rows.front() <= kPane.top() + margin, qPrintable(QString::number(rows.front())));
    QVERIFY2(rows.back() >= kPane.bottom() - margin, qPrintable(QString::number(rows.back())));
}

void TestIndicatorDraw::paneLevelLinesAndTag()
{
    FakeIndicatorHost host;
    host.mBars = wavyBars(200);
    host.mDrawBarIdx = 50;
    RSIIndicator rsi;
    rsi.setSymbol(&host);
    rsi.mPeriod = 5;
    rsi.updateData();
    const int count = 100;
    // The bounds start inverted so that the first value taken in replaces both.
    double min = kMaxDouble, max = -kMaxDouble;
    takeIn(rsi.mValues, 50, count, min, max);
    // Both levels must lie within the range, or their lines would have no place in the pane to be
    // looked for.
    QVERIFY(min < 20 && max > 80);
    // Taken before either bound moves, so both ends widen equally: 10 to 90 gives a step of 4 and
    // a range of 6 to 94, which puts level 20 near row 384.
    const double d = (max - min) / 20;
    min -= d;
    max += d;
    auto y = [&](double v) { return kPane.bottom() - (v - min) * kPane.height() / (max - min); };

    QImage image = blank();
    QPainter painter(&image);
    rsi.draw(painter, kPane, count);
    painter.end();
    // The level lines start at the pane's left edge, left of the first bar.
    QVERIFY(near(image, QPointF(0.5, y(20)), 0xFFBDBDBD));
    QVERIFY(near(image, QPointF(0.5, y(80)), 0xFFBDBDBD));
    // The tag of the last visible value in the column right of the pane.
    const double last = rsi.mValues[std::size_t(50 + count - 1)].value();
    // Sampled two pixels inside the tag's right edge to meet its background.
    QCOMPARE(image.pixel(int(kPane.right()) + host.mLabelSize.width() - 2, int(std::lround(y(last)))),
             0xFFE0E0E0);
    // The same column beside the top of the price area must stay unpainted.
    QCOMPARE(image.pixel(int(kPane.right()) + 2, 2), qRgb(255, 255, 255));
}

void TestIndicatorDraw::overlayLine()
{
    FakeIndicatorHost host;
    std::vector<double> closes;
    for (int i = 0; i < 100; ++i)
        closes.push_back(50 + i * 0.5);
    host.mBars = closesToBars(closes);
    host.mDrawBarIdx = 10;
    MAIndicator ma;
    ma.setSymbol(&host);
    ma.mEnabled = true;
    // No updateData() call follows, so the averages drawn must come from setting the period or
    // from drawing.
    ma.setPeriod(4);
    QImage image = blank();
    QPainter painter(&image);
    ma.draw(painter, kPrice, 80, 40.0, 100.0);
    painter.end();
    // The average of bars j - 3 .. j lies 0.75 below the close of bar j.
    auto y = [](double v) { return kPrice.bottom() - (v - 40.0) * kPrice.height() / 60.0; };
    // Eighty bars are joined by 79 segments, numbered 0 to 78, so 78 is the last.
    for (int i : {0, 20, 78}) {
        const int j = 10 + i;
        const double x = i * host.mPixPerBar + host.mPX1 + host.mPixPerBar / 2;
        // The sample point is halfway between two bars, so the expected value is the mean of both
        // averages. For i = 0 the closes 55 and 55.5 give 54.5, which at 5 pixels per unit is row
        // 227.5.
        const double v = (closes[std::size_t(j)] + closes[std::size_t(j) + 1]) / 2 - 0.75;
        QVERIFY2(near(image, QPointF(x, y(v)), 0xFF448AFF), qPrintable(QString::number(i)));
    }
    // Nothing past the last visible segment.
    QCOMPARE(paintedPixels(image, QRectF(80 * host.mPixPerBar + host.mPX1 + 2, 0, 100, 300)), 0);
}

// Fonts and text drawing need a GUI application, which this main creates.
QTEST_MAIN(TestIndicatorDraw)
#include "tst_indicator_draw.moc"
