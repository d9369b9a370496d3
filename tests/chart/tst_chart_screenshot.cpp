/*
 * Fills chart windows with generated bars, lays them out in a HomeArea and saves the grabbed
 * picture as a PNG in the screenshots folder of the build directory. Both tests put a new
 * MdiController into the shared appData(), since windows are added through it, and drop it at
 * their end. Data goes into the symbols before rebuild() and grab(), so the picture shows finished
 * indicators.
 */
#include "common/bar_samples.h"
#include "common/chart_fixture.h"

#include "chart/chart_window_state.h"
#include "chart/home_area.h"
#include "chart/mdi_controller.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace chart_fixture;

namespace {

// Both series get the same bars: the copy into mT1Bars has to come before the move, which gives up
// the contents of bars. The timeframe and bars are in place before the indicators are reset and
// computed.
void fill(ChartWindow &w, std::vector<Bar> bars)
{
    Symbol &sym = *w.symbol;
    sym.mT1Bars = bars;
    sym.mTnBars = std::move(bars);
    sym.mTF = w.getTimeframe();
    sym.resetIndicators();
    sym.updateIndicators();
}

} // namespace

class TestChartScreenshot : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;

private slots:
    void threeOverlappingWindows()
    {
        useFixedTextStyle();
        appData().mDir = mDir.path();
        appData().mMdiController = std::make_unique<MdiController>();
        MdiController &mdi = *appData().mMdiController;
        fill(*mdi.addWindow(windowFrame("VN30F1M", "D1", {10, 10, 760, 460}, true)),
             dailyBars(260, 3, 1250));
        fill(*mdi.addWindow(windowFrame("AAA", "D1", {420, 180, 640, 400})),
             dailyBars(200, 11, 42));
        fill(*mdi.addWindow(windowFrame("BBB", "D1", {160, 330, 560, 360})), dailyBars(150, 5, 18));

        HomeArea home;
        home.resize(1100, 720);
        home.show();
        home.rebuild();
        QCOMPARE(home.findChildren<ChartWindowState *>().size(), 3);
        // The last window is in front: its frame is the topmost child.
        const auto children = home.children();
        QCOMPARE(qobject_cast<ChartWindowState *>(children.last()),
                 mdi.windows.back()->state.data());

        const QImage shot = home.grab().toImage();
        const QString dir = QStringLiteral(TARNWELL_BINARY_DIR) + "/screenshots";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(shot.save(dir + "/chart_windows.png"));
        // Candles were painted: the front window's chart holds black wicks and outlines.
        int dark = 0;
        // The sampled block lies inside the front window's frame {160, 330, 560, 360}. A grey
        // value below 60 of 255 counts as dark.
        for (int x = 170; x < 600; ++x)
            for (int y = 400; y < 500; ++y)
                dark += qGray(shot.pixel(x, y)) < 60;
        QVERIFY(dark > 0);
        appData().mMdiController.reset();
    }

    // A weekly index from its first bar on, warm-up in view: each pane scales to the lines it
    // draws.
    void weeklyIndexPanes()
    {
        useFixedTextStyle();
        appData().mDir = mDir.path();
        appData().mMdiController = std::make_unique<MdiController>();
        MdiController &mdi = *appData().mMdiController;
        ChartWindow &w = *mdi.addWindow(windowFrame("GER30", "W1", {0, 0, 1000, 620}, true));
        // Three indicators stay enabled and the others are switched off before fill() updates
        // them.
        for (const auto &indicator : indicatorsOf(*w.symbol)) {
            const QString name = indicator->mName;
            indicator->mEnabled = name == "Average Directional Index" || name == "MACD"
                                  || name == "Relative Strength Index";
        }
        fill(w, weeklyIndexBars(160));
        w.symbol->mLive = false;
        // Index 0 makes the first of the 160 bars the leftmost one drawn.
        w.symbol->mDrawBarIdx = 0;

        HomeArea home;
        home.resize(1000, 620);
        home.show();
        home.rebuild();
        const QImage shot = home.grab().toImage();
        const QString dir = QStringLiteral(TARNWELL_BINARY_DIR) + "/screenshots";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(shot.save(dir + "/indicator_panes_weekly_index.png"));
        appData().mMdiController.reset();
    }
};

QTEST_MAIN(TestChartScreenshot)
#include "tst_chart_screenshot.moc"
