/*
 * Drives the symbol page as a user would: each test fills the shared application data and the
 * description file, builds a page, waits for its load and taps rows by object name. The checks
 * then read the names of the shown rows, the page's open letter or underlying, or the chart
 * windows. Lists and file must be in place before the load, because the page does not look at the
 * lists again afterwards. Which groups are open is kept in the application data and outlives a
 * page, so it is reset before each test.
 */
#include "screens/page_title_bar.h"
#include "screens/syminfo.h"
#include "common/page_fixture.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>

using namespace page_fixture;

namespace {

// The four codes with a C and digits make up the warrant group and FUEVFVND is the code of the ETF
// group. VNM is left out on purpose: it appears only in the description file.
const QStringList kLocal{"AAA",      "CFPT2402", "CFPT2405", "CHPG2401", "CHPG2515", "FUEVFVND",
                         "HNXIndex", "HPG",      "HSG",      "IDI",      "VN30F1M"};
const QStringList kWorld{"BTC-USD", "Bund", "EURUSD", "US30"};
const QByteArray kSymInfo = "HSG,Hoa Sen Group,HSG,HOSE - Stock,\n"
                            "HPG,Hoa Phat Group,HPG,HOSE - Stock,\n"
                            "AAA,An Phat Plastic,AAA,HOSE - Stock,\n"
                            "IDI,I.D.I International,IDI,HOSE - Stock,\n"
                            "VNM,Vinamilk,VNM,HOSE - Stock,\n";

// Truncation matters because init() has already written the default records, and a shorter text
// would otherwise leave their tail behind. The file is flushed and closed when the local object
// goes out of scope, before a page reads it.
void writeSymInfo(const QByteArray &bytes)
{
    QFile file(*appData().mDir + "/syminfo");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString rowText(const ListRow *row)
{
    return row->findChild<QLabel *>()->text();
}

QString caption(const char *key)
{
    return allTranslations().text("caption", key);
}

} // namespace

class TestSymInfo : public QObject
{
    Q_OBJECT
    PageFixture mFixture;

    // The check returns before a missing row is used. The call below needs its namespace, since
    // this member hides the function of the same name.
    static void tap(const SymInfoState &page, const QString &name)
    {
        ListRow *row = shownRow(page, name);
        QVERIFY2(row, qPrintable("no row " + name));
        page_fixture::tap(row);
    }
    // The load finishes only once the event loop runs, so this spins the loop until the page
    // reports it or the time limit fails the test.
    static void loadPage(SymInfoState &page) { QTRY_VERIFY(page.loaded()); }

private slots:
    void initTestCase() { mFixture.initTestCase(); }
    // Runs before each test function and each data row, so a test may clear the lists or replace
    // the file without affecting the next one.
    void init()
    {
        appData().mSymsName = kLocal;
        appData().mFxSymsName = kWorld;
        // Without this reset a group left open by one test would be closed, not opened, by the
        // first tap of the next.
        appData().mSymInfoView = SymInfoView();
        writeSymInfo(kSymInfo);
        PageFixture::twoWindows();
    }
    void cleanup() { PageFixture::cleanup(); }

    void emptyListsShowOnlyTheTitle()
    {
        appData().mSymsName.clear();
        appData().mFxSymsName.clear();
        // The file exists but is empty, which differs from the missing file tested further down.
        writeSymInfo("");
        SymInfoState page;
        loadPage(page);
        QCOMPARE(page.findChild<PageTitleBar *>()->title(),
                 allTranslations().text("menu", "syminfo"));
        QVERIFY(rowNames(page).isEmpty());
    }

    void groupsInPageOrderWithTheirCounts()
    {
        SymInfoState page;
        // Every group stays hidden until the load has run.
        QVERIFY(rowNames(page).isEmpty());
        loadPage(page);
        QCOMPARE(rowNames(page),
                 (QStringList{"group:vn_index_derivative", "group:world_index_derivative",
                              "group:vn_cw", "group:vn_etf", "group:vn_stock", "group:crypto",
                              "group:commodities", "group:treasury"}));
        QCOMPARE(rowText(shownRow(page, "group:vn_cw")), caption("vn_cw") + " (4)");
        // Every record of the file counts, also one no letter lists.
        QCOMPARE(rowText(shownRow(page, "group:vn_stock")), caption("vn_stock") + " (5)");
    }

    // The open state goes to the application data at the tap, so the inner scope can destroy the
    // first page and the second one still opens with the group expanded.
    void aGroupStaysAsTheUserLeftIt()
    {
        {
            SymInfoState page;
            loadPage(page);
            tap(page, "group:vn_etf");
            QVERIFY(!appData().mSymInfoView.vnETFCollapsed);
            // Three closed groups come first, at indexes 0 to 2, so index 3 is the ETF group,
            // followed by its single code and the next group.
            QCOMPARE(rowNames(page).mid(3, 3),
                     (QStringList{"group:vn_etf", "code:FUEVFVND", "group:vn_stock"}));
        }
        SymInfoState again;
        loadPage(again);
        QVERIFY(shownRow(again, "code:FUEVFVND"));
        tap(again, "group:vn_etf");
        QVERIFY(!shownRow(again, "code:FUEVFVND"));
        QVERIFY(appData().mSymInfoView.vnETFCollapsed);
    }

    void theLetterIndexReachesEveryStock()
    {
        SymInfoState page;
        loadPage(page);
        tap(page, "group:vn_stock");
        QStringList letters;
        for (const QString &name : rowNames(page))
            if (name.startsWith("letter:"))
                letters << name.mid(7);
        QCOMPARE(letters.size(), 26);
        QVERIFY(letters.contains("I"));

        tap(page, "letter:I");
        ListRow *idi = shownRow(page, "code:IDI");
        QVERIFY(idi);
        QCOMPARE(idi->findChild<QLabel *>("fullName")->text(), QString("I.D.I International"));
        QCOMPARE(idi->findChild<QLabel *>("subInfo")->text(), QString("HOSE - Stock"));

        tap(page, "letter:H");
        const QStringList names = rowNames(page);
        const qsizetype h = names.indexOf("letter:H");
        QCOMPARE(names.mid(h, 4), (QStringList{"letter:H", "code:HPG", "code:HSG", "letter:I"}));
        QVERIFY(!shownRow(page, "code:IDI"));
        QCOMPARE(page.openLetter, std::optional<QString>("H"));

        // Collapsing the group hides the letters; opening it again shows the same letter open.
        tap(page, "group:vn_stock");
        QVERIFY(!shownRow(page, "letter:H"));
        tap(page, "group:vn_stock");
        QVERIFY(shownRow(page, "code:HPG"));
        tap(page, "letter:H");
        QVERIFY(!shownRow(page, "code:HPG"));
        QCOMPARE(page.openLetter, std::nullopt);
    }

    // The stocks under a letter come by code, whatever the order of the file or of the names.
    void stocksUnderALetterByCode()
    {
        // File order is TCC, TAA, TBB and order by company name would be TBB, TCC, TAA. Only
        // sorting by code gives TAA, TBB, TCC, so neither other order can pass by chance.
        appData().mSymsName = kLocal + QStringList{"TAA", "TBB", "TCC"};
        writeSymInfo(kSymInfo + "TCC,Mid Trading,TCC,HNX - Stock,\n"
                                "TAA,Zeta Holdings,TAA,UPCOM - Stock,\n"
                                "TBB,Alpha Foods,TBB,HOSE - Stock,\n");
        SymInfoState page;
        loadPage(page);
        tap(page, "group:vn_stock");
        tap(page, "letter:T");
        const QStringList names = rowNames(page);
        const qsizetype t = names.indexOf("letter:T");
        QCOMPARE(names.mid(t, 5), (QStringList{"letter:T", "code:TAA", "code:TBB", "code:TCC", "letter:U"}));
        QCOMPARE(shownRow(page, "code:TAA")->findChild<QLabel *>("fullName")->text(),
                 QString("Zeta Holdings"));
    }

    // The headings come from the warrant codes: FPT is in neither the symbol lists nor the file,
    // yet CFPT2402 and CFPT2405 put it there. Headings ascend, while the warrants below them
    // descend, so CHPG2515 precedes CHPG2401. Opening FPT closes HPG.
    void warrantsUnderTheirUnderlying()
    {
        SymInfoState page;
        loadPage(page);
        tap(page, "group:vn_cw");
        QCOMPARE(rowNames(page).mid(2, 3),
                 (QStringList{"group:vn_cw", "underlying:FPT", "underlying:HPG"}));
        tap(page, "underlying:HPG");
        QCOMPARE(rowNames(page).mid(2, 5),
                 (QStringList{"group:vn_cw", "underlying:FPT", "underlying:HPG", "code:CHPG2515",
                              "code:CHPG2401"}));
        tap(page, "underlying:FPT");
        QCOMPARE(rowNames(page).mid(2, 5),
                 (QStringList{"group:vn_cw", "underlying:FPT", "code:CFPT2405", "code:CFPT2402",
                              "underlying:HPG"}));
        QCOMPARE(page.openUnderlying, std::optional<QString>("FPT"));
    }

    // An empty opener means that the codes sit directly under the group, with no letter or
    // underlying to tap first.
    void aPickShowsTheCodeInTheFrontWindow_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("code");
        QTest::newRow("world index") << "group:world_index_derivative" << QString() << "US30";
        QTest::newRow("warrant") << "group:vn_cw"
                                 << "underlying:FPT"
                                 << "CFPT2405";
        QTest::newRow("stock") << "group:vn_stock"
                               << "letter:H"
                               << "HSG";
    }
    void aPickShowsTheCodeInTheFrontWindow()
    {
        QFETCH(QString, group);
        QFETCH(QString, opener);
        QFETCH(QString, code);
        SymInfoState page;
        QSignalSpy closed(&page, &SymInfoState::closeRequested);
        loadPage(page);
        tap(page, group);
        if (!opener.isEmpty())
            tap(page, opener);
        tap(page, "code:" + code);
        QCOMPARE(closed.size(), 1);
        // The front window is the last element of the list. The first element is the other window
        // and must keep its code.
        const auto &windows = appData().mMdiController->windows;
        QCOMPARE(windows.back()->symbol->mName, code);
        QCOMPARE(windows.front()->symbol->mName, QString("AAA"));
    }

    void aCodeTheListsDoNotHoldOpensNothing()
    {
        // "VNM" is described in the file but the symbol lists do not hold it.
        SymInfoState page;
        QSignalSpy closed(&page, &SymInfoState::closeRequested);
        loadPage(page);
        tap(page, "group:vn_stock");
        tap(page, "letter:V");
        tap(page, "code:VNM");
        QCOMPARE(closed.size(), 0);
        QCOMPARE(appData().mMdiController->windows.back()->symbol->mName, QString("HPG"));
    }

    // The byte c3 starts a two-byte UTF-8 sequence that 28 cannot continue, so the third line is
    // invalid while the two before it still count. Empty bytes stand for a file that is removed.
    void aDamagedFileStillShowsTheLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("stocks");
        QTest::newRow("not UTF-8 on the third line")
            << QByteArray("HSG,Hoa Sen,HSG,HOSE,\nHPG,Hoa Phat,HPG,HOSE,\nIDI,\xc3\x28,IDI,HOSE,\n")
            << 2;
        QTest::newRow("missing") << QByteArray() << 0;
    }
    void aDamagedFileStillShowsTheLists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, stocks);
        if (bytes.isEmpty())
            QFile::remove(*appData().mDir + "/syminfo");
        else
            writeSymInfo(bytes);
        SymInfoState page;
        loadPage(page);
        QVERIFY(!page.groups().symInfoError.isEmpty());
        QVERIFY(shownRow(page, "group:vn_index_derivative"));
        QVERIFY(shownRow(page, "group:treasury"));
        QCOMPARE(int(page.groups().stocks.size()), stocks);
        // A group without entries is hidden, so the stock group appears for 2 stocks and not for
        // 0.
        QCOMPARE(bool(shownRow(page, "group:vn_stock")), stocks > 0);
    }

    void theListsAreReadOncePerOpening()
    {
        SymInfoState page;
        loadPage(page);
        // Clearing the list after the load shows that the group is filled from what the page has
        // already read.
        appData().mSymsName.clear();
        tap(page, "group:vn_index_derivative");
        QVERIFY(shownRow(page, "code:VN30F1M"));
        // A page that closes before its lists are read reads nothing afterwards.
        auto gone = std::make_unique<SymInfoState>();
        // The page is destroyed before the event loop has run, so its load is still pending.
        // Processing events then gives that load its chance to run without a page.
        gone.reset();
        QCoreApplication::processEvents();
    }

    void screenshotWithAGroupOpen()
    {
        SymInfoState page;
        page.resize(420, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        loadPage(page);
        tap(page, "group:vn_cw");
        tap(page, "underlying:HPG");
        tap(page, "group:vn_stock");
        tap(page, "letter:H");
        // Lets the layout changes caused by the taps take effect before the picture is taken.
        QCoreApplication::processEvents();
        QVERIFY(saveScreenshot(page, "syminfo.png"));
    }
};

QTEST_MAIN(TestSymInfo)
#include "tst_syminfo.moc"
