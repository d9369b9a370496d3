/*
 * Drives the manager of the chart windows through adding, copying, moving, resizing, closing and
 * restoring them, on a desktop and on a phone. Each test builds a Desk, which installs a fresh
 * manager in the global application data and records the change reports and feed unsubscriptions
 * it sends out. Windows are made from small records, and the tests then act through the window,
 * its view or the manager and compare the resulting frames. The manager keeps its windows from
 * back to front beside two parallel lists, so many tests end by checking that the three still
 * agree.
 */
#include "platform/platform.h"
#include "core/completion_handle.h"
#include "core/home_host.h"
#include "market/symbol.h"
#include "analysis/indicators/indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/layout_store.h"
#include "chart/window/mdi_controller.h"

#include <QtTest>

namespace {

// Fills in only what the tests vary. Everything else keeps the record's defaults, among them the
// timeframe D1, which later decides the timeframe of a copy.
ChartWindowSetting record(const QString &sym, double x = 0, double y = 0, double w = 500,
                          double h = 300, bool master = false)
{
    ChartWindowSetting s;
    s.sym = sym;
    s.x = x;
    s.y = y;
    s.currentWidth = w;
    s.currentHeight = h;
    s.isMaster = master;
    return s;
}

// The manager under test, installed where the windows look for it.
struct Desk
{
    // Borrowed: the manager belongs to the application data and lives until this Desk is
    // destroyed.
    MdiController *mdi;
    QStringList unsubscribed;
    // One entry for each change report, in order: true when it came from a user action, false when
    // it did not, as when a stored window is restored.
    QList<bool> changes;

    // The platform flag is set before the manager exists, so all the manager and its windows do
    // runs under the right one. Both callbacks hold this object's address, so a Desk must stay
    // where it was built for as long as its manager lives.
    explicit Desk(bool mobile = false)
    {
        setMobileForTests(mobile);
        appData().mMdiController = std::make_unique<MdiController>(
            [this](bool userAction) { changes << userAction; });
        mdi = appData().mMdiController.get();
        mdi->unsubscribe = [this](const QString &name) { unsubscribed << name; };
        // A fixed seed makes the random window positions the same in every run.
        mdi->random.seed(7);
    }
    // The manager goes first, while the two lists its callbacks write to still exist. The flag
    // then returns to desktop so that a phone test does not affect the next one. Since the slot is
    // global, two Desks must not be alive together: the first to go would remove the other's
    // manager.
    ~Desk()
    {
        appData().mMdiController.reset();
        setMobileForTests(false);
    }
    // The index is the place in the stack, with 0 at the back. It changes when a window is raised
    // or closed, so a test that needs the same window later keeps the pointer.
    ChartWindow *at(size_t i) const { return mdi->windows.at(i).get(); }
    // Entry i of all three lists must describe the same window. The settings list holds pointers
    // into the windows themselves, so raising or removing a window without the same step there
    // would leave a wrong or dangling entry. The indicator lists are compared only by length.
    void verifyParallel() const
    {
        QCOMPARE(mdi->settings.size(), mdi->windows.size());
        QCOMPARE(mdi->idcs.size(), mdi->windows.size());
        for (size_t i = 0; i < mdi->windows.size(); ++i) {
            QCOMPARE(mdi->settings[i], &mdi->windows[i]->setting);
            QCOMPARE(mdi->idcs[i].size(), indicatorsOf(*mdi->windows[i]->symbol).size());
        }
    }
};

// A home page that stores the layout the moment a save is asked for, as the real one does.
struct SavingHome : QObject, HomeHost
{
    QStringList saved;
    double homeTopInset() const override { return kDefaultTopInset; }
    QWidget *page() override { return nullptr; }
    bool isCurrent() const override { return true; }
    void showToast(const QString &, int) override {}
    void showBanner(const QString &) override {}
    void refresh() override {}
    // Nothing is awaited, so the layout text is taken within the call itself. That lets a test see
    // which windows existed at the moment the save was asked for.
    QCoro::Task<> writeSettings() override
    {
        saved << layoutText(*appData().mMdiController);
        co_return;
    }
    QCoro::Task<> parseSymListData() override { co_return; }
    QCoro::Task<> getSymListInfo() override { co_return; }
};

} // namespace

class TestMdiController : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;

private slots:
    void initTestCase()
    {
        // Makes US30 a world code for all tests here, which is what gives it the wire name "1US30"
        // in the unsubscribe test.
        appData().mFxSymsName = {"US30"};
        // Views load their instrument: from an empty folder, and any download goes nowhere.
        QVERIFY(mDir.isValid());
        appData().mDir = mDir.path();
        appData().mServerHost = "127.0.0.1:9";
    }

    // Without the user flag a window keeps the stored position exactly, and the report says false,
    // so a restore does not look like something the user changed.
    void storedWindowsKeepTheirPlace()
    {
        Desk desk;
        desk.mdi->addWindow(record("AAA", 700, 400));
        QCOMPARE(desk.at(0)->setting.x, 700.0);
        QCOMPARE(desk.at(0)->setting.y, 400.0);
        QCOMPARE(desk.changes, QList<bool>{false});
        desk.verifyParallel();
    }

    // A window the user adds is placed at random from 0 up to but not including 200 on both axes.
    // The records ask for 900, far outside that range, so a position that was simply kept would be
    // noticed.
    void userWindowsLandAtRandomOnADesktop()
    {
        Desk desk;
        for (int i = 0; i < 6; ++i) {
            ChartWindow *w = desk.mdi->addWindow(record("AAA", 900, 900), true);
            QVERIFY(w->setting.x >= 0 && w->setting.x < 200);
            QVERIFY(w->setting.y >= 0 && w->setting.y < 200);
            QVERIFY(w->setting.x != 900);
        }
        QCOMPARE(desk.changes.count(true), 6);
        desk.verifyParallel();
    }

    void newWindowTilesAPhone_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<QList<QRectF>>("frames"); // every window afterwards, back to front
        const QSizeF portrait(400, 830), landscape(830, 400);
        // The last argument of newWindow, 30, comes off the height first. Portrait divides the
        // height: 830 - 30 = 800, which gives two windows of 400 at full width.
        QTest::newRow("one, portrait") << 1 << portrait
                                       << QList<QRectF>{{0, 0, 400, 400}, {0, 400, 400, 400}};
        // Landscape divides the width, 830 / 2 = 415, and the 30 still comes off the height,
        // leaving 370.
        QTest::newRow("one, landscape") << 1 << landscape
                                        << QList<QRectF>{{0, 0, 415, 370}, {415, 0, 415, 370}};
        // With a third window every frame becomes a third of the 800, about 266.7 high, so the two
        // that were there are resized as well.
        QTest::newRow("two, portrait")
            << 2 << portrait
            << QList<QRectF>{{0, 0, 400, 800.0 / 3}, {0, 800.0 / 3, 400, 800.0 / 3},
                             {0, 1600.0 / 3, 400, 800.0 / 3}};
        QTest::newRow("two, landscape")
            << 2 << landscape
            << QList<QRectF>{{0, 0, 830.0 / 3, 370}, {830.0 / 3, 0, 830.0 / 3, 370},
                             {1660.0 / 3, 0, 830.0 / 3, 370}};
    }
    void newWindowTilesAPhone()
    {
        QFETCH(int, existing);
        QFETCH(QSizeF, screen);
        QFETCH(QList<QRectF>, frames);
        Desk desk(true);
        // The x of 5 and the size are deliberately not those of any tile, so the source itself has
        // to be moved into place. It is also the master, which the copy must not become.
        desk.mdi->addWindow(record("AAA", 5, 0, 400, 300, true));
        if (existing == 2)
            desk.mdi->addWindow(record("BBB", 50, 50));
        desk.mdi->newWindow(desk.at(0), screen, 30.0);
        QCOMPARE(desk.mdi->windows.size(), size_t(frames.size()));
        for (size_t i = 0; i < desk.mdi->windows.size(); ++i) {
            const ChartWindowSetting &s = desk.at(i)->setting;
            QCOMPARE(QRectF(s.x, s.y, s.currentWidth, s.currentHeight), frames[int(i)]);
        }
        QVERIFY(!desk.mdi->windows.back()->setting.isMaster);
        QCOMPARE(desk.mdi->windows.back()->setting.tf, QString("m15"));
        desk.verifyParallel();
    }

    // Tiling ends at three windows. The fourth is placed at random like one on a desktop, takes
    // its size from the source (320 wide, not the default 500), and leaves the others as they
    // were.
    void fourthPhoneWindowLandsAtRandomWithTheSourceSize()
    {
        Desk desk(true);
        for (const char *code : {"AAA", "BBB", "CCC"})
            desk.mdi->addWindow(record(code, 0, 0, 320, 240));
        ChartWindow *w = desk.mdi->newWindow(desk.at(1), {400, 830}, 30);
        QCOMPARE(w->setting.currentWidth, 320.0);
        QVERIFY(w->setting.x >= 0 && w->setting.x < 200);
        QCOMPARE(desk.at(0)->setting.currentWidth, 320.0);
    }

    // A new y must stay above -20, or the vertical part of the move is dropped; it is not clamped
    // to the limit. From -10 a step of -15 would give -25, so y stays at -10. From 0, -20 is
    // refused and -19 accepted.
    void movesKeepTheHeaderReachable_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("newY");
        QTest::newRow("up past the limit") << -10.0 << -15.0 << -10.0;
        QTest::newRow("down") << -10.0 << 15.0 << 5.0;
        QTest::newRow("to the limit is refused") << 0.0 << -20.0 << 0.0;
        QTest::newRow("just inside") << 0.0 << -19.0 << -19.0;
    }
    void movesKeepTheHeaderReachable()
    {
        QFETCH(double, y);
        QFETCH(double, dy);
        Desk desk;
        ChartWindow *moved = desk.mdi->addWindow(record("AAA", 10, y));
        // Covers the first window, so that moving the first has to bring it to the end of the
        // list. With one window it would be in front anyway.
        desk.mdi->addWindow(record("BBB"));
        moved->onMove(7, dy);
        // The axes are judged apart: x goes from 10 to 17 in every row, even where the vertical
        // step is refused.
        QCOMPARE(moved->setting.x, 17.0);
        QTEST(moved->setting.y, "newY");
        QCOMPARE(desk.mdi->windows.back().get(), moved); // raised to the front
        QCOMPARE(desk.changes.back(), true);
        desk.verifyParallel();
    }

    // A move by nothing on the front window changes neither place nor order, but it must still be
    // reported as a user action.
    void tapOnTheFrontHeaderStillCountsAsAChange()
    {
        Desk desk;
        ChartWindow *w = desk.mdi->addWindow(record("AAA", 3, 4));
        // Adding the window has already reported a change; it is dropped so that only the tap
        // counts.
        desk.changes.clear();
        w->onMove(0, 0);
        QCOMPARE(desk.changes, QList<bool>{true});
        QCOMPARE(w->setting.x, 3.0);
    }

    // No window may become narrower than 300 or lower than 200, and a step that would do so is
    // refused whole, not shortened. From 310 wide, -10 gives exactly 300 and passes, while -20
    // would give 290 and changes nothing.
    void resizes_data()
    {
        QTest::addColumn<QString>("edge");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<QRectF>("frame");
        const QRectF start(100, 100, 310, 210);
        QTest::newRow("right to the minimum") << "right" << -10.0 << 0.0 << QRectF(100, 100, 300, 210);
        QTest::newRow("right below the minimum") << "right" << -20.0 << 0.0 << start;
        // Dragging the left edge moves x and width together, so the right edge stays at 410: x
        // becomes 95 and the width 315. When such a step is refused, as in the next row, x must
        // not move either.
        QTest::newRow("left grows") << "left" << -5.0 << 0.0 << QRectF(95, 100, 315, 210);
        QTest::newRow("left below the minimum") << "left" << 11.0 << 0.0 << start;
        QTest::newRow("top to the minimum") << "top" << 0.0 << 10.0 << QRectF(100, 110, 310, 200);
        QTest::newRow("bottom below the minimum") << "bottom" << 0.0 << -11.0 << start;
        // A corner is two separate edges. The width would be 290 and stays at 310, while the
        // height still grows to 215.
        QTest::newRow("corner refuses one edge only")
            << "bottomRight" << -20.0 << 5.0 << QRectF(100, 100, 310, 215);
        QTest::newRow("top-left both") << "topLeft" << 5.0 << 5.0 << QRectF(105, 105, 305, 205);
    }
    void resizes()
    {
        QFETCH(QString, edge);
        QFETCH(double, dx);
        QFETCH(double, dy);
        Desk desk;
        ChartWindow *w = desk.mdi->addWindow(record("AAA", 100, 100, 310, 210));
        // Declared after desk and so destroyed before it, while the manager and the window still
        // exist.
        QWidget home;
        ChartWindowState *view = w->createState(&home);
        desk.changes.clear();
        // Translates the row's edge name into the view's handler. A name missing from this map
        // would give a null member pointer, so a new row needs its handler entered here first.
        const QMap<QString, void (ChartWindowState::*)(double, double)> handlers{
            {"right", &ChartWindowState::onHorizontalDragRight},
            {"left", &ChartWindowState::onHorizontalDragLeft},
            {"top", &ChartWindowState::onHorizontalDragTop},
            {"bottom", &ChartWindowState::onHorizontalDragBottom},
            {"bottomRight", &ChartWindowState::onHorizontalDragBottomRight},
            {"topLeft", &ChartWindowState::onHorizontalDragTopLeft}};
        (view->*handlers.value(edge))(dx, dy);
        const ChartWindowSetting &s = w->setting;
        QTEST(QRectF(s.x, s.y, s.currentWidth, s.currentHeight), "frame");
        QVERIFY(desk.changes.isEmpty()); // a resize alone does not mark the layout unsaved
    }

    // On a phone the master is pinned at its top left corner: dragging the top edge, the left edge
    // or the header changes nothing. Its right and bottom edges stay free, which takes 400 by 400
    // to 410 by 410.
    void phoneMasterKeepsItsTopLeft()
    {
        Desk desk(true);
        ChartWindow *w = desk.mdi->addWindow(record("AAA", 0, 0, 400, 400, true));
        QWidget home;
        ChartWindowState *view = w->createState(&home);
        view->onHorizontalDragTop(0, 10);
        view->onHorizontalDragLeft(10, 0);
        view->onHeaderDrag(10, 10);
        QCOMPARE(QRectF(w->setting.x, w->setting.y, w->setting.currentWidth, w->setting.currentHeight),
                 QRectF(0, 0, 400, 400));
        view->onHorizontalDragRight(10, 0);
        view->onHorizontalDragBottom(0, 10);
        QCOMPARE(QSizeF(w->setting.currentWidth, w->setting.currentHeight), QSizeF(410, 410));
    }

    // Frames are judged against a screen of 800 by 800. The bottom and left limits are tested on
    // both sides, the last kept value and the first removed one; for the top and right only a
    // removed value is given.
    void removeInvisible_data()
    {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<bool>("master");
        QTest::addColumn<int>("removed");
        // A window at y = 750 still shows 50 of its height on the screen and is kept; one pixel
        // lower it goes.
        QTest::newRow("at the bottom limit") << QRectF(0, 750, 500, 300) << false << 0;
        QTest::newRow("past the bottom limit") << QRectF(0, 751, 500, 300) << false << 1;
        // With a width of 500, x = -400 leaves the right edge at 100 and the window is kept. At
        // -401 it is removed.
        QTest::newRow("left limit") << QRectF(-400, 0, 500, 300) << false << 0;
        QTest::newRow("past the left limit") << QRectF(-401, 0, 500, 300) << false << 1;
        QTest::newRow("past the top limit") << QRectF(0, -41, 500, 300) << false << 1;
        QTest::newRow("past the right limit") << QRectF(641, 0, 500, 300) << false << 1;
        // The master stays however far away it lies, so clearing out lost windows cannot take it.
        QTest::newRow("master far away") << QRectF(5000, 5000, 500, 300) << true << 0;
    }
    void removeInvisible()
    {
        QFETCH(QRectF, frame);
        QFETCH(bool, master);
        Desk desk;
        desk.mdi->addWindow(record("KEEP"));
        desk.mdi->addWindow(
            record("GONE", frame.x(), frame.y(), frame.width(), frame.height(), master));
        desk.changes.clear();
        QTEST(desk.mdi->removeInvisible({800, 800}), "removed");
        // The manager does this tidying on its own, so it must not be reported as a change, not
        // even as one without a user action.
        QVERIFY(desk.changes.isEmpty());
        desk.verifyParallel();
        // A window that leaves this way also leaves the feed when it was its code's last.
        QCOMPARE(desk.unsubscribed, desk.mdi->windows.size() == 1 ? QStringList{"GONE"} : QStringList{});
    }

    // The closed column is a position in the list of codes. A code is unsubscribed only when no
    // other window shows it, so closing one of two "AAA" windows must send nothing. The name sent
    // is the wire name, not the code in the record.
    void unsubscribesOnlyTheLastWindowOfACode_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("closed");
        QTest::addColumn<QStringList>("unsubscribed");
        QTest::newRow("last of its code") << QStringList{"AAA", "BBB"} << 1 << QStringList{"BBB"};
        QTest::newRow("one of two") << QStringList{"AAA", "AAA", "BBB"} << 0 << QStringList{};
        QTest::newRow("world code by wire name") << QStringList{"AAA", "US30"} << 1 << QStringList{"1US30"};
    }
    void unsubscribesOnlyTheLastWindowOfACode()
    {
        QFETCH(QStringList, codes);
        QFETCH(int, closed);
        Desk desk;
        for (const QString &code : codes)
            desk.mdi->addWindow(record(code));
        // A QPointer turns null when its object is destroyed, which lets the test look at the
        // window after closing it.
        QPointer<ChartWindow> gone = desk.at(size_t(closed));
        gone->onClose({800, 600});
        QTEST(desk.unsubscribed, "unsubscribed");
        QCOMPARE(desk.mdi->windows.size(), size_t(codes.size() - 1));
        // The window has left the manager but still exists, marked as retired. Its own onClose is
        // running while it is removed, so deleting it on the spot would destroy the object in the
        // middle of its method.
        QVERIFY(gone && gone->isRetired());
        // Deferred deletions wait for the event loop, which is not running inside a test, so they
        // are carried out by hand here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gone);
        desk.verifyParallel();
    }

    void closingEndsTheRequestUnlessShared_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("own request") << false;
        QTest::newRow("shared request") << true;
    }
    // Two windows of one code may wait on the same update request. Closing one may complete the
    // handle only if no other window's symbol holds it; otherwise the window that stays would lose
    // its update.
    void closingEndsTheRequestUnlessShared()
    {
        QFETCH(bool, shared);
        Desk desk;
        ChartWindow *a = desk.mdi->addWindow(record("AAA"));
        ChartWindow *b = desk.mdi->addWindow(record("AAA"));
        auto handle = CompletionHandle::create();
        a->symbol->mUpdaterScheduler = handle;
        if (shared)
            b->symbol->mUpdaterScheduler = handle;
        a->onClose({800, 600});
        QCOMPARE(handle->isCompleted(), !shared);
    }

    // Closing the back one of three phone windows lets the two left share the whole screen side:
    // 900 / 2 = 450 in width, or 800 / 2 = 400 in height. Unlike when a window is added, no header
    // height is taken off.
    void phoneCloseRetilesTheTwoLeft_data()
    {
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<QList<QRectF>>("before");
        QTest::addColumn<QList<QRectF>>("after");
        QTest::newRow("landscape, gap closed")
            << QSizeF(900, 400)
            << QList<QRectF>{{0, 0, 300, 400}, {300, 0, 300, 400}, {600, 0, 300, 400}}
            << QList<QRectF>{{300, 0, 450, 400}, {450, 0, 450, 400}};
        // The two left already add up to 900, so they must come through unchanged.
        QTest::newRow("landscape, widths already fill")
            << QSizeF(900, 400)
            << QList<QRectF>{{0, 0, 300, 400}, {0, 0, 450, 400}, {450, 0, 450, 400}}
            << QList<QRectF>{{0, 0, 450, 400}, {450, 0, 450, 400}};
        QTest::newRow("portrait")
            << QSizeF(400, 800)
            << QList<QRectF>{{0, 0, 400, 200}, {0, 200, 400, 200}, {0, 400, 400, 200}}
            << QList<QRectF>{{0, 200, 400, 400}, {0, 400, 400, 400}};
    }
    void phoneCloseRetilesTheTwoLeft()
    {
        QFETCH(QSizeF, screen);
        QFETCH(QList<QRectF>, before);
        QFETCH(QList<QRectF>, after);
        Desk desk(true);
        // All windows show the same code and none is master, so only the geometry differs between
        // rows.
        for (const QRectF &r : before)
            desk.mdi->addWindow(record("AAA", r.x(), r.y(), r.width(), r.height()));
        desk.at(0)->onClose(screen);
        for (size_t i = 0; i < 2; ++i) {
            const ChartWindowSetting &s = desk.at(i)->setting;
            QCOMPARE(QRectF(s.x, s.y, s.currentWidth, s.currentHeight), after[int(i)]);
        }
    }

    // A restored layout gives the same text again, so an unchanged layout is never rewritten.
    void restoredLayoutWritesTheSameText()
    {
        QString text;
        {
            Desk desk;
            desk.mdi->addWindow(record("AAA", 12.5, 40, 640, 360, true));
            desk.mdi->addWindow(record("US30", 300, 20));
            // 2/3 has no finite decimal form, so it would be the first value to differ if writing
            // or reading lost digits.
            desk.at(1)->setting.hBarsRatio = 2.0 / 3.0;
            // Ichimoku is off by default. Finding it on after the restore shows that the state was
            // taken from the live indicator and stored.
            desk.at(1)->symbol->getIndicator("Ichimoku")->mEnabled = true;
            text = layoutText(*desk.mdi);
        }
        Desk desk;
        for (ChartWindowSetting &r : readLayoutText(text))
            desk.mdi->addWindow(std::move(r));
        QCOMPARE(desk.at(1)->setting.sym, QString("US30"));
        QVERIFY(desk.at(1)->symbol->getIndicator("Ichimoku")->mEnabled);
        QCOMPARE(layoutText(*desk.mdi), text);
    }

    // The copy shows the source's code in another timeframe: a fifteen-minute source gives a
    // daily copy, every other source a fifteen-minute one; the source keeps its own.
    void newWindowTakesTheOtherTimeframe_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("copy");
        QTest::newRow("m15 opens D1") << "m15" << "D1";
        QTest::newRow("D1 opens m15") << "D1" << "m15";
        QTest::newRow("H1 opens m15") << "H1" << "m15";
        QTest::newRow("m1 opens m15") << "m1" << "m15";
        QTest::newRow("W1 opens m15") << "W1" << "m15";
    }
    // The source is passed as a whole record, with only its timeframe changed. Its own timeframe
    // is compared again after the copy, and the copy must end up in front.
    void newWindowTakesTheOtherTimeframe()
    {
        QFETCH(QString, source);
        Desk desk;
        ChartWindowSetting s = record("AAA");
        s.tf = source;
        ChartWindow *from = desk.mdi->addWindow(s);
        ChartWindow *copy = desk.mdi->newWindow(from, {1000, 800}, 30);
        QTEST(copy->setting.tf, "copy");
        QCOMPARE(copy->setting.sym, QString("AAA"));
        QCOMPARE(from->setting.tf, source);
        QCOMPARE(desk.mdi->windows.back().get(), copy);
    }

    // The indicator is switched on in the window's symbol only and not in its record. The copy
    // therefore has to be made from the live indicators; the record alone would give it the
    // default, which is off.
    void newWindowCopiesTheLiveIndicators()
    {
        Desk desk;
        ChartWindow *source = desk.mdi->addWindow(record("AAA"));
        source->symbol->getIndicator("Moving Average")->mEnabled = true;
        ChartWindow *copy = desk.mdi->newWindow(source, {1000, 800}, 30);
        QVERIFY(copy->symbol->getIndicator("Moving Average")->mEnabled);
        QVERIFY(appData().mToSaveSetting);
    }

    // The save the new-window button starts holds the new window: a kill right after it keeps
    // both.
    void newWindowSavesTheLayoutWithIt()
    {
        Desk desk;
        SavingHome home;
        // The application data only borrows this pointer to a local object, so it is cleared again
        // below, before home goes out of scope.
        appData().mHomeState = &home;
        ChartWindow *source = desk.mdi->addWindow(record("AAA", 0, 0, 500, 300, true));
        // The save has to start after the new window is in the list. Started earlier, the recorded
        // text would hold one window and the count below would fail.
        desk.mdi->newWindow(source, {1000, 800}, 30);
        appData().mHomeState = nullptr;
        QVERIFY(!home.saved.isEmpty());
        const auto records = readLayoutText(home.saved.last());
        QCOMPARE(records.size(), size_t(2));
        // The copy is the front window and so the last record. The source is D1 by default, which
        // makes the copy m15, and the master mark stays with the source.
        QCOMPARE(records[1].tf, QString("m15"));
        QVERIFY(!records[1].isMaster);
    }
};

// The views are widgets, so this test needs the full application object and cannot use the
// GUI-less one.
QTEST_MAIN(TestMdiController)
#include "tst_mdi_controller.moc"
