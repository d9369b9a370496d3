/*
 * Checks the layers that lie over a chart: which of them show in a given state, where they stand,
 * and what they paint. Cases that need a chart build a ChartDesk on daily bars, set fields of the
 * window, the symbol and appData(), and then refresh the view and read its overlays. The cases on
 * the depth table's place also paint the chart into a recorder of texts, so that the table's
 * rectangle can be held against the texts beneath. The application's state is shared by the whole
 * run, so init() puts it back before each case, and label sizes exist only once a chart has been
 * painted.
 */
#include "platform/platform.h"
#include "core/all_translations.h"
#include "market/timeframe.h"
#include "chart/overlays/analytics_card.h"
#include "chart/overlays/chart_overlays_wait.h"
#include "chart/overlays/depth_table.h"
#include "chart/overlays/symbol_entry_list.h"
#include "chart/overlays/zoom_buttons.h"
#include "chart/paint/chart_painter.h"
#include "chart/widgets/icon_font.h"
#include "common/chart_desk.h"
#include "common/painted_texts.h"
#include "common/user_input.h"

#include <QCoro/QCoroTask>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

using namespace chart_fixture;

namespace {

// The widest cells of the columns lie in different rows: "15,600" in the second and "120,000" in
// the third. A table that sized its columns by the first row alone would come out too narrow.
const QList<DepthRow> depthRows{{"1,200", "25.10", "25.15", "3,400"},
                                {"15,600", "25.05", "25.20", "800"},
                                {"90", "25.00", "25.25", "120,000"}};

using L = QList<bool>;

void connectFeed(bool connected)
{
    setFeedConnected(connected);
}

} // namespace

class TestOverlays : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;

private slots:
    void initTestCase()
    {
        useFixedTextStyle();
        QCoro::waitFor(allTranslations().init("en"));
        appData().mDir = mDir.path();
        appData().mServerHost = "127.0.0.1:9";
        // Makes US30 a world code, which analyticsCard() uses as the code that gets no card.
        appData().mFxSymsName = {"US30"};
    }
    void init()
    {
        setMobileForTests(false);
        appData().mNetworking = true;
        // Forgets the label width measured by an earlier case, so each case starts as if nothing
        // had been painted yet.
        appData().mWLabel.reset();
        appData().mAnalytics.clear();
        // A tick well above zero leaves room to place a user action a few ticks in the past.
        appData().mTick = 100;
        connectFeed(false);
    }
    // init() runs before a case and not after the last one, so the feed is dropped once more at
    // the end.
    void cleanupTestCase() { connectFeed(false); }

    // Another build of the same icons numbers them differently: a code point that this font
    // leaves empty (or fills with another icon) would show a blank or a wrong picture.
    void iconFontHoldsEveryGlyph_data()
    {
        QTest::addColumn<uint>("glyph");
        QTest::newRow("zoom in") << uint(icon_glyph::zoomIn);
        QTest::newRow("zoom out") << uint(icon_glyph::zoomOut);
        QTest::newRow("offline") << uint(icon_glyph::offline);
        QTest::newRow("menu") << uint(icon_glyph::menu);
        QTest::newRow("close") << uint(icon_glyph::close);
        QTest::newRow("settings") << uint(icon_glyph::settings);
        QTest::newRow("new window") << uint(icon_glyph::newWindow);
        QTest::newRow("favorite") << uint(icon_glyph::favorite);
    }
    void iconFontHoldsEveryGlyph()
    {
        QFETCH(uint, glyph);
        // The path is printed on failure, as a font file that is missing or cannot be read is the
        // first thing to rule out.
        QVERIFY2(loadIconFont(), iconFontPath);
        QCOMPARE(iconFontFamily(), QStringLiteral("Material Icons"));
        QVERIFY(hasGlyph(char32_t(glyph)));
        // The glyph leaves ink: it is not an empty box of the font.
        QImage image(40, 40, QImage::Format_ARGB32);
        // Black on white, so that the ink can be counted by its grey value.
        image.fill(Qt::white);
        QPainter p(&image);
        drawIcon(p, QRectF(4, 4, 32, 32), char32_t(glyph), Qt::black);
        p.end();
        int dark = 0;
        // Each comparison adds 0 or 1. Of the 1600 pixels more than 20 must be dark; the pale edge
        // pixels of smooth drawing do not count.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
    }

    void layersPerState_data()
    {
        QTest::addColumn<bool>("networking");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("depth");
        QTest::addColumn<bool>("listLeftOpen");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("labelMeasured");
        QTest::addColumn<int>("ticksSinceAction");
        // Shown: no connection, wait, depth table, zoom buttons.
        QTest::addColumn<QList<bool>>("shown");
        // The rows change one or two conditions at a time from this one, in which no layer is due.
        QTest::newRow("nothing due") << true << false << false << false << false << true << 0
                                     << L{false, false, false, false};
        QTest::newRow("no network") << false << false << false << false << false << true << 0
                                    << L{true, false, false, false};
        QTest::newRow("loading") << true << true << false << false << false << true << 0
                                 << L{false, true, false, false};
        QTest::newRow("depth rows")
            << true << false << true << false << false << true << 0 << L{false, false, true, false};
        // The depth table gives way as long as the symbol list holds entries, although the
        // drop-down itself does not show.
        QTest::newRow("depth under a list left open")
            << true << false << true << true << false << true << 0 << L{false, false, false, false};
        // The limit is five ticks. With the tick at 100, an action at 96 is 4 ticks old and still
        // shows the buttons; one at 95 is 5 ticks old and does not.
        QTest::newRow("zoom 4 ticks after an action")
            << true << false << false << false << true << true << 4 << L{false, false, false, true};
        QTest::newRow("zoom 5 ticks after") << true << false << false << false << true << true << 5
                                            << L{false, false, false, false};
        QTest::newRow("zoom while disconnected") << true << false << false << false << false << true
                                                 << 0 << L{false, false, false, false};
        QTest::newRow("zoom before the label is measured")
            << true << false << false << false << true << false << 0
            << L{false, false, false, false};
    }
    void layersPerState()
    {
        QFETCH(bool, networking);
        QFETCH(bool, loading);
        QFETCH(bool, depth);
        QFETCH(bool, listLeftOpen);
        QFETCH(bool, connected);
        QFETCH(bool, labelMeasured);
        QFETCH(int, ticksSinceAction);
        QFETCH(QList<bool>, shown);
        ChartDesk desk("AAA", {0, 0, 500, 300}, dailyBars(120));
        appData().mNetworking = networking;
        // Set after the desk is built, so that nothing the new window does at its start decides
        // the state under test.
        connectFeed(connected);
        // The painter measures the label at the first paint; this sets or forgets it after.
        appData().mWLabel = labelMeasured ? std::optional<double>(40.0) : std::nullopt;
        desk.window->loading = loading;
        desk.window->userActionTick = appData().mTick - ticksSinceAction;
        if (depth)
            desk.window->symbol->mMarketDepth = std::make_shared<QList<DepthRow>>(depthRows);
        if (listLeftOpen)
            desk.view()->symbolList = {"AAA", "ACB"}; // the entry has lost the focus since
        desk.view()->refresh();
        ChartOverlays *o = desk.overlays();
        // The four layers are compared as one list, so a layer that shows when it should not fails
        // the case as surely as one that is missing.
        QCOMPARE((L{o->noConnection()->isVisible(), o->waitIndicator()->isVisible(),
                    o->depthTable()->isVisible(), o->zoomButtons()->isVisible()}),
                 shown);
        QVERIFY(!o->dropDown()->isVisible());
        if (shown[0])
            QCOMPARE(o->noConnection()->text(), allTranslations().text("msg", "no_connection"));
        if (shown[1])
            QCOMPARE(o->waitIndicator()->text(), allTranslations().text("msg", "wait"));
        // The buttons stand left of the price labels: 500 less the label width of 40 and a further
        // 45 gives x = 415. The place depends on the label width, which is why they stay hidden
        // until it is measured.
        if (shown[3])
            QCOMPARE(o->zoomButtons()->pos(), QPoint(500 - 40 - 45, 0));
    }
    void turningToPortraitShowsTheLatestBars_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("reset");
        // The view jumps to the latest bars only if it turns to portrait and was following them. A
        // chart scrolled back keeps its place, and so does one turned to landscape.
        QTest::newRow("portrait, following") << int(Qt::PortraitOrientation) << true << true;
        QTest::newRow("portrait, scrolled back") << int(Qt::PortraitOrientation) << false << false;
        QTest::newRow("landscape, following") << int(Qt::LandscapeOrientation) << true << false;
    }
    void turningToPortraitShowsTheLatestBars()
    {
        QFETCH(int, orientation);
        QFETCH(bool, live);
        QFETCH(bool, reset);
        ChartDesk desk("AAA", {0, 0, 500, 300}, dailyBars(120));
        Symbol &sym = *desk.window->symbol;
        sym.mLive = live;
        // Any index other than the unset one would do; 20 lets a kept position be told from a
        // reset one.
        sym.mDrawBarIdx = 20;
        // Neither of the tested orientations, so the first call below counts as a turn in each
        // row.
        desk.view()->lastOrientation = Qt::InvertedLandscapeOrientation;
        desk.overlays()->followOrientation(Qt::ScreenOrientation(orientation));
        QCOMPARE(sym.mDrawBarIdx, reset ? Symbol::kUnsetDrawIdx : 20);
        QCOMPARE(desk.view()->lastOrientation, Qt::ScreenOrientation(orientation));
        // The same orientation again moves nothing.
        sym.mDrawBarIdx = 20;
        desk.overlays()->followOrientation(Qt::ScreenOrientation(orientation));
        QCOMPARE(sym.mDrawBarIdx, 20);
    }

    // The table stands at its fractions of the window where the price pane has room for it
    // there (a window large enough, no indicator pane).
    void depthTableContentAndPlace()
    {
        ChartDesk desk("AAA", {30, 20, 600, 600}, dailyBars(120));
        // Without indicator panes the price pane takes the height of the chart area, and the table
        // has room at the place its record names.
        for (const auto &indicator : indicatorsOf(*desk.window->symbol))
            indicator->mEnabled = false;
        desk.window->setting.tableOffsetX = 0.5;
        desk.window->setting.tableOffsetY = 0.5;
        desk.window->symbol->mMarketDepth = std::make_shared<QList<DepthRow>>(depthRows);
        desk.view()->refresh();
        DepthTable *table = desk.overlays()->depthTable();
        QVERIFY(table->isVisible());
        // The fractions are of the whole window: half of 600 is 300 both ways.
        QCOMPARE(table->pos(), QPoint(300, 300));
        QCOMPARE(table->rows(), depthRows);
        // Each column is as wide as its widest cell: the offer volume column holds "120,000".
        const QFontMetrics metrics(table->font());
        const int widest = metrics.horizontalAdvance("120,000");
        const QImage image = table->grab().toImage();
        // A row is its text height plus one line, and one more line closes the table. With a
        // height of 81, the four rows (heading and three levels) give 80 / 4 - 1 = 19.
        const int rowHeight = (image.height() - 1) / 4 - 1;
        // Fails if the division above left a remainder. A height of 83 would also give 19, and 1 +
        // 4 * 20 is 81, not 83.
        QCOMPARE(image.height(), 1 + 4 * (rowHeight + 1));
        // The sum of the widest cell of each column; the two price columns are measured by their
        // headings. The lines between the columns make the table wider still.
        QVERIFY(image.width() > widest + metrics.horizontalAdvance("15,600") +
                                    metrics.horizontalAdvance(" Mua ") +
                                    metrics.horizontalAdvance(" Bán "));
        // Header on light orange, the levels on indigo.
        const QColor header = image.pixelColor(2, 2);
        // The heading takes y = 1 to rowHeight and a line follows it, so rowHeight + 4 is the
        // third pixel row of the first level. Both samples sit near a corner, away from the text.
        const QColor level = image.pixelColor(2, rowHeight + 4);
        QVERIFY2(header.red() > 240 && header.blue() < 200, qPrintable(header.name()));
        QVERIFY2(level.blue() > level.red() + 60, qPrintable(level.name()));

        const QImage shot = desk.home.grab(QRect(0, 0, 460, 360)).toImage();
        QVERIFY(shot.save(ChartDesk::screenshotPath("depth_table.png")));
    }

    // The table keeps to the price pane wherever its record places it: off the indicator panes'
    // titles and off the time axis, the totals row included.
    void depthTableStaysInThePricePane_data()
    {
        QTest::addColumn<double>("offsetX");
        QTest::addColumn<double>("offsetY");
        QTest::addColumn<QStringList>("panes");
        const QStringList two{"MACD", "Relative Strength Index"};
        // A vertical offset of -1 marks a table that has never been placed.
        QTest::newRow("never placed, no pane") << 0.0 << -1.0 << QStringList{};
        QTest::newRow("never placed, two panes") << 0.0 << -1.0 << two;
        QTest::newRow("placed over the panes") << 0.2 << 0.8 << two;
        QTest::newRow("placed past the right") << 0.95 << 0.1 << QStringList{};
        QTest::newRow("placed at the top") << 0.0 << 0.0 << two;
    }
    void depthTableStaysInThePricePane()
    {
        QFETCH(double, offsetX);
        QFETCH(double, offsetY);
        QFETCH(QStringList, panes);
        ChartDesk desk("HPG", {0, 0, 640, 420}, dailyBars(200, 9, 27));
        ChartWindow &w = *desk.window;
        for (const auto &indicator : indicatorsOf(*w.symbol)) {
            indicator->mEnabled = panes.contains(indicator->mName);
            // An indicator that has just been switched on needs its values before its pane can be
            // painted.
            indicator->updateData();
        }
        // Cleared so that the ratio used for the pane below is one worked out after the panes were
        // switched, not one left from when the desk was built.
        w.setting.hBarsRatio = 0;
        w.setting.tableOffsetX = offsetX;
        w.setting.tableOffsetY = offsetY;
        QList<DepthRow> rows = depthRows;
        rows.append({"106,890", "", "", "124,200"}); // the totals
        w.symbol->mMarketDepth = std::make_shared<QList<DepthRow>>(rows);
        const QSize area(640, 420 - int(ChartWindowState::headerHeight));
        painted_texts::TextRecorder recorder(area);
        {
            // The inner scope ends the painter before the recorder's texts are read.
            QPainter p(&recorder);
            ChartPainter(&w).paint(p, QSizeF(area));
        }
        // Refreshed after the paint, because the table's place depends on the label width and on
        // the share of the price pane, and both come from painting.
        desk.view()->refresh();
        const DepthTable *table = desk.overlays()->depthTable();
        QVERIFY(table->isVisible());
        // The price pane is the area without the label strip on the right, down to its share of
        // the height. Reading the label width here needs the paint above; before it the optional
        // may be empty.
        const QRectF pane(0, 0, area.width() - *appData().mWLabel,
                          w.setting.hBarsRatio * area.height());
        QVERIFY2(pane.contains(QRectF(table->geometry())),
                 qPrintable(QStringLiteral("table %1,%2 %3x%4 in a pane %5 high")
                                .arg(table->x())
                                .arg(table->y())
                                .arg(table->width())
                                .arg(table->height())
                                .arg(pane.height())));
        // Nothing painted below the price pane lies under the table: no pane title, no time.
        int below = 0;
        for (const painted_texts::PaintedText &t : recorder.texts()) {
            // Texts that start below the price pane are the pane titles and the times of the axis.
            if (t.rect.top() >= pane.bottom()) {
                ++below;
                QVERIFY2(!t.rect.intersects(QRectF(table->geometry())),
                         qPrintable(painted_texts::describe({t})));
            }
        }
        // With no such text the loop would have checked nothing and still passed.
        QVERIFY2(below > 0, "no pane title or time was painted below the price pane");
    }

    // A table never placed is drawn on the bottom of the price pane while its record lies below
    // the pane: a drag moves it from where it is drawn at once, one past the pane's top leaves
    // it at the top, and it comes back down as soon as the pointer does.
    void depthTableDragsFromWhereItIsDrawn()
    {
        ChartDesk desk("HPG", {0, 0, 640, 420}, dailyBars(200, 9, 27));
        ChartWindow &w = *desk.window;
        w.symbol->mMarketDepth = std::make_shared<QList<DepthRow>>(depthRows);
        (void)desk.view()->grab(); // the paint reads the record of a table never placed
        desk.view()->refresh();
        const DepthTable *table = desk.overlays()->depthTable();
        QVERIFY(table->isVisible());
        const QPoint drawn = table->pos();
        // The case needs this gap. A drag that started from the record would still lie below the
        // pane after moving up by 20, so the table would appear stuck to the bottom.
        QVERIFY2(w.setting.tableOffsetY * w.setting.currentHeight > drawn.y() + 40,
                 "the record of a table never placed lies below where it is drawn");
        // The place is stored as fractions of the window, so the way to pixels and back may be off
        // by a rounding.
        const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 2; };
        const QPointF press = QRectF(table->geometry()).center();
        desk.view()->onTableDragDown(press);
        // The offsets count from the point of the press, not from the last update.
        desk.view()->onTableDragUpdate(press + QPointF(30, -20));
        QVERIFY2(near(table->pos(), drawn + QPoint(30, -20)),
                 qPrintable(QStringLiteral("at %1,%2").arg(table->x()).arg(table->y())));
        desk.view()->onTableDragUpdate(press + QPointF(30, -2000));
        QCOMPARE(table->pos().y(), 0);
        // The pointer has come back by 20 from its highest point, and the table stands at y = 20.
        // What the pointer overshot above the pane is not kept, or the table would stay at the top
        // until the pointer had made up the whole distance.
        desk.view()->onTableDragUpdate(press + QPointF(30, -1980));
        QVERIFY2(near(table->pos(), QPoint(drawn.x() + 30, 20)),
                 qPrintable(QStringLiteral("at %1,%2").arg(table->x()).arg(table->y())));
    }

    // A first start: a window with its three panes and a table never placed, in a small window
    // and in the first window of a 1280 x 720 and a 1920 x 1080 screen, before and after the
    // names have gone. The table leaves every text of the chart readable and the candles most
    // of the pane.
    void depthTableOnAFirstStart_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("names");
        QTest::addColumn<bool>("paintedFirst"); // the table placed after the first paint
        // Each language gives four rows: one without names in the small window, and one with names
        // in each of three window sizes.
        for (const QString language : {"en", "vi"}) {
            const char *name = language == "en" ? "English" : "Vietnamese";
            QTest::addRow("%s", name) << language << QSize(500, 300) << false << true;
            QTest::addRow("%s, names, 500x300", name)
                << language << QSize(500, 300) << true << true;
            QTest::addRow("%s, names, 1280x720", name)
                << language << QSize(1280, 670) << true << true;
            QTest::addRow("%s, names, 1920x1080", name)
                << language << QSize(1920, 1030) << true << true;
        }
        QTest::newRow("names, before the first paint") << "en" << QSize(500, 300) << true << false;
    }
    void depthTableOnAFirstStart()
    {
        QFETCH(QString, language);
        QFETCH(QSize, window);
        QFETCH(bool, names);
        QFETCH(bool, paintedFirst);
        // Set before the desk is built, so that the chart and the table are laid out with texts of
        // this language.
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        ChartDesk desk("HPG", QRectF(QPointF(0, 0), QSizeF(window)), dailyBars(200, 9, 27));
        // Grows the home area in whichever direction the window is larger: 1280 by 670 gives 1280
        // by 700. A smaller one would cut the picture taken below.
        desk.home.resize(window.expandedTo(QSize(900, 700)));
        ChartWindow &w = *desk.window;
        if (names) {
            // A long name with accents, so that the heading lines take up much of the pane's width
            // and height.
            w.symbol->mFullName = QStringLiteral("Công ty Cổ phần Tập đoàn Hòa Phát");
            w.symbol->mShortName = QStringLiteral("Tập đoàn Hòa Phát");
            w.symbol->mSubInfo = QStringLiteral("HOSE");
            w.symbolSetTick = appData().mTick; // the names show for the first ticks
        }
        QList<DepthRow> rows = depthRows;
        rows.append({"106,890", "", "", "124,200"}); // the totals
        w.symbol->mMarketDepth = std::make_shared<QList<DepthRow>>(rows);
        const QSize area(window.width(), window.height() - int(ChartWindowState::headerHeight));
        if (!paintedFirst) {
            // This refresh comes before the recorded paint and is not repeated after it, so the
            // table has to find its place without help from that paint.
            w.setting.tableOffsetY = -1; // as the record reads until a paint corrects it
            desk.view()->refresh();
        }
        painted_texts::TextRecorder recorder(area);
        {
            QPainter p(&recorder);
            ChartPainter(&w).paint(p, QSizeF(area));
        }
        if (paintedFirst)
            desk.view()->refresh();
        // Taken before the checks, so a failing case still leaves its picture to look at.
        const QImage shot = desk.home.grab(QRect(QPoint(0, 0), window)).toImage();
        // Commas go first and single spaces after, so "English, names, 500x300" becomes
        // "English_names_500x300". The other way round, the commas would stay in the file name.
        const QString tag = QString::fromLatin1(QTest::currentDataTag())
                                .replace(QLatin1String(", "), QLatin1String("_"))
                                .replace(' ', '_');
        QVERIFY(shot.save(
            ChartDesk::screenshotPath(names ? "depth_table_first_start_" + tag + ".png"
                                            : "depth_table_first_start_" + language + ".png")));
        // Put back before the checks below, because a failing check returns at once and the next
        // cases would run in the wrong language.
        QCoro::waitFor(allTranslations().setNewLanguage("en"));
        const DepthTable *shown = desk.overlays()->depthTable();
        QVERIFY2(shown->isVisible(), "the table found no room");
        const QRectF table(shown->geometry());
        const QRectF pane = pricePaneRect(w, QSizeF(area));
        QVERIFY(pane.contains(table));
        // No text of the chart lies under it: the header lines at the top of the price pane
        // (the names and the volume line), the marks, the offline glyph.
        int header = 0;
        for (const painted_texts::PaintedText &t : recorder.texts()) {
            // Counts the texts that start in the left half within three label heights of the
            // pane's top. With names there must be at least three of them, otherwise one, which
            // proves that the heading was painted and the overlap check had something to find.
            if (t.rect.top() < pane.top() + 3 * *appData().mHLabel &&
                t.rect.left() < pane.width() / 2)
                ++header;
            QVERIFY2(!t.rect.intersects(table), qPrintable(painted_texts::describe({t})));
        }
        QVERIFY2(header >= (names ? 3 : 1), "no header line was painted");
        // The candles keep most of the pane: the table takes at most a third of it.
        const double share = table.width() * table.height() / (pane.width() * pane.height());
        // Compares areas, not widths: a table half as wide and two thirds as high as the pane
        // would just reach the limit.
        QVERIFY2(share <= 1.0 / 3, qPrintable(QString::number(share)));
    }

    void zoomButtonsFollowTheStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("inEnabled");
        QTest::addColumn<bool>("outEnabled");
        // Of the five steps, 0 to 4, the first cannot zoom out and the last cannot zoom in.
        QTest::newRow("smallest") << 0 << true << false;
        QTest::newRow("middle") << 2 << true << true;
        QTest::newRow("largest") << 4 << false << true;
    }
    void zoomButtonsFollowTheStep()
    {
        QFETCH(int, step);
        QFETCH(bool, inEnabled);
        QFETCH(bool, outEnabled);
        ZoomButtons buttons;
        buttons.setStep(step, 5);
        buttons.show();
        QSignalSpy in(&buttons, &ZoomButtons::zoomInPressed);
        QSignalSpy out(&buttons, &ZoomButtons::zoomOutPressed);
        user_input::tap(&buttons, buttons.zoomInRect().center());
        user_input::tap(&buttons, buttons.zoomOutRect().center());
        // The gap between them is no button.
        user_input::tap(&buttons, QPoint(ZoomButtons::glyphSize * 3 / 2, 5));
        // The counts are read after all three taps, so a signal sent by the tap in the gap would
        // push one of them too high.
        QCOMPARE(in.count(), inEnabled ? 1 : 0);
        QCOMPARE(out.count(), outEnabled ? 1 : 0);
        // Grey for a button that does nothing, black otherwise.
        const QImage image = buttons.grab().toImage();
        // The darkest solid pixel of a button stands for the colour of its glyph. Transparent
        // pixels are skipped, because their colour reads as black and would make each button look
        // enabled. A cell with no solid pixel gives 255.
        const auto darkest = [&](const QRect &cell) {
            int value = 255;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 200)
                        value = std::min(value, qGray(image.pixel(x, y)));
            return value;
        };
        QCOMPARE(darkest(buttons.zoomInRect()) < 60, inEnabled);
        QCOMPARE(darkest(buttons.zoomOutRect()) < 60, outEnabled);
    }

    void analyticsCard_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tf");
        QTest::addColumn<int>("barUnderCrosshair"); // -1: no crosshair
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<QString>("card"); // "" for none, "red" or "brown"
        const QString ds = "20240301|b;AAA|ds";
        // Without a crosshair the last line decides, and the card is red. With one, the day under
        // it decides, and the card is brown. Phones, world codes and a crosshair off D1 get no
        // card.
        QTest::newRow("distribution day") << false << "AAA"
                                          << "D1" << -1 << ds << "red";
        QTest::newRow("latest line without it") << false << "AAA"
                                                << "D1" << -1 << "20240301|b;AAA"
                                                << "";
        QTest::newRow("no analytics at all") << false << "AAA"
                                             << "D1" << -1 << ""
                                             << "";
        QTest::newRow("phone") << true << "AAA"
                               << "D1" << -1 << ds << "";
        QTest::newRow("world code") << false << "US30"
                                    << "D1" << -1 << ds << "";
        QTest::newRow("crosshair on an analytics day") << false << "AAA"
                                                       << "D1" << 41 << ds << "brown";
        QTest::newRow("crosshair on bar 40") << false << "AAA"
                                             << "D1" << 40 << ds << "";
        QTest::newRow("crosshair off D1") << false << "AAA"
                                          << "H1" << 41 << ds << "";
        QTest::newRow("crosshair on a day without analytics") << false << "AAA"
                                                              << "D1" << 42 << ds << "";
    }
    void analyticsCard()
    {
        QFETCH(bool, phone);
        QFETCH(QString, code);
        QFETCH(QString, tf);
        QFETCH(int, barUnderCrosshair);
        QFETCH(QString, lastLine);
        QFETCH(QString, card);
        setMobileForTests(phone);
        const auto bars = dailyBars(120);
        ChartDesk desk(code, {0, 0, 600, 400}, bars);
        desk.window->setting.tf = tf;
        // The first line has the same ending as ds in all rows, so a card in the row "latest line
        // without it" would mean that an older line had been used. An empty lastLine leaves the
        // list empty.
        if (!lastLine.isEmpty())
            appData().mAnalytics = {"20240201|b;AAA|ds", lastLine};
        Symbol &sym = *desk.window->symbol;
        // Dropping the last six digits takes off the time and leaves the day as a number, the form
        // that intToDate() takes.
        const qint64 dayOf41 = bars[41].mDateTime / 1000000;
        // Only the day of bar 41 is marked, so the bars on either side have no analytics.
        sym.mAnaMarket.insert(dayOf41);
        if (barUnderCrosshair >= 0) {
            const double pix =
                appData().mBARDRAWSZ.at(desk.window->setting.barSizeIndex()).iPIXPERBAR;
            // Makes bar 30 the first one drawn, so the pointer's place can be worked out from
            // there. Bar 41 lies 11 slots to the right, and the pointer is put at 11.49.
            sym.mDrawBarIdx = 30;
            // Just short of the next bar's half: the nearest bar is the one meant.
            desk.view()->tapPoint = QPointF((barUnderCrosshair - 30) * pix + pix * 0.49, 200);
        }
        // Asks the view first for what it would show; the widget is checked against this answer
        // further down.
        const auto shown = desk.view()->infoBar();
        QCOMPARE(shown.has_value(), !card.isEmpty());
        const QString detail = allTranslations().text("msg", "ds_detail");
        if (card == "red") {
            QCOMPARE(shown->text, detail);
            QCOMPARE(shown->background, QColor(0xFFFF5252));
        } else if (card == "brown") {
            QCOMPARE(shown->text, intToDate(int(dayOf41)) + ": " + detail);
            QCOMPARE(shown->background, QColor(0xFFD7CCC8));
        }
        // The card sits centred at the bottom of the chart area.
        desk.overlays()->rebuild();
        AnalyticsCard *widget = desk.overlays()->analyticsCard();
        QCOMPARE(widget->isVisible(), shown.has_value());
        if (shown) {
            QCOMPARE(widget->text(), shown->text);
            // Half of the window's width of 600, give or take the pixel lost when a centre falls
            // between two.
            QVERIFY(std::abs(widget->geometry().center().x() - 300) <= 1);
            // The chart area is 350 high, the window's 400 less its header. The card has to end
            // about one line of its own text above that edge.
            QVERIFY(widget->geometry().bottom() < 350 - widget->fontMetrics().height() + 1);
        }
    }

    // With the crosshair on a day of market analytics, the card shows from bar 41 of the list
    // to its last bar; the crosshair's bar is the slot nearest the pointer, a half slot
    // rounding up.
    void analyticsCardFromBar41_data()
    {
        QTest::addColumn<double>("offset"); // the pointer's distance from bar 30, in slots
        QTest::addColumn<bool>("shown");
        QTest::newRow("bar 39") << 9.0 << false;
        QTest::newRow("bar 40") << 10.0 << false;
        QTest::newRow("a little past bar 40") << 10.49 << false;
        // The pointer is 10.5 slots from bar 30, which rounds to 11 and so means bar 41. At 10.49
        // it rounds to 10, bar 40, and no card shows.
        QTest::newRow("half a slot past bar 40: bar 41") << 10.5 << true;
        QTest::newRow("bar 41") << 11.0 << true;
        // 30 + 89 = 119 is the last index of 120 bars. The next slot, 120, has no bar, and looking
        // it up must not run past the list.
        QTest::newRow("the last bar") << 89.0 << true;
        QTest::newRow("the slot after the last bar") << 90.0 << false;
    }
    void analyticsCardFromBar41()
    {
        QFETCH(double, offset);
        QFETCH(bool, shown);
        const auto bars = dailyBars(120);
        ChartDesk desk("AAA", {0, 0, 600, 400}, bars);
        Symbol &sym = *desk.window->symbol;
        // All days are marked, so the bar's index alone decides whether the card shows.
        for (const Bar &b : bars)
            sym.mAnaMarket.insert(b.mDateTime / 1000000);
        const double pix = appData().mBARDRAWSZ.at(desk.window->setting.barSizeIndex()).iPIXPERBAR;
        sym.mDrawBarIdx = 30;
        desk.view()->tapPoint = QPointF(offset * pix, 200);
        const auto card = desk.view()->infoBar();
        QCOMPARE(card.has_value(), shown);
        if (shown) {
            // std::lround takes halves away from zero, which for these positive offsets is the
            // rounding up expected of the view. An offset of 10.5 gives 30 + 11 = 41.
            const qint64 day = bars[std::size_t(30 + std::lround(offset))].mDateTime / 1000000;
            QCOMPARE(card->text,
                     intToDate(int(day)) + ": " + allTranslations().text("msg", "ds_detail"));
        }
    }
};

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
