// The size the program's window is fitted to: the wanted size as far as it and the window
// manager's frame fit in the screen's available area.
#include "app/home_page.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <QtTest>

// Table-driven checks of fitInRoom() and placeInRoom(), which work on plain values and need no
// window manager, and one check of windowFrame() and roomOnScreen() on a real widget.
class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    // Keeps the standard paths away from the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void fitInRoom_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("fitted");
        // Width and height are worked out separately, each as the smaller of the wanted length and
        // the available one less the frame. Here 1600 - 2 = 1598 and 1000 - 25 = 975 leave room
        // for 1280 x 800, so it stays.
        QTest::newRow("fits with its frame")
            << QSize(1280, 800) << QSize(1600, 1000) << QSize(2, 25) << QSize(1280, 800);
        QTest::newRow("the whole screen, framed by openbox")
            << QSize(1280, 720) << QSize(1280, 720) << QSize(2, 25) << QSize(1278, 695);
        QTest::newRow("the first start's size on a 720 px screen")
            << QSize(1280, 800) << QSize(1280, 720) << QSize(2, 25) << QSize(1278, 695);
        QTest::newRow("stored on a larger screen")
            << QSize(2560, 1440) << QSize(1920, 1080) << QSize(10, 40) << QSize(1910, 1040);
        QTest::newRow("no frame yet")
            << QSize(1280, 800) << QSize(1280, 720) << QSize(0, 0) << QSize(1280, 720);
        // The width 800 is below 1280 - 2 = 1278 and stays; the height 900 is cut to 720 - 25 =
        // 695.
        QTest::newRow("only the height is too large")
            << QSize(800, 900) << QSize(1280, 720) << QSize(2, 25) << QSize(800, 695);
        // 300 - 400 and 200 - 400 are negative, so both lengths stop at 1 and the size never
        // becomes empty.
        QTest::newRow("a frame larger than the screen")
            << QSize(1280, 720) << QSize(300, 200) << QSize(400, 400) << QSize(1, 1);
    }
    void fitInRoom()
    {
        QFETCH(QSize, wanted);
        QFETCH(QSize, available);
        QFETCH(QSize, frame);
        QFETCH(QSize, fitted);
        // The :: is needed because inside the class the plain name finds the test slot, which
        // takes no arguments.
        QCOMPARE(::fitInRoom(wanted, available, frame), fitted);
    }

    void placeInRoom_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QSize>("framed");
        QTest::addColumn<QRect>("room");
        QTest::addColumn<QPoint>("placed");
        const QRect screen(0, 0, 1280, 720);
        QTest::newRow("inside") << QPoint(10, 20) << QSize(800, 600) << screen << QPoint(10, 20);
        QTest::newRow("exactly the room")
            << QPoint(0, 0) << QSize(1280, 720) << screen << QPoint(0, 0);
        QTest::newRow("past the bottom")
            << QPoint(0, 40) << QSize(1280, 720) << screen << QPoint(0, 0);
        // The right edge would be at 481 + 800 = 1281, so x moves back to 1280 - 800 = 480.
        QTest::newRow("past the right by one")
            << QPoint(481, 0) << QSize(800, 600) << screen << QPoint(480, 0);
        // The room starts at y = 30, so y rises from 0 to 30 and x from -5 to 0.
        QTest::newRow("above and left of a room with a panel")
            << QPoint(-5, 0) << QSize(800, 600) << QRect(0, 30, 1280, 690) << QPoint(0, 30);
        // Aligning the far edges would give 1280 - 1400 = -120 and 720 - 800 = -80; the room's top
        // left corner wins, and the window hangs over on the right and at the bottom.
        QTest::newRow("larger than the room")
            << QPoint(100, 100) << QSize(1400, 800) << screen << QPoint(0, 0);
    }
    void placeInRoom()
    {
        QFETCH(QPoint, at);
        QFETCH(QSize, framed);
        QFETCH(QRect, room);
        QFETCH(QPoint, placed);
        QCOMPARE(::placeInRoom(at, framed, room), placed);
    }

    // A window not shown yet has no frame: the room is the available area itself, to the
    // pixel.
    void roomOfAWindowNotShown()
    {
        QWidget top;
        QVERIFY(!top.isVisible());
        QCOMPARE(windowFrame(&top), QSize(0, 0));
        // A widget that was never shown or moved belongs to the primary screen, hence the
        // comparison with that one.
        QCOMPARE(roomOnScreen(&top), QGuiApplication::primaryScreen()->availableSize());
    }
};

QTEST_MAIN(TestWindowFit)
#include "tst_window_fit.moc"
