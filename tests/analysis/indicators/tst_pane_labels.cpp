// The scale texts and value tags of indicator panes in the price column: each inside its own
// pane's band, none over another, wherever the crosshair stands.
#include "analysis/indicators/macd_indicator.h"
#include "analysis/indicators/pane_labels.h"
#include "analysis/indicators/rsi_indicator.h"
#include "common/fake_indicator_host.h"
#include "common/painted_texts.h"

#include <QFontDatabase>
#include <QtTest>

#include <cmath>

using namespace painted_texts;

namespace {

// The two panes share the edge at y = 390, so a text that spills out of one lands in the other's
// band.
const QRectF kUpper(0, 300, 600, 90);
const QRectF kLower(0, 390, 600, 90);

// Bars that open at the close before them, on a wave.
std::vector<Bar> wavyBars(int count)
{
    // Each bar's high and low reach 0.5 past its body, so no bar is flat, even where open and
    // close nearly agree.
    std::vector<Bar> bars;
    double close = 100;
    for (int i = 0; i < count; ++i) {
        const double open = close;
        close = 100 + 10 * std::sin(i / 7.0) + (i % 5) * 0.7;
        bars.push_back(makeBar(i, open, std::max(open, close) + 0.5, std::min(open, close) - 0.5, close));
    }
    return bars;
}

// Only the vertical extent counts, with half a pixel of tolerance at either edge.
bool inside(const QRectF &r, const QRectF &pane)
{
    return r.top() >= pane.top() - 0.5 && r.bottom() <= pane.bottom() + 0.5;
}

} // namespace

// One test paints two real indicators and measures the texts that come out; the other gives the
// packing bare numbers, so its expected positions can be worked out by hand.
class TestPaneLabels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Number texts and their sizes must not depend on the machine's locale or default font, as
        // the checks compare text rectangles.
        QLocale::setDefault(QLocale::English);
        QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    }

    // Two panes one above the other, the crosshair anywhere in them.
    void neighbouringPanesKeepApart_data()
    {
        QTest::addColumn<double>("tapY");
        QTest::newRow("no crosshair") << 0.0;
        QTest::newRow("crosshair at the upper pane's top") << kUpper.top() + 1;
        QTest::newRow("crosshair at the upper pane's bottom") << kUpper.bottom() - 1;
        QTest::newRow("crosshair at the lower pane's top") << kLower.top() + 1;
        QTest::newRow("crosshair in the lower pane") << kLower.center().y();
        QTest::newRow("crosshair at the lower pane's bottom") << kLower.bottom() - 1;
    }
    void neighbouringPanesKeepApart()
    {
        QFETCH(double, tapY);
        FakeIndicatorHost host;
        host.mBars = wavyBars(200);
        host.mDrawBarIdx = 60;
        // The row value 0 stands for no crosshair and becomes a null point; the other rows tap at
        // x = 300, the middle of the panes.
        host.mTapPoint = tapY > 0 ? QPointF(300, tapY) : QPointF();
        RSIIndicator rsi;
        MACDIndicator macd;
        for (Indicator *indicator : std::initializer_list<Indicator *>{&rsi, &macd}) {
            indicator->setSymbol(&host);
            indicator->mEnabled = true;
            indicator->updateData();
        }
        TextRecorder recorder(QSize(700, 500));
        {
            // The inner block ends the painter before the recorded texts are read.
            QPainter painter(&recorder);
            macd.draw(painter, kUpper, 100);
            rsi.draw(painter, kLower, 100);
        }
        const std::vector<PaintedText> column = textsFrom(recorder.texts(), kUpper.right());
        // Without a minimum count the checks below would pass on an empty column.
        QVERIFY2(column.size() >= 4, qPrintable(describe(column)));
        // A text from 385 to 395 crosses the shared edge and fails for both panes.
        for (const PaintedText &t : column)
            QVERIFY2(inside(t.rect, kUpper) || inside(t.rect, kLower), qPrintable(describe({t})));
        const QString overlapping = firstOverlap(column);
        QVERIFY2(overlapping.isEmpty(), qPrintable(overlapping));
    }

    // Tags keep to their values where there is room, move apart where two would meet, and the
    // ones a band cannot hold are left out.
    void tagsPacked_data()
    {
        QTest::addColumn<double>("bottom");
        QTest::addColumn<QList<double>>("middles");
        QTest::addColumn<QList<double>>("placed"); // box middles, -1 for none
        QTest::newRow("apart stay") << 95.0 << QList<double>{30, 60} << QList<double>{30, 60};
        QTest::newRow("over the top edge") << 95.0 << QList<double>{2} << QList<double>{10};
        QTest::newRow("over the bottom edge") << 95.0 << QList<double>{99} << QList<double>{90};
        QTest::newRow("two meet") << 95.0 << QList<double>{50, 55} << QList<double>{50, 60};
        // Both want a place past the last middle, 90; the one asking for 98 takes it and the one
        // asking for 95 goes 10 above, so their vertical order is kept.
        QTest::newRow("two meet at the bottom")
            << 95.0 << QList<double>{98, 95} << QList<double>{90, 80};
        // The band from 5 to 35 holds three boxes of 10, so the first three are spread over it and
        // the rest get none.
        QTest::newRow("more than fit") << 35.0 << QList<double>{20, 20, 20, 20, 20}
                                       << QList<double>{10, 20, 30, -1, -1};
        // From 5 to 14 is only 9, less than one box.
        QTest::newRow("no room at all") << 14.0 << QList<double>{10} << QList<double>{-1};
    }
    void tagsPacked()
    {
        QFETCH(double, bottom);
        QFETCH(QList<double>, middles);
        QFETCH(QList<double>, placed);
        PaneLabels column(5, bottom, 600, 40, 10);
        const auto boxes = column.placeTags({middles.begin(), middles.end()});
        // Results match the requested middles index by index, with an empty entry for a tag left
        // out.
        QCOMPARE(int(boxes.size()), int(middles.size()));
        for (qsizetype i = 0; i < middles.size(); ++i) {
            const auto &box = boxes[std::size_t(i)];
            QCOMPARE(box ? box->center().y() : -1.0, placed[i]);
        }
    }
};

// Fonts and painting need a GUI application, so the guiless main would not do here.
QTEST_MAIN(TestPaneLabels)
#include "tst_pane_labels.moc"
