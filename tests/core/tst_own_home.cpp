#include "common/test_home.h"

#include "core/core_state.h"
#include "common/child_process.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Every test program runs in a home of its own, and one pointed at the runner's folders stops.
class TstOwnHome : public QObject
{
    Q_OBJECT

    static bool isChild() { return qEnvironmentVariableIsSet("TARNWELL_OWN_HOME_CHILD"); }

    // This program run again for one of its functions; its output and how it ended.
    struct ChildRun
    {
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::NormalExit;
        QString output;
    };
    static ChildRun runChild(const QString &function)
    {
        QProcess child;
        endWithThisProcess(child);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARNWELL_OWN_HOME_CHILD"), QStringLiteral("1"));
        // A child that is stopped leaves its home behind: it lies in a folder that goes with
        // this test.
        static QTemporaryDir childTemp;
        env.insert(QStringLiteral("TMPDIR"), childTemp.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {function});
        ChildRun run;
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
        }
        run.exitCode = child.exitCode();
        run.status = child.exitStatus();
        run.output = QString::fromLocal8Bit(child.readAll());
        return run;
    }

private Q_SLOTS:
    void homeDocumentsAndPreferencesAreTheTestsOwn()
    {
        const test_home::RunnerFolders &runner = test_home::runnerFolders();
        const QString own = test_home::ownHome();
        QVERIFY(!own.isEmpty());
        QVERIFY(QDir(own).exists());
        QCOMPARE(QDir::homePath(), own);
        QVERIFY(own != runner.home);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(documents, own + QStringLiteral("/Documents"));
        QVERIFY(documents != runner.documents);
        const QString store = QSettings().fileName();
        QVERIFY2(store.startsWith(own + QLatin1Char('/')), qPrintable(store));
        for (const QString &path : {own, documents, store})
            QVERIFY2(test_home::runnersFolderIn(path).isEmpty(), qPrintable(path));
    }

    void theRunnersFoldersAreRecognised_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("runners");
        const test_home::RunnerFolders &runner = test_home::runnerFolders();
        QTest::newRow("the home") << runner.home << true;
        QTest::newRow("the documents") << runner.documents + "/Tarnwell" << true;
        QTest::newRow("the preference store") << runner.config + "/Tarnwell/tarnwell.conf" << true;
        QTest::newRow("the application data") << runner.data + "/Tarnwell" << true;
        QTest::newRow("the same, written loosely") << runner.documents + "/./Tarnwell/" << true;
        QTest::newRow("a sibling named alike") << runner.documents + "-old/Tarnwell" << false;
        QTest::newRow("the test's own documents")
            << test_home::ownHome() + "/Documents/Tarnwell" << false;
        QTest::newRow("a temporary folder") << QDir::tempPath() + "/x" << false;
    }
    void theRunnersFoldersAreRecognised()
    {
        QFETCH(QString, path);
        QFETCH(bool, runners);
        QCOMPARE(!test_home::runnersFolderIn(path).isEmpty(), runners);
    }

    // A test that points the program's documents folder at the runner's stops at its next wait,
    // before any other test of the program runs.
    void aTestPointedAtTheRunnersDocumentsStops()
    {
        const ChildRun run = runChild(QStringLiteral("childPointsAtTheRunnersDocuments"));
        QVERIFY2(run.status == QProcess::CrashExit || run.exitCode != 0, qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("the runner's documents folder")),
                 qPrintable(run.output));
        QVERIFY2(!run.output.contains(QStringLiteral("still running")), qPrintable(run.output));
    }
    void childPointsAtTheRunnersDocuments()
    {
        if (!isChild())
            QSKIP("run by aTestPointedAtTheRunnersDocumentsStops");
        // Nothing is written there: the guard stops the program at the next turn of the loop.
        coreState().mDir = test_home::runnerFolders().documents + QStringLiteral("/Tarnwell");
        QTest::qWait(500);
        qInfo("still running");
        coreState().mDir.reset();
    }

    // Pointed at the runner's preference store, the program stops when it ends at the latest.
    void aTestPointedAtTheRunnersPreferencesStops()
    {
        const ChildRun run = runChild(QStringLiteral("childPointsAtTheRunnersPreferences"));
        QVERIFY2(run.status == QProcess::CrashExit || run.exitCode != 0, qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("the runner's preference folder")),
                 qPrintable(run.output));
    }
    void childPointsAtTheRunnersPreferences()
    {
        if (!isChild())
            QSKIP("run by aTestPointedAtTheRunnersPreferencesStops");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           test_home::runnerFolders().config);
    }
};

QTEST_GUILESS_MAIN(TstOwnHome)
#include "tst_own_home.moc"
