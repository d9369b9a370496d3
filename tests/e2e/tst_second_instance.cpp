// One running program per desktop: a second start says so and leaves the first alone.
#include "app/single_instance.h"
#include "common/app_runner.h"
#include "common/devserver.h"

#include <QTcpServer>
#include <QtTest>

class TestSecondInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartExits()
    {
        DevServerFixture server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        AppProfile profile(server);
        AppRunner first(profile);
        QVERIFY2(first.start(), qPrintable(first.log()));

        AppRunner second(profile);
        QVERIFY(!second.start());
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.standardOutput().trimmed(), QByteArray(kSecondInstanceLine));
        QVERIFY(first.isRunning());
        QVERIFY2(first.close(), qPrintable(first.log()));
    }

    // Any other holder of the guard's port stops every start: the failure says so.
    void heldGuardIsNamed()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress(QHostAddress::LocalHost), kSingleInstancePort));
        DevServerFixture server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        AppProfile profile(server);
        AppRunner app(profile);
        QVERIFY(!app.start());
        QVERIFY2(app.log().contains(QLatin1String("single-instance guard")), qPrintable(app.log()));
        QVERIFY(app.log().contains(QString::number(kSingleInstancePort)));
    }
};

QTEST_MAIN(TestSecondInstance)
#include "tst_second_instance.moc"
