// The master window's side menu: its entry lists per platform and connection, the chart area it
// replaces, and what each entry does, with fakes for the pages it opens.
#include "platform/platform.h"
#include "platform/url_opener.h"
#include "core/all_translations.h"
#include "core/completion_handle.h"
#include "core/readers/market_depth.h"
#include "core/user_feedback.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "service/feed_subscription.h"
#include "chart/menu/menu_pages.h"
#include "chart/menu/menu_row.h"
#include "chart/menu/side_menu_view.h"
#include "chart/overlays/chart_overlays.h"
#include "chart/overlays/depth_table.h"
#include "chart/window/chart_area.h"
#include "chart/window/chart_header.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/home_area.h"
#include "chart/window/mdi_controller.h"
#include "common/chart_desk.h"
#include "common/server_profile.h"
#include "common/user_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

using namespace chart_fixture;
using K = MenuEntry::Kind;

namespace {

// Widgets already built keep what they show until a refresh. The tests use this to drop the feed
// behind an open menu.
void connectFeed(bool connected)
{
    setFeedConnected(connected);
}

// The entry numbers of the menu's table.
int numberOf(K kind)
{
    // The enumerators count from 0 and the menu's table from 1, so the kind with value 6 is entry
    // 7. Reordering the enum shifts the numbers expected in entryLists_data().
    return int(kind) + 1;
}

// Keeps the order of the entries, so a comparison with an expected list checks their order as well
// as their presence.
QList<int> numbers(const std::vector<MenuEntry> &entries)
{
    QList<int> out;
    for (const MenuEntry &entry : entries)
        out << numberOf(entry.kind);
    return out;
}

// The menu's alerts, recorded; each stays open until the test closes it.
class RecordingFeedback : public UserFeedback
{
public:
    // One recorded alert. The handle is shared with the coroutine that waits in ackAlert(), so
    // completing it here resumes the action that raised the alert.
    struct Alert
    {
        QString title, text;
        std::shared_ptr<CompletionHandle> closed;
    };
    std::vector<Alert> alerts;

    // A toast leaves no trace, so no case here can assert on one.
    void showToast(QWidget *, const QString &, int) override {}
    // Takes the title and text by value because the coroutine's frame has to own them across the
    // suspension. A QCoro task starts running at once, so the alert is on record before the caller
    // is suspended, and a test can find it straight after a tap.
    QCoro::Task<> ackAlert(QWidget *, QString title, QString text) override
    {
        auto closed = CompletionHandle::create();
        // The vector gets a copy of the shared pointer. The local one keeps the handle alive for
        // the wait below even if the record is cleared first.
        alerts.push_back({title, text, closed});
        co_await closed->waitFor(std::chrono::milliseconds(-1));
    }
    [[nodiscard]] bool isAlertOpen() const override { return openOne() != nullptr; }
    // Gives the oldest alert not yet closed, or null. The pointer leads into the vector, so it is
    // good only until the next alert is recorded or the list is cleared.
    [[nodiscard]] const Alert *openOne() const
    {
        for (const Alert &a : alerts)
            if (!a.closed->isCompleted())
                return &a;
        return nullptr;
    }
};

RecordingFeedback &feedback()
{
    // A function-local static, because initTestCase() installs its address for the whole run and
    // coroutines may still refer to it between cases.
    static RecordingFeedback recording;
    return recording;
}

bool openAlert()
{
    return feedback().openOne() != nullptr;
}

// Closes the alert that is open and gives its waiting action the turn.
QString closeAlert()
{
    // When no alert comes within five seconds, the caller gets a text that matches no expected
    // one. The test then fails at its comparison instead of reading through a null pointer.
    if (!QTest::qWaitFor([] { return openAlert(); }, 5000))
        return QStringLiteral("(no alert)");
    const auto *alert = feedback().openOne();
    // Copied before the alert is closed: the action that resumes may raise another alert, and the
    // growing vector would then move this one.
    const QString seen = alert->title + QStringLiteral(" | ") + alert->text;
    alert->closed->complete(true);
    // Runs the event loop so that the resumed action gets past its wait. Without this the checks
    // after closeAlert() could run before the menu closes or a page opens.
    QTest::qWait(20);
    return seen;
}

// Looks the text up in the language that is set at the moment of the call, so it must be called
// before a test switches the language if the old text is wanted.
QString text(const char *section, const char *key)
{
    return allTranslations().text(QString::fromLatin1(section), QString::fromLatin1(key));
}

// The screens the menu opens, recorded instead of shown.
struct FakePages
{
    QList<MenuPage> opened;
    QList<MenuLink> links;
    QList<QWidget *> contexts;
    // The openers capture this object, so it has to outlive whatever may call them. Tests declare
    // it before their MasterDesk: locals are destroyed in reverse order, and the desk goes first.
    FakePages()
    {
        for (MenuLink link : {MenuLink::PrivacyPolicy, MenuLink::Feedback, MenuLink::Share})
            setMenuLinkOpener(link, [this, link](QWidget *context) {
                links << link;
                contexts << context;
            });
        for (MenuPage page :
             {MenuPage::Account, MenuPage::SymInfo, MenuPage::WatchList, MenuPage::Notifications,
              MenuPage::TradesList, MenuPage::AnalyticsList, MenuPage::DesktopApp, MenuPage::About})
            setMenuPageOpener(page, [this, page]() -> QWidget * {
                opened << page;
                // No widget is made; the record in opened is what the tests look at.
                return nullptr;
            });
    }
    // Empty functions take the openers away again, so none is left holding a dead object.
    // entryWithoutAScreen() depends on this, as it needs a page without an opener.
    ~FakePages()
    {
        for (MenuLink link : {MenuLink::PrivacyPolicy, MenuLink::Feedback, MenuLink::Share})
            setMenuLinkOpener(link, {});
        for (MenuPage page :
             {MenuPage::Account, MenuPage::SymInfo, MenuPage::WatchList, MenuPage::Notifications,
              MenuPage::TradesList, MenuPage::AnalyticsList, MenuPage::DesktopApp, MenuPage::About})
            setMenuPageOpener(page, {});
    }
};

// A master window on the home area, and a second, plain one beside it.
struct MasterDesk
{
    HomeArea home;
    // Both pointers are borrowed from the controller in appData() and are not to be used once the
    // controller has been replaced or reset.
    ChartWindow *master = nullptr;
    ChartWindow *other = nullptr;

    // The plain window stands beside the master, or at otherFrame when one is given.
    explicit MasterDesk(QSize screen = {900, 700}, double width = 500, double height = 400,
                        QRectF otherFrame = {})
    {
        // Replaces the controller of any earlier desk, so just one desk at a time has live
        // windows.
        appData().mMdiController = std::make_unique<MdiController>();
        ChartWindowSetting s = windowFrame("AAA", "D1", {0, 0, width, height}, true);
        master = appData().mMdiController->addWindow(s);
        // The bars are put into the symbol by hand, so the chart has something to show without a
        // load. 1440 minutes make one day, which agrees with the D1 of the frame, and so both bar
        // lists are the same.
        master->symbol->mT1Bars = dailyBars(200);
        master->symbol->mTnBars = master->symbol->mT1Bars;
        master->symbol->mTF = 1440;
        // A default QRectF is empty and selects the place beside the master: with a width of 500
        // the window starts at x = 520, a gap of 20. Added second, this window ends up in front.
        other = appData().mMdiController->addWindow(windowFrame(
            "VN30F1M", "D1", otherFrame.isEmpty() ? QRectF(width + 20, 0, 300, 300) : otherFrame));
        home.resize(screen);
        home.show();
        home.rebuild();
        // Only a warning, because a QVERIFY here would return from the constructor and leave the
        // test running.
        if (!QTest::qWaitForWindowExposed(&home))
            qWarning("home area not exposed");
        // The windows' first loads ask a server that is not there: they end, and drop the feed,
        // before the test sets the feed's state, not in the first turn of the loop a tap runs.
        QTest::qWait(100);
    }
    // The body runs before the members are destroyed, so the windows go and the events they leave
    // behind are handled while the home area still exists.
    ~MasterDesk()
    {
        appData().mMdiController.reset();
        QCoreApplication::processEvents();
    }
    MasterDesk(const MasterDesk &) = delete;
    MasterDesk &operator=(const MasterDesk &) = delete;

    [[nodiscard]] ChartWindowState *view() const { return master->state; }
    // A toggle: it opens a closed menu and closes an open one. The events are processed so that
    // the menu's state can be checked on return.
    void tapMenuIcon() const
    {
        user_input::tap(view()->header(), view()->header()->iconRect().center().toPoint());
        QCoreApplication::processEvents();
    }
    // Finds the row by kind, not by title, so it works in either language. Null means that the
    // menu has not been made yet or that the list on show lacks the entry.
    [[nodiscard]] MenuRow *row(K kind) const
    {
        if (!view()->sideMenu())
            return nullptr;
        for (MenuRow *r : view()->sideMenu()->rows())
            if (r->entry().kind == kind)
                return r;
        return nullptr;
    }
    // Opens the menu and taps the entry's row.
    bool tap(K kind) const
    {
        // An open menu is left as it is, since another tap on the icon would close it. That lets a
        // test tap two entries in a row, or the same one twice.
        if (!view()->sideMenuOpen)
            tapMenuIcon();
        MenuRow *r = row(kind);
        // A hidden row counts as missing, because a user could not reach it. True therefore says
        // that the row was tapped, not that its action succeeded.
        if (!r || !r->isVisible())
            return false;
        user_input::tap(r);
        QCoreApplication::processEvents();
        return true;
    }
};

QString screenshotPath(const QString &name)
{
    return ChartDesk::screenshotPath(name);
}

} // namespace

class TestSideMenu : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;
    // Where the platform keeps native settings in files, they land in this folder and not among
    // the user's own.
    QTemporaryDir mSettings;
    // Borrowed: UrlOpener owns the fake, and init() installs a new one for each case, so the
    // addresses recorded by one case are not seen by the next.
    FakeUrlOpener *mUrls = nullptr;

private slots:
    void initTestCase()
    {
        useFixedTextStyle();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
        QCoro::waitFor(allTranslations().init("en"));
        appData().mDir = mDir.path();
        // An address where no server is expected to answer, so the loads that the windows start
        // end in failure.
        appData().mServerHost = "127.0.0.1:9";
        installUserFeedback(&feedback());
    }
    void init()
    {
        auto urls = std::make_unique<FakeUrlOpener>();
        // The plain pointer is taken before the move, which leaves the unique_ptr empty.
        mUrls = urls.get();
        UrlOpener::setInstance(std::move(urls));
        setMobileForTests(false);
        connectFeed(false);
        // appData() lives for the whole run, so the fields that the cases change are put back
        // here, before a desk is built on them.
        AppData &app = appData();
        app.mNetworking = true;
        app.mMustUpgrade = false;
        app.mManualLogin = false;
        app.mToken.clear();
        app.mEmail.clear();
        app.mDeviceID.clear();
        app.mTopics.reset();
    }
    void cleanup()
    {
        // A case that ends early can leave an alert open with an action waiting on it. Each is
        // closed, the loop then lets the actions finish, and only after that is the record
        // cleared. Otherwise an action could resume in the middle of the next case.
        while (const auto *alert = feedback().openOne())
            alert->closed->complete(true);
        QTest::qWait(10);
        feedback().alerts.clear();
        connectFeed(false);
        setMobileForTests(false);
    }

    // The numbers are those of numberOf(). Entries 1 and 4 belong to the phone, and 4 also needs
    // the feed. Entry 5 needs the feed on both platforms. Entry 7 goes the opposite way on each: a
    // phone lists it while connected, a desktop while not.
    void entryLists_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QList<int>>("entries");
        QTest::newRow("phone, disconnected")
            << true << false << QList<int>{1, 2, 3, 6, 8, 9, 10, 11};
        QTest::newRow("phone, connected")
            << true << true << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        QTest::newRow("desktop, disconnected")
            << false << false << QList<int>{2, 3, 6, 7, 8, 9, 10, 11};
        QTest::newRow("desktop, connected")
            << false << true << QList<int>{2, 3, 5, 6, 8, 9, 10, 11};
    }
    void entryLists()
    {
        QFETCH(bool, phone);
        QFETCH(bool, connected);
        QFETCH(QList<int>, entries);
        // The platform is set before the desk, as the lists are built with the windows.
        setMobileForTests(phone);
        MasterDesk desk;
        // Set after the desk is built: the windows' failed loads drop the feed, so a connection
        // set any earlier would be lost.
        connectFeed(connected);
        QCOMPARE(numbers(desk.view()->shownMenu()), entries);
        desk.tapMenuIcon();
        QVERIFY(desk.view()->sideMenu()->isVisible());
        QCOMPARE(int(desk.view()->sideMenu()->rows().size()), int(entries.size()));
        // A plain window has no menu at all.
        QVERIFY(desk.other->state->menuOffline.empty());
        QVERIFY(desk.other->state->menuOnline.empty());
    }

    void titles()
    {
        setMobileForTests(true);
        MasterDesk desk;
        // On a phone the connected list holds all eleven entries, so an index is the entry's
        // number less one: index 2 is entry 3 and index 6 is entry 7.
        const auto &online = desk.view()->menuOnline;
        QCOMPARE(online[2].title, QStringLiteral("Watchlist"));
        QCOMPARE(online[6].title, text("menu", "desktop_app"));
        setMobileForTests(false);
        // This second desk replaces the shared controller, so the first desk's pointers and the
        // reference above are not to be read from here on.
        MasterDesk desktop;
        // The disconnected desktop list starts 2, 3, 6, 7, so index 3 is entry 7 again, the one
        // titled "desktop_app" on the phone. The platform decides its title.
        QCOMPARE(desktop.view()->menuOffline[3].title, text("menu", "qr_code"));
    }

    void titlesKeepTheLanguageOfTheFirstBuild()
    {
        MasterDesk desk;
        const QString english = desk.view()->menuOffline.front().title;
        QCOMPARE(english, text("menu", "syminfo"));
        QCoro::waitFor(allTranslations().setNewLanguage("vi"));
        // Makes sure that the two languages really differ here; if they did not, the comparison at
        // the end would pass whatever the menu did.
        QVERIFY(text("menu", "syminfo") != english);
        // Opens and closes the menu. Together with the refresh below, this covers the moments at
        // which the titles might be built anew.
        desk.tapMenuIcon();
        desk.tapMenuIcon();
        desk.view()->refresh();
        QCOMPARE(desk.view()->shownMenu().front().title, english);
        QCoro::waitFor(allTranslations().setNewLanguage("en"));
    }

    // Open, the menu stands in place of the chart area: nothing of the chart paints or takes
    // input. Closed, the chart and its overlays are back.
    void menuReplacesTheChart()
    {
        MasterDesk desk;
        ChartWindowState *view = desk.view();
        // A single row is enough for the depth table to show, which gives the test an overlay to
        // watch disappear and return.
        desk.master->symbol->mMarketDepth = std::make_shared<QList<DepthRow>>(
            QList<DepthRow>{{"1,200", "25.10", "25.15", "3,400"}});
        view->refresh();
        QVERIFY(view->overlays()->depthTable()->isVisible());
        desk.tapMenuIcon();
        QVERIFY(view->sideMenuOpen);
        QVERIFY(!view->chartArea()->isVisible());
        QVERIFY(!view->overlays()->depthTable()->isVisible());
        QCOMPARE(view->sideMenu()->geometry(), view->chartArea()->geometry());
        // Taps, wheels and hovers over the chart's place reach the menu, not the chart.
        const QPoint inArea = view->sideMenu()->rect().bottomRight() - QPoint(20, 20);
        user_input::tap(view->sideMenu(), inArea);
        QTest::mouseMove(view->sideMenu(), inArea - QPoint(50, 5));
        const qint64 step = view->window->setting.barDrawSzIdx;
        // A turn of 120 is one notch of a common wheel. The event goes straight to the menu
        // widget, so the bar step would change if the menu let it through to the chart.
        QWheelEvent wheel(inArea, view->sideMenu()->mapToGlobal(inArea), {}, {0, 120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->sideMenu(), &wheel);
        // A null point means no crosshair, and a tick of 0 means no user action yet. Either would
        // have changed if the chart had taken the tap.
        QCOMPARE(view->tapPoint, QPointF());
        QCOMPARE(view->window->setting.barDrawSzIdx, step);
        QCOMPARE(desk.master->userActionTick, 0);
        desk.tapMenuIcon();
        QVERIFY(!view->sideMenuOpen);
        QVERIFY(view->chartArea()->isVisible());
        QVERIFY(!view->sideMenu()->isVisible());
        QVERIFY(view->overlays()->depthTable()->isVisible());
    }

    // The master lies behind the window in front. Its menu opens whole above every window and
    // leaves the order as it is, so a pick from a screen of the menu goes to the window that
    // was in front.
    void menuOverACoveredMaster_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Vietnamese") << "vi";
    }
    void menuOverACoveredMaster()
    {
        QFETCH(QString, language);
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        FakePages pages;
        // The plain window covers x 250 to 650 and y 120 to 420, so it lies over the lower right
        // of the master's 500 by 400.
        MasterDesk desk({900, 700}, 500, 400, {250, 120, 400, 300});
        const MdiController &mdi = *appData().mMdiController;
        ChartWindow *front = desk.other;
        // The last window of the list is the one in front. The same check is repeated after the
        // menu opens and after an entry is tapped.
        QCOMPARE(mdi.windows.back().get(), front);
        desk.tapMenuIcon();
        QVERIFY(desk.view()->sideMenuOpen);
        QCOMPARE(mdi.windows.back().get(), front);
        const QRect menu = desk.view()->sideMenu()->geometry();
        // The header takes the top 50 of the master's 400, so the menu starts at y = 50 and is 350
        // high.
        QCOMPARE(desk.view()->sideMenu()->mapTo(&desk.home, QPoint()), QPoint(0, 50));
        QCOMPARE(menu.size(), QSize(500, 350));
        const QImage shot = desk.home.grab().toImage();
        QVERIFY(shot.save(screenshotPath("side-menu-covered-master-" + language + ".png")));
        // Where the front window covers the master's chart area, the menu's picture shows.
        const QPoint covered(400, 395);
        // Guards the sample point: (400, 395) lies within the master and also within the window in
        // front, so its colour tells which of them is on top there.
        QVERIFY(front->state->geometry().contains(covered));
        // Lightness runs from 0 to 255. The menu's picture is dark, so a light pixel means that
        // the front window was painted over it.
        QVERIFY2(QColor(shot.pixel(covered)).lightness() < 120,
                 qPrintable(QColor(shot.pixel(covered)).name()));
        // A rebuild of the home area stacks the windows again; the menu stays above them.
        desk.home.rebuild();
        QVERIFY2(QColor(desk.home.grab().toImage().pixel(covered)).lightness() < 120,
                 "the menu went under the front window");
        QVERIFY(desk.tap(K::SymInfo));
        QCOMPARE(pages.opened, QList<MenuPage>{MenuPage::SymInfo});
        QVERIFY(!desk.view()->sideMenu()->isVisible());
        QCOMPARE(mdi.windows.back().get(), front);
        QCoro::waitFor(allTranslations().setNewLanguage("en"));
    }

    void menuFollowsTheConnection()
    {
        MasterDesk desk;
        desk.tapMenuIcon();
        QVERIFY(desk.row(K::DesktopPairing));
        QVERIFY(!desk.row(K::Trades));
        connectFeed(true);
        // The open menu takes up the changed connection at a refresh. The rows are looked up again
        // afterwards, since those found before may be gone.
        desk.view()->refresh();
        QVERIFY(!desk.row(K::DesktopPairing));
        QVERIFY(desk.row(K::Trades));
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("phone") << true;
        QTest::newRow("desktop") << false;
    }
    void screenshots()
    {
        QFETCH(bool, phone);
        setMobileForTests(phone);
        MasterDesk desk(phone ? QSize(400, 760) : QSize(900, 700), phone ? 400 : 500,
                        phone ? 700 : 440);
        // The phone is shown connected and the desktop not, so the pictures hold the full list of
        // eleven rows and a list of eight.
        connectFeed(phone);
        desk.tapMenuIcon();
        const QImage shot = desk.home.grab().toImage();
        QVERIFY(shot.save(screenshotPath(phone ? "side-menu-phone.png" : "side-menu-desktop.png")));
        // The picture covers the area: its dark blue, not the chart's light grey, below the rows.
        const QPoint low = desk.view()->sideMenu()->mapTo(
            &desk.home, QPoint(100, desk.view()->sideMenu()->height() - 5));
        QVERIFY2(QColor(shot.pixel(low)).lightness() < 120,
                 qPrintable(QColor(shot.pixel(low)).name()));
    }

    void simpleEntries_data()
    {
        // The enums travel as int so that -1 can stand for no page or no link.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("page"); // -1: no page
        QTest::addColumn<int>("link"); // -1: no link
        QTest::newRow("symbol directory") << int(K::SymInfo) << int(MenuPage::SymInfo) << -1;
        QTest::newRow("watch list") << int(K::WatchList) << int(MenuPage::WatchList) << -1;
        QTest::newRow("analytics") << int(K::Analytics) << int(MenuPage::AnalyticsList) << -1;
        QTest::newRow("about") << int(K::About) << int(MenuPage::About) << -1;
        QTest::newRow("privacy") << int(K::Privacy) << -1 << int(MenuLink::PrivacyPolicy);
        QTest::newRow("suggestion") << int(K::Suggestion) << -1 << int(MenuLink::Feedback);
        QTest::newRow("share") << int(K::Share) << -1 << int(MenuLink::Share);
    }
    void simpleEntries()
    {
        QFETCH(int, kind);
        QFETCH(int, page);
        QFETCH(int, link);
        FakePages pages;
        MasterDesk desk;
        QVERIFY(desk.tap(K(kind)));
        QVERIFY(!desk.view()->sideMenuOpen);
        QVERIFY(desk.view()->chartArea()->isVisible());
        // Both records are compared in each case, so an entry that opens its page and a link
        // besides would fail too.
        QCOMPARE(pages.opened, page < 0 ? QList<MenuPage>{} : QList<MenuPage>{MenuPage(page)});
        QCOMPARE(pages.links, link < 0 ? QList<MenuLink>{} : QList<MenuLink>{MenuLink(link)});
        // The feedback mail reports a missing mail program on the window that asked.
        if (link >= 0)
            QCOMPARE(pages.contexts.front(), static_cast<QWidget *>(desk.view()));
    }

    // An entry whose screen has no opener closes the menu and opens nothing.
    void entryWithoutAScreen()
    {
        MasterDesk desk;
        // This case builds no FakePages, so the page has no opener unless an earlier case left one
        // behind.
        QVERIFY(!hasMenuPageOpener(MenuPage::SymInfo));
        QVERIFY(desk.tap(K::SymInfo));
        QVERIFY(!desk.view()->sideMenuOpen);
        QVERIFY(!openAlert());
    }

    void accountUnderUpgradeOpensTheStore()
    {
        // The account entry is listed on phones only.
        setMobileForTests(true);
        FakePages pages;
        MasterDesk desk;
        appData().mMustUpgrade = true;
        QVERIFY(desk.tap(K::Account));
        QVERIFY(mUrls->opened.isEmpty()); // not before the alert is closed
        QCOMPARE(closeAlert(), text("msg", "upgrade") + " | " + text("msg", "must_upgrade"));
        // The store opens once the waiting action has resumed, so the check polls. Unlike the
        // usual path to the account page, this one leaves the menu open.
        QTRY_COMPARE(mUrls->opened.size(), 1);
        QVERIFY(mUrls->opened.front().toString().contains("apps.apple.com"));
        QVERIFY(desk.view()->sideMenuOpen);
        QVERIFY(pages.opened.isEmpty());
    }

    void accountConnectsFirstThenOpens_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("manualLogin");
        QTest::newRow("no token: straight to the page") << "" << false;
        QTest::newRow("signed out: straight to the page") << "tok" << true;
        QTest::newRow("a token: a connect that fails, then the page") << "tok" << false;
    }
    void accountConnectsFirstThenOpens()
    {
        QFETCH(QString, token);
        QFETCH(bool, manualLogin);
        setMobileForTests(true);
        FakePages pages;
        MasterDesk desk;
        appData().mToken = token;
        appData().mManualLogin = manualLogin;
        QVERIFY(desk.tap(K::Account));
        // The menu closes before the connect has ended; the page opens only afterwards, which is
        // why the next check allows up to 15 seconds for the attempt to fail.
        QVERIFY(!desk.view()->sideMenuOpen);
        QTRY_COMPARE_WITH_TIMEOUT(pages.opened, QList<MenuPage>{MenuPage::Account}, 15000);
        appData().logOut();
    }

    void notificationsWhileDisconnected_data()
    {
        QTest::addColumn<bool>("network");
        QTest::newRow("network up") << true;
        QTest::newRow("network down") << false;
    }
    void notificationsWhileDisconnected()
    {
        QFETCH(bool, network);
        setMobileForTests(true);
        FakePages pages;
        MasterDesk desk;
        // The notifications entry is missing from the disconnected list, so the menu has to be
        // opened while connected and the feed dropped behind it.
        connectFeed(true);
        desk.tapMenuIcon();
        connectFeed(false); // the feed dropped after the list was shown
        appData().mNetworking = network;
        MenuRow *row = desk.row(K::Notifications);
        QVERIFY(row);
        user_input::tap(row);
        QVERIFY(desk.view()->sideMenuOpen);
        // The message is the same with and without a network: a missing feed is dealt with before
        // the network is looked at. Compare notificationsWithoutNetwork(), where the feed is up.
        QCOMPARE(closeAlert(),
                 "⚠ " + text("caption", "error") + " | " + text("msg", "notification_login_error"));
        QTRY_COMPARE(pages.opened, QList<MenuPage>{MenuPage::Account});
        QVERIFY(!desk.view()->sideMenuOpen);
    }

    void notificationsWithoutNetwork()
    {
        setMobileForTests(true);
        FakePages pages;
        MasterDesk desk;
        connectFeed(true);
        appData().mNetworking = false;
        QVERIFY(desk.tap(K::Notifications));
        QCOMPARE(closeAlert(),
                 "⚠ " + text("caption", "error") + " | " + text("msg", "no_connection"));
        QVERIFY(desk.view()->sideMenuOpen);
        QVERIFY(pages.opened.isEmpty());
    }

    void notificationsWithTopicsLoaded()
    {
        setMobileForTests(true);
        FakePages pages;
        MasterDesk desk;
        connectFeed(true);
        // Topics that are already loaded make the fetch unnecessary: the page opens within the tap
        // and no request has to be waited for.
        appData().mTopics = QStringList{"signals"};
        QVERIFY(desk.tap(K::Notifications));
        QCOMPARE(pages.opened, QList<MenuPage>{MenuPage::Notifications});
        QVERIFY(!desk.view()->sideMenuOpen);
        QVERIFY(!openAlert());
    }

    // Against the development server: a fetch that fails leaves the menu open and the flag
    // down, a second tap meanwhile asks nothing, and the next tap fetches again.
    void notificationsFetchTheTopics()
    {
        DevServerFixture server(relayServer());
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        setMobileForTests(true);
        ServerProfile profile(server);
        appData().mToken = server.demoToken();
        FakePages pages;
        MasterDesk desk;
        connectFeed(true);
        QCOMPARE(server.control("refuse-http /gettopics 500"), QString("ok"));
        // The refusal takes a moment: the second tap, whose press and release each give the
        // loop a turn, comes while the first fetch still waits.
        QCOMPARE(server.control("delay /gettopics 400"), QString("ok"));
        QVERIFY(desk.tap(K::Notifications));
        // The flag is up while the request is pending, and it is what makes the second tap do
        // nothing.
        QVERIFY(desk.view()->loadingTopics);
        QVERIFY(desk.tap(K::Notifications)); // still fetching: ignored
        QCOMPARE(closeAlert(),
                 "⚠ " + text("caption", "error") + " | " + text("msg", "get_topics_failed"));
        QVERIFY(!openAlert()); // one alert for two taps
        QVERIFY(!desk.view()->loadingTopics);
        QVERIFY(desk.view()->sideMenuOpen);
        QVERIFY(!appData().mTopics);
        // One request for two taps shows that the second tap was dropped, not merely that its
        // alert was missing.
        QCOMPARE(profile.asked("/gettopics").size(), 1);
        QVERIFY(pages.opened.isEmpty());

        // Zero takes back the refusal and the delay. The next tap can fetch because the failure
        // put loadingTopics down; a flag left up would block the entry for good.
        QCOMPARE(server.control("refuse-http /gettopics 0"), QString("ok"));
        QCOMPARE(server.control("delay /gettopics 0"), QString("ok"));
        QVERIFY(desk.tap(K::Notifications));
        QTRY_COMPARE(pages.opened, QList<MenuPage>{MenuPage::Notifications});
        QVERIFY(!desk.view()->loadingTopics);
        QVERIFY(!desk.view()->sideMenuOpen);
        QVERIFY(appData().mTopics);
        // The count covers the whole case: the refused request and the one that succeeded.
        QCOMPARE(profile.asked("/gettopics").size(), 2);
        connectFeed(false);
    }

    // The window's view goes away while its alert is open: closing the alert touches nothing
    // of it and opens nothing.
    void viewGoneDuringAWait()
    {
        setMobileForTests(true);
        FakePages pages;
        MasterDesk desk;
        connectFeed(true);
        desk.tapMenuIcon();
        connectFeed(false);
        user_input::tap(desk.row(K::Notifications));
        // The alert opens within the tap itself, so the action is already waiting when the view is
        // deleted.
        QVERIFY(openAlert());
        // A QPointer turns null when the object dies, which proves below that the view really went
        // while the alert was open.
        QPointer<ChartWindowState> view = desk.view();
        delete view.data();
        QVERIFY(!view);
        closeAlert();
        QTest::qWait(20);
        QVERIFY(pages.opened.isEmpty());
    }

    void trades_data()
    {
        // Connected, a desktop goes straight to the list, while a phone needs an email address
        // first. Disconnected, an alert comes first and the menu then closes. A phone goes on to
        // the account page, a desktop to the pairing page, but only with a device id and no token.
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("alert"); // msg key, "" for none
        QTest::addColumn<bool>("menuOpen"); // after everything
        QTest::addColumn<int>("page");      // -1 for none
        QTest::newRow("connected desktop") << false << true << "d"
                                           << "tok"
                                           << ""
                                           << "" << false << int(MenuPage::TradesList);
        QTest::newRow("connected phone with an address")
            << true << true << ""
            << "tok"
            << "a@b.c"
            << "" << false << int(MenuPage::TradesList);
        QTest::newRow("connected phone without an address") << true << true << ""
                                                            << "tok"
                                                            << ""
                                                            << "no_email_apple" << true << -1;
        QTest::newRow("disconnected phone")
            << true << false << ""
            << ""
            << "a@b.c"
            << "trades_login_error" << false << int(MenuPage::Account);
        QTest::newRow("disconnected desktop, known device, no token")
            << false << false << "d"
            << ""
            << ""
            << "trades_login_error" << false << int(MenuPage::DesktopApp);
        QTest::newRow("disconnected desktop holding a token")
            << false << false << "d"
            << "tok"
            << ""
            << "trades_login_error" << false << -1;
        QTest::newRow("disconnected desktop, unknown device")
            << false << false << ""
            << ""
            << ""
            << "trades_login_error" << false << -1;
    }
    void trades()
    {
        QFETCH(bool, phone);
        QFETCH(bool, connected);
        QFETCH(QString, deviceId);
        QFETCH(QString, token);
        QFETCH(QString, email);
        QFETCH(QString, alert);
        QFETCH(bool, menuOpen);
        QFETCH(int, page);
        setMobileForTests(phone);
        FakePages pages;
        MasterDesk desk;
        // The list is shown while connected; the feed may drop before the tap.
        connectFeed(true);
        // The trades entry is in the connected lists only, so the menu is opened before the case's
        // own connection state is set.
        desk.tapMenuIcon();
        connectFeed(connected);
        AppData &app = appData();
        app.mDeviceID = deviceId;
        app.mToken = token;
        app.mEmail = email;
        MenuRow *row = desk.row(K::Trades);
        QVERIFY(row);
        user_input::tap(row);
        if (!alert.isEmpty())
            QCOMPARE(closeAlert(), "⚠ " + text("caption", "error") + " | " +
                                       text("msg", alert.toLatin1().constData()));
        // Gives a late page or a second alert the chance to appear before the checks below rule it
        // out.
        QTest::qWait(10);
        QVERIFY(!openAlert());
        QCOMPARE(desk.view()->sideMenuOpen, menuOpen);
        QCOMPARE(pages.opened, page < 0 ? QList<MenuPage>{} : QList<MenuPage>{MenuPage(page)});
    }

    void desktopPairing_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("deviceId");
        QTest::newRow("desktop with a device id") << false << "d";
        QTest::newRow("desktop without one") << false << "";
        QTest::newRow("phone with a device id") << true << "d";
        QTest::newRow("phone without one") << true << "";
    }
    void desktopPairing()
    {
        QFETCH(bool, phone);
        QFETCH(QString, deviceId);
        setMobileForTests(phone);
        FakePages pages;
        MasterDesk desk;
        // With the opposite state the entry would not be in the list, and the tap would return
        // false.
        connectFeed(phone); // a phone shows it while connected, a desktop while not
        appData().mDeviceID = deviceId;
        QVERIFY(desk.tap(K::DesktopPairing));
        // The menu closes in both cases, even while the alert about the missing device id is still
        // open.
        QVERIFY(!desk.view()->sideMenuOpen);
        if (deviceId.isEmpty()) {
            QCOMPARE(closeAlert(), text("caption", "error") + " | Failed to identify the PC");
            QVERIFY(pages.opened.isEmpty());
        } else {
            QVERIFY(!openAlert());
            QCOMPARE(pages.opened, QList<MenuPage>{MenuPage::DesktopApp});
        }
    }
};

QTEST_MAIN(TestSideMenu)
#include "tst_side_menu.moc"
