/*
 * Starts the real program as a child process while kSingleInstancePort on the loopback is taken,
 * once by another start of the program and once by a plain QTcpServer. Both cases end in
 * expectSecondStartStepsAside(), which demands a normal exit with code 0 and exactly one line of
 * output. When something outside the test holds the port, they are skipped.
 */
#include "app/single_instance.h"

#include <QProcess>
#include <QTcpSocket>
#include <QtTest>
#include "common/test_paths.h"

// Two starts of the real program: the second finds the first one's port and steps aside.
class TstSingleInstance : public QObject
{
    Q_OBJECT
    QTemporaryDir mHome;

    // Moves the child's home, config, data, cache and runtime directories into mHome, away from
    // the files of the user running the tests; the offscreen platform needs no display.
    QProcessEnvironment isolated() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", mHome.path());
        env.insert("XDG_CONFIG_HOME", mHome.filePath("config"));
        env.insert("XDG_DATA_HOME", mHome.filePath("data"));
        env.insert("XDG_CACHE_HOME", mHome.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", mHome.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    static bool portAnswers()
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, kSingleInstancePort);
        return probe.waitForConnected(200);
    }

    void expectSecondStartStepsAside()
    {
        QProcess second;
        second.setProcessEnvironment(isolated());
        second.start(test_paths::appProgram(), {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray("only one app instance at time\n"));
    }

private Q_SLOTS:
    void secondStartWhileTheFirstRuns()
    {
        QVERIFY(mHome.isValid());
        QProcess first;
        first.setProcessEnvironment(isolated());
        first.start(test_paths::appProgram(), {});
        QVERIFY(first.waitForStarted());
        // Also stops waiting when the first start has ended, since a port that answers may then
        // belong to another program.
        QTRY_VERIFY_WITH_TIMEOUT(portAnswers() || first.state() == QProcess::NotRunning, 30000);
        if (first.state() == QProcess::NotRunning)
            QSKIP("the port is held by a program outside this test");
        expectSecondStartStepsAside();
        QCOMPARE(first.state(), QProcess::Running); // the knock left it alone
        first.kill();
        first.waitForFinished();
    }

    void anyProgramHoldingThePortCountsAsAnInstance()
    {
        QTcpServer holder;
        if (!holder.listen(QHostAddress::LocalHost, kSingleInstancePort))
            QSKIP("the port is held by a program outside this test");
        expectSecondStartStepsAside();
    }
};

QTEST_GUILESS_MAIN(TstSingleInstance)
#include "tst_single_instance.moc"
