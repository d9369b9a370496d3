// The alert of a new analytics line from the feed: once the user closes it, the day's detail
// page opens over the home page, unless another page has come on top meanwhile.
#include "core/all_translations.h"
#include "service/appdata.h"
#include "screens/analytics_detail.h"
#include "app/error_guard.h"
#include "app/home_page.h"
#include "app/navigator.h"
#include "common/user_input.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QMessageBox>
#include <QtTest>

namespace {

QMessageBox *openAlert()
{
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget);
            box && box->objectName() == "ackAlert" && box->isVisible())
            return box;
    return nullptr;
}

} // namespace

class TstHomeAnalytics : public QObject
{
    Q_OBJECT
    // The home page registered as the way to the user, under a navigator whose bottom page
    // stands for it; the page is not started, so no timer runs and nothing is fetched.
    std::unique_ptr<Navigator> mNavigator;
    std::unique_ptr<MyHomePageState> mHome;

    Navigator *navigator() const { return mNavigator.get(); }

    // A single new line that names a code the user follows raises the alert.
    void pushLine()
    {
        AppData &app = appData();
        app.mSymHistory = {"FPT", "HPG", "VNM"};
        app.mFxSymsName = {"US30"};
        app.mAnalytics = {"20240104|b;AAA|ts;300"};
        app.onData(QString("ana20240105|b;FPT;SSI|s;HPG|ts;640|mk"));
        QCOMPARE(app.mAnalytics.size(), 2);
    }

private Q_SLOTS:
    void initTestCase()
    {
        mNavigator = std::make_unique<Navigator>();
        mNavigator->push([] { return new QWidget; });
        mNavigator->resize(420, 700);
        mNavigator->show();
        mHome = std::make_unique<MyHomePageState>();
        QCoro::waitFor(mHome->didInitState());
        QCOMPARE(appData().mHomeState.object(), static_cast<QObject *>(mHome.get()));
        QVERIFY(navigator()->isHomeTop());
        QVERIFY(mHome->isCurrent());
    }
    void cleanup()
    {
        while (!navigator()->isHomeTop())
            navigator()->pop();
        if (QMessageBox *box = openAlert())
            box->done(QMessageBox::Ok);
        QCoreApplication::processEvents();
    }

    void theDetailOpensAfterTheAlertWhenTheHomePageIsOnTop()
    {
        pushLine();
        QTRY_VERIFY(openAlert());
        QVERIFY(openAlert()->informativeText().contains("FPT"));
        QVERIFY(navigator()->isHomeTop());
        user_input::tap(openAlert()->button(QMessageBox::Ok));
        QTRY_VERIFY(qobject_cast<AnalyticsDetailState *>(navigator()->top()));
        auto *detail = qobject_cast<AnalyticsDetailState *>(navigator()->top());
        QCOMPARE(detail->page().index, 0);
        QVERIFY(detail->page().fromFeed);
        QCOMPARE(detail->dateText, QString("2024/01/05"));
        QVERIFY(detail->hasMk);
    }

    void nothingOpensWhenAnotherPageCameOnTop()
    {
        pushLine();
        QTRY_VERIFY(openAlert());
        QWidget *other = navigator()->push([] { return new QWidget; });
        user_input::tap(openAlert()->button(QMessageBox::Ok));
        QTRY_VERIFY(!openAlert());
        QCoreApplication::processEvents();
        QCOMPARE(navigator()->top(), other);
        QVERIFY(!navigator()->findChild<AnalyticsDetailState *>());
    }
};

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    TstHomeAnalytics test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_home_analytics.moc"
