// The texts a chart paint puts in its price-label column and over its middle, recorded with
// the rectangles they cover.
#include "common/chart_fixture.h"
#include "common/painted_texts.h"

#include "chart/chart_overlays_wait.h"
#include "chart/chart_painter.h"
#include "market/timeframe.h"

#include <QDate>
#include <QtTest>

#include <random>

using namespace chart_fixture;
using namespace painted_texts;

namespace {

const QStringList paneTrio{QStringLiteral("Average Directional Index"), QStringLiteral("MACD"),
                           QStringLiteral("Relative Strength Index")};

// A straight climb from low to high over n daily bars.
std::vector<Bar> climb(int n, double low, double high)
{
    std::vector<Bar> bars;
    for (int i = 0; i < n; ++i) {
        const double p = low + (high - low) * i / (n - 1);
        bars.emplace_back(20240101 + i, 90000, p, p * 1.001, p * 0.999, p, 1000);
    }
    return bars;
}

// A paint as the chart area makes it: a second one when the first widened the column.
std::vector<PaintedText> recordPaint(ChartWindow &w, QSize size)
{
    const double column = appData().mWLabel.value_or(0);
    TextRecorder first(size);
    {
        QPainter p(&first);
        ChartPainter(&w).paint(p, QSizeF(size));
    }
    if (appData().mWLabel.value_or(0) == column)
        return first.texts();
    TextRecorder second(size);
    QPainter p(&second);
    ChartPainter(&w).paint(p, QSizeF(size));
    p.end();
    return second.texts();
}

// The horizontal bands of the column: the price pane, each indicator pane, the time row.
std::vector<std::pair<double, double>> bandsOf(const ChartWindow &w, QSize size, int panes)
{
    const double priceH = w.setting.hBarsRatio * size.height();
    const double paneH = panes ? (size.height() - priceH - *appData().mHLabel) / panes : 0;
    std::vector<std::pair<double, double>> bands{{0, priceH}};
    for (int k = 0; k < panes; ++k)
        bands.emplace_back(priceH + k * paneH, priceH + (k + 1) * paneH);
    bands.emplace_back(priceH + panes * paneH, size.height());
    return bands;
}

bool insideOneBand(const QRectF &r, const std::vector<std::pair<double, double>> &bands)
{
    return std::any_of(bands.begin(), bands.end(), [&r](const auto &band) {
        return r.top() >= band.first - 0.5 && r.bottom() <= band.second + 0.5;
    });
}

} // namespace

class TestChartLabels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useFixedTextStyle();
        measureLabelBox();
        appData().mFxSymsName = {QStringLiteral("AAA")};
    }

    // Every label of the column stays inside its own pane's band, no two overlap, and none
    // runs past the column's right edge.
    void columnLabelsKeepToTheirPanes_data()
    {
        QTest::addColumn<int>("stepDays");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("pct");
        QTest::addColumn<QSize>("size");
        QTest::newRow("five digits, weekly, tall") << 7 << 15500.0 << 2.2 << QSize(1280, 750);
        QTest::newRow("five digits, daily, low") << 1 << 17800.0 << 0.9 << QSize(900, 420);
        QTest::newRow("four digits, weekly") << 7 << 1050.0 << 2.6 << QSize(1000, 560);
        QTest::newRow("two digits, daily, small") << 1 << 27.0 << 1.8 << QSize(640, 330);
    }
    void columnLabelsKeepToTheirPanes()
    {
        QFETCH(int, stepDays);
        QFETCH(double, start);
        QFETCH(double, pct);
        QFETCH(QSize, size);
        auto w = windowWithBars(indexBars(300, stepDays, start, pct), paneTrio);
        const std::vector<PaintedText> texts = recordPaint(*w, size);
        const double W = size.width() - *appData().mWLabel;
        const std::vector<PaintedText> column = textsFrom(texts, W);
        QVERIFY2(column.size() >= 7, qPrintable(describe(column)));
        const auto bands = bandsOf(*w, size, 3);
        for (const PaintedText &t : column) {
            QVERIFY2(insideOneBand(t.rect, bands), qPrintable(describe({t})));
            QVERIFY2(t.rect.right() <= size.width() + 0.5, qPrintable(describe({t})));
        }
        const QString overlapping = firstOverlap(column);
        QVERIFY2(overlapping.isEmpty(), qPrintable(overlapping));
    }

    // The price grid of five-digit prices: steps past 500, labels at least one and a half
    // label rows apart on the pane's real height.
    void priceGridLabelsStandApart_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("height");
        QTest::newRow("16,000 to 21,500, short pane") << 16000.0 << 21500.0 << 260;
        QTest::newRow("16,000 to 21,500, tall pane") << 16000.0 << 21500.0 << 700;
        QTest::newRow("16,000 to 21,500, low pane") << 16000.0 << 21500.0 << 150;
        QTest::newRow("16,000 to 20,000, low pane") << 16000.0 << 20000.0 << 120;
        QTest::newRow("range above 7,500") << 30000.0 << 39000.0 << 500;
        QTest::newRow("a hundred thousand") << 60000.0 << 140000.0 << 400;
        QTest::newRow("100 to 104") << 100.0 << 104.0 << 400;
    }
    void priceGridLabelsStandApart()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, height);
        auto w = windowWithBars(climb(60, low, high));
        const QSize size(700, height);
        const std::vector<PaintedText> texts = recordPaint(*w, size);
        const double W = size.width() - *appData().mWLabel;
        const QString last = formatLabel(w->symbol->getDrawBars().back().mClose);
        std::vector<double> rows;
        for (const PaintedText &t : textsFrom(texts, W)) {
            if (t.text != last)
                rows.push_back(t.rect.center().y());
        }
        std::sort(rows.begin(), rows.end());
        QVERIFY2(rows.size() >= 2, qPrintable(describe(textsFrom(texts, W))));
        for (std::size_t i = 1; i < rows.size(); ++i)
            QVERIFY2(rows[i] - rows[i - 1] >= 1.5 * *appData().mHLabel - 0.5,
                     qPrintable(describe(textsFrom(texts, W))));
    }

    // While the wait ring turns in the middle of the area, the status line stands below it.
    void statusLineBelowTheWaitRing_data()
    {
        QTest::addColumn<bool>("withBars");
        QTest::newRow("bars shown") << true;
        QTest::newRow("no bars yet") << false;
    }
    void statusLineBelowTheWaitRing()
    {
        QFETCH(bool, withBars);
        auto w = windowWithBars(withBars ? indexBars(200, 1, 17800, 0.9) : std::vector<Bar>{});
        w->loading = true;
        w->statusText = QStringLiteral("GER30 100%");
        const QSize size(900, 500);
        const std::vector<PaintedText> texts = recordPaint(*w, size);
        const auto status = std::find_if(texts.begin(), texts.end(), [](const PaintedText &t) {
            return t.text == QStringLiteral("GER30 100%");
        });
        QVERIFY(status != texts.end());
        const QRectF ring = WaitIndicator::ringBox(QSizeF(size));
        QVERIFY2(status->rect.top() > ring.bottom(), qPrintable(describe({*status})));
        QVERIFY(status->rect.bottom() < size.height());
    }
};

QTEST_MAIN(TestChartLabels)
#include "tst_chart_labels.moc"
