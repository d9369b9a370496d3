#include "platform/platform.h"
#include "market/timeframe.h"
#include "chart/input/chart_input_fling.h"
#include "chart/input/chart_input_hover.h"
#include "chart/paint/chart_painter.h"
#include "chart/window/chart_area.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/home_area.h"
#include "chart/window/mdi_controller.h"
#include "app/navigator.h"
#include "common/chart_fixture.h"
#include "common/user_input.h"

#include <QFile>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace chart_fixture;

namespace {

// 8 px per bar: the third of the five bar size steps.
constexpr int kStep8 = 2;

// n bars of timeframe tf minutes on one day from hhmm on (the day rolls over as needed).
std::vector<Bar> timedBars(qint64 date, int hhmm, int n, int tf, double price = 50.0)
{
    std::vector<Bar> bars;
    qint64 t = date * 1000000 + hhmm * 100;
    for (int i = 0; i < n; ++i, t = addMinutes(t, tf))
        bars.emplace_back(t / 1000000, t % 1000000, price, price + 1, price - 1, price + 0.5, 100);
    return bars;
}

ChartWindowSetting frame(const QString &sym, const QString &tf, QRectF r)
{
    ChartWindowSetting s = windowFrame(sym, tf, r);
    s.barDrawSzIdx = kStep8;
    return s;
}

void fill(ChartWindow &w, std::vector<Bar> bars)
{
    Symbol &sym = *w.symbol;
    sym.mTF = w.getTimeframe();
    if (sym.mTF == 1) {
        sym.mT1Bars = std::move(bars);
    } else {
        sym.mT1Bars = bars;
        sym.mTnBars = std::move(bars);
    }
}

// A mouse event with its own timestamp, so that release speeds do not depend on the clock.
void sendMouse(QWidget *area, QEvent::Type type, QPointF pos, quint64 time,
               Qt::MouseButtons buttons = Qt::LeftButton)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, area->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    event.setTimestamp(time);
    QCoreApplication::sendEvent(area, &event);
}

// Press at start, one move to each offset every stepMs, release restMs after the last move.
void drag(QWidget *area, QPointF start, const QList<double> &offsets, int stepMs, int restMs)
{
    quint64 t = 1000000;
    sendMouse(area, QEvent::MouseButtonPress, start, t);
    for (double dx : offsets)
        sendMouse(area, QEvent::MouseMove, start + QPointF(dx, 0), t += stepMs);
    const QPointF end = start + QPointF(offsets.isEmpty() ? 0 : offsets.last(), 0);
    sendMouse(area, QEvent::MouseButtonRelease, end, t + restMs, Qt::NoButton);
}

void sendPinch(QWidget *area, QPointF at, double factor)
{
    const QPointF global = area->mapToGlobal(at);
    const auto *device = QPointingDevice::primaryPointingDevice();
    QNativeGestureEvent begin(Qt::BeginNativeGesture, device, 2, at, at, global, 0, {});
    QCoreApplication::sendEvent(area, &begin);
    QNativeGestureEvent zoom(Qt::ZoomNativeGesture, device, 2, at, at, global, factor - 1, {});
    QCoreApplication::sendEvent(area, &zoom);
    QNativeGestureEvent end(Qt::EndNativeGesture, device, 2, at, at, global, 0, {});
    QCoreApplication::sendEvent(area, &end);
}

} // namespace

class TestInput : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;
    std::unique_ptr<HomeArea> mHome;

    MdiController &mdi() { return *appData().mMdiController; }

    // Windows are made, filled and then shown, so that their views find their bars.
    ChartWindow *addWindow(const ChartWindowSetting &s, std::vector<Bar> bars)
    {
        ChartWindow *w = mdi().addWindow(s);
        fill(*w, std::move(bars));
        return w;
    }

    void show()
    {
        mHome->rebuild();
        mHome->show();
        QVERIFY(QTest::qWaitForWindowExposed(mHome.get()));
    }

    static ChartArea *area(ChartWindow *w) { return w->state->chartArea(); }

    // One window of 200 daily bars, scrolled to first.
    ChartWindow *scrolledWindow(qint64 first, int count = 200)
    {
        ChartWindow *w = addWindow(frame("AAA", "D1", {20, 20, 800, 450}), dailyBars(count));
        show();
        w->symbol->mDrawBarIdx = first;
        w->symbol->mLive = false;
        return w;
    }

private slots:
    void initTestCase()
    {
        useFixedTextStyle();
        appData().mDir = mDir.path();
        appData().mFxSymsName = {QStringLiteral("US30")};
        appData().mTick = 500;
    }

    void init()
    {
        appData().mMdiController = std::make_unique<MdiController>();
        mdi().unsubscribe = [](const QString &) {};
        mHome = std::make_unique<HomeArea>();
        mHome->resize(1300, 900);
    }

    void cleanup()
    {
        mHome.reset();
        appData().mMdiController.reset();
        setMobileForTests(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Pans move by whole bars at 8 px a bar; slow movements add up from the same start; a pan
    // towards newer bars keeps at least 15 bars from the first visible bar to the last.
    void pan_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<QList<double>>("offsets");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("11 px right: one bar back")
            << qint64(100) << QList<double>{11} << qint64(99);
        QTest::newRow("3 px right: none") << qint64(100) << QList<double>{3} << qint64(100);
        QTest::newRow("3 then 9 px add up") << qint64(100) << QList<double>{3, 9} << qint64(99);
        QTest::newRow("11 px left: one bar on") << qint64(100) << QList<double>{-11} << qint64(101);
        QTest::newRow("left leaving 15 bars") << qint64(184) << QList<double>{-11} << qint64(185);
        QTest::newRow("left leaving 14 refused")
            << qint64(185) << QList<double>{-11} << qint64(185);
        QTest::newRow("40 px right in one step") << qint64(100) << QList<double>{40} << qint64(95);
    }
    void pan()
    {
        QFETCH(qint64, first);
        QFETCH(QList<double>, offsets);
        QFETCH(qint64, expected);
        ChartWindow *w = scrolledWindow(first);
        w->state->tapPoint = QPointF(30, 40);
        drag(area(w), {300, 150}, offsets, 50, 200);
        QCOMPARE(w->symbol->mDrawBarIdx, expected);
        QVERIFY(w->state->tapPoint.isNull());               // a pan clears the crosshair
        QVERIFY(w->findChildren<ChartFling *>().isEmpty()); // a rested release flings nothing
    }

    // A quick release keeps scrolling in steps of five bars; the test makes the timer's steps.
    void fling_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<double>("speed"); // px/s, positive to the right
        QTest::addColumn<int>("moves");    // -1: no fling
        QTest::addColumn<int>("steps");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("199 px/s: none") << qint64(100) << 199.0 << -1 << 0 << qint64(0);
        QTest::newRow("1000 px/s left: 7 steps") << qint64(50) << -1000.0 << 5 << 7 << qint64(90);
        QTest::newRow("1000 px/s right: 7 steps") << qint64(150) << 1000.0 << 5 << 7 << qint64(110);
        QTest::newRow("left stops near the end") << qint64(165) << -1000.0 << 5 << 4 << qint64(190);
        QTest::newRow("right stops at the first bar")
            << qint64(17) << 1000.0 << 5 << 3 << qint64(0);
        QTest::newRow("2000 px/s left: 12 steps")
            << qint64(20) << -2000.0 << 10 << 12 << qint64(95);
    }
    void fling()
    {
        QFETCH(qint64, first);
        QFETCH(double, speed);
        QFETCH(int, moves);
        QFETCH(int, steps);
        QFETCH(qint64, expected);
        ChartWindow *w = scrolledWindow(first);
        // Five moves of 10 ms at the speed; at 1000 px/s each is 10 px, one bar.
        QList<double> offsets;
        for (int i = 1; i <= 5; ++i)
            offsets << speed * 0.01 * i;
        drag(area(w), {400, 150}, offsets, 10, 5);
        const auto flings = w->findChildren<ChartFling *>();
        if (moves < 0) {
            QVERIFY(flings.isEmpty());
            return;
        }
        QCOMPARE(flings.size(), 1);
        QPointer<ChartFling> f = flings.first();
        QCOMPARE(f->moves, moves);
        int made = 0;
        while (f && f->isRunning() && made < 100) {
            f->onTimer();
            ++made;
        }
        QCOMPARE(made, steps);
        QCOMPARE(w->symbol->mDrawBarIdx, expected);
    }

    // A fling that outlives its window stops at its next step without touching the window, and
    // goes with it, letting go of the instrument.
    void flingEndsWithWindow()
    {
        ChartWindow *w = scrolledWindow(50);
        w->state->onScalePanStart({400, 100});
        w->state->onScalePanEnd({-1000, 0});
        QPointer<ChartFling> f = w->findChild<ChartFling *>();
        QVERIFY(f);
        std::weak_ptr<Symbol> symbol = w->symbol;
        mdi().closeWindow(w, QSizeF(mHome->size()));
        f->onTimer();
        QCOMPARE(symbol.lock()->mDrawBarIdx, qint64(50));
        QVERIFY(!f || !f->isRunning());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.isNull());
        QVERIFY(symbol.expired());
    }

    // One notch of the wheel is 20 bars; turned towards the user it shows newer bars.
    void wheel_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<QPoint>("pixels");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("towards the user: newer")
            << qint64(100) << QPoint(0, -120) << QPoint() << qint64(120);
        QTest::newRow("away: older") << qint64(100) << QPoint(0, 120) << QPoint() << qint64(80);
        QTest::newRow("trackpad 3 px")
            << qint64(100) << QPoint(0, 24) << QPoint(0, 3) << qint64(97);
        QTest::newRow("near the end: stays")
            << qint64(175) << QPoint(0, -120) << QPoint() << qint64(175);
        QTest::newRow("just before the end margin")
            << qint64(170) << QPoint(0, -120) << QPoint() << qint64(190);
    }
    void wheel()
    {
        QFETCH(qint64, first);
        QFETCH(QPoint, angle);
        QFETCH(QPoint, pixels);
        QFETCH(qint64, expected);
        ChartWindow *w = scrolledWindow(first);
        QWheelEvent event({300, 100}, area(w)->mapToGlobal(QPointF(300, 100)), pixels, angle,
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area(w), &event);
        QCOMPARE(w->symbol->mDrawBarIdx, expected);
        QVERIFY(!w->symbol->mLive || first == expected);
    }

    // Before the first paint the first visible bar is unset (the largest integer): the wheel
    // counts from the bar the paint would show first, not from that value.
    void wheelBeforeFirstPaint()
    {
        ChartWindow *w = addWindow(frame("AAA", "D1", {20, 20, 800, 450}), dailyBars(300));
        mHome->rebuild(); // views made, nothing painted yet
        Symbol &s = *w->symbol;
        QCOMPARE(s.mDrawBarIdx, Symbol::kUnsetDrawIdx);
        QWheelEvent event({300, 100}, {300, 100}, {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area(w), &event);
        const qint64 afterWheel = s.mDrawBarIdx;
        s.mDrawBarIdx = Symbol::kUnsetDrawIdx;
        s.mLive = false;
        QImage image(800, 400, QImage::Format_ARGB32);
        QPainter painter(&image);
        ChartPainter(w).paint(painter, QSizeF(800, 400));
        QVERIFY(s.mDrawBarIdx > 100);
        QCOMPARE(afterWheel, s.mDrawBarIdx - 20);
    }

    // At the start of the list the wheel loads older bars from the files and keeps the view
    // on the same bar.
    void wheelLoadsOlderBars()
    {
        std::vector<Bar> file = timedBars(20240105, 900, 900, 1);
        QFile out(mDir.path() + "/ABC");
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(serialize(file));
        out.close();
        ChartWindow *w = addWindow(frame("ABC", "m1", {20, 20, 800, 450}),
                                   std::vector<Bar>(file.end() - 300, file.end()));
        show();
        Symbol &s = *w->symbol;
        s.mDrawBarIdx = 5;
        s.mLive = false;
        const qint64 shown = s.getDrawBars().at(5).mDateTime;
        QWheelEvent event({300, 100}, {300, 100}, {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area(w), &event);
        QTRY_COMPARE(s.getDrawBars().size(), file.size());
        QCOMPARE(s.getDrawBars().at(size_t(s.mDrawBarIdx) + 1).mDateTime, shown);
        QVERIFY(s.mLoadedMore);
    }

    // A pinch makes at most one bar size step per gesture, within the five steps; a scale that
    // stays within 1 % is a pan.
    void pinch_data()
    {
        QTest::addColumn<bool>("touch");
        QTest::addColumn<double>("factor");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("trackpad spread") << false << 1.2 << qint64(2) << qint64(3);
        QTest::newRow("trackpad pinch") << false << 0.8 << qint64(2) << qint64(1);
        QTest::newRow("spread at the largest") << false << 1.5 << qint64(4) << qint64(4);
        QTest::newRow("pinch at the smallest") << false << 0.5 << qint64(0) << qint64(0);
        QTest::newRow("within 1 %: a pan") << false << 1.005 << qint64(2) << qint64(2);
        QTest::newRow("two fingers spread") << true << 1.2 << qint64(2) << qint64(3);
        QTest::newRow("two fingers pinch") << true << 0.8 << qint64(1) << qint64(0);
    }
    void pinch()
    {
        QFETCH(bool, touch);
        QFETCH(double, factor);
        QFETCH(qint64, step);
        QFETCH(qint64, expected);
        ChartWindow *w = scrolledWindow(100);
        w->setting.barDrawSzIdx = step;
        const QPointF centre(300, 150);
        if (touch) {
            static QPointingDevice *screen = QTest::createTouchDevice();
            const QPoint a = (centre - QPointF(50, 0)).toPoint();
            const QPoint b = (centre + QPointF(50, 0)).toPoint();
            const QPoint a2 = (centre - QPointF(50 * factor, 0)).toPoint();
            const QPoint b2 = (centre + QPointF(50 * factor, 0)).toPoint();
            QTest::touchEvent(area(w), screen).press(0, a).press(1, b);
            QTest::touchEvent(area(w), screen).move(0, a2).move(1, b2);
            QTest::touchEvent(area(w), screen).release(0, a2).release(1, b2);
        } else {
            sendPinch(area(w), centre, factor);
        }
        QCOMPARE(w->setting.barDrawSzIdx, expected);
        QCOMPARE(w->symbol->mDrawBarIdx, qint64(100));
    }

    // A pinch steps by the average of its scales: an average of exactly 1 makes the bars wider,
    // and the band of a pan ends at 0.99 and 1.01, both of which are pinches.
    void pinchAverage_data()
    {
        QTest::addColumn<QList<double>>("scales");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("spread, then back: average 1") << QList<double>{1.25, 0.75} << qint64(3);
        QTest::newRow("pinch, then back: average 1") << QList<double>{0.75, 1.25} << qint64(3);
        QTest::newRow("average just below 1") << QList<double>{1.25, 0.74} << qint64(1);
        QTest::newRow("exactly 1.01") << QList<double>{1.01} << qint64(3);
        QTest::newRow("exactly 0.99") << QList<double>{0.99} << qint64(1);
        QTest::newRow("inside the band: a pan") << QList<double>{1.0099, 0.9901} << qint64(2);
    }
    void pinchAverage()
    {
        QFETCH(QList<double>, scales);
        ChartWindow *w = scrolledWindow(100);
        w->setting.barDrawSzIdx = 2;
        ChartWindowState &view = *w->state;
        const QPointF focal(300, 150);
        view.onScalePanStart(focal);
        for (double s : scales)
            view.onScalePanUpdate(s, focal);
        view.onScalePanEnd({0, 0});
        QTEST(w->setting.barDrawSzIdx, "expected");
        QCOMPARE(w->symbol->mDrawBarIdx, qint64(100));
    }

    // A vertical drag moves the split only when it starts within a tenth of the chart area's
    // height from it (chart area 400 px high, split at 200).
    void splitDrag_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("expected");
        QTest::newRow("5 % away: follows") << 220.0 << 280.0 << 0.7;
        QTest::newRow("30 % away: stays") << 320.0 << 380.0 << 0.5;
        QTest::newRow("below the area: not bounded") << 200.0 << 440.0 << 1.1;
    }
    void splitDrag()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, expected);
        ChartWindow *w = scrolledWindow(100);
        w->setting.hBarsRatio = 0.5;
        const quint64 t = 5000000;
        sendMouse(area(w), QEvent::MouseButtonPress, {300, from}, t);
        sendMouse(area(w), QEvent::MouseMove, {302, to}, t + 50);
        sendMouse(area(w), QEvent::MouseButtonRelease, {302, to}, t + 300, Qt::NoButton);
        QCOMPARE(w->setting.hBarsRatio, expected);
        QCOMPARE(w->symbol->mDrawBarIdx, qint64(100)); // not a pan
    }

    // The depth table collects movements until they pass 2 px, then moves by fractions of the
    // window's size.
    void tableDrag()
    {
        ChartWindow *w = scrolledWindow(100);
        w->setting.tableOffsetX = 0.25;
        w->setting.tableOffsetY = 0.5;
        w->state->onTableDragDown({100, 100});
        w->state->onTableDragUpdate({101, 101});
        QCOMPARE(w->setting.tableOffsetX, 0.25);
        w->state->onTableDragUpdate({180, 190});
        QCOMPARE(w->setting.tableOffsetX, 0.25 + 80.0 / 800);
        QCOMPARE(w->setting.tableOffsetY, 0.5 + 90.0 / 450);
    }

    // Hovering one window puts the others' crosshairs on the bar of the same moment, the world
    // market's clock running 7 hours behind the local one.
    void hoverSync_data()
    {
        QTest::addColumn<QString>("hoverTf");
        QTest::addColumn<bool>("hoverWorld");
        QTest::addColumn<int>("hoverBar"); // index of the hovered bar, first visible bar 0
        QTest::addColumn<QString>("otherTf");
        QTest::addColumn<qint64>("otherFirst");
        QTest::addColumn<int>("otherBar"); // -1: the other crosshair is cleared
        // Local m15 bars from 09:00, world bars from 00:00 of the same day.
        QTest::newRow("local 10:15 to world m15 03:15")
            << "m15" << false << 5 << "m15" << qint64(0) << 13;
        QTest::newRow("world 03:30 to local m15 10:30")
            << "m15" << true << 14 << "m15" << qint64(0) << 6;
        QTest::newRow("local 10:15 to world H1 03:00")
            << "m15" << false << 5 << "H1" << qint64(0) << 3;
        QTest::newRow("on the first visible bar") << "m15" << false << 5 << "H1" << qint64(3) << 3;
        QTest::newRow("before the bar left of the view")
            << "m15" << false << 5 << "H1" << qint64(6) << -1;
        QTest::newRow("after the end of the last bar")
            << "m15" << false << 39 << "H1" << qint64(0) << -1;
    }
    void hoverSync()
    {
        QFETCH(QString, hoverTf);
        QFETCH(bool, hoverWorld);
        QFETCH(int, hoverBar);
        QFETCH(QString, otherTf);
        QFETCH(qint64, otherFirst);
        QFETCH(int, otherBar);
        const int otherMinutes = *getTF(otherTf);
        // Ten hourly world bars end at 10:00, so a late local moment lies after them.
        const auto localBars = [](int tf) { return timedBars(20240105, 900, 40, tf); };
        const auto worldBars = [](int tf) {
            return timedBars(20240105, 0, tf == 60 ? 10 : 40, tf);
        };
        const int hoverMinutes = *getTF(hoverTf);
        ChartWindow *hovered =
            addWindow(frame(hoverWorld ? "US30" : "AAA", hoverTf, {20, 20, 800, 400}),
                      hoverWorld ? worldBars(hoverMinutes) : localBars(hoverMinutes));
        ChartWindow *other =
            addWindow(frame(hoverWorld ? "AAA" : "US30", otherTf, {100, 450, 700, 360}),
                      hoverWorld ? localBars(otherMinutes) : worldBars(otherMinutes));
        show();
        hovered->symbol->mDrawBarIdx = 0;
        other->symbol->mDrawBarIdx = otherFirst;
        other->state->tapPoint = QPointF(77, 77);
        const QPointF at(hoverBar * 8.0 + 1, 120);
        // From elsewhere first: a move to where the pointer already is would be dropped.
        QTest::mouseMove(area(hovered), QPoint(600, 300));
        QTest::mouseMove(area(hovered), at.toPoint());
        QTRY_COMPARE(hovered->state->tapPoint, QPointF(at.toPoint()));
        QCOMPARE(hovered->userActionTick, appData().mTick);
        if (otherBar < 0) {
            QVERIFY(other->symbol->tapPoint().isNull());
            return;
        }
        const QPointF expected((otherBar - otherFirst) * 8.0, 360 - 2);
        QCOMPARE(other->state->tapPoint, expected);
        // The painted crosshair reads the same point through the instrument: one crosshair.
        QCOMPARE(other->symbol->tapPoint(), expected);
        QVERIFY(!other->symbol->tapPoint().isNull());
    }

    void clockShift_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("into the next year")
            << qint64(20231231200000) << qint64(420) << qint64(20240101030000);
        QTest::newRow("back over a leap day")
            << qint64(20240301020000) << qint64(-420) << qint64(20240229190000);
        QTest::newRow("seconds dropped")
            << qint64(20240105101559) << qint64(0) << qint64(20240105101500);
    }
    void clockShift()
    {
        QFETCH(qint64, time);
        QFETCH(qint64, minutes);
        QFETCH(qint64, expected);
        QCOMPARE(addMinutes(time, minutes), expected);
    }

    // Leaving a chart area clears every window's crosshair and hides every zoom button row.
    void leaveClearsEveryCrosshair()
    {
        ChartWindow *a =
            addWindow(frame("AAA", "m15", {20, 20, 600, 400}), timedBars(20240105, 900, 40, 15));
        ChartWindow *b =
            addWindow(frame("US30", "m15", {200, 300, 600, 400}), timedBars(20240105, 200, 40, 15));
        show();
        a->state->tapPoint = QPointF(40, 50);
        b->state->tapPoint = QPointF(0, 398);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(area(a), &leave);
        QVERIFY(a->symbol->tapPoint().isNull());
        QVERIFY(b->symbol->tapPoint().isNull());
        QCOMPARE(a->userActionTick, appData().mTick - 5);
        QCOMPARE(b->userActionTick, appData().mTick - 5);
    }

    // The disconnected mark at the top right signs in: with a token the feed connects, without
    // one the sign-in page of the device opens; the window is not brought to the front.
    void signInSpot_data()
    {
        QTest::addColumn<bool>("mobile");
        QTest::addColumn<QString>("token");
        QTest::addColumn<double>("dx"); // from the spot's centre
        QTest::addColumn<QString>("page");
        QTest::newRow("desktop") << false << QString() << 0.0 << "desktopApp";
        QTest::newRow("phone") << true << QString() << 0.0 << "account";
        QTest::newRow("token held: connects") << false << "token" << 0.0 << QString();
        QTest::newRow("beside the mark: a crosshair") << false << QString() << -50.0 << QString();
    }
    void signInSpot()
    {
        QFETCH(bool, mobile);
        QFETCH(QString, token);
        QFETCH(double, dx);
        QFETCH(QString, page);
        setMobileForTests(mobile);
        // A loopback server that takes connections and never answers: a connect stays open.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        appData().mServerHost = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
        appData().mToken = token;
        appData().mManualLogin = true;
        Navigator navigator;
        ChartWindow *back = addWindow(frame("AAA", "D1", {20, 20, 600, 400}), dailyBars(100));
        addWindow(frame("VN30F1M", "D1", {300, 300, 600, 400}), dailyBars(100, 2));
        show();
        measureLabelBox();
        const double w = *appData().mWLabel;
        const QPointF spot(600 - 1.5 * w + dx, w / 2);
        user_input::tap(area(back), spot.toPoint());
        QCOMPARE(navigator.top() ? navigator.top()->objectName() : QString(), page);
        const bool onSpot = dx == 0.0;
        QCOMPARE(appData().isFeedConnected(), !token.isEmpty());
        QCOMPARE(appData().mManualLogin, token.isEmpty());
        QCOMPARE(mdi().front() == back, !onSpot); // only a tap elsewhere brings it to the front
        // The tap on the mark places no crosshair; on a desktop the pointer that rests on the
        // mark after the tap shows one at the pointer, as any hover does.
        if (mobile || !onSpot)
            QCOMPARE(back->state->tapPoint.isNull(), onSpot);
        else
            QVERIFY(back->state->tapPoint.isNull() || back->state->tapPoint == spot.toPoint());
        appData().logOut();
        appData().mToken.clear();
    }
};

QTEST_MAIN(TestInput)
#include "tst_input.moc"
