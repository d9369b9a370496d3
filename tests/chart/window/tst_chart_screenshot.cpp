#include "chart/overlays/chart_overlays.h"
#include "chart/window/chart_header.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/home_area.h"
#include "chart/window/mdi_controller.h"
#include "common/bar_samples.h"
#include "common/chart_fixture.h"
#include "common/test_paths.h"
#include "common/user_input.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace chart_fixture;

namespace {

// The screen the pictures are taken on, and the home page's top inset of a desktop.
const QSize screen(1280, 830);
constexpr double topInset = 30;

void fill(ChartWindow &w, std::vector<Bar> bars)
{
    Symbol &sym = *w.symbol;
    sym.mT1Bars = bars;
    sym.mTnBars = std::move(bars);
    sym.mTF = w.getTimeframe();
    sym.resetIndicators();
    sym.updateIndicators();
}

void enable(ChartWindow &w, const QStringList &names)
{
    for (const auto &indicator : indicatorsOf(*w.symbol))
        indicator->mEnabled = names.contains(indicator->mName);
}

const QStringList paneTrio{QStringLiteral("Average Directional Index"), QStringLiteral("MACD"),
                           QStringLiteral("Relative Strength Index")};

QString shotPath(const QString &name)
{
    const QString dir = test_paths::screenshotDir();
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// The home area of a 1280 x 830 desktop screen, below its top inset.
struct Desk
{
    HomeArea home;
    Desk()
    {
        home.resize(screen.width(), int(screen.height() - topInset));
        home.show();
    }
    QImage shoot(const QString &name)
    {
        home.rebuild();
        QCoreApplication::processEvents();
        // The first paint may widen the price column; the overlays follow it before the shot.
        home.grab();
        QCoreApplication::processEvents();
        const QImage shot = home.grab().toImage();
        shot.save(shotPath(name));
        return shot;
    }
};

ChartWindow *masterWindow(const QString &code, const QString &tf)
{
    return appData().mMdiController->addWindow(
        windowFrame(code, tf, {0, 0, double(screen.width()), screen.height() - topInset}, true));
}

} // namespace

class TestChartScreenshot : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;

private slots:
    void initTestCase()
    {
        useFixedTextStyle();
        appData().mDir = mDir.path();
        appData().mFxSymsName = {QStringLiteral("GER30")};
        appData().mSymsName << QStringLiteral("HPG");
        setFeedConnected(true);
    }

    void init() { appData().mMdiController = std::make_unique<MdiController>(); }

    void cleanup()
    {
        appData().mMdiController.reset();
        QCoreApplication::processEvents();
    }

    void threeOverlappingWindows()
    {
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
        QVERIFY(shot.save(shotPath("chart_windows.png")));
        // Candles were painted: the front window's chart holds black wicks and outlines.
        int dark = 0;
        for (int x = 170; x < 600; ++x)
            for (int y = 400; y < 500; ++y)
                dark += qGray(shot.pixel(x, y)) < 60;
        QVERIFY(dark > 0);
    }

    // A world index of five digits on the weekly and the daily chart with three panes below
    // its prices, and the local future on the weekly chart.
    void paneCharts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tf");
        QTest::addColumn<int>("stepDays");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("pct");
        QTest::newRow("GER30 W1") << "GER30" << "W1" << 7 << 15500.0 << 2.2;
        QTest::newRow("GER30 D1") << "GER30" << "D1" << 1 << 17800.0 << 0.9;
        QTest::newRow("VN30F1M W1") << "VN30F1M" << "W1" << 7 << 1050.0 << 2.6;
    }
    void paneCharts()
    {
        QFETCH(QString, code);
        QFETCH(QString, tf);
        QFETCH(int, stepDays);
        QFETCH(double, start);
        QFETCH(double, pct);
        Desk desk;
        ChartWindow *w = masterWindow(code, tf);
        fill(*w, indexBars(400, stepDays, start, pct, 7));
        enable(*w, paneTrio);
        w->symbol->updateIndicators();
        const QImage shot = desk.shoot(QStringLiteral("chart_%1_%2.png").arg(code, tf));
        QVERIFY(!shot.isNull());
    }

    // A stock with its market depth, the totals in the last row.
    void stockWithDepthTable()
    {
        Desk desk;
        ChartWindow *w = masterWindow("HPG", "D1");
        fill(*w, dailyBars(300, 9, 27));
        enable(*w, {});
        w->symbol->mMarketDepth = std::make_shared<QList<DepthRow>>(QList<DepthRow>{
            {"12,400", "27.15", "27.20", "8,900"},
            {"31,000", "27.10", "27.25", "15,600"},
            {"55,800", "27.05", "27.30", "120,000"},
            {"99,200", "", "", "144,500"}});
        desk.shoot("chart_depth_table.png");
        w->setting.hBarsRatio = 0;
        enable(*w, {"MACD", "Relative Strength Index"});
        w->symbol->updateIndicators();
        desk.shoot("chart_depth_table_panes.png");
    }

    // The master window behind a second one, its side menu opened from its header.
    void twoOverlappingWindows()
    {
        Desk desk;
        MdiController &mdi = *appData().mMdiController;
        ChartWindow *master = mdi.addWindow(windowFrame("VN30F1M", "D1", {20, 20, 700, 500}, true));
        fill(*master, dailyBars(260, 3, 1250));
        ChartWindow *front = mdi.addWindow(windowFrame("AAA", "D1", {300, 120, 760, 520}));
        fill(*front, dailyBars(200, 11, 42));
        desk.shoot("chart_two_windows.png");
        desk.home.rebuild();
        user_input::tap(master->state->header(), QPoint(20, 25));
        QCoreApplication::processEvents();
        desk.shoot("chart_two_windows_menu.png");
        // The menu opens above both; the window in front stays in front.
        QVERIFY(master->state->sideMenuOpen);
        QCOMPARE(mdi.windows.back().get(), front);
    }

    void waitOverlay()
    {
        Desk desk;
        ChartWindow *w = masterWindow("GER30", "D1");
        fill(*w, indexBars(300, 1, 17800, 0.9, 3));
        w->loading = true;
        w->statusText = QStringLiteral("GER30 100%");
        desk.shoot("chart_wait_overlay.png");
        w->statusText = QStringLiteral("Downloading data...");
        w->symbol->mT1Bars.clear();
        w->symbol->mTnBars.clear();
        desk.shoot("chart_wait_overlay_empty.png");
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
        for (const auto &indicator : indicatorsOf(*w.symbol)) {
            const QString name = indicator->mName;
            indicator->mEnabled = name == "Average Directional Index" || name == "MACD"
                                  || name == "Relative Strength Index";
        }
        fill(w, weeklyIndexBars(160));
        w.symbol->mLive = false;
        w.symbol->mDrawBarIdx = 0;

        HomeArea home;
        home.resize(1000, 620);
        home.show();
        home.rebuild();
        const QImage shot = home.grab().toImage();
        const QString dir = test_paths::screenshotDir();
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(shot.save(dir + "/indicator_panes_weekly_index.png"));
        appData().mMdiController.reset();
    }
};

QTEST_MAIN(TestChartScreenshot)
#include "tst_chart_screenshot.moc"
