#include "service/appdata.h"
#include "chart/window/chart_window.h"
#include "chart/window/mdi_controller.h"

#include <QtTest>

// The global state as the rest of the program first finds it, and its small accessors.
class TstAppData : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs first: nothing else in this program has touched the instance yet.
    void freshInstanceHasTheStartingValues()
    {
        const AppData &d = appData();
        QCOMPARE(d.mTick, 0);
        QCOMPARE(d.mDesktopLoginTick, -1);
        QCOMPARE(d.mRateLimitTick, -60);
        QCOMPARE(d.mDesktopTokenTick, -1000);
        QCOMPARE(d.mShowDekstopTip, 1);
        QVERIFY(d.mSignalsNotiOption);
        QVERIFY(d.mVNSignalsNotiOption);
        QVERIFY(d.mLegacyAccSupport);
        QVERIFY(d.mNetworking);
        QVERIFY(!d.mManualLogin);
        QVERIFY(!d.mBusyAuthenLogin);
        for (const QString *field : std::initializer_list<const QString *>{&d.mEmail, &d.mPsw, &d.mDisplayName, &d.mPhotoUrl, &d.mToken,
                                     &d.mUserId, &d.mDeviceID})
            QCOMPARE(*field, QString());
        QVERIFY(!d.mMdiController);
        QVERIFY(!d.isFeedConnected());
        QVERIFY(!d.mProvider && !d.mTopics && !d.mDir && !d.mDashboard && !d.mWLabel);
        QCOMPARE(d.mUpBarColor, QColor(Qt::white));
        QCOMPARE(d.mDownBarColor, QColor(Qt::black));
        QCOMPARE(d.mUpBarLuminance, 1.0);
        QCOMPARE(d.mDownBarLuminance, 0.0);
        QVERIFY(d.mSymInfoView.vnIndicesFuturesCollapsed && d.mSymInfoView.treasuryCollapsed);
        QVERIFY(!d.mServerHost.isEmpty());
        QVERIFY(d.symbols().empty());
        QCOMPARE(d.getLastUserActionTick(), 0);
    }

    void barSizeSteps()
    {
        const auto &steps = appData().mBARDRAWSZ;
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(steps.at(i).iPIXPERBAR, 4.0 + 2 * i);
            QCOMPARE(steps.at(i).iPX1, 1.0 + i);
            QCOMPARE(steps.at(i).iPX2, 2.0 + 2 * i);
        }
    }

    // The ladder reaches steps of millions: a five-digit index on a tall range still gets a
    // step that leaves its labels apart.
    void priceStepsRunFiveTwoOneDownwards()
    {
        const auto &steps = appData().mPriceSteps;
        QCOMPARE(steps.front(), 5000000.0);
        QCOMPARE(steps.back(), 0.0001);
        for (size_t i = 1; i < steps.size(); ++i) {
            const double ratio = steps[i - 1] / steps[i];
            QVERIFY2(qFuzzyCompare(ratio, 2.5) || qFuzzyCompare(ratio, 2.0),
                     qPrintable(QString::number(steps[i])));
        }
    }

    void luminance_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<double>("expected");
        QTest::newRow("white") << QColor(Qt::white) << 1.0;
        QTest::newRow("black") << QColor(Qt::black) << 0.0;
        QTest::newRow("pure red") << QColor(255, 0, 0) << 0.2126;
        QTest::newRow("pure green") << QColor(0, 255, 0) << 0.7152;
        // Mid grey is far darker than half: the sRGB curve, not a linear mean.
        QTest::newRow("mid grey") << QColor(128, 128, 128) << 0.21586;
        // Below the knee of the curve the channel is scaled linearly.
        QTest::newRow("near black") << QColor(10, 10, 10) << 10 / 255.0 / 12.92;
    }

    void luminance()
    {
        QFETCH(QColor, colour);
        QFETCH(double, expected);
        appData().setDownBarColor(colour);
        QCOMPARE(appData().mDownBarColor, colour);
        QVERIFY2(std::abs(appData().mDownBarLuminance - expected) < 1e-4,
                 qPrintable(QString::number(appData().mDownBarLuminance)));
        appData().setUpBarColor(colour);
        QVERIFY(std::abs(appData().mUpBarLuminance - expected) < 1e-4);
    }

    void isFxIsExact_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("world");
        QTest::newRow("listed") << "US30" << true;
        QTest::newRow("wire form") << "1US30" << false;
        QTest::newRow("lower case") << "us30" << false;
        QTest::newRow("prefix of a listed code") << "US3" << false;
        QTest::newRow("local code") << "VN30F1M" << false;
    }

    void isFxIsExact()
    {
        QFETCH(QString, code);
        QFETCH(bool, world);
        appData().mFxSymsName = {"EURUSD", "US30", "XAUUSD"};
        QCOMPARE(isFx(code), world);
    }

    void lastUserActionTickIsTheLatest()
    {
        appData().mMdiController = std::make_unique<MdiController>();
        appData().mMdiController->addWindow(ChartWindowSetting{})->userActionTick = 12;
        appData().mMdiController->addWindow(ChartWindowSetting{})->userActionTick = 40;
        appData().mMdiController->addWindow(ChartWindowSetting{})->userActionTick = 7;
        QCOMPARE(appData().getLastUserActionTick(), 40);
        appData().mMdiController.reset();
    }

    // A window that has not been given its first symbol yet holds no instrument; handing out
    // that missing instrument would crash every caller that walks the list.
    void symbolsSkipsWindowsWithoutInstrument()
    {
        appData().mMdiController = std::make_unique<MdiController>();
        // A real window makes its instrument at once; these two stand for windows that have
        // none yet.
        appData().mMdiController->addWindow(ChartWindowSetting{})->symbol.reset();
        appData().mMdiController->addWindow(ChartWindowSetting{})->symbol.reset();
        const auto symbols = appData().symbols();
        QVERIFY(symbols.empty());
        appData().mMdiController.reset();
    }

    void resetAccClearsTheAccountTexts()
    {
        AppData &d = appData();
        d.mEmail = "a@b.c";
        d.mPsw = "secret";
        d.mDisplayName = "A";
        d.mPhotoUrl = "https://x";
        d.mUserId = "77";
        d.resetAcc();
        QVERIFY(d.mEmail.isEmpty() && d.mPsw.isEmpty() && d.mDisplayName.isEmpty() &&
                d.mPhotoUrl.isEmpty());
        QCOMPARE(d.mUserId, QString("77")); // the account id is not part of the reset
    }
};

QTEST_GUILESS_MAIN(TstAppData)
#include "tst_appdata.moc"
