#include "platform/platform.h"
#include "core/all_translations.h"
#include "chart/input/symbol_entry.h"
#include "chart/menu/side_menu_view.h"
#include "chart/overlays/symbol_entry_list.h"
#include "common/chart_desk.h"
#include "common/user_input.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace chart_fixture;

namespace {

// The sorted local codes of the tests, with the index of each first letter as the symbol list
// reader builds it.
const QStringList localCodes{"AAA", "ACB", "ACC", "ADD", "BAC", "BCD", "CAC", "HPG", "VNM"};

QMap<QChar, qint64> letterIndexOf(const QStringList &codes)
{
    QMap<QChar, qint64> index;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QChar first = codes[i].front().toLower();
        if (!index.contains(first))
            index.insert(first, i);
    }
    return index;
}

QStringList numbered(int n)
{
    QStringList codes;
    for (int i = 1; i <= n; ++i)
        codes << QStringLiteral("C%1").arg(i, 2, 10, QChar('0'));
    return codes;
}

} // namespace

class TestHeader : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;
    QTemporaryDir mSettings;

private slots:
    void initTestCase()
    {
        useFixedTextStyle();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
        QCoro::waitFor(allTranslations().init("en"));
        appData().mDir = mDir.path();
        appData().mServerHost = "127.0.0.1:9";
        appData().mSymsName = localCodes;
        appData().mSymLetterIndex = letterIndexOf(localCodes);
    }
    void init()
    {
        setMobileForTests(false);
        appData().mSymHistory.clear();
        appData().mToSaveSetting = false;
    }

    // A press on the header of a window that another one covers brings it to the front before
    // the header acts. The menu icon leaves the order as it is (a pick from the menu's screens
    // goes to the front window): the side menu shows whole above both windows.
    void pressOnACoveredHeaderRaises_data()
    {
        QTest::addColumn<int>("target");
        QTest::newRow("menu icon") << 0;
        QTest::newRow("empty header") << 1;
        QTest::newRow("symbol entry") << 2;
    }
    void pressOnACoveredHeaderRaises()
    {
        QFETCH(int, target);
        ChartDesk desk("HPG", {20, 20, 600, 400}, dailyBars(120));
        ChartWindow *master = desk.window;
        master->setting.isMaster = true;
        MdiController &mdi = *appData().mMdiController;
        mdi.addWindow(windowFrame("ACB", "D1", {250, 120, 600, 400}));
        desk.home.rebuild();
        QVERIFY(mdi.windows.back().get() != master);
        ChartHeader *header = master->state->header();
        if (target == 2)
            user_input::tap(header->symbolField(), QPoint(5, 5));
        else
            user_input::tap(header, target == 0 ? QPoint(21, 25) : QPoint(300, 25));
        QCoreApplication::processEvents();
        const bool menu = target == 0;
        QCOMPARE(mdi.windows.back().get() == master, !menu);
        QCOMPARE(master->state->sideMenuOpen, menu);
        // Where the two windows overlap, the home area shows the master window's own pixels, or
        // those of its menu.
        const QImage home = desk.home.grab().toImage();
        QWidget *shown = menu ? static_cast<QWidget *>(master->state->sideMenu())
                              : static_cast<QWidget *>(master->state.data());
        const QImage own = shown->grab().toImage();
        const QPoint origin = shown->mapTo(&desk.home, QPoint());
        for (const QPoint at : {QPoint(400, 300), QPoint(560, 160), QPoint(300, 400)})
            QCOMPARE(home.pixel(at), own.pixel(at - origin));
    }

    void searchRule_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("hits");
        // The walk goes on past the letter while codes contain the text, and stops at the
        // first code of a later letter that does not.
        QTest::newRow("ac") << "ac" << QStringList{"ACB", "ACC", "BAC"};
        QTest::newRow("any case") << "aC" << QStringList{"ACB", "ACC", "BAC"};
        QTest::newRow("one letter") << "b" << QStringList{"BAC", "BCD"};
        QTest::newRow("whole code") << "hpg" << QStringList{"HPG"};
        QTest::newRow("no code starts with it") << "p" << QStringList{};
        QTest::newRow("contained only later") << "nm" << QStringList{};
    }
    void searchRule()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, hits);
        QCOMPARE(matchingSymbols(localCodes, letterIndexOf(localCodes), entry), hits);
    }

    // The entry is the first widget that takes the focus: a window that becomes active must not
    // focus it by itself and open the list unasked.
    void activatedWindowLeavesTheListClosed()
    {
        appData().mSymHistory = {"AAA", "ACB", "HPG"};
        ChartDesk desk("HPG");
        desk.home.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&desk.home));
        QVERIFY(!desk.field()->hasFocus());
        QVERIFY(desk.view()->symbolList.isEmpty());
        QVERIFY(!desk.overlays()->dropDown()->isVisible());
    }

    void typingListsMatchingCodes()
    {
        ChartDesk desk("HPG");
        desk.type("ac");
        QVERIFY(desk.view()->symbolFieldFocused);
        QCOMPARE(desk.view()->symbolList, (QStringList{"ACB", "ACC", "BAC"}));
        QVERIFY(desk.overlays()->dropDown()->isVisible());
        QCOMPARE(desk.overlays()->dropDown()->codes(), (QStringList{"ACB", "ACC", "BAC"}));
        QCOMPARE(desk.window->symbol->mName, QString("HPG"));
        // Emptying the entry closes the list.
        QTest::keyClick(desk.field(), Qt::Key_Backspace);
        QTest::keyClick(desk.field(), Qt::Key_Backspace);
        QVERIFY(desk.view()->symbolList.isEmpty());
        QVERIFY(!desk.overlays()->dropDown()->isVisible());
    }

    void uniqueTypedCodeSwitches_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("last letter of a code") << "HPG"
                                               << "acb"
                                               << "ACB";
        QTest::newRow("first letters enough") << "HPG"
                                              << "ad"
                                              << "ADD";
        QTest::newRow("the code shown") << "ACB"
                                        << "acb"
                                        << "ACB";
    }
    void uniqueTypedCodeSwitches()
    {
        QFETCH(QString, current);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        ChartDesk desk(current);
        desk.type(keys);
        QCoreApplication::processEvents();
        QCOMPARE(desk.window->setting.sym, shown);
        QCOMPARE(desk.window->symbol->mName, shown);
        const bool switched = shown != current;
        QCOMPARE(appData().mToSaveSetting, switched);
        QCOMPARE(desk.view()->symbolList.isEmpty(), switched);
        QCOMPARE(desk.field()->hasFocus(), !switched);
        QCOMPARE(desk.field()->text(), switched ? shown : keys);
    }

    // An entry that opens nothing (a world code, which only local codes are searched for; a text
    // with several hits) ends with the field naming the window's code, not another instrument.
    void anEntryThatOpensNothingShowsTheCode_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("tap"); // ended by a tap on the chart rather than Return
        QTest::addColumn<QString>("shown");
        QTest::newRow("world code, Return") << "GER30" << false << "HPG";
        QTest::newRow("several hits, Return") << "ac" << false << "HPG";
        QTest::newRow("several hits, a tap") << "ac" << true << "HPG";
        QTest::newRow("single hit, then Return") << "acb" << false << "ACB";
    }
    void anEntryThatOpensNothingShowsTheCode()
    {
        QFETCH(QString, keys);
        QFETCH(bool, tap);
        QFETCH(QString, shown);
        ChartDesk desk("HPG");
        desk.type(keys);
        if (tap)
            desk.view()->onTapUp(QPointF(100, 100));
        else
            QTest::keyClick(desk.field(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(desk.window->symbol->mName, shown);
        QCOMPARE(desk.field()->text(), shown);
        QCOMPARE(desk.window->symBox, shown);
        QVERIFY(!desk.field()->hasFocus());
        QVERIFY(desk.view()->symbolList.isEmpty());
    }

    void deletingDownToOneHitDoesNotSwitch()
    {
        ChartDesk desk("HPG");
        desk.type("");
        desk.field()->insert("acbx"); // pasted at once: no hit on the way
        QCoreApplication::processEvents();
        QVERIFY(desk.view()->symbolList.isEmpty());
        QTest::keyClick(desk.field(), Qt::Key_Backspace);
        QCoreApplication::processEvents();
        QCOMPARE(desk.view()->symbolList, QStringList{"ACB"});
        QCOMPARE(desk.window->setting.sym, QString("HPG"));
    }

    void recentCodesNewestFirst_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<int>("historySize");
        QTest::addColumn<QStringList>("listed");
        const QStringList twenty = numbered(20);
        QStringList newestFirst(twenty.rbegin(), twenty.rend());
        QTest::newRow("desktop, 20 codes") << false << 20 << newestFirst.mid(0, 15);
        QTest::newRow("phone, 20 codes") << true << 20 << newestFirst.mid(0, 5);
        QTest::newRow("desktop, 3 codes") << false << 3 << QStringList{"C03", "C02", "C01"};
        QTest::newRow("one code offers nothing") << false << 1 << QStringList{};
    }
    void recentCodesNewestFirst()
    {
        QFETCH(bool, phone);
        QFETCH(int, historySize);
        QFETCH(QStringList, listed);
        setMobileForTests(phone);
        ChartDesk desk("C01");
        // The window's own code went into the history when it opened; this one is made up.
        appData().mSymHistory = numbered(historySize);
        desk.window->symBox = appData().mSymHistory.back();
        desk.window->symbol->mName = appData().mSymHistory.back();
        desk.view()->refresh();
        desk.focusEntry();
        QCOMPARE(desk.view()->symbolList, listed);
        QCOMPARE(desk.overlays()->dropDown()->isVisible(), !listed.isEmpty());
        if (!listed.isEmpty())
            QCOMPARE(desk.overlays()->dropDown()->codes(), listed);
    }

    void tappingARowSwitches()
    {
        ChartDesk desk("HPG");
        desk.type("ac");
        SymbolEntryList *list = desk.overlays()->dropDown();
        QCOMPARE(list->count(), 3);
        const QRect row = list->visualItemRect(list->item(2));
        user_input::tap(list->viewport(), row.center());
        QCoreApplication::processEvents();
        QCOMPARE(desk.window->setting.sym, QString("BAC"));
        QVERIFY(appData().mToSaveSetting);
        QVERIFY(desk.view()->symbolList.isEmpty());
        QVERIFY(!desk.field()->hasFocus());
        QVERIFY(!list->isVisible());
        QCOMPARE(desk.field()->text(), QString("BAC"));
    }

    void tappingTheShownCode_data()
    {
        QTest::addColumn<bool>("barsShown");
        QTest::newRow("bars shown: only the list closes") << true;
        QTest::newRow("load failed: loads again") << false;
    }
    void tappingTheShownCode()
    {
        QFETCH(bool, barsShown);
        ChartDesk desk("ACB", {0, 0, 500, 300}, barsShown ? dailyBars(60) : std::vector<Bar>{});
        QCoreApplication::processEvents();
        desk.window->loading = false;
        desk.type("ac");
        SymbolEntryList *list = desk.overlays()->dropDown();
        QCOMPARE(list->item(0)->text(), QString("ACB"));
        user_input::tap(list->viewport(), list->visualItemRect(list->item(0)).center());
        QCOMPARE(desk.window->setting.sym, QString("ACB"));
        QVERIFY(desk.view()->symbolList.isEmpty());
        QVERIFY(!appData().mToSaveSetting);
        // A load starts by raising the loading flag before its first wait.
        QCOMPARE(desk.window->loading, !barsShown);
    }

    // A window low on the screen has no room for the list: it stays hidden instead of taking
    // a negative height.
    void dropDownHeight_data()
    {
        QTest::addColumn<double>("windowHeight");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("height");
        QTest::newRow("screen edge first") << 300.0 << 500.0 << 140;
        QTest::newRow("window bottom first") << 300.0 << 0.0 << 240;
        QTest::newRow("window beyond the screen") << 300.0 << 680.0 << 0;
        QTest::newRow("window below the screen") << 300.0 << 900.0 << 0;
    }
    void dropDownHeight()
    {
        QFETCH(double, windowHeight);
        QFETCH(double, y);
        QFETCH(int, height);
        QCOMPARE(ChartOverlays::dropDownHeight(windowHeight, 700.0, y), height);
    }
    void dropDownWithoutRoomStaysHidden()
    {
        ChartDesk desk("HPG", {0, 650, 500, 300});
        appData().mScrSz = QSizeF(900, 700);
        desk.type("ac");
        QCOMPARE(desk.view()->symbolList.size(), 3);
        QVERIFY(!desk.overlays()->dropDown()->isVisible());
    }

    void watchListMenu()
    {
        ChartDesk desk("HPG");
        appData().mWatchList = {"AAA", "HPG", "VNM"};
        const auto choose = [&](const QString &expectedText) {
            desk.view()->lastTapDown = QPointF(40, 40);
            desk.view()->showPopupMenu();
            auto *menu = desk.view()->findChild<QMenu *>();
            QVERIFY(menu);
            QCOMPARE(menu->actions().size(), 1);
            QAction *entry = menu->actions().front();
            QCOMPARE(entry->text(), expectedText);
            QCOMPARE(entry->data().toString(), QString("watchlist"));
            const QPointer<QMenu> open(menu);
            QVERIFY(user_input::tapMenuEntry(menu, entry));
            QTRY_VERIFY(!open || !open->isVisible());
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        choose("  " + allTranslations().text("msg", "remove_watch"));
        QCOMPARE(appData().mWatchList, (QStringList{"AAA", "VNM"}));
        QTRY_COMPARE(QSettings().value("watchlist").toStringList(), (QStringList{"AAA", "VNM"}));
        choose("  " + allTranslations().text("msg", "add_watch"));
        QCOMPARE(appData().mWatchList, (QStringList{"AAA", "VNM", "HPG"}));
        QTRY_COMPARE(QSettings().value("watchlist").toStringList(), (QStringList{"AAA", "VNM", "HPG"}));
    }

    void fieldWidthFollowsText()
    {
        FitTextField field;
        QFont f = field.font();
        f.setPixelSize(14);
        field.setTextStyle(f, Qt::black);
        QCOMPARE(field.width(), 60); // minimum 40 plus the padding
        field.setText("VN30F1M VN30F1M");
        const int wide = int(std::ceil(QFontMetricsF(f).horizontalAdvance(field.text())));
        QCOMPARE(field.width(), wide + 3 + 20);
    }

    void screenshotOfTheDropDown()
    {
        ChartDesk desk("HPG", {20, 20, 520, 360}, dailyBars(200, 4, 24));
        desk.type("ac");
        QVERIFY(desk.overlays()->dropDown()->isVisible());
        QVERIFY(!desk.window->loading);
        const QImage shot = desk.home.grab(QRect(0, 0, 600, 420)).toImage();
        QVERIFY(shot.save(ChartDesk::screenshotPath("symbol_dropdown.png")));
        // The list's green stands under the entry, at the chart area's top left.
        const QColor under = shot.pixelColor(20 + 150, 20 + 50 + 5);
        QVERIFY2(under.green() > under.red() + 40, qPrintable(under.name()));
    }

    // The list shown under the entry keeps a margin of 10 px above the bottom of the window or
    // of the screen, whichever comes first (a screen 700 px high), and is at most 160 px wide.
    void dropDownOnTheScreen_data()
    {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QSize>("list");
        QTest::newRow("screen edge first") << QRectF(0, 500, 500, 300) << QSize(160, 140);
        QTest::newRow("window bottom first") << QRectF(0, 100, 500, 300) << QSize(160, 240);
        QTest::newRow("narrow window") << QRectF(0, 0, 130, 260) << QSize(130, 200);
    }
    void dropDownOnTheScreen()
    {
        QFETCH(QRectF, frame);
        ChartDesk desk("HPG", frame);
        appData().mScrSz = QSizeF(900, 700);
        desk.type("ac");
        const QWidget *list = desk.overlays()->dropDown();
        QVERIFY(list->isVisible());
        QCOMPARE(list->pos(), QPoint(0, 0));
        QTEST(list->size(), "list");
    }
};

QTEST_MAIN(TestHeader)
#include "tst_header.moc"
