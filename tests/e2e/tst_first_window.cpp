// The real program's first start: its window opens inside the screen's available area at the
// size it was opened with, keeps that size once the chart is up, and the next start opens it the
// same size, in either language.
#include "common/app_runner.h"
#include "common/devserver.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

namespace {

const QString kMaster = QStringLiteral("VN30F1M");

QString sizeText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

class TestFirstWindow : public QObject
{
    Q_OBJECT

private slots:
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
};

void TestFirstWindow::windowFitsTheScreen_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en_US.UTF-8";
    QTest::newRow("Vietnamese") << "vi_VN.UTF-8";
}

void TestFirstWindow::windowFitsTheScreen()
{
    QFETCH(QString, language);
    qputenv("LANG", language.toUtf8());
    qputenv("LC_ALL", language.toUtf8());
    DevServerFixture server(frozenServer());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppProfile profile(server);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize opened = QSize(1280, 800).boundedTo(room.size());
    const QString name = QStringLiteral("first-window-") + language.left(2);
    QSize first;
    {
        AppRunner app(profile);
        QVERIFY2(app.start(), qPrintable(app.log()));
        QVERIFY2(waitUntil([&] { return hasSubscription(server, kMaster); }), qPrintable(app.log()));
        QTest::qWait(2000); // a resize the first builds asked for
        const QRect window = app.windowGeometry();
        (void)app.screenshot(name + QStringLiteral("-1"));
        QVERIFY2(room.contains(window), qPrintable(sizeText(window.size())));
        QCOMPARE(window.size(), opened);
        first = window.size();
        QVERIFY2(app.close(), qPrintable(app.log()));
    }
    AppRunner again(profile);
    QVERIFY2(again.start(), qPrintable(again.log()));
    QVERIFY2(waitUntil([&] { return hasSubscription(server, kMaster); }), qPrintable(again.log()));
    QTest::qWait(2000);
    (void)again.screenshot(name + QStringLiteral("-2"));
    QCOMPARE(again.windowGeometry().size(), first);
    QVERIFY2(again.close(), qPrintable(again.log()));
    qunsetenv("LANG");
    qunsetenv("LC_ALL");
}

QTEST_MAIN(TestFirstWindow)
#include "tst_first_window.moc"
