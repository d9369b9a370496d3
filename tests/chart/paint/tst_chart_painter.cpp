#include "market/timeframe.h"
#include "analysis/indicators/indicator_list.h"
#include "chart/paint/chart_painter.h"
#include "chart/paint/chart_text.h"
#include "chart/paint/price_pane.h"
#include "common/chart_desk.h"
#include "common/test_paths.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <stdexcept>

using namespace chart_fixture;

namespace {

const QSize area(600, 400);
const QRgb background = 0xFFF5F5F5;

Bar bar(int day, double open, double high, double low, double close, qint64 volume)
{
    return Bar(20240101 + day, 90000, open, high, low, close, volume);
}

// Rising bars at even slots, falling at odd ones, all between 99 and 105.
std::vector<Bar> zigzag(int n, bool lastRising)
{
    std::vector<Bar> bars;
    for (int i = 0; i < n; ++i) {
        const bool rising = (i % 2 == 0) == (lastRising == (n % 2 == 1));
        bars.push_back(rising ? bar(i, 100, 105, 99, 104, 1000) : bar(i, 104, 105, 99, 100, 1000));
    }
    return bars;
}

QImage paint(ChartWindow &w, QSize size = area)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(background);
    QPainter p(&image);
    ChartPainter(&w).paint(p, QSizeF(size));
    return image;
}

double labelW() { return *appData().mWLabel; }
double labelH() { return *appData().mHLabel; }

// The geometry of a price pane with no indicator drawn over it.
struct Scale
{
    double Hp, fMin, fMax;
    [[nodiscard]] double y(double p) const { return Hp - (p - fMin) * Hp / (fMax - fMin); }
};
Scale scaleOf(double low, double high, double Hp)
{
    const double pad = (high - low) * 0.05;
    return {Hp, low - 3 * pad, high + 2 * pad};
}

// Aliased lines land on the row their coordinate rounds to or the one next to it.
bool rowNear(const QImage &image, int x, double y, QRgb colour)
{
    for (int row = int(std::floor(y)) - 1; row <= int(std::ceil(y)); ++row) {
        if (row >= 0 && row < image.height() && image.pixel(x, row) == colour)
            return true;
    }
    return false;
}

class ThrowingOverlay : public Indicator
{
public:
    ThrowingOverlay() { mName = "Broken"; mEnabled = true; }
    [[nodiscard]] bool usePriceWindow() const override { return true; }
    [[nodiscard]] MinMax getMinMax(qint64, int) const override
    {
        throw std::runtime_error("broken range");
    }
};

} // namespace

class TestChartPainter : public QObject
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

    void paneLayouts_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("priceH");
        QTest::addColumn<double>("paneH");
        QTest::addColumn<double>("stored");
        const double H = 600, L = 20;
        QTest::newRow("no pane") << 0 << 0.7 << H - L << 0.0 << (H - L) / H;
        QTest::newRow("two, unset") << 2 << 0.0 << H - H / 3 - L << H / 6 << (H - H / 3 - L) / H;
        QTest::newRow("five, small") << 5 << 0.05 << H / 3 << (H - H / 3 - L) / 5 << H / 3 / H;
        QTest::newRow("exactly 0.1 is unset") << 1 << 0.1 << H - H / 6 - L << H / 6 << (H - H / 6 - L) / H;
        QTest::newRow("0.1001 is kept") << 1 << 0.1001 << H * 0.1001 << H - H * 0.1001 - L << 0.1001;
        QTest::newRow("a low split with room is kept") << 2 << 0.8 << H * 0.8
                                                       << (H - H * 0.8 - L) / 2 << 0.8;
        // A split that would leave the panes thinner than a label row is kept; it is drawn
        // where each pane keeps that row.
        QTest::newRow("split a paint without panes stored")
            << 1 << (H - L) / H << H - 2 * L << L << (H - L) / H;
        QTest::newRow("split dragged too low") << 3 << 0.95 << H - 4 * L << L << 0.95;
        QTest::newRow("split dragged below the area") << 2 << 1.3 << H - 3 * L << L << 1.3;
        QTest::newRow("just room for the panes") << 2 << (H - 3 * L) / H << H - 3 * L << L
                                                 << (H - 3 * L) / H;
        // Where a row each does not fit, the split goes no lower than the painter's own.
        QTest::newRow("more panes than rows") << 25 << 0.9 << H / 3 << (H - H / 3 - L) / 25 << 0.9;
    }
    void paneLayouts()
    {
        QFETCH(int, n);
        QFETCH(double, ratio);
        const PaneLayout layout = paneLayout(600, 20, n, ratio);
        QTEST(layout.priceH, "priceH");
        QTEST(layout.paneH, "paneH");
        QTEST(layout.ratio, "stored");
    }

    // A split the trader dragged low stays theirs: the paint keeps it, and a drag that starts
    // where the split is drawn follows the pointer down to the panes' last rows and back up
    // (a first start: 500 x 300 with its three panes).
    void draggedSplitIsKept()
    {
        ChartDesk desk("AAA", {0, 0, 500, 300}, dailyBars(80));
        ChartWindow &w = *desk.window;
        ChartWindowState &view = *desk.view();
        const QSizeF chart(500, 250);
        w.setting.hBarsRatio = 0.8;
        (void)view.grab();
        QCOMPARE(w.setting.hBarsRatio, 0.8);
        const double drawn = pricePaneRect(w, chart).height();
        QCOMPARE(drawn, chart.height() - 4 * labelH());
        view.onVerticalDragStart(drawn);
        for (const double to : {drawn + 20, drawn + 40, drawn + 60, drawn - 50, drawn - 90}) {
            view.onVerticalDragUpdate(to);
            (void)view.grab();
            QCOMPARE(w.setting.hBarsRatio, to / chart.height());
            QCOMPARE(pricePaneRect(w, chart).height(), std::min(to, drawn));
        }
    }

    void paintStoresTheSplitAndDrawsEachPane()
    {
        auto w = windowWithBars(dailyBars(60), {"MACD", "Relative Strength Index"});
        const QImage image = paint(*w);
        const double H = area.height();
        const double priceH = H - H / 3 - labelH();
        QCOMPARE(w->setting.hBarsRatio, priceH / H);
        // Each pane closes with its black bottom line.
        for (int k = 1; k <= 2; ++k)
            QVERIFY(rowNear(image, 3, priceH + k * H / 6, 0xFF000000));
    }

    void candleColoursFollowLuminance_data()
    {
        QTest::addColumn<QRgb>("up");
        QTest::addColumn<QRgb>("upEdge");
        QTest::newRow("white body, black edge") << QRgb(0xFFFFFFFF) << QRgb(0xFF000000);
        QTest::newRow("light body, black edge") << QRgb(0xFFFFFF00) << QRgb(0xFF000000);
        QTest::newRow("dark body, own edge") << QRgb(0xFF0000AA) << QRgb(0xFF0000AA);
    }
    void candleColoursFollowLuminance()
    {
        QFETCH(QRgb, up);
        QFETCH(QRgb, upEdge);
        appData().setUpBarColor(QColor::fromRgba(up));
        appData().setDownBarColor(QColor::fromRgba(0xFF4CAF50)); // luminance below 0.8
        auto w = windowWithBars(zigzag(10, false));
        const QImage image = paint(*w);
        const Scale s = scaleOf(99, 105, area.height() - labelH());
        const int mid = qRound(s.y(102));
        // Slot 0 rises (x 0 to 4 at the default step), slot 1 falls (x 6 to 10).
        QCOMPARE(image.pixel(2, mid), up);
        QCOMPARE(image.pixel(0, mid), upEdge);
        QCOMPARE(image.pixel(8, mid), QRgb(0xFF4CAF50));
        QCOMPARE(image.pixel(6, mid), QRgb(0xFF4CAF50));
    }

    void largestVolumeReachesAnEighth()
    {
        auto bars = zigzag(10, false);
        bars[2].mVolume = 8000; // a rising bar
        bars[3].mVolume = 4000; // a falling one
        auto w = windowWithBars(bars);
        const QImage image = paint(*w);
        const double Hp = area.height() - labelH();
        const int x2 = 2 * 6 + 2, x3 = 3 * 6 + 2;
        QCOMPARE(image.pixel(x2, qRound(Hp - Hp / 8 + 2)), QRgb(0xFF448AFF));
        QVERIFY(image.pixel(x2, qRound(Hp - Hp / 8 - 3)) != QRgb(0xFF448AFF));
        // Half the volume reaches half as high, in black 87 % over the grey area.
        QVERIFY(image.pixel(x3, qRound(Hp - Hp / 16 + 2)) != background);
        QCOMPARE(image.pixel(x3, qRound(Hp - Hp / 16 - 3)), background);
    }

    void lastPriceTagColour_data()
    {
        QTest::addColumn<bool>("lastRising");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("rising") << true << QRgb(0xFF2196F3);
        QTest::newRow("falling") << false << QRgb(0xFFF44336);
    }
    void lastPriceTagColour()
    {
        QFETCH(bool, lastRising);
        auto w = windowWithBars(zigzag(9, lastRising));
        const QImage image = paint(*w);
        const Scale s = scaleOf(99, 105, area.height() - labelH());
        const double W = area.width() - labelW();
        QTEST(image.pixel(int(W + 1), qRound(s.y(lastRising ? 104 : 100))), "colour");
    }

    // The last-price tag shows only while the whole of it fits in the price pane's band of the
    // column: its centre more than half a label row below the top and above the bottom (a pane
    // 400 px high over prices 0 to 100, label rows 20 px high).
    void lastPriceTagInsideThePane_data()
    {
        QTest::addColumn<double>("close");
        QTest::addColumn<bool>("tagged");
        QTest::newRow("half a row below the top") << 97.5 << false;
        QTest::newRow("just inside the top") << 97.375 << true;
        QTest::newRow("above the pane") << 120.0 << false;
        QTest::newRow("just inside the bottom") << 2.625 << true;
        QTest::newRow("half a row above the bottom") << 2.5 << false;
    }
    void lastPriceTagInsideThePane()
    {
        QFETCH(double, close);
        Symbol symbol(QStringLiteral("AAA"));
        QImage image(10, 10, QImage::Format_ARGB32);
        QPainter canvas(&image);
        const std::vector<Bar> bars{bar(0, 50, 60, 40, 55, 100), bar(1, 55, close, 40, close, 100)};
        PricePane pane(symbol, canvas, bars);
        pane.W = 500;
        pane.Hp = 400;
        pane.fMin = 0;
        pane.fMax = 100;
        pane.scale = 4;
        pane.labelW = 40;
        pane.labelH = 20;
        const std::optional<QRectF> box = lastPriceBox(pane);
        QTEST(box.has_value(), "tagged");
        if (box)
            QCOMPARE(*box, QRectF(500, pane.y(close) - 10, 40, 20));
    }

    // A world index of five digits with decimals: the whole last-price tag stays inside the
    // price column, with the tag's colour to the right of its last digit.
    void fiveDigitPriceTagFits()
    {
        std::vector<Bar> bars;
        for (int i = 0; i < 30; ++i)
            bars.push_back(bar(i, 38990.25, 39060.75, 38950.5, 39027.53, 800));
        bars.back().mOpen = 38990.25; // a rising last bar: a blue tag
        auto w = windowWithBars(bars);
        const QImage image = paint(*w);
        const ChartText label(kPaneLabelPixels);
        const double text = label.size(formatLabel(39027.53)).width();
        QVERIFY2(labelW() >= text,
                 qPrintable(QStringLiteral("column %1, label %2").arg(labelW()).arg(text)));
        const Scale s = scaleOf(38950.5, 39060.75, area.height() - labelH());
        const int row = qRound(s.y(39027.53));
        const int last = area.width() - 1;
        QCOMPARE(image.pixel(last, row), QRgb(0xFF2196F3));
        const QString dir = test_paths::screenshotDir();
        QDir().mkpath(dir);
        image.save(dir + "/five_digit_price_tag.png");
    }

    void gridLinesAtTheStepRows()
    {
        std::vector<Bar> bars;
        for (int i = 0; i < 10; ++i)
            bars.push_back(bar(i, 101, 104, 100, 103, 500));
        auto w = windowWithBars(bars);
        const QImage image = paint(*w);
        const Scale s = scaleOf(100, 104, area.height() - labelH());
        const int x = int(area.width() - labelW()) - 3;
        for (double p : {100.0, 101.0, 102.0, 103.0, 104.0})
            QVERIFY2(rowNear(image, x, s.y(p), 0xFFEEEEEE), qPrintable(QString::number(p)));
        QVERIFY(!rowNear(image, x, s.y(101.5), 0xFFEEEEEE));
        // Each line has its label in the price column.
        bool labelled = false;
        const int left = int(area.width() - labelW()) + 1;
        for (int row = qRound(s.y(102) - labelH() / 3); row < qRound(s.y(102) + labelH() / 2); ++row)
            for (int col = left; col < left + int(labelW() / 2); ++col)
                labelled |= qGray(image.pixel(col, row)) < 100;
        QVERIFY(labelled);
    }

    void brokenOverlayRangeLeavesThePanes()
    {
        auto w = windowWithBars(zigzag(10, false), {"Relative Strength Index"});
        auto &list = indicatorsOf(*w->symbol);
        list.insert(list.begin(), std::make_unique<ThrowingOverlay>());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("drawBars.*broken range"));
        const QImage image = paint(*w);
        const double H = area.height();
        const double priceH = H - H / 6 - labelH();
        QVERIFY(rowNear(image, 3, priceH + H / 6, 0xFF000000)); // the pane is there
        const Scale s = scaleOf(99, 105, priceH);
        QCOMPARE(image.pixel(2, qRound(s.y(102))), background); // no candle
    }

    void degenerateViewsPaintNothingWrong_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<qint64>("volume");
        QTest::addColumn<QSize>("size");
        QTest::newRow("flat prices, no volume") << 100.0 << qint64(0) << area;
        QTest::newRow("flat at zero") << 0.0 << qint64(5) << area;
        QTest::newRow("no height for the pane") << 100.0 << qint64(5) << QSize(600, 10);
        QTest::newRow("too narrow for a bar") << 100.0 << qint64(5) << QSize(40, 300);
    }
    void degenerateViewsPaintNothingWrong()
    {
        QFETCH(double, price);
        QFETCH(qint64, volume);
        QFETCH(QSize, size);
        std::vector<Bar> bars;
        for (int i = 0; i < 10; ++i)
            bars.push_back(bar(i, price, price, price, price, volume));
        auto w = windowWithBars(bars, {"Relative Strength Index", "MACD"});
        const QImage image = paint(*w, size);
        // Nothing of a candle is drawn without a price scale.
        const int mid = size.height() / 3;
        QCOMPARE(image.pixel(2, qMin(mid, size.height() - 1)), background);
    }

    void viewClamp_data()
    {
        QTest::addColumn<qint64>("drawIdx");
        QTest::addColumn<bool>("live");
        QTest::addColumn<qint64>("first");
        QTest::newRow("unset shows the latest") << Symbol::kUnsetDrawIdx << false << qint64(-1);
        QTest::newRow("live snaps to the latest") << qint64(10) << true << qint64(-1);
        QTest::newRow("scrolled back stays") << qint64(10) << false << qint64(10);
        QTest::newRow("past the end") << qint64(500) << false << qint64(-1);
    }
    void viewClamp()
    {
        QFETCH(qint64, drawIdx);
        QFETCH(bool, live);
        QFETCH(qint64, first);
        auto w = windowWithBars(dailyBars(300));
        w->symbol->mDrawBarIdx = drawIdx;
        w->symbol->mLive = live;
        paint(*w);
        const qint64 capacity = qint64(std::round((area.width() - labelW()) / 6.0)) - 4;
        QCOMPARE(w->symbol->mDrawBarIdx, first < 0 ? 300 - capacity : first);
    }

    // A trade signal another screen asked for: the first paint that finds it ready in the
    // window's timeframe scrolls to six bars before its bar (the first bar at or after its
    // minute), holds the chart there and forgets it; one it cannot place is forgotten without a
    // move, one of another timeframe or not ready yet waits. The chart follows the latest bar
    // before (300 daily bars at 09:00). bar: the bar whose date-time the signal takes, plus
    // shift (packed yyyymmddhhmmss); jumpTo -1: the chart stays on the latest bars.
    void jumpToASignal_data()
    {
        QTest::addColumn<QString>("tf");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("bar");
        QTest::addColumn<qint64>("shift");
        QTest::addColumn<qint64>("jumpTo");
        QTest::addColumn<bool>("kept");
        const qint64 day = 1000000;
        QTest::newRow("at bar 20") << "D1" << true << 20 << 0LL << 14LL << false;
        QTest::newRow("at bar 6, the seventh") << "D1" << true << 6 << 0LL << 0LL << false;
        QTest::newRow("at bar 3") << "D1" << true << 3 << 0LL << 0LL << false;
        QTest::newRow("seconds into bar 20's minute") << "D1" << true << 20 << 45LL << 14LL << false;
        QTest::newRow("between bars 19 and 20") << "D1" << true << 19 << 30000LL << 14LL << false;
        QTest::newRow("on the last bar") << "D1" << true << 299 << 0LL << 293LL << false;
        QTest::newRow("in the minute of the first bar") << "D1" << true << 0 << 0LL << -1LL << false;
        QTest::newRow("before the first loaded bar") << "D1" << true << 0 << -day << -1LL << false;
        QTest::newRow("after the last bar") << "D1" << true << 299 << day << -1LL << false;
        QTest::newRow("of another timeframe") << "H1" << true << 20 << 0LL << -1LL << true;
        QTest::newRow("not ready yet") << "D1" << false << 20 << 0LL << -1LL << true;
    }
    void jumpToASignal()
    {
        QFETCH(QString, tf);
        QFETCH(bool, ready);
        QFETCH(int, bar);
        QFETCH(qint64, shift);
        QFETCH(qint64, jumpTo);
        QFETCH(bool, kept);
        const std::vector<Bar> bars = dailyBars(300);
        auto w = windowWithBars(bars);
        Symbol &s = *w->symbol;
        s.mLive = true;
        s.mDrawBarIdx = Symbol::kUnsetDrawIdx;
        appData().mTick = 500;
        w->userActionTick = 400;
        SigInfo signal;
        signal.mTime = bars.at(size_t(bar)).mDateTime + shift;
        signal.mTF = tf;
        signal.mReady = ready;
        s.mSigToShow = signal;
        paint(*w);
        const qint64 capacity = qint64(std::round((area.width() - labelW()) / 6.0)) - 4;
        const bool jumped = jumpTo >= 0;
        QCOMPARE(s.mDrawBarIdx, jumped ? jumpTo : 300 - capacity);
        QCOMPARE(w->userActionTick, jumped ? 500 : 400);
        QCOMPARE(bool(s.mSigToShow), kept);
        // Held there by the next paints, which have nothing more to jump to.
        appData().mTick = 501;
        paint(*w);
        QCOMPARE(s.mDrawBarIdx, jumped ? jumpTo : 300 - capacity);
        QCOMPARE(w->userActionTick, jumped ? 500 : 400);
    }
};

QTEST_MAIN(TestChartPainter)
#include "tst_chart_painter.moc"
