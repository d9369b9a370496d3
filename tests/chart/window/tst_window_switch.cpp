// A shown chart window switched to a second code while the first switch still waits for its
// download: the window ends on the second code, its flags belong to the second load, and
// only the second code is recorded among the recent codes.
#include "market/download.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/home_area.h"
#include "chart/window/mdi_controller.h"
#include "common/devserver.h"

#include <QCoro/QCoroTask>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The coroutine starts running at the call, up to its first suspension. It keeps only a reference
// to done, so the flag must outlive the returned task.
QCoro::Task<> flagEnd(QCoro::Task<> task, bool &done)
{
    co_await std::move(task);
    done = true;
}

} // namespace

class TestWindowSwitch : public QObject
{
    Q_OBJECT

    DevServerFixture mServer{DevServerFixture::Options{.relays = false, .extraArgs = {}}};
    QTemporaryDir mDir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(mServer.startForProgram("tst_window_switch"), qPrintable(mServer.errorString()));
        AppData &app = appData();
        app.mDir = mDir.path();
        app.mServerHost = mServer.host();
        app.mRelayList.clear();
        app.mToken = mServer.demoToken();
        app.mTick = 1000;
        app.mFxSymsName.clear();
        app.mSymsName = {"MSN", "MWG", "VNM"};
    }

    void overlappingSwitches()
    {
        // Both files are put in the test's folder first, so the window's first load has local data
        // to read.
        QVERIFY(QCoro::waitFor(downloadFile("data", "VNM.gz")));
        QVERIFY(QCoro::waitFor(downloadFile("data", "VNM.m15.gz")));
        appData().mMdiController = std::make_unique<MdiController>();
        ChartWindowSetting record;
        record.sym = "VNM";
        record.tf = "m15";
        ChartWindow *window = appData().mMdiController->addWindow(record);
        HomeArea home;
        home.resize(900, 600);
        home.rebuild();
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        QVERIFY(window->state);
        // The VNM load has to finish before the switches start; otherwise its own loading flag
        // would mix with the ones checked below.
        QTRY_VERIFY_WITH_TIMEOUT(!window->loading && !window->symbol->mTnBars.empty(), 15000);
        // Empties the history so that the comparison at the end sees only what the two switches
        // record.
        appData().mSymHistory.clear();

        QCOMPARE(mServer.control("delay /download 1500").left(2), QString("ok"));
        bool firstDone = false, secondDone = false;
        auto first = flagEnd(window->setSymbol("MWG"), firstDone);
        // 100 ms is far below the 1500 ms delay, so the MWG download is still unanswered when the
        // MSN switch begins.
        QTest::qWait(100);
        auto second = flagEnd(window->setSymbol("MSN"), secondDone);
        QTRY_VERIFY_WITH_TIMEOUT(firstDone, 15000);
        // When the first switch returns, the second is either finished or must still be marked as
        // loading. A first switch that cleared the flag on its way out would fail here.
        QVERIFY2(secondDone || window->loading, "the first switch ended the second one's load");
        QTRY_VERIFY_WITH_TIMEOUT(secondDone, 20000);
        QCOMPARE(window->symbol->mName, QString("MSN"));
        QVERIFY(!window->loading);
        QVERIFY(!window->symbol->mTnBars.empty());
        QCOMPARE(appData().mSymHistory, QStringList{"MSN"});
        // The controller goes while home still exists; window must not be used after this.
        appData().mMdiController.reset();
    }
};

QTEST_MAIN(TestWindowSwitch)
#include "tst_window_switch.moc"
